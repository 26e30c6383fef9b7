#include "link/adapter_worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "link/exchange_log.h"
#include "link/frame_codec.h"
#include "link/memory_frames.h"
#include "platform/clock.h"

namespace {

constexpr int C_Open_Attempts = 100;
constexpr uint32_t C_Pause_AfterOpenMs = 10;
constexpr std::size_t C_Drain_Length = 16384;
constexpr std::size_t C_Exception_Length = 5;

// Names an open port in the adapter record; never 0, never reused within a run.
uint32_t nextHandle()
{
    static std::atomic<uint32_t> last{0};
    uint32_t h = ++last;
    if (h == 0)
        h = ++last;
    return h;
}

// Commands the detector acts on at once and for good (it restarts, or takes its settings from its
// own copy): one whose reply came back spoilt was received, so sending it again would do it twice.
bool sentOnlyOnce(uint8_t command)
{
    return command == Write_command_Restart || command == WriteComand_CtreateRestore_SystemGA ||
           command == Programm_flash_reset;
}

} // namespace

TCommandDispatch realCommandDispatch()
{
    TCommandDispatch d;
    d.build = [](TListInterfaseCommand command, TIntermediateList &list,
                 const TTypeDevaseStructure &record) {
        return CreateDataFromDevice(std::move(command), list, record);
    };
    d.parse = [](TListInterfaseCommand &command, std::span<const uint8_t> reply,
                 TTypeDevaseStructure &record) {
        return GetDataFromDevice(command, reply, record);
    };
    d.bind = [](TListInterfaseCommand &command, const TTypeDevaseStructure &record) {
        BindCommandBeforeSend(command, record);
    };
    return d;
}

TFtdiTheread::TFtdiTheread(TCommandDispatch dispatch)
    : m_dispatch(std::move(dispatch)), DevGasAlert(std::make_shared<TTypeDevaseStructure>()),
      BufferRead(C_Size_BufferRead)
{}

TFtdiTheread::~TFtdiTheread()
{
    RequestStop();
    Join();
}

void TFtdiTheread::StartTheread(std::shared_ptr<TDeviseParam> adapter)
{
    {
        std::lock_guard lock(m_mutex);
        Connect_ftdi = false;
        ListingCommand = false;
        FTHandle = 0;
        FtdiSpeed = C_Ftdi_DefaultTimeoutMs;
        DevAdapter = std::move(adapter);
        StatusConnectGA = true;
        IntermediateList.ClearCommand();
        DevGasAlert = std::make_shared<TTypeDevaseStructure>();
        m_holder = 0;
        m_state.restart();
        m_loaderBelief.bind(DevAdapter ? DevAdapter->Dev.SerialNumber : std::string());
        followBeliefLocked();
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

TQueueResult TFtdiTheread::StartCommand(TTypeCommand command, bool onlyWhenAccepting,
                                        std::shared_ptr<const TTypeDevaseStructure> staged,
                                        TOperationOwner owner)
{
    TListInterfaseCommand c;
    c.TypeCommand = command;
    std::lock_guard lock(m_mutex);
    return queueLocked(std::move(c), onlyWhenAccepting, std::move(staged), owner);
}

TQueueResult TFtdiTheread::StartCommandflash(TTypeCommand command, BulkAddress Addr, BulkCount leng,
                                             std::shared_ptr<BulkTarget> buffer,
                                             bool onlyWhenAccepting, TOperationOwner owner)
{
    std::lock_guard lock(m_mutex);
    if (keptOutLocked(owner))
        return TQueueResult::refused(batchFaultText(TBatchFault::Busy));
    // A count the 16-bit field cannot carry is refused, never wrapped (131072 would go out as 0).
    std::optional<TListInterfaseCommand> c =
        MakeBulkCommand(command, Addr, leng, std::move(buffer));
    if (!c) {
        TQueueResult refused = TQueueResult::refused("слишком много данных для одной команды: " +
                                                     std::to_string(leng.value));
        refuseLocked(command, refused.reason);
        return refused;
    }
    return queueLocked(std::move(*c), onlyWhenAccepting, nullptr, owner);
}

bool TFtdiTheread::keptOutLocked(TOperationOwner owner) const
{
    // The device list's own identification joins whatever runs, but never cuts into a window's
    // operation.
    if (owner == 0)
        return m_holder != 0;
    return (m_holder != 0 && m_holder != owner) || (m_busy && m_runningOwner != owner);
}

bool TFtdiTheread::queueFirstLocked(TTypeCommand command, bool lock, std::size_t after)
{
    if (!m_dispatch.build)
        return false;
    TIntermediateList built;
    TListInterfaseCommand c;
    c.TypeCommand = command;
    if (m_dispatch.build(c, built, *DevGasAlert).kind != TQueueResult::Queued || built.empty())
        return false;
    std::vector<TListInterfaseCommand> rest;
    while (!IntermediateList.empty()) {
        rest.push_back(IntermediateList.GetFirstElement());
        IntermediateList.DeleteFirstElement();
    }
    TListInterfaseCommand first = built.GetFirstElement();
    first.lock = lock;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i == after)
            IntermediateList.addCommanda(first);
        IntermediateList.addCommanda(rest[i]);
    }
    if (after >= rest.size())
        IntermediateList.addCommanda(first);
    return true;
}

