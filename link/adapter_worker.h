#pragma once
// The worker of one USB serial adapter (TFtdiTheread): it owns the adapter's command queue, the
// detector record of the detector behind it and a receive buffer, and runs each batch of queued
// frames on its own thread with the retry, reset, reopen and give-up rules. Windows never call it
// directly; the device list forwards to it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <QString>

#include "data/detector_record.h"
#include "link/adapter_record.h"
#include "link/batch_outcome.h"
#include "link/command_queue.h"
#include "link/command_set.h"
#include "link/detector_state.h"
#include "link/loader_beliefs.h"
#include "link/memory_frames.h"
#include "link/unlocked_detectors.h"

class TDebugLog;

// The command set as the worker uses it. The device list installs the real one; tests may put
// their own in.
struct TCommandDispatch
{
    std::function<TQueueResult(TListInterfaseCommand, TIntermediateList &,
                               const TTypeDevaseStructure &)>
        build;
    std::function<ReplyResult(TListInterfaseCommand &, std::span<const uint8_t>,
                              TTypeDevaseStructure &)>
        parse;
    std::function<void(TListInterfaseCommand &, const TTypeDevaseStructure &)> bind;
};
// CreateDataFromDevice, GetDataFromDevice and BindCommandBeforeSend.
TCommandDispatch realCommandDispatch();

// What happened to the adapter since the worker started; for tests and diagnostics.
struct TWorkerCounters
{
    int batches = 0; // batches run
    int opens = 0;   // successful opens at a batch start
    int resets = 0;  // port resets after the third failure of a command
    int reopens = 0; // reopens after the fifth failure of a command
    int giveUps = 0; // batches dropped after repeated transport failures
    int dropped = 0; // commands dropped after four rejected replies
    int refused = 0; // commands the detector refused with an exception reply
    int skipped = 0; // commands not sent because their write enable failed
};

constexpr std::size_t C_Size_BufferRead = 327680;
// Reads wait in slices of this length, so a stop request is seen quickly whatever the time-out.
constexpr uint32_t C_Read_SliceMs = 50;
constexpr uint32_t C_Pause_BeforeCommandMs = 50;

class TFtdiTheread
{
public:
    // Created suspended: the thread runs from StartTheread on.
    explicit TFtdiTheread(TCommandDispatch dispatch = realCommandDispatch());
    // Stops and joins the thread if it still runs.
    ~TFtdiTheread();
    TFtdiTheread(const TFtdiTheread &) = delete;
    TFtdiTheread &operator=(const TFtdiTheread &) = delete;

    // Binds the worker to its adapter (StatusConnectGA set, time-out 500 ms, an empty queue, a
    // fresh detector record) and lets the thread run; it goes idle at once.
    void StartTheread(std::shared_ptr<TDeviseParam> adapter);

    // Build the command's frame now, on the caller's thread, from the current detector record,
    // and queue it. `onlyWhenAccepting`: refuse while the adapter does
    // not accept commands. A refused command fails the batch it joins (the running one, or the
    // next one started); a command left out does not.
    // `staged`: the window's copy to build the frame from instead of the record; a write built
    // from it changes the record only once the detector confirmed it.
    // `owner`: whose command it is. A window's command is refused (Busy, noted in no batch)
    // while another window's operation holds the detector or another's batch runs, so it never
    // joins a batch that is not its own; the device list's own (0) joins whatever runs.
    TQueueResult StartCommand(TTypeCommand command, bool onlyWhenAccepting = false,
                              std::shared_ptr<const TTypeDevaseStructure> staged = nullptr,
                              TOperationOwner owner = 0);
    TQueueResult StartCommandflash(TTypeCommand command, BulkAddress Addr, BulkCount leng,
                                   std::shared_ptr<BulkTarget> buffer,
                                   bool onlyWhenAccepting = false, TOperationOwner owner = 0);
    // The identification read; when nothing answers it, the loader's status query follows once,
    // so a detector left in its loader (which answers only loader frames) is found too. A
    // detector believed in its loader is asked that query instead, and the identification read
    // follows when the firmware answers it.
    TQueueResult StartConnectCommand();
    // Where the run keeps the detectors believed in their loaders; the device list gives its
    // own, so a belief outlives this worker; until then the worker has its own. A detector
    // believed behind this adapter is believed in its loader by this worker too, so only loader
    // frames go to it until it answers otherwise; once another detector has told its identity
    // here, the worker works with that one and the belief stays the run's.
    void SetLoaderBeliefs(std::shared_ptr<TLoaderBeliefs> beliefs);
    // The belief the detector here is taken for (TBelievedLoader::key), 0 when none.
    uint64_t GetBelievedLoader() const;
    // Starts a batch (the worker is busy from now until it finds its queue empty) and returns
    // its number; a start while a batch of the same owner runs joins that batch and returns its
    // number. 0 when `onlyWhenAccepting` and the adapter does not
    // accept commands; 0 when another owner's operation holds the detector or another owner's
    // batch runs. `kind` tells the other windows whether it is a poll, which gives way.
    TBatchId StartCommand_exe(bool onlyWhenAccepting = false, TOperationOwner owner = 0,
                              TBatchKind kind = TBatchKind::Press);

