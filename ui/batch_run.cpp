#include "ui/batch_run.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QTimer>

#include "link/command_set.h"
#include "link/memory_frames.h"
#include "platform/dialogs.h"
#include "ui/write_failure.h"

BatchCommand BatchCommand::reg(TTypeCommand command)
{
    BatchCommand c;
    c.command = command;
    return c;
}

std::vector<BatchCommand> BatchCommand::regs(const std::vector<TTypeCommand> &commands)
{
    std::vector<BatchCommand> out;
    out.reserve(commands.size());
    for (TTypeCommand c : commands)
        out.push_back(reg(c));
    return out;
}

BatchCommand BatchCommand::bulk(TTypeCommand command, BulkAddress address, BulkCount count,
                                std::shared_ptr<BulkTarget> target)
{
    BatchCommand c;
    c.kind = Kind::Bulk;
    c.command = command;
    c.address = address;
    c.count = count;
    c.target = std::move(target);
    return c;
}

BatchRun::BatchRun(DetectorLink *link, int intervalMs, QObject *parent)
    : QObject(parent), m_link(link), m_timer(new QTimer(this)), m_owner(NewOperationOwner())
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &BatchRun::tick);
}

namespace {
// The runs carried on for windows that closed; the user-interface thread's alone. Never freed:
// a carried run still waiting at the program's end is freed with its link's record events, which
// may come after any static of this file.
std::set<const BatchRun *> &windowlessRuns()
{
    static auto *runs = new std::set<const BatchRun *>;
    return *runs;
}

std::function<void(const BatchRun::CarriedReport &)> &carriedReportSink()
{
    static auto *sink = new std::function<void(const BatchRun::CarriedReport &)>;
    return *sink;
}

bool opensBracket(const std::vector<BatchCommand> &commands)
{
    return std::any_of(commands.begin(), commands.end(),
                       [](const BatchCommand &c) { return c.command == Write_command_Enable; });
}
} // namespace

BatchRun::~BatchRun()
{
    // A window that closes ends its operation; a press of its own in flight goes on without it.
    if (windowlessRuns().erase(this) == 0)
        carryOnClose();
    letGo();
}

void BatchRun::carryOnClose()
{
    // A poll is a read that gives way to everything, and a press refused up front is told by
    // its window.
    if (!m_running || m_kind == TBatchKind::Poll || !m_link || m_refused)
        return;
    const QString name = m_link->name(m_pair);
    // A write waiting for another window's poll, or behind the loader's status query, never
    // went out, and never will now: the user is told, as of a write that failed.
    if (m_opensBracket && (m_waiting || m_askingLoader)) {
        CarriedReport report;
        report.caption = name;
        report.text =
            QStringLiteral("Окно закрыто до отправки записи в газоанализатор %1: запись не "
                           "отправлена.")
                .arg(name);
        report.pair = m_pair;
        reportCarried(report);
    }
    if (m_batch == 0)
        return;
    // While the loader is asked the press's own commands have not gone out: only the status
    // query is carried to its end.
    const bool write = m_opensBracket && !m_askingLoader;
    m_askingLoader.reset();
    BatchRun *carried = handOver(&m_link->recordEvents());
    if (!carried)
        return;
    // The flow ends with its window: nothing follows this batch, and the detector is let go at
    // once. The worker keeps every other window's frame out while the batch runs (a press waits
    // for it, as for a poll), and nothing of it comes after.
    carried->m_flow = false;
    carried->letGo();
    carried->onFinished = [carried, write, name](const TBatchOutcome &outcome) {
        carried->deleteLater();
        // A worker stopped or a list gone: the program is ending, and the detector is
        // remembered as write-enabled if it was left so.
        if (!write || !outcome.failed() || outcome.has(TBatchFault::Stopped) ||
            outcome.has(TBatchFault::NotListed))
            return;
        std::string line = failedWriteLine(outcome);
        if (line.empty())
            line = outcome.describe();
        CarriedReport report;
        report.caption = name;
        report.text =
            QStringLiteral("Окно закрыто во время записи в газоанализатор %1.\n").arg(name) +
            QString::fromStdString(line);
        report.pair = carried->pair();
        reportCarried(report);
    };
}

BatchRun::UnderWay BatchRun::underWay() const
{
    if (windowlessRuns().count(this) != 0)
        return UnderWay::Nothing;
    if (m_running && m_kind == TBatchKind::Press && (m_batch != 0 || m_waiting))
        return m_opensBracket ? UnderWay::Write : UnderWay::Read;
    if (!m_flow)
        return UnderWay::Nothing;
    return m_flowWrites ? UnderWay::Write : UnderWay::Read;
}