void TFtdiTheread::SetUnlockedRegistry(std::shared_ptr<TUnlockedDetectors> registry)
{
    std::lock_guard lock(m_mutex);
    m_state.setRegistry(std::move(registry));
}

TQueueResult TFtdiTheread::queueLocked(TListInterfaseCommand command, bool onlyWhenAccepting,
                                       std::shared_ptr<const TTypeDevaseStructure> staged,
                                       TOperationOwner owner)
{
    // Another window's batch never takes this command in, nor its refusal into its outcome.
    if (keptOutLocked(owner))
        return TQueueResult::refused(batchFaultText(TBatchFault::Busy));
    followBeliefLocked();
    const uint8_t type = command.TypeCommand;
    if (m_state.inLoader() && !IsLoaderCommand(type)) {
        // The loader would answer none of it, and the adapter would be given up for its silence.
        noteLocked(TBatchFault::Busy, type);
        return TQueueResult::refused(batchFaultText(TBatchFault::Busy));
    }
    if (m_stop || (onlyWhenAccepting && !StatusConnectGA)) {
        const TBatchFault fault = m_stop ? TBatchFault::Stopped : TBatchFault::NotAccepting;
        noteLocked(fault, type);
        return TQueueResult::refused(batchFaultText(fault));
    }
    const std::size_t before = IntermediateList.count();
    TQueueResult result = TQueueResult::refused("команда не построена");
    if (m_dispatch.build) {
        const TTypeDevaseStructure &from = staged ? *staged : *DevGasAlert;
        command.staged = std::move(staged);
        result = m_dispatch.build(std::move(command), IntermediateList, from);
    }
    // A builder that says "queued" and queued nothing has refused it all the same.
    if (result.kind == TQueueResult::Queued && IntermediateList.count() == before)
        result = TQueueResult::refused("команда не построена");
    Connect_ftdi = true;
    if (result.kind == TQueueResult::Refused) {
        refuseLocked(type, result.reason);
    } else if (result.kind == TQueueResult::LeftOut) {
        (m_busy ? m_current : m_pending).leftOut.push_back(type);
    } else if (RepliesWithResult(type)) {
        // Until the detector answers, the result reads as not answered, never as an old code.
        DevGasAlert->CorrectParametr.resultError = C_Result_NotAnswered;
    }
    return result;
}

void TFtdiTheread::noteLocked(TBatchFault fault, uint8_t command, std::string reason)
{
    (m_busy ? m_current : m_pending).add(fault, command, std::move(reason));
}

void TFtdiTheread::refuseLocked(uint8_t command, const std::string &reason)
{
    noteLocked(TBatchFault::RefusedByBuilder, command, reason);
    if (TDebugLog *log = DLog.get())
        log->AddMessageProblem("Command \u2116" + std::to_string(command) +
                               " not queued: " + reason);
}

void TFtdiTheread::finishBatchLocked()
{
    if (m_runningBatch == 0)
        return;
    // Outcomes nobody asks for are kept only for a while.
    constexpr std::size_t C_Outcomes_Kept = 64;
    m_current.batch = m_runningBatch;
    // Changes not yet told (a stop in the middle of a batch) still count.
    if (m_changedGroups != 0)
        ++m_recordRevision;
    m_changedGroups = 0;
    m_state.batchEnded(*DevGasAlert, m_stop);
    m_loaderBelief.batchEnded();
    m_finished.push_back({std::move(m_current), std::max(1, m_currentStarts)});
    while (m_finished.size() > C_Outcomes_Kept)
        m_finished.pop_front();
    m_current = {};
    m_currentStarts = 0;
    m_runningBatch = 0;
    m_runningOwner = 0;
    m_runningPoll = false;
}

TQueueResult TFtdiTheread::StartConnectCommand()
{
    TListInterfaseCommand c;
    std::lock_guard lock(m_mutex);
    followBeliefLocked();
    const TTypeCommand type = m_state.identification();
    c.TypeCommand = type;
    TQueueResult result = queueLocked(std::move(c), false, nullptr, 0);
    if (result.kind == TQueueResult::Queued)
        m_state.identificationQueued(type);
    return result;
}

void TFtdiTheread::SetLoaderBeliefs(std::shared_ptr<TLoaderBeliefs> beliefs)
{
    if (!beliefs)
        return;
    std::lock_guard lock(m_mutex);
    m_loaderBelief.setBeliefs(std::move(beliefs));
    followBeliefLocked();
}

uint64_t TFtdiTheread::GetBelievedLoader() const
{
    std::lock_guard lock(m_mutex);
    return m_loaderBelief.followedKey();
}

