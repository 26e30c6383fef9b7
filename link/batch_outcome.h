#pragma once
// What became of one batch of commands on one adapter, and of one command a window tried to queue.
// The worker numbers its batches; a window keeps the number its start returned and asks for that
// batch's outcome, so a later batch of another window on the same adapter cannot hide a failure.

#include <cstdint>
#include <string>
#include <vector>

// Which batch a start joined; 0 when the start was refused.
using TBatchId = uint64_t;

// Who starts batches on a detector: each window's run has its own, never reused in a run
// (NewOperationOwner). 0 is the device list itself (the identification), which no window's
// operation keeps out.
using TOperationOwner = uint64_t;
TOperationOwner NewOperationOwner();

// What a batch is to the other windows: a poll (a periodic read, which gives way to anything
// else) or anything a window was asked for.
enum class TBatchKind : uint8_t
{
    Press,
    Poll
};

// What holds a detector now.
struct TOperationState
{
    TOperationOwner holder = 0; // the window whose operation holds it; 0 when none does
    bool running = false;       // a batch runs
    TOperationOwner runner = 0; // whose batch runs
    bool poll = false;          // the batch that runs is a poll
    // The detector runs its loader, which answers nothing but loader frames: no window's poll or
    // other command goes to it, whoever holds it, until a loader restart is answered.
    bool loader = false;
    // While `loader`: the name the run knows the detector believed there by, empty when it told
    // none.
    std::string loaderName;
};

// What happened to a command the caller asked for.
struct TQueueResult
{
    enum Kind : uint8_t
    {
        Queued,  // a frame was built and queued
        LeftOut, // the command does not apply to this detector (no such channel, older firmware)
        Refused  // the command cannot be built or sent: the batch it joins fails
    };
    Kind kind = Refused;
    std::string reason; // in words for the user when refused

    explicit operator bool() const { return kind == Queued; }
    static TQueueResult queued() { return {Queued, {}}; }
    static TQueueResult leftOut() { return {LeftOut, {}}; }
    static TQueueResult refused(std::string why) { return {Refused, std::move(why)}; }
};

enum class TBatchFault : uint8_t
{
    NotListed,         // the pair is no longer in the device list
    NotAccepting,      // the adapter no longer accepts commands (it gave up earlier)
    OpenFailed,        // the adapter could not be opened: nothing was sent
    GaveUp,            // repeated transport failures: the rest of the batch was dropped
    Dropped,           // a command dropped after repeated rejected replies
    RefusedByDetector, // the detector answered a command with a refusal
    RefusedByBuilder,  // a command could not be built (see reason)
    Skipped,           // a write not sent because its write enable failed
    ShortReply,        // a bulk read delivered fewer records or bytes than asked
    Stopped,           // the program stopped the worker
    Busy,              // another batch ran on the detector: nothing was sent
    Unconfirmed,       // a command sent only once (a restart, a restore) got a spoilt reply
    NotRead,           // a block the write would send was never read (see reason): nothing sent
    InLoader, // the detector runs its loader (its status query said so): nothing else was sent
    Unknown,  // no such batch (never started, or its outcome was already taken)
};

struct TBatchProblem
{
    TBatchFault fault = TBatchFault::Unknown;
    uint8_t command = 0; // the TTypeCommand concerned, 0 when none
    std::string reason;
};

struct TBatchOutcome
{
    TBatchId batch = 0;
    // Empty when every command of the batch was sent and its reply accepted.
    std::vector<TBatchProblem> problems;
    // Commands left out by design (not for this detector); they do not fail the batch.
    std::vector<uint8_t> leftOut;

    bool failed() const { return !problems.empty(); }
    bool has(TBatchFault fault) const;
    // Whether the adapter was lost to the batch (it gave up, could not be opened, no longer
    // accepts commands, is no longer listed, or its worker was stopped): nothing after it can go.
    bool lostAdapter() const;
    // The first problem in words, empty when the batch did not fail.
    std::string describe() const;
    // Records a problem; only the first few of one kind are kept, so a batch that fails many
    // times in the same way stays small.
    void add(TBatchFault fault, uint8_t command = 0, std::string reason = {});
};

// A batch that never ran: the outcome a refused start or an unlisted pair reads as.
TBatchOutcome failedOutcome(TBatchFault fault, std::string reason = {});
// The fault in words.
std::string batchFaultText(TBatchFault fault);