bool BatchRun::writeFlowUnderWay() const
{
    return windowlessRuns().count(this) == 0 && m_flow && m_flowWrites;
}

void BatchRun::reportCarried(const CarriedReport &report)
{
    if (carriedReportSink())
        carriedReportSink()(report);
    else
        showCarriedReport(report);
}

void BatchRun::setCarriedReportSink(std::function<void(const CarriedReport &)> sink)
{
    carriedReportSink() = std::move(sink);
}

void BatchRun::showCarriedReport(const CarriedReport &report)
{
    platform::dialogs().message(report.caption, report.text,
                                report.ok ? platform::MsgIcon::Information
                                          : platform::MsgIcon::Warning,
                                platform::MsgButtons::Ok);
}

BatchRun *BatchRun::windowless(DetectorLink *link, const TDevicePair &pair, int intervalMs,
                               QObject *parent)
{
    auto *run = new BatchRun(link, intervalMs, parent);
    run->m_pair = pair;
    windowlessRuns().insert(run);
    return run;
}

int BatchRun::windowlessRunning()
{
    // A run on a detector no longer listed has nothing left to wait for: its worker is gone.
    return int(
        std::count_if(windowlessRuns().begin(), windowlessRuns().end(), [](const BatchRun *r) {
            return (r->m_running || r->m_flow) && r->m_link && r->m_link->listed(r->m_pair);
        }));
}

void BatchRun::setPair(const TDevicePair &pair)
{
    if (pair != m_pair)
        letGo();
    m_pair = pair;
}

void BatchRun::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

void BatchRun::setKeepTicking(bool keep)
{
    m_keepTicking = keep;
}

void BatchRun::startTicking()
{
    m_timer->start();
}

void BatchRun::stopTicking()
{
    m_timer->stop();
}

bool BatchRun::start(const std::vector<BatchCommand> &commands)
{
    return run(commands, nullptr, 0, TBatchKind::Press);
}

bool BatchRun::startPoll(const std::vector<BatchCommand> &commands)
{
    return run(commands, nullptr, 0, TBatchKind::Poll);
}

bool BatchRun::startWrite(const std::vector<BatchCommand> &commands,
                          std::shared_ptr<const TTypeDevaseStructure> staged, uint32_t defined)
{
    return run(commands, staged, defined, TBatchKind::Press);
}

bool BatchRun::startCheck(const std::vector<BatchCommand> &commands)
{
    return run(commands, nullptr, 0, TBatchKind::Press, true);
}

void BatchRun::beginFlow(bool writes)
{
    m_flow = true;
    m_flowWrites = writes;
}

void BatchRun::endFlow()
{
    m_flow = false;
    if (!m_running)
        letGo();
}

bool BatchRun::otherBatchRunning() const
{
    if (!m_link || !m_link->listed(m_pair))
        return false;
    const TOperationState state = m_link->operation(m_pair);
    return state.running && state.runner != m_owner;
}

bool BatchRun::loaderAnswers(const std::vector<BatchCommand> &commands) const
{
    if (!m_link->operation(m_pair).loader)
        return true;
    return std::all_of(commands.begin(), commands.end(),
                       [](const BatchCommand &c) { return IsLoaderCommand(c.command); });
}

std::optional<TBatchOutcome> BatchRun::busyRefusal(const std::vector<BatchCommand> &commands) const
{
    if (!m_link || !m_link->listed(m_pair))
        return std::nullopt;
    if (heldByAnother())
        return failedOutcome(TBatchFault::Busy);
    // Believed in its loader: a press would ask it first, but a press that asks its user for
    // something first says the state the link knows rather than ask the user in vain.
    if (!loaderAnswers(commands))
        return failedOutcome(TBatchFault::InLoader);
    return std::nullopt;
}

bool BatchRun::heldByAnother() const
{
    // Another window's press or flow has the detector.
    const TOperationState state = m_link->operation(m_pair);
    return state.holder != 0 && state.holder != m_owner;
}

void BatchRun::letGo()
{
    if (m_held && m_link)
        m_link->releaseOperation(m_pair, m_owner);
    m_held = false;
}