TBatchId TFtdiTheread::StartCommand_exe(bool onlyWhenAccepting, TOperationOwner owner,
                                        TBatchKind kind)
{
    TBatchId id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop || (onlyWhenAccepting && !StatusConnectGA)) {
            return 0;
        }
        if (keptOutLocked(owner))
            return 0;
        if (!m_busy) {
            m_runningOwner = owner;
            m_runningPoll = kind == TBatchKind::Poll;
            m_runningBatch = ++m_lastBatch;
            m_current = std::move(m_pending);
            m_pending = {};
            m_currentStarts = 1;
        } else {
            // An owner adding to its own poll makes it a batch the others wait no more for.
            m_runningPoll = m_runningPoll && kind == TBatchKind::Poll;
            ++m_currentStarts;
            // A start that joins a running batch keeps that batch's failure visible.
            for (TBatchProblem &p : m_pending.problems)
                m_current.add(p.fault, p.command, std::move(p.reason));
            m_current.leftOut.insert(m_current.leftOut.end(), m_pending.leftOut.begin(),
                                     m_pending.leftOut.end());
            m_pending = {};
        }
        id = m_runningBatch;
        ListingCommand = true;
        m_busy = true;
        m_startPending = true;
    }
    m_wake.notify_one();
    return id;
}

std::optional<TBatchOutcome> TFtdiTheread::TakeBatchOutcome(TBatchId id)
{
    std::lock_guard lock(m_mutex);
    if (id != 0 && id == m_runningBatch)
        return std::nullopt;
    for (auto it = m_finished.begin(); it != m_finished.end(); ++it) {
        if (it->outcome.batch == id) {
            if (--it->takers > 0)
                return it->outcome;
            TBatchOutcome o = std::move(it->outcome);
            m_finished.erase(it);
            return o;
        }
    }
    TBatchOutcome unknown = failedOutcome(TBatchFault::Unknown);
    unknown.batch = id;
    return unknown;
}

bool TFtdiTheread::HoldOperation(TOperationOwner owner)
{
    std::lock_guard lock(m_mutex);
    if (owner == 0 || (m_holder != 0 && m_holder != owner))
        return false;
    m_holder = owner;
    return true;
}

void TFtdiTheread::ReleaseOperation(TOperationOwner owner)
{
    std::lock_guard lock(m_mutex);
    if (owner != 0 && m_holder == owner)
        m_holder = 0;
}

TOperationState TFtdiTheread::GetOperation() const
{
    std::lock_guard lock(m_mutex);
    TOperationState s;
    s.holder = m_holder;
    s.running = m_busy;
    s.runner = m_busy ? m_runningOwner : 0;
    s.poll = m_busy && m_runningPoll;
    s.loader = m_state.inLoader() || m_loaderBelief.believed();
    if (s.loader)
        s.loaderName = m_loaderBelief.followedName();
    return s;
}

std::shared_ptr<const TTypeDevaseStructure> TFtdiTheread::GetGasAlertData() const
{
    std::lock_guard lock(m_mutex);
    return DevGasAlert;
}

std::shared_ptr<TDeviseParam> TFtdiTheread::GetAdapter() const
{
    std::lock_guard lock(m_mutex);
    return DevAdapter;
}

void TFtdiTheread::ReadRecord(const std::function<void(const TTypeDevaseStructure &)> &fn) const
{
    std::lock_guard lock(m_mutex);
    fn(*DevGasAlert);
}

bool TFtdiTheread::ChangeRecord(const std::function<uint32_t(TTypeDevaseStructure &)> &fn)
{
    uint32_t changed = 0;
    std::function<void(uint32_t, TBatchId)> sink;
    {
        std::lock_guard lock(m_mutex);
        if (m_busy)
            return false;
        changed = fn(*DevGasAlert);
        if (changed != 0) {
            ++m_recordRevision;
            sink = m_recordSink;
        }
    }
    // No batch made this change: every window takes it as another's news.
    if (changed != 0 && sink)
        sink(changed, 0);
    return true;
}

bool TFtdiTheread::IsIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy;
}

int TFtdiTheread::GetCountCommand() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(IntermediateList.count());
}

bool TFtdiTheread::GetStatusConnectGA() const
{
    std::lock_guard lock(m_mutex);
    return StatusConnectGA;
}

void TFtdiTheread::SetStatusConnectGA(bool accepting)
{
    std::lock_guard lock(m_mutex);
    StatusConnectGA = accepting;
}

TFT_status_connect TFtdiTheread::GetStatus() const
{
    std::lock_guard lock(m_mutex);
    return DevAdapter ? DevAdapter->ftStatus : FT_dev_none;
}

void TFtdiTheread::SetStatus(TFT_status_connect status)
{
    std::lock_guard lock(m_mutex);
    if (DevAdapter)
        DevAdapter->ftStatus = status;
}

void TFtdiTheread::SetSpeedFTDI(uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    FtdiSpeed = ms;
}

TWorkerCounters TFtdiTheread::GetCounters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

uint64_t TFtdiTheread::GetRecordRevision() const
{
    std::lock_guard lock(m_mutex);
    return m_recordRevision;
}

void TFtdiTheread::SetRecordSink(std::function<void(uint32_t, TBatchId)> sink)
{
    std::lock_guard lock(m_mutex);
    m_recordSink = std::move(sink);
}

void TFtdiTheread::SetMessageSink(std::function<void(const QString &)> sink)
{
    std::lock_guard lock(m_mutex);
    m_messageSink = std::move(sink);
}

