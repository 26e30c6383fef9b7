#include "ui/batch_run.h"

#include <QTimer>

#include "link/command_set.h"

BatchCommand BatchCommand::reg(TTypeCommand command)
{
    BatchCommand c;
    c.command = command;
    return c;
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
    : QObject(parent), m_link(link), m_timer(new QTimer(this))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &BatchRun::tick);
}

BatchRun::~BatchRun() = default;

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

bool BatchRun::start(const std::vector<BatchCommand> &commands,
                     const std::function<void()> &afterQueued)
{
    return run(commands, nullptr, afterQueued);
}

bool BatchRun::startWrite(const std::vector<BatchCommand> &commands,
                          std::shared_ptr<const TTypeDevaseStructure> staged)
{
    return run(commands, staged, {});
}

namespace {

// The first register command of the batch that the link would refuse to build, checked before
// anything is queued, so a batch never goes out with one of its blocks missing.
std::optional<TBatchOutcome> refusedUpFront(const std::vector<BatchCommand> &commands,
                                            const TTypeDevaseStructure &from)
{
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
    }
    return std::nullopt;
}

} // namespace

bool BatchRun::run(const std::vector<BatchCommand> &commands,
                   const std::shared_ptr<const TTypeDevaseStructure> &staged,
                   const std::function<void()> &afterQueued)
{
    m_queueResults.clear();
    m_refused.reset();
    m_batch = 0;
    m_maximum = 0;
    m_running = true;
    if (!m_link || !m_link->listed(m_pair)) {
        m_refused = failedOutcome(TBatchFault::NotListed);
    } else if (!m_link->accepting(m_pair)) {
        // Nothing is queued for an adapter that gave up: the window says so at once.
        m_refused = failedOutcome(TBatchFault::NotAccepting);
    } else if (std::optional<TTypeDevaseStructure> record =
                   staged ? std::optional(*staged) : m_link->recordCopy(m_pair);
               !record) {
        m_refused = failedOutcome(TBatchFault::NotListed);
    } else if ((m_refused = refusedUpFront(commands, *record))) {
        // Nothing is queued: the window names the block that may not go out.
    } else {
        for (const BatchCommand &c : commands) {
            switch (c.kind) {
            case BatchCommand::Kind::Register:
                m_queueResults.push_back(staged ? m_link->queueStaged(m_pair, c.command, staged)
                                                : m_link->queue(m_pair, c.command));
                break;
            case BatchCommand::Kind::Bulk:
                m_queueResults.push_back(
                    m_link->queueBulk(m_pair, c.command, c.address, c.count, c.target));
                break;
            }
        }
        if (afterQueued)
            afterQueued();
        m_maximum = m_link->commandsLeft(m_pair);
        m_batch = m_link->start(m_pair);
        if (m_batch == 0)
            m_refused = failedOutcome(TBatchFault::NotAccepting);
    }
    if (!m_timer->isActive())
        m_timer->start();
    return !m_refused;
}

void BatchRun::tick()
{
    if (m_running) {
        std::optional<TBatchOutcome> outcome;
        if (m_refused) {
            outcome = std::move(m_refused);
            m_refused.reset();
        } else if (!m_link) {
            outcome = failedOutcome(TBatchFault::NotListed);
        } else {
            outcome = m_link->outcome(m_pair, m_batch);
        }
        if (!outcome) {
            if (onProgress)
                onProgress(std::max(0, m_maximum - m_link->commandsLeft(m_pair)), m_maximum);
        } else {
            m_running = false;
            if (!m_keepTicking)
                m_timer->stop();
            // Every window bound to the detector follows what this batch changed before this
            // window goes on, so no window writes from a copy older than the detector.
            if (m_link)
                m_link->deliverRecordEvents();
            if (onProgress)
                onProgress(outcome->failed() ? std::max(0, m_maximum - 1) : m_maximum, m_maximum);
            if (onFinished)
                onFinished(*outcome);
        }
    } else if (!m_keepTicking) {
        m_timer->stop();
    }
    if (onTick)
        onTick();
}
