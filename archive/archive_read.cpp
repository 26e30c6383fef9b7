/*
 * Plans the block reads for the three archives from a table indexed by period item, and drives
 * THistoryReader through its steps on the shared BatchRun. start resets the result, opens a flow
 * and queues the events batch behind a service-parameter read. Each batch end comes back through
 * finished, which copies the delivered records into the step's list, latches the first problem and
 * starts the next step. The external step runs twice: a service read for the ring position, then
 * the blocks placed from it. end returns to Idle, closes the flow and hands the result to
 * onFinished.
 */
#include "archive/archive_read.h"
#include "ui/write_failure.h"

#include <algorithm>

namespace {

// Records per bulk command; for example item 2's 4000 events become four blocks at 0, 1000, 2000
// and 3000.
constexpr uint32_t kEventBlock = 1000;
constexpr uint32_t kMeasureBlock = 300;
constexpr uint32_t kExternalBlock = 300;

// Records per step by period item: events, measurements without and with external memory,
// external depth.
struct PlanRow
{
    uint32_t events;
    uint32_t measures;
    uint32_t measuresWithExternal;
    uint32_t external;
};
constexpr PlanRow kPlan[C_History_Periods] = {
    {1000, 3000, 3000, 0},
    {1000, 6000, 3000, 1540},
    {4000, 12000, 3000, 10380},
    {8000, 12000, 3000, 45240},
    // Two months reach past the ring: it is read once around.
    {8000, 12000, 3000, C_External_Ring},
};

const PlanRow &planOf(int period)
{
    // An item out of range takes the nearest row, so -1 reads as item 0 and 7 as item 4.
    return kPlan[std::clamp(period, 0, C_History_Periods - 1)];
}

std::vector<TArchiveBlock> indexBlocks(TTypeCommand command, uint32_t total, uint32_t block)
{
    std::vector<TArchiveBlock> out;
    // Address and list position are the same index; the last block takes what is left, e.g. 3000
    // in blocks of 1000 gives three full blocks, and a total of 0 gives no blocks.
    for (uint32_t a = 0; a < total; a += block)
        out.push_back({command, a, std::min(block, total - a), a});
    return out;
}

} // namespace

uint32_t eventReadCount(int period)
{
    return planOf(period).events;
}

uint32_t measureReadCount(int period, bool externFlash)
{
    return externFlash ? planOf(period).measuresWithExternal : planOf(period).measures;
}

uint32_t externalReadDepth(int period)
{
    return planOf(period).external;
}

std::vector<TArchiveBlock> eventBlocks(int period)
{
    return indexBlocks(Read_History_record_Event, eventReadCount(period), kEventBlock);
}

std::vector<TArchiveBlock> measureBlocks(int period, bool externFlash)
{
    return indexBlocks(Read_History_record_Means, measureReadCount(period, externFlash),
                       kMeasureBlock);
}

std::vector<TArchiveBlock> externalBlocks(int period, uint32_t historyAddr)
{
    const uint32_t depth = externalReadDepth(period);
    const uint32_t ring = C_External_Ring;
    std::vector<TArchiveBlock> out;
    const uint32_t head = historyAddr % ring;
    for (uint32_t c = 0; c < depth; c += kExternalBlock) {
        uint32_t count = std::min(kExternalBlock, depth - c);
        // Starts `depth` records before the head, wrapping: with historyAddr 100 and depth 1540,
        // the start is (100 + 84649 - 1540) % 84649 = 83209. For the whole ring, depth % ring is
        // 0, so the read starts at the head itself.
        uint32_t address = (head + ring - depth % ring + c) % ring;
        std::size_t position = c;
        // Example: at c = 1200 the address is 84409, and 84409 + 300 passes 84649, so 240 records
        // are read there at position 1200 and 60 from address 0 at position 1440.
        if (address + count > ring) {
            const uint32_t first = ring - address;
            out.push_back({Read_History_record, address, first, position});
            position += first;
            count -= first;
            address = 0;
        }
        out.push_back({Read_History_record, address, count, position});
    }
    return out;
}

THistoryReader::THistoryReader(BatchRun &run) : m_run(run)
{
    // Assigning replaces any handler the run had before, so every batch end on this run comes to
    // this reader.
    m_run.onFinished = [this](const TBatchOutcome &o) {
        finished(o);
    };
}

bool THistoryReader::start(int period, bool externFlash)
{
    if (running())
        return false;
    // Clears the lists and the latched failure of any earlier read.
    m_result = {};
    m_result.period = std::clamp(period, 0, C_History_Periods - 1);
    m_result.externFlash = externFlash;
    m_askedRingPosition = false;
    // Events, measurements and the external archive are read as one: no other window's batch
    // comes between them.
    m_run.beginFlow();
    // The events batch first reads the service parameters: whether the detector has external
    // memory is taken from them, not from a synchronisation that may be long past or never ran.
    startBlocks(Events, QStringLiteral(" Чтение архива событий"), eventBlocks(m_result.period),
                true);
    return true;
}