void TFtdiTheread::RequestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
}

void TFtdiTheread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool TFtdiTheread::stopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void TFtdiTheread::Execute()
{
    for (;;) {
        // What the end of the last batch noted (a detector left write-enabled) is on the disk
        // before the worker waits.
        flushRegistry();
        bool run = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_startPending; });
            if (m_stop)
                break;
            m_startPending = false;
            run = Connect_ftdi && ListingCommand;
        }
        if (run)
            scan_ftdi();
        // What the batch changed in the file is on the disk before the batch counts as over.
        flushRegistry();
        // The windows are told what changed before the outcome can be taken, so a window that
        // sees its batch over finds the news of it already on its way.
        uint32_t changed = 0;
        TBatchId batch = 0;
        std::function<void(uint32_t, TBatchId)> sink;
        {
            std::lock_guard lock(m_mutex);
            if (m_changedGroups != 0) {
                ++m_recordRevision;
                changed = std::exchange(m_changedGroups, 0);
                batch = m_runningBatch;
                sink = m_recordSink;
            }
        }
        if (changed != 0 && sink)
            sink(changed, batch);
        std::lock_guard lock(m_mutex);
        // A stop in the middle of a batch leaves its commands queued and the adapter open: the
        // worker turns idle only after the cleanup below, never before it.
        if (m_stop)
            break;
        // Idle only when no start came in after the batch found its queue empty; otherwise the
        // loop runs once more for it.
        if (!m_startPending) {
            m_busy = false;
            ListingCommand = false;
            finishBatchLocked();
        }
    }
    CloseDevice_();
    {
        std::lock_guard lock(m_mutex);
        if (m_busy && !IntermediateList.empty())
            m_current.add(TBatchFault::Stopped);
        IntermediateList.ClearCommand();
        m_busy = false;
        ListingCommand = false;
        finishBatchLocked();
    }
    flushRegistry();
}

void TFtdiTheread::flushRegistry()
{
    std::shared_ptr<TUnlockedDetectors> registry;
    {
        std::lock_guard lock(m_mutex);
        registry = m_state.registry();
    }
    registry->flush();
}

bool TFtdiTheread::ConnectFtdi()
{
    FTHandle = 0;
    std::string serial;
    uint32_t speed;
    {
        std::lock_guard lock(m_mutex);
        serial = DevAdapter ? DevAdapter->Dev.SerialNumber : std::string();
        speed = FtdiSpeed;
    }
    for (int i = 0; i < C_Open_Attempts && !stopRequested(); ++i) {
        m_port = OpenAndSetupAdapter(serial, speed);
        platform::clock().sleepMs(C_Pause_AfterOpenMs);
        if (m_port)
            break;
    }
    m_timeoutMs = speed;
    if (m_port)
        FTHandle = nextHandle();
    std::lock_guard lock(m_mutex);
    if (DevAdapter)
        DevAdapter->ftHandle = FTHandle;
    return m_port != nullptr;
}

void TFtdiTheread::scan_ftdi()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_counters.batches;
    }
    if (!ConnectFtdi()) {
        if (!stopRequested())
            failOpen();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_counters.opens;
    }
    while (!stopRequested() && takeNextCommand()) {
        runCommand();
        finishCommand();
        // What the command's outcome changed in the file (a new identity, a closed bracket) is
        // on the disk at once, not only when the next frame goes.
        flushRegistry();
    }
    CloseDevice_();
}

void TFtdiTheread::failOpen()
{
    QString text;
    std::function<void(const QString &)> sink;
    {
        std::lock_guard lock(m_mutex);
        // Nothing was sent: the commands are dropped (sending them later, built from older
        // record values, would be worse) and the window learns the batch failed.
        IntermediateList.ClearCommand();
        StatusConnectGA = false;
        ListingCommand = false;
        m_startPending = false;
        m_current.add(TBatchFault::OpenFailed);
        if (DevAdapter)
            DevAdapter->ftStatus = FT_dev_errorConnect;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", FTHandle);
        text = QStringLiteral("Connect") + QString::fromLatin1(hex) + QStringLiteral(" adapter ") +
               QString::fromStdString(DevAdapter ? DevAdapter->Dev.SerialNumber : "");
        sink = m_messageSink;
    }
    if (sink)
        sink(text);
}

bool TFtdiTheread::takeNextCommand()
{
    std::lock_guard lock(m_mutex);
    CommDada = IntermediateList.GetFirstElement();
    if (CommDada.TypeCommand == none_command) {
        endOfQueueLocked();
        return false;
    }
    m_headTaken = true;
    if (m_dispatch.bind)
        m_dispatch.bind(CommDada, *DevGasAlert);
    m_state.sending(CommDada.TypeCommand, *DevGasAlert, CommDada.staged.get());
    return true;
}