// The first register command of the batch that the link would refuse to build, or that would
// carry a group the record (or the window's copy) does not hold as read, checked before
// anything is queued: a batch never goes out with one of its blocks missing, nor with the
// program's values in place of a block the detector never gave.
std::optional<TBatchOutcome> BatchRun::refusedUpFront(const std::vector<BatchCommand> &commands,
                                                      const TTypeDevaseStructure *staged,
                                                      uint32_t defined) const
{
    const std::optional<TTypeDevaseStructure> record = m_link->recordCopy(m_pair);
    if (!record)
        return failedOutcome(TBatchFault::NotListed);
    const TTypeDevaseStructure &from = staged ? *staged : *record;
    uint32_t unread = 0;
    uint8_t firstUnread = 0;
    for (const BatchCommand &c : commands) {
        if (c.kind != BatchCommand::Kind::Register)
            continue;
        TListInterfaseCommand probe;
        probe.TypeCommand = c.command;
        if (std::string why = CommandRefusalReason(probe, from); !why.empty()) {
            TBatchOutcome o;
            o.add(TBatchFault::RefusedByBuilder, c.command, std::move(why));
            return o;
        }
        const uint32_t groups =
            (RecordGroupsUnreadFor(*record, c.command) | RecordGroupsUnreadFor(from, c.command)) &
            ~defined;
        if (groups != 0 && unread == 0)
            firstUnread = c.command;
        unread |= groups;
    }
    if (unread == 0)
        return std::nullopt;
    TBatchOutcome o;
    o.add(TBatchFault::NotRead, firstUnread, unreadGroupNames(unread));
    return o;
}

bool BatchRun::run(const std::vector<BatchCommand> &commands,
                   const std::shared_ptr<const TTypeDevaseStructure> &staged, uint32_t defined,
                   TBatchKind kind, bool check)
{
    const bool listed = m_link && m_link->listed(m_pair);
    if (kind == TBatchKind::Poll && listed && m_link->accepting(m_pair)) {
        // A poll gives way to everything: it never waits, never queues behind a press and never
        // reports the detector busy. A detector in its loader would not answer it.
        const TOperationState state = m_link->operation(m_pair);
        if (m_running || state.running || state.loader ||
            (state.holder != 0 && state.holder != m_owner))
            return false;
    }
    m_queueResults.clear();
    m_refused.reset();
    m_waiting.reset();
    m_askingLoader.reset();
    m_batch = 0;
    m_maximum = 0;
    m_running = true;
    m_kind = kind;
    m_opensBracket = opensBracket(commands);
    if (!listed) {
        m_refused = failedOutcome(TBatchFault::NotListed);
    } else if (!check && !m_link->accepting(m_pair)) {
        // Nothing is queued for an adapter that gave up: the window says so at once.
        m_refused = failedOutcome(TBatchFault::NotAccepting);
    } else if (kind == TBatchKind::Poll) {
        send(commands, nullptr, kind);
    } else if (!(m_held = m_link->holdOperation(m_pair, m_owner))) {
        // Another window's press or flow has the detector: nothing of this one goes out.
        m_refused = failedOutcome(TBatchFault::Busy);
    } else if (otherBatchRunning()) {
        // Another window's poll (it holds nothing) ends first; meanwhile no new poll starts,
        // since this press holds the detector.
        m_waiting = Waiting{commands, staged, defined, check};
    } else if (!loaderAnswers(commands)) {
        // Believed in its loader, which would answer none of them, the detector is asked first,
        // within this press; its answer decides at the tick that reports it.
        m_askingLoader = Waiting{commands, staged, defined, check};
        if (check)
            m_link->prepareRecheck(m_pair);
        send({BatchCommand::reg(Read_command_statusProgramm)}, nullptr, kind);
    } else if ((m_refused = refusedUpFront(commands, staged.get(), defined))) {
        // Nothing is queued: the window names the block that may not go out.
    } else {
        if (check)
            m_link->prepareRecheck(m_pair);
        send(commands, staged, kind);
    }
    if (!m_timer->isActive())
        m_timer->start();
    return !m_refused;
}

void BatchRun::send(const std::vector<BatchCommand> &commands,
                    const std::shared_ptr<const TTypeDevaseStructure> &staged, TBatchKind kind)
{
    for (const BatchCommand &c : commands) {
        switch (c.kind) {
        case BatchCommand::Kind::Register:
            m_queueResults.push_back(staged
                                         ? m_link->queueStaged(m_pair, c.command, staged, m_owner)
                                         : m_link->queue(m_pair, c.command, m_owner));
            break;
        case BatchCommand::Kind::Bulk:
            m_queueResults.push_back(
                m_link->queueBulk(m_pair, c.command, c.address, c.count, c.target, m_owner));
            break;
        }
    }
    m_maximum = m_link->commandsLeft(m_pair);
    m_batch = m_link->start(m_pair, m_owner, kind);
    if (m_batch == 0)
        m_refused = failedOutcome(TBatchFault::NotAccepting);
}

