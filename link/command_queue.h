#pragma once
// The per-adapter command queue: built request frames travel from the frame builders (on the
// user-interface thread) to the adapter's worker, oldest first. The queue has no lock of its own;
// every access happens under the owning worker's lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The caller's target of a bulk transfer (memory image, archive list, firmware block). The
// command holds shared ownership, so a window that closes mid-transfer leaves nothing dangling.
struct BulkTarget
{
    virtual ~BulkTarget() = default;
};

struct TTypeDevaseStructure;

// One queued exchange (TListInterfaseCommand). Copied by value; the frame is a private copy.
struct TListInterfaseCommand
{
    std::vector<uint8_t> buff;          // the request frame, CRC included
    uint32_t AnswLength = 0;            // exact reply length the worker reads
    uint32_t Addr = 0;                  // memory address or first record index of a bulk command
    uint16_t Leng = 0;                  // byte or record count of a bulk command
    std::shared_ptr<BulkTarget> f_buff; // the caller's target of a bulk command
    uint8_t TypeCommand = 0;            // a TTypeCommand value; 0 none_command, 1 end_command
    // The window's copy of the record that a write's frame was built from; the record takes
    // over what the command wrote only once the detector confirmed it. Null when the frame was
    // built from the record itself.
    std::shared_ptr<const TTypeDevaseStructure> staged;
    // The link's own write disable of a detector left write-enabled, put in front of whatever
    // batch runs: how it ends belongs to the detector's state, not to that batch.
    bool lock = false;

    uint32_t BuffLength() const { return static_cast<uint32_t>(buff.size()); }
};

// How the reply dispatcher judged one reply.
enum class ReplyResult
{
    Rejected, // wrong length or CRC: counted and retried by the worker
    Accepted, // decoded and stored; the command is done
    Refused,  // the detector answered with an exception: the command ends, the batch fails
    Short,    // decoded and stored, but fewer records than asked: the command ends, the batch fails
};

class TIntermediateList
{
public:
    // Appends a copy of the command (the frame copied with it).
    void addCommanda(const TListInterfaseCommand &command);
    // A copy of the oldest command, or an all-zero none_command record when empty.
    TListInterfaseCommand GetFirstElement() const;
    // Removes the oldest command; nothing happens on an empty queue.
    void DeleteFirstElement();
    void ClearCommand();
    std::size_t count() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

private:
    std::deque<TListInterfaseCommand> m_items;
};

// The largest byte or record count a bulk command carries (the 16-bit Leng).
constexpr uint32_t C_Max_Bulk_Leng = 65535;

// Stores a bulk command's byte or record count. A count that does not fit Leng is refused
// (false, Leng unchanged) rather than wrapped, so a 131072-byte image is never queued as 0.
[[nodiscard]] bool setBulkLength(TListInterfaseCommand &command, uint32_t length);