void TFtdiTheread::endOfQueueLocked()
{
    // Every start so far has had its commands sent in this batch.
    ListingCommand = false;
    m_startPending = false;
    // Replies came but none since the (re)start passed its checks: the detector cannot be
    // identified, and "connecting" would never change by itself.
    if (DevAdapter && DevAdapter->ftStatus == FT_dev_connecting &&
        m_current.has(TBatchFault::Dropped)) {
        DevAdapter->ftStatus = FT_dev_errorConnect;
        StatusConnectGA = false;
    }
}

void TFtdiTheread::finishCommand()
{
    std::lock_guard lock(m_mutex);
    if (m_headTaken)
        IntermediateList.DeleteFirstElement();
    m_headTaken = false;
    settleCommandLocked();
    if (m_outcome == Outcome::Short) {
        // The detector has fewer records there than asked: asking again would not help, but the
        // caller must not take the block for the whole of it.
        m_current.add(TBatchFault::ShortReply, uint8_t(m_commandType),
                      "записи с " + std::to_string(CommDada.Addr) + ": получено меньше " +
                          std::to_string(CommDada.Leng));
    }
    // The lock of a detector left write-enabled fails nothing of the batch it went out in: the
    // state keeps the detector named and says when the lock goes again.
    const bool ownOutcome = !CommDada.lock;
    if (ownOutcome && (m_outcome == Outcome::Dropped || m_outcome == Outcome::Refused ||
                       m_outcome == Outcome::Spoilt)) {
        m_current.add(m_outcome == Outcome::Dropped  ? TBatchFault::Dropped
                      : m_outcome == Outcome::Spoilt ? TBatchFault::Unconfirmed
                                                     : TBatchFault::RefusedByDetector,
                      uint8_t(m_commandType));
        // A closing command (a restore, a restart) that failed, or whose reply was spoilt, has
        // not surely closed the bracket: the write disable follows it as it follows any other
        // failed write (after a restart it gets the usual tries while the detector starts).
        if (m_commandType == Write_command_Enable)
            skipRestOfBracket(false);
        else if (NeedsWriteEnable(m_commandType) && m_commandType != Write_command_Disable)
            skipRestOfBracket(true);
    }
    followStateLocked();
}

namespace {

// What the worker does for the detector's state, under the worker's lock.
class WorkerActions final : public TStateActions
{
public:
    WorkerActions(std::function<bool(TTypeCommand, bool)> putFirst, TBatchOutcome &batch,
                  std::function<void()> skip, std::shared_ptr<TDeviseParam> adapter,
                  bool &accepting)
        : m_putFirst(std::move(putFirst)), m_batch(batch), m_skip(std::move(skip)),
          m_adapter(std::move(adapter)), m_accepting(accepting)
    {}
    bool putFirst(TTypeCommand command) override { return m_putFirst(command, false); }
    bool putLockFirst() override { return m_putFirst(Write_command_Disable, true); }
    void fault(TBatchFault fault, uint8_t command) override { m_batch.add(fault, command); }
    void skipRestOfBracket() override { m_skip(); }
    void adapterStatus(TFT_status_connect status, bool refusing) override
    {
        if (m_adapter)
            m_adapter->ftStatus = status;
        if (refusing)
            m_accepting = false;
    }

private:
    std::function<bool(TTypeCommand, bool)> m_putFirst;
    TBatchOutcome &m_batch;
    std::function<void()> m_skip;
    std::shared_ptr<TDeviseParam> m_adapter;
    bool &m_accepting;
};

} // namespace

void TFtdiTheread::followStateLocked()
{
    TCommandOutcome outcome = TCommandOutcome::Stopped;
    switch (m_outcome) {
    case Outcome::Accepted:
    case Outcome::Short:
        outcome = TCommandOutcome::Answered;
        break;
    case Outcome::Refused:
        outcome = TCommandOutcome::Refused;
        break;
    case Outcome::Spoilt:
        outcome = TCommandOutcome::Spoilt;
        break;
    case Outcome::Dropped:
    case Outcome::Unanswered:
        outcome = TCommandOutcome::Lost;
        break;
    case Outcome::GaveUp:
        outcome = TCommandOutcome::GivenUp;
        break;
    case Outcome::Running:
    case Outcome::Stopped:
        break;
    }
    // What the state puts first goes first; the belief's identification read follows it.
    std::vector<TTypeCommand> put;
    WorkerActions actions(
        [this, &put](TTypeCommand c, bool lock) {
            const bool queued = queueFirstLocked(c, lock);
            if (queued)
                put.push_back(c);
            return queued;
        },
        m_current, [this] { skipRestOfBracket(true); }, DevAdapter, StatusConnectGA);
    m_state.finished(uint8_t(m_commandType), outcome, *DevGasAlert, actions);
    if (m_loaderBelief.finished(uint8_t(m_commandType), outcome, m_state.loader(), *DevGasAlert,
                                m_holder) &&
        std::find(put.begin(), put.end(), Read_command_reg_VersionDevise) == put.end())
        queueFirstLocked(Read_command_reg_VersionDevise, false, put.size());
}

void TFtdiTheread::followBeliefLocked()
{
    // A worker bound anew knows nothing of its detector, but the run still believes it in its
    // loader: only loader frames go to it until it answers otherwise.
    if (!m_state.inLoader() && m_loaderBelief.follow())
        m_state.believeInLoader();
}