    // One operation per detector. An owner holds the detector from its press or the first batch
    // of its flow until it lets go; meanwhile no other owner's command is queued or started. A
    // hold may be taken while another owner's batch runs (a poll the press waits for): that
    // batch ends as it is, and nothing of another owner starts after it. False when another
    // owner holds it.
    bool HoldOperation(TOperationOwner owner);
    // Lets go of the hold if `owner` has it.
    void ReleaseOperation(TOperationOwner owner);
    TOperationState GetOperation() const;
    // The outcome of batch `id` once the worker has finished it (nullopt while it runs). An
    // outcome is kept until every start that joined the batch has taken it once; an unknown or
    // already taken batch reads as failed (Unknown).
    std::optional<TBatchOutcome> TakeBatchOutcome(TBatchId id);

    // The detector record in force. A restart that finds another detector behind the adapter
    // replaces it, so a holder of the old record can tell it is no longer listed.
    std::shared_ptr<const TTypeDevaseStructure> GetGasAlertData() const;
    std::shared_ptr<TDeviseParam> GetAdapter() const;

    // Runs fn on the record under the worker's lock, busy or not (short reads by the list).
    void ReadRecord(const std::function<void(const TTypeDevaseStructure &)> &fn) const;
    // What the program notes in the record itself (names, flags no detector sends): fn runs
    // under the lock when the worker is idle and returns the groups it changed; those count as a
    // change of the record and go to the record sink as a batch's do. False when busy.
    bool ChangeRecord(const std::function<uint32_t(TTypeDevaseStructure &)> &fn);

    // Where the detectors left write-enabled are remembered; the device list gives its own, so
    // one found again after an adapter search is still known; until then the worker has its own.
    void SetUnlockedRegistry(std::shared_ptr<TUnlockedDetectors> registry);

    bool IsIdle() const;
    // Commands still queued, the one being sent included.
    int GetCountCommand() const;
    bool GetStatusConnectGA() const;
    void SetStatusConnectGA(bool accepting);
    TFT_status_connect GetStatus() const;
    void SetStatus(TFT_status_connect status);
    // Read and write time-out of the next open.
    void SetSpeedFTDI(uint32_t ms);
    TWorkerCounters GetCounters() const;

    // Counts the batches that changed the record (a read filled it, a confirmed write changed
    // it, an unconfirmed one marked it not read). It wraps around; compare for inequality.
    uint64_t GetRecordRevision() const;
    // Told, at the end of each batch that changed the record, which groups (TRecordGroup) did
    // and which batch changed them; called on the worker's thread, outside the lock, and never
    // waited for.
    void SetRecordSink(std::function<void(uint32_t groups, TBatchId batch)> sink);

    // Where a failed open is reported; called on the worker's thread, outside the lock, and
    // never waited for. The device list hands the text to the user-interface thread.
    void SetMessageSink(std::function<void(const QString &)> sink);

    // Stopping in two steps, so the device list can ask every worker before joining any.
    void RequestStop();
    void Join();

private:
    // How the command in hand ended.
    enum class Outcome
    {
        Running,
        Accepted,
        Dropped,
        Refused,
        Short,  // accepted, with fewer records than asked
        Spoilt, // a command sent only once got a reply that failed its checks: fate unknown
        // The switch into the loader went out and no valid reply came back: the loader's status
        // query decides what became of it.
        Unanswered,
        GaveUp,
        Stopped
    };

