#pragma once
// The detectors that may be write-enabled: a bracket under way (from its enable's send to its
// closing command), and those left so (an enable whose fate is unknown, a batch given up inside
// its bracket). Kept for the whole run by the device list, across adapter searches, so a detector
// found again behind any adapter is locked the first time it answers; and, once the program keeps
// them in its folder (keepIn), across program starts too. Any thread; its lock is taken after a
// worker's lock, never before it, and the file is written only with no worker's lock held.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/detector_record.h"

struct TDetectorIdentity
{
    int32_t serial = 0;
    int32_t dataMake = 0;
    std::array<int32_t, 3> uid{};

    friend bool operator==(const TDetectorIdentity &, const TDetectorIdentity &) = default;
};

// The identity the identification read gave the record, or nothing before it.
bool identityOf(const TTypeDevaseStructure &record, TDetectorIdentity &out);

// The file of the program folder that keeps them between runs.
inline constexpr const char *C_Unlocked_File = "unlocked_detectors.txt";

// The file's text: a header line naming the format, then one line per detector with its serial
// number, date of make and the three words of its identifier, each as 8 hexadecimal digits;
// CR LF line ends.
std::string unlockedFileText(const std::vector<TDetectorIdentity> &ids);
// The detectors of a file's text, or why it is not one (the reason, for the user), with `ids`
// left empty.
std::string parseUnlockedFile(const std::string &text, std::vector<TDetectorIdentity> &ids);

class TUnlockedDetectors
{
public:
    // A detector left write-enabled, locked the first time it answers.
    void add(const TDetectorIdentity &id);
    // A detector whose write bracket is under way. It is written to the file alone, so a run that
    // ends without closing the bracket (the program killed, the machine off) leaves it named
    // there and the next run locks it; this run's own batch closes it.
    void opened(const TDetectorIdentity &id);
    // Locked again: neither left write-enabled nor open.
    void remove(const TDetectorIdentity &id);
    bool contains(const TDetectorIdentity &id) const;

    // The same changes without the write, for a caller that holds a lock no disk write may wait
    // under (a worker's): they reach the file at its next flush(), in their order.
    void noteLeftOpen(const TDetectorIdentity &id);
    void noteOpened(const TDetectorIdentity &id);
    // A bracket that ended without opening the detector: named no more unless it was left
    // write-enabled before.
    void noteNotOpened(const TDetectorIdentity &id);
    void noteRemoved(const TDetectorIdentity &id);
    // Writes the file when a change since the last write is not yet in it; any thread, no
    // worker's lock held. Writers follow one another, each with the newest set.
    void flush();
    // The detectors the file names once every change is written.
    std::vector<TDetectorIdentity> named() const;

    // From now on the set is kept in `path`: what the file holds is taken in (a missing file
    // holds none), and the file is written whole on every change, its folder made first when
    // missing. A file that cannot be read or is not one of these (a link to nothing included)
    // is ignored, left as it is until the next change writes a sound one, and the message for
    // the user is returned; empty when there is nothing to say. A change that cannot be written
    // is said in the exchange log, and the first of the run to the problem sink as well.
    std::string keepIn(const std::string &path);
    // Where the first failed write of the run is said, for the user; called on the writing
    // thread with no lock held.
    void setProblemSink(std::function<void(const std::string &)> sink);

private:
    std::vector<TDetectorIdentity> namedLocked() const;

    mutable std::mutex m_mutex;
    std::vector<TDetectorIdentity> m_ids;
    std::vector<TDetectorIdentity> m_open; // brackets under way
    std::string m_path;                    // where the set is kept; empty: for this run only
    uint64_t m_changes = 0;                // changes made to the set
    std::function<void(const std::string &)> m_problemSink;

    // Taken before m_mutex, never while a worker's lock is held.
    std::mutex m_writeMutex;
    uint64_t m_written = 0;  // the changes the file holds
    bool m_failSaid = false; // a failed write was said to the user in this run
};