void TFtdiTheread::settleCommandLocked()
{
    const uint8_t type = uint8_t(m_commandType);
    if (m_outcome == Outcome::Accepted || m_outcome == Outcome::Short) {
        m_changedGroups |= RecordGroupsFilled(type);
        if (CommDada.staged)
            m_changedGroups |= ConfirmWrite(type, *CommDada.staged, *DevGasAlert);
        if (ReplacesSettings(type))
            forgetSettingsLocked();
    } else if (m_outcome == Outcome::Dropped || m_outcome == Outcome::GaveUp ||
               m_outcome == Outcome::Spoilt || m_outcome == Outcome::Unanswered) {
        // The frame went out and no valid reply came back: the detector may or may not hold it.
        m_changedGroups |= ForgetWrite(type, *DevGasAlert);
        if (ReplacesSettings(type))
            forgetSettingsLocked();
    }
}

void TFtdiTheread::forgetSettingsLocked()
{
    // What the record holds of the settings is no longer known to be what the detector holds.
    TRecordReadState &state = DevGasAlert->readState;
    state.system = state.supplementary = false;
    for (bool &cell : state.cell)
        cell = false;
    m_changedGroups |= RG_System | RG_Supplementary | RG_Cells;
}

// Under the lock, after a write of the bracket failed. When its write enable failed, every write
// up to the bracket's end would be refused: none is sent, the closing command neither. When a
// later write failed, the rest of the bracket is not sent but the bracket is still closed with the
// write disable (a restart or restore that would have closed it is dropped). Reads among them
// still go: they need no enable, and the batch fails anyway through the skipped writes. A bracket
// without a closing command ends at the next write enable.
void TFtdiTheread::skipRestOfBracket(bool enabled)
{
    std::vector<TListInterfaseCommand> kept;
    bool inBracket = true;
    bool closed = false;
    while (!IntermediateList.empty()) {
        TListInterfaseCommand next = IntermediateList.GetFirstElement();
        IntermediateList.DeleteFirstElement();
        if (inBracket && next.TypeCommand == Write_command_Enable)
            inBracket = false;
        if (inBracket && enabled && next.TypeCommand == Write_command_Disable) {
            inBracket = false;
            closed = true;
        } else if (inBracket && NeedsWriteEnable(next.TypeCommand)) {
            ++m_counters.skipped;
            m_current.add(TBatchFault::Skipped, next.TypeCommand);
            if (closesWriteBracket(next.TypeCommand))
                inBracket = false;
            continue;
        }
        kept.push_back(std::move(next));
    }
    if (enabled && !closed && m_state.bracket() == TBracketState::Open && m_dispatch.build) {
        // The detector is left locked, not restarted on a half-written setup.
        TIntermediateList disable;
        TListInterfaseCommand c;
        c.TypeCommand = Write_command_Disable;
        if (m_dispatch.build(c, disable, *DevGasAlert).kind == TQueueResult::Queued)
            IntermediateList.addCommanda(disable.GetFirstElement());
    }
    for (const TListInterfaseCommand &c : kept)
        IntermediateList.addCommanda(c);
}

void TFtdiTheread::runCommand()
{
    m_commandType = static_cast<TTypeCommand>(CommDada.TypeCommand);
    m_outcome = Outcome::Running;
    CountCRCError = CountWriteError = CountReadError = 0;
    m_resetDone = m_reopenDone = false;
    if (TDebugLog *log = DLog.get()) {
        // The write-gate texts never reach the log.
        TListInterfaseCommand shown = CommDada;
        shown.buff = FrameForLog(CommDada);
        log->AddMessageCommand(shown);
    }
    if (CommDada.AnswLength == 0 || CommDada.AnswLength > BufferRead.size()) {
        // The reply could never be read whole into the buffer.
        std::lock_guard lock(m_mutex);
        ++m_counters.dropped;
        m_outcome = Outcome::Dropped;
        return;
    }
    int tries = 0;
    {
        std::lock_guard lock(m_mutex);
        tries = m_state.tries(uint8_t(m_commandType));
    }
    platform::clock().sleepMs(C_Pause_BeforeCommandMs);
    for (int made = 0; m_outcome == Outcome::Running; ++made) {
        if (stopRequested()) {
            m_outcome = Outcome::Stopped;
            break;
        }
        if (CountCRCError > 3) {
            std::lock_guard lock(m_mutex);
            ++m_counters.dropped;
            m_outcome = Outcome::Dropped;
            break;
        }
        if (tries > 0 && made == tries) {
            outOfTries();
            break;
        }
        attempt();
    }
}

void TFtdiTheread::outOfTries()
{
    // A reply that failed its checks came from something that answers: the command is dropped,
    // as after too many such replies. Silence alone ends the batch as the transport's give-up.
    if (CountCRCError == 0) {
        giveUp();
        return;
    }
    std::lock_guard lock(m_mutex);
    ++m_counters.dropped;
    m_outcome = Outcome::Dropped;
}