    void Execute();
    // Under the lock: builds the frame from the record and queues it.
    TQueueResult queueLocked(TListInterfaseCommand command, bool onlyWhenAccepting,
                             std::shared_ptr<const TTypeDevaseStructure> staged,
                             TOperationOwner owner);
    // Under the lock: whether another owner's operation or batch keeps `owner` out.
    bool keptOutLocked(TOperationOwner owner) const;
    // Under the lock: puts the command's frame, built from the record, first in the queue, after
    // the `after` commands at its head; false when it could not be built. `lock`: the link's own
    // lock of a detector left write-enabled.
    bool queueFirstLocked(TTypeCommand command, bool lock = false, std::size_t after = 0);
    // Under the lock, once the command in hand is over: what the detector's state makes of it.
    void followStateLocked();
    // Under the lock, once the command in hand is over: the record takes over a confirmed write
    // or forgets one whose fate is unknown, and a failed write ends its bracket.
    void settleCommandLocked();
    // Under the lock: after a failed write (its enable or a later one), the rest of its bracket.
    void skipRestOfBracket(bool enabled);
    // Under the lock: after a restore, the settings groups count as not read.
    void forgetSettingsLocked();
    // Under the lock: a problem of the batch that is running, or of the next one started.
    void noteLocked(TBatchFault fault, uint8_t command = 0, std::string reason = {});
    // Under the lock: a command that could not be built fails its batch, and the exchange log
    // says why.
    void refuseLocked(uint8_t command, const std::string &reason);
    // Under the lock: the running batch is over; its outcome waits to be taken.
    void finishBatchLocked();
    // One batch: open the adapter, then run the queued commands one by one until the queue is
    // empty or a stop is asked for.
    void scan_ftdi();
    bool ConnectFtdi();
    // The adapter could not be opened: the batch fails whole and the message sink is told.
    void failOpen();
    // Takes the oldest queued command in hand, bound to the record; false (the batch's end
    // noted) when the queue is empty.
    bool takeNextCommand();
    void endOfQueueLocked();
    // Once the command in hand is over: off the queue, its outcome settled into the record and
    // the batch, and after a failed write the rest of its bracket skipped.
    void finishCommand();
    // The command in hand, attempt after attempt, until it is over.
    void runCommand();
    // The command had every try its detector's state gives it, and none was answered.
    void outOfTries();
    // One attempt: send the frame, read the reply, and judge it.
    void attempt();
    // Purges, writes and reads; the bytes read, with readOk false when the port failed.
    std::size_t sendFrame(bool &readOk);
    // A reply shorter than asked: true when it is the detector's refusal, which ends the
    // command; otherwise logged and left to the retry rules.
    bool takeRefusal(std::span<const uint8_t> reply, bool readOk, TDebugLog *log);
    // A reply of the full length: accepted, refused, or rejected and drained.
    void judgeReply(std::span<const uint8_t> reply, TDebugLog *log);
    // Takes the lock: decodes a whole reply into the record, which an identification that
    // finds another detector replaces first.
    ReplyResult parseReply(std::span<const uint8_t> reply);
    // The command in hand is sent only once and its reply failed its checks: it ends, its fate
    // unknown, and the rest of the reply is discarded.
    void spoilt(TDebugLog *log);
    // The switch into the loader got no valid reply: it is not sent again blind, and the rest of
    // a reply that came is discarded.
    void unanswered(std::size_t got, TDebugLog *log);
    // Lets the rest of a bad reply arrive and discards it.
    void drainBadReply();
    bool readReply(std::size_t wanted, std::size_t &got, uint32_t timeoutMs);
    void scan_ErrorSend();
    void giveUp();
    void CloseDevice_();
    bool stopRequested() const;
    // Writes what changed in the file of write-enabled detectors; never under the lock.
    void flushRegistry();
    // Under the lock: the run's lasting belief in the detector's loader taken over by the state.
    void followBeliefLocked();

    const TCommandDispatch m_dispatch;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;

    // Guarded by m_mutex.
    std::shared_ptr<TTypeDevaseStructure> DevGasAlert;
    std::shared_ptr<TDeviseParam> DevAdapter;
    TIntermediateList IntermediateList;
    bool Connect_ftdi = false;
    bool ListingCommand = false;
    bool StatusConnectGA = false;
    bool m_busy = false;
    bool m_startPending = false;
    bool m_stop = false;
    bool m_headTaken = false; // the oldest queued element is the command in hand
    uint32_t FtdiSpeed = C_Ftdi_DefaultTimeoutMs;
    TWorkerCounters m_counters;
    TBatchId m_lastBatch = 0;
    TBatchId m_runningBatch = 0;        // 0 while idle
    TOperationOwner m_runningOwner = 0; // of the running batch
    bool m_runningPoll = false;         // the running batch is a poll
    TOperationOwner m_holder = 0;       // the operation that holds the detector, 0 when none
    TBatchOutcome m_current;            // the running batch's
    int m_currentStarts = 0; // starts that joined the running batch: each may take its outcome
    TBatchOutcome m_pending; // problems of commands queued while idle, for the next start
    struct Finished
    {
        TBatchOutcome outcome;
        int takers = 1;
    };
    std::deque<Finished> m_finished;
    std::function<void(const QString &)> m_messageSink;
    std::function<void(uint32_t, TBatchId)> m_recordSink;
    uint64_t m_recordRevision = 0;
    uint32_t m_changedGroups = 0; // of the running batch
    // The write bracket, the loader belief and the identity the file of write-enabled detectors
    // names it by.
    TDetectorState m_state;
    // The run's beliefs in detectors' loaders as they stand for the detector here.
    TLoaderBeliefFollower m_loaderBelief;

    // The worker's own thread only.
    TListInterfaseCommand CommDada;
    TTypeCommand m_commandType = none_command; // CommDada's command before the reply is judged
    std::unique_ptr<platform::AdapterPort> m_port;
    uint32_t FTHandle = 0;
    uint32_t m_timeoutMs = C_Ftdi_DefaultTimeoutMs;
    std::vector<uint8_t> BufferRead;
    bool WriteCommanda = false;
    bool ReadCommanda = false;
    int32_t CountWriteError = 0;
    int32_t CountReadError = 0;
    int32_t CountCRCError = 0;
    uint32_t LengthRead = 0;
    bool m_resetDone = false;
    bool m_reopenDone = false;
    Outcome m_outcome = Outcome::Running;
};