bool BatchRun::goOnAfterLoaderQuery(TBatchOutcome &outcome)
{
    const Waiting asked = std::move(*m_askingLoader);
    m_askingLoader.reset();
    // Unanswered, the query leaves the detector believed in its loader: the press ends with that.
    if (outcome.failed())
        return false;
    if (m_link->operation(m_pair).loader) {
        outcome = failedOutcome(TBatchFault::InLoader);
        return false;
    }
    m_running = false;
    run(asked.commands, asked.staged, asked.defined, TBatchKind::Press, asked.check);
    return true;
}

BatchRun *BatchRun::handOver(QObject *parent)
{
    // A batch in flight, or a flow that holds the detector between two of its batches.
    if (!m_running && !(m_flow && m_held))
        return nullptr;
    BatchRun *carried = windowless(m_link, m_pair, m_timer->interval(), parent);
    // The batch, and the detector if this run holds it (a flow's too), stay with their owner,
    // now the new run; this one is left with nothing of them.
    carried->m_owner = std::exchange(m_owner, NewOperationOwner());
    carried->m_held = std::exchange(m_held, false);
    carried->m_flow = std::exchange(m_flow, false);
    carried->m_flowWrites = std::exchange(m_flowWrites, false);
    carried->m_running = std::exchange(m_running, false);
    carried->m_kind = m_kind;
    carried->m_opensBracket = m_opensBracket;
    carried->m_batch = std::exchange(m_batch, 0);
    carried->m_maximum = m_maximum;
    carried->m_queueResults = std::move(m_queueResults);
    carried->m_refused = std::move(m_refused);
    carried->m_waiting = std::move(m_waiting);
    carried->m_askingLoader = std::move(m_askingLoader);
    m_queueResults.clear();
    m_refused.reset();
    m_waiting.reset();
    m_askingLoader.reset();
    m_running = false;
    m_timer->stop();
    carried->m_timer->start();
    return carried;
}

void BatchRun::tick()
{
    if (m_waiting) {
        if (!otherBatchRunning()) {
            Waiting next = std::move(*m_waiting);
            m_waiting.reset();
            m_running = false;
            if (run(next.commands, next.staged, next.defined, TBatchKind::Press, next.check) &&
                !m_waiting && onProgress)
                onProgress(0, m_maximum);
        }
    } else if (m_running) {
        std::optional<TBatchOutcome> outcome;
        if (m_refused) {
            outcome = std::move(m_refused);
            m_refused.reset();
        } else if (!m_link) {
            outcome = failedOutcome(TBatchFault::NotListed);
        } else {
            outcome = m_link->outcome(m_pair, m_batch);
        }
        if (outcome && m_link) {
            // Every window bound to the detector follows what this batch changed before this
            // window goes on, so no window writes from a copy older than the detector; this
            // window's batch still counts as running meanwhile, so it knows the news as its own.
            m_link->deliverRecordEvents();
            // The firmware answered the status query the press asked first: its own commands are
            // out now, and this tick shows their progress.
            if (m_askingLoader && goOnAfterLoaderQuery(*outcome))
                outcome.reset();
        }
        if (!outcome) {
            if (onProgress)
                onProgress(std::max(0, m_maximum - m_link->commandsLeft(m_pair)), m_maximum);
        } else {
            m_running = false;
            if (!m_keepTicking)
                m_timer->stop();
            // A flow ends with the adapter it ran on, and one refused at its start never began.
            if (outcome->lostAdapter() || outcome->has(TBatchFault::Busy) ||
                outcome->has(TBatchFault::InLoader))
                m_flow = false;
            if (onProgress)
                onProgress(outcome->failed() ? std::max(0, m_maximum - 1) : m_maximum, m_maximum);
            // A press lets go before its window shows how it ended (a message box may stay open
            // for long); a batch the window starts from its outcome takes the detector again, in
            // the same call, before anything else can run.
            if (!m_flow)
                letGo();
            if (onFinished)
                onFinished(*outcome);
            // A press ends with its outcome, unless its window started its next batch from it.
            if (!m_running && !m_flow)
                letGo();
        }
    } else if (!m_keepTicking) {
        m_timer->stop();
    }
    if (onTick)
        onTick();
}