bool TFtdiTheread::readReply(std::size_t wanted, std::size_t &got, uint32_t timeoutMs)
{
    got = 0;
    if (!m_port)
        return false;
    const uint32_t slices =
        std::max<uint32_t>(1, (timeoutMs + C_Read_SliceMs - 1) / C_Read_SliceMs);
    for (uint32_t i = 0; i < slices && got < wanted; ++i) {
        if (stopRequested())
            return false;
        const uint32_t slice = std::min(C_Read_SliceMs, timeoutMs - i * C_Read_SliceMs);
        std::size_t part = 0;
        const bool ok =
            m_port->read(std::span<uint8_t>(BufferRead.data() + got, wanted - got), part, slice);
        got += part;
        if (!ok)
            return false;
        // A refusal is short; waiting out the time-out for the rest would only delay it. A memory
        // reply starts like a refusal, so only the time-out tells its refusal from its start.
        if (wanted != C_Exception_Length && got >= C_Exception_Length &&
            RequestFunction(m_commandType) < 0x80 &&
            IsRefusalReply(m_commandType, std::span<const uint8_t>(BufferRead.data(), got)))
            break;
    }
    return true;
}

void TFtdiTheread::attempt()
{
    bool readOk = false;
    const std::size_t got = sendFrame(readOk);
    const std::span<const uint8_t> reply(BufferRead.data(), got);
    TDebugLog *log = DLog.get();
    if (!ReadCommanda) {
        if (got == 8)
            ++CountCRCError;
        if (takeRefusal(reply, readOk, log))
            return;
        if (WriteCommanda && m_commandType == Write_command_Goto_programming) {
            unanswered(got, log);
            return;
        }
        if (got > 0 && WriteCommanda && sentOnlyOnce(uint8_t(m_commandType))) {
            // Something came back, so the detector had the frame: it is not sent again.
            spoilt(log);
            return;
        }
    }
    if (WriteCommanda && ReadCommanda) {
        judgeReply(reply, log);
        return;
    }
    scan_ErrorSend();
}

std::size_t TFtdiTheread::sendFrame(bool &readOk)
{
    // What is still in the receive buffer belongs to an earlier request (a late reply); it must
    // never be taken for the reply to this one.
    if (m_port)
        m_port->purge();
    // The file of write-enabled detectors names what this frame may leave open before it goes.
    flushRegistry();
    std::size_t written = 0;
    WriteCommanda =
        m_port && m_port->write(CommDada.buff, written) && written == CommDada.BuffLength();
    LengthRead = 0;
    std::size_t got = 0;
    readOk = readReply(CommDada.AnswLength, got, m_timeoutMs);
    LengthRead = static_cast<uint32_t>(got);
    ReadCommanda = readOk && got == CommDada.AnswLength;
    return got;
}

bool TFtdiTheread::takeRefusal(std::span<const uint8_t> reply, bool readOk, TDebugLog *log)
{
    if (!WriteCommanda || !readOk || reply.size() != C_Exception_Length ||
        !IsRefusalReply(m_commandType, reply)) {
        if (log)
            log->AddMessageReadData(reply);
        return false;
    }
    ReplyResult r;
    {
        std::lock_guard lock(m_mutex);
        r = m_dispatch.parse ? m_dispatch.parse(CommDada, reply, *DevGasAlert)
                             : ReplyResult::Rejected;
        if (r == ReplyResult::Refused) {
            ++m_counters.refused;
            if (DevAdapter)
                DevAdapter->ftStatus = FT_dev_connect; // the detector did answer
        }
    }
    if (log)
        log->AddMessageReadData(reply);
    if (r != ReplyResult::Refused)
        return false;
    m_outcome = Outcome::Refused;
    return true;
}

void TFtdiTheread::judgeReply(std::span<const uint8_t> reply, TDebugLog *log)
{
    const ReplyResult r = parseReply(reply);
    if (r == ReplyResult::Accepted || r == ReplyResult::Short) {
        CommDada.TypeCommand = end_command;
        m_outcome = r == ReplyResult::Short ? Outcome::Short : Outcome::Accepted;
        if (log)
            log->AddMessageReadData(reply);
        return;
    }
    if (r == ReplyResult::Refused) {
        m_outcome = Outcome::Refused;
        if (log)
            log->AddMessageReadData(reply);
        return;
    }
    if (sentOnlyOnce(uint8_t(m_commandType))) {
        spoilt(log);
        return;
    }
    if (m_commandType == Write_command_Goto_programming) {
        if (log)
            log->AddMessageReadData(reply);
        unanswered(reply.size(), log);
        return;
    }
    ++CountCRCError;
    if (log) {
        log->AddMessageErrorRead(CountCRCError, CountReadError, CountWriteError);
        log->AddMessageReadData(reply);
    }
    drainBadReply();
}

void TFtdiTheread::spoilt(TDebugLog *log)
{
    m_outcome = Outcome::Spoilt;
    if (log)
        log->AddMessageProblem("Команда №" + std::to_string(int(m_commandType)) +
                               ": ответ искажён; команда не повторяется, выполнена ли она — "
                               "неизвестно");
    drainBadReply();
}