void THistoryReader::startBlocks(Step step, const QString &status,
                                 std::vector<TArchiveBlock> blocks, bool serviceFirst)
{
    m_step = step;
    if (onStatus)
        onStatus(status);
    std::size_t size = 0;
    for (const TArchiveBlock &b : blocks)
        size = std::max(size, b.position + b.count);
    // A fresh, zeroed list for every step: nothing of an earlier read or file can show through.
    m_pending = {std::make_shared<std::vector<TTypeHistoryR4>>(size), std::move(blocks), {}};
    std::vector<BatchCommand> commands;
    if (serviceFirst)
        commands.push_back(BatchCommand::reg(Read_command_reg_Servese_parametr));
    for (const TArchiveBlock &b : m_pending.blocks) {
        // Every target writes into the one shared list at its block's position.
        auto target = std::make_shared<TArchiveBulkTarget>(m_pending.list, b.position);
        m_pending.targets.push_back(target);
        commands.push_back(
            BatchCommand::bulk(b.command, BulkAddress(b.address), BulkCount(b.count), target));
    }
    m_run.start(commands);
}

bool THistoryReader::collect(std::vector<TTypeHistoryR4> &into)
{
    bool complete = true;
    into.clear();
    // The ring-position batch has no pending list, so nothing is collected and `into` is left
    // empty.
    if (!m_pending.list)
        return true;
    for (std::size_t i = 0; i < m_pending.blocks.size(); ++i) {
        const TArchiveBlock &b = m_pending.blocks[i];
        // Only what the replies delivered counts; a block answered short is reported, never
        // read as a shorter archive.
        const std::size_t delivered =
            std::min<std::size_t>(m_pending.targets[i]->delivered, b.count);
        into.insert(into.end(), m_pending.list->begin() + long(b.position),
                    m_pending.list->begin() + long(b.position + delivered));
        if (delivered < b.count)
            complete = false;
    }
    m_pending = {};
    return complete;
}

void THistoryReader::latch(const std::string &problem)
{
    // Only the first problem is kept; later calls change nothing.
    if (!m_result.failed) {
        m_result.failed = true;
        m_result.problem = problem;
    }
}

void THistoryReader::finished(const TBatchOutcome &outcome)
{
    // A batch end after end(), or without a started read, is ignored.
    if (m_step == Idle)
        return;
    // A failed batch is latched but the read goes on to its next steps unless the adapter was lost
    // or the batch was refused.
    if (outcome.failed())
        latch(failedReadLine(outcome, outcome.describe()));
    std::vector<TTypeHistoryR4> *into = m_step == Events     ? &m_result.lists.events
                                        : m_step == Measures ? &m_result.lists.measures
                                                             : &m_result.lists.externals;
    // In this state the batch carried only the service read, so there is no block list to collect.
    if (m_step == External && !m_askedRingPosition) {
        // The ring position answered: the external blocks are placed from it.
    } else if (!collect(*into)) {
        latch(batchFaultText(TBatchFault::ShortReply));
    }
    // Refused (another window's operation had the detector, or it runs its loader): nothing of
    // the read went out.
    if (outcome.lostAdapter() || refusedBeforeSending(outcome)) {
        end();
        return;
    }
    switch (m_step) {
    case Events:
        // Only service parameters that were actually read replace the flag passed to start.
        if (const auto record = m_run.link()->recordCopy(m_run.pair());
            record && record->readState.system)
            m_result.externFlash = record->SystemParametr.ExternFlash;
        startBlocks(Measures, QStringLiteral(" Чтение архива"),
                    measureBlocks(m_result.period, m_result.externFlash));
        return;
    case Measures:
        // Item 0 has an external depth of 0, so it never reads the ring.
        if (m_result.externFlash && externalReadDepth(m_result.period) > 0) {
            m_step = External;
            m_askedRingPosition = false;
            if (onStatus)
                onStatus(QStringLiteral(" Чтение внешнего архива"));
            m_pending = {};
            m_run.start({BatchCommand::reg(Read_command_reg_Servese_parametr)});
            return;
        }
        break;
    case External:
        if (!m_askedRingPosition) {
            m_askedRingPosition = true;
            const auto record = m_run.link()->recordCopy(m_run.pair());
            if (outcome.failed() || !record) {
                // When a failure was already latched at the batch end, this latch keeps that first
                // problem.
                latch(outcome.failed() ? failedReadLine(outcome, outcome.describe())
                                       : batchFaultText(TBatchFault::NotListed));
                break;
            }
            // The fresh parameters say there is no external memory, so the read ends with the
            // lists it has.
            if (!record->SystemParametr.ExternFlash)
                break;
            const std::vector<TArchiveBlock> blocks =
                externalBlocks(m_result.period, uint32_t(record->SystemParametr.HistoryAddr));
            startBlocks(External, QStringLiteral(" Чтение внешнего архива"), blocks);
            m_askedRingPosition = true;
            return;
        }
        break;
    case Idle:
        break;
    }
    end();
}

void THistoryReader::end()
{
    // Idle is set before onFinished runs, so running() is false there and the handler may start
    // another read.
    m_step = Idle;
    m_pending = {};
    m_run.endFlow();
    if (onFinished)
        onFinished(m_result);
}