void TFtdiTheread::unanswered(std::size_t got, TDebugLog *log)
{
    m_outcome = Outcome::Unanswered;
    if (log)
        log->AddMessageProblem("Переход в загрузчик: ответ не получен или искажён; команда не "
                               "повторяется, режим газоанализатора покажет запрос состояния "
                               "загрузчика");
    if (got > 0)
        drainBadReply();
}

ReplyResult TFtdiTheread::parseReply(std::span<const uint8_t> reply)
{
    std::lock_guard lock(m_mutex);
    if (!m_dispatch.parse)
        return ReplyResult::Rejected;
    if (m_commandType == Read_command_reg_VersionDevise) {
        // Another detector behind a known adapter gets a record of its own, so a window still
        // holding the old one can never show it as the new one.
        TTypeDevaseStructure probe = *DevGasAlert;
        TListInterfaseCommand probeCommand = CommDada;
        TDetectorIdentity held, found;
        if (m_dispatch.parse(probeCommand, reply, probe) == ReplyResult::Accepted &&
            identityOf(*DevGasAlert, held) && identityOf(probe, found) && !(held == found)) {
            // The operation was on the detector that is gone, and so were its states.
            m_state.anotherDetector(*DevGasAlert);
            DevGasAlert = std::make_shared<TTypeDevaseStructure>();
            m_holder = 0;
        }
    }
    const ReplyResult r = m_dispatch.parse(CommDada, reply, *DevGasAlert);
    // Under the same lock hold as the record takes the identity: nothing sees another
    // detector's record still taken for a detector believed in its loader.
    if (r == ReplyResult::Accepted && m_commandType == Read_command_reg_VersionDevise)
        m_loaderBelief.identified(*DevGasAlert);
    if (r != ReplyResult::Rejected && DevAdapter)
        DevAdapter->ftStatus = FT_dev_connect;
    if (r == ReplyResult::Refused)
        ++m_counters.refused;
    return r;
}

void TFtdiTheread::drainBadReply()
{
    if (!m_port)
        return;
    const std::size_t wanted = std::min(C_Drain_Length, BufferRead.size());
    for (uint32_t t = 0; t < m_timeoutMs && !stopRequested(); t += C_Read_SliceMs) {
        std::size_t part = 0;
        if (!m_port->read(std::span<uint8_t>(BufferRead.data(), wanted), part,
                          std::min(C_Read_SliceMs, m_timeoutMs - t)))
            break;
    }
}

void TFtdiTheread::scan_ErrorSend()
{
    if (!WriteCommanda)
        ++CountWriteError;
    if (!ReadCommanda)
        ++CountReadError;
    if (CountWriteError > 7 || CountReadError > 7) {
        giveUp();
    } else {
        // Each step runs once per command, also when the two counters reach it together.
        if ((CountWriteError >= 3 || CountReadError >= 3) && !m_resetDone) {
            m_resetDone = true;
            {
                std::lock_guard lock(m_mutex);
                ++m_counters.resets;
            }
            if (m_port) {
                m_port->resetPort();
                m_port->purge();
            }
        }
        if ((CountWriteError >= 5 || CountReadError >= 5) && !m_reopenDone) {
            m_reopenDone = true;
            CloseDevice_();
            std::shared_ptr<TDeviseParam> adapter = GetAdapter();
            m_port = adapter
                         ? OpenAndSetupAdapter(adapter->Dev.SerialNumber, C_Ftdi_ReopenTimeoutMs)
                         : nullptr;
            m_timeoutMs = C_Ftdi_ReopenTimeoutMs;
            FTHandle = m_port ? nextHandle() : 0;
            {
                std::lock_guard lock(m_mutex);
                ++m_counters.reopens;
                if (DevAdapter)
                    DevAdapter->ftHandle = FTHandle;
            }
            if (m_port) {
                m_port->purge();
            } else {
                // With the adapter gone the remaining attempts could only fail.
                giveUp();
            }
        }
    }
    if (TDebugLog *log = DLog.get())
        log->AddMessageErrorRead(CountCRCError, CountReadError, CountWriteError);
}

void TFtdiTheread::giveUp()
{
    std::lock_guard lock(m_mutex);
    CommDada.TypeCommand = none_command;
    IntermediateList.ClearCommand();
    m_headTaken = false;
    // An identification left unanswered is followed by the loader's status query: until that is
    // settled the adapter is still being searched, neither failed nor refusing commands.
    if (!m_state.asksLoaderAfterGiveUp(uint8_t(m_commandType))) {
        StatusConnectGA = false;
        if (DevAdapter)
            DevAdapter->ftStatus = FT_dev_errorConnect;
    }
    ++m_counters.giveUps;
    m_current.add(TBatchFault::GaveUp, uint8_t(m_commandType));
    m_outcome = Outcome::GaveUp;
}

// Purge and close; the handle is forgotten whatever the purge says, since an adapter that
// was pulled cannot be purged but must still be released.
void TFtdiTheread::CloseDevice_()
{
    if (m_port) {
        m_port->purge();
        m_port->close();
        m_port.reset();
    }
    FTHandle = 0;
    std::lock_guard lock(m_mutex);
    if (DevAdapter)
        DevAdapter->ftHandle = 0;
}
