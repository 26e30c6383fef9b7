#pragma once
// Reading a detector's three archives: the plan of each step (which command, which records,
// into which list position) as data, and the reader that runs the steps one batch at a time
// through the window's BatchRun.
//
// Each step reads into fresh lists shared with its queued commands, so a window closed mid-read
// frees nothing the worker still writes. A position the detector did not fill keeps its zeroed
// year, so the reader counts what was delivered, keeps only that, and reports a short block. A
// failure is latched when its batch ends and reported once, with the read's result, and an
// adapter that gave up ends the read there. The external ring is read from the ring position of
// a fresh service-parameter read, at most once around, and a block that would run past the ring
// end is split in two, so the read does not depend on whether the detector wraps.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_filter.h"
#include "ui/batch_run.h"

constexpr uint32_t C_External_Ring = 84649;

struct TArchiveBlock
{
    TTypeCommand command = none_command;
    uint32_t address = 0;     // first index (events, measurements) or ring position
    uint32_t count = 0;       // records
    std::size_t position = 0; // first list position

    friend bool operator==(const TArchiveBlock &, const TArchiveBlock &) = default;
};

// Records each step reads for a period item.
uint32_t eventReadCount(int period);
uint32_t measureReadCount(int period, bool externFlash);
// External records read: none for item 0, else 1540, 10380, 45240 and the whole ring.
uint32_t externalReadDepth(int period);

std::vector<TArchiveBlock> eventBlocks(int period);
std::vector<TArchiveBlock> measureBlocks(int period, bool externFlash);
// The `depth` records just before the ring position `historyAddr`, oldest first.
std::vector<TArchiveBlock> externalBlocks(int period, uint32_t historyAddr);

struct THistoryReadResult
{
    TArchiveLists lists;
    int period = 0;
    bool externFlash = false;
    bool failed = false;
    std::string problem; // the first problem in words
};

class THistoryReader
{
public:
    // Read steps (StepHistoryRead): 0 idle, 1 events, 2 measurements, 3 ring position and
    // external records.
    enum Step
    {
        Idle = 0,
        Events = 1,
        Measures = 2,
        External = 3,
    };

    explicit THistoryReader(BatchRun &run);

    // Starts a read of `period` on the run's pair; the period is kept for the whole read.
    // `externFlash` stands until the detector's service parameters have been read anew.
    bool start(int period, bool externFlash);
    bool running() const { return m_step != Idle; }
    int step() const { return m_step; }

    std::function<void(const QString &status)> onStatus;
    std::function<void(const THistoryReadResult &result)> onFinished;

private:
    struct Pending
    {
        std::shared_ptr<std::vector<TTypeHistoryR4>> list;
        std::vector<TArchiveBlock> blocks;
        std::vector<std::shared_ptr<TArchiveBulkTarget>> targets; // one per block
    };

    void startBlocks(Step step, const QString &status, std::vector<TArchiveBlock> blocks,
                     bool serviceFirst = false);
    void finished(const TBatchOutcome &outcome);
    // Takes the delivered records of the pending step; false when a block came back short.
    bool collect(std::vector<TTypeHistoryR4> &into);
    void latch(const std::string &problem);
    void end();

    BatchRun &m_run;
    Step m_step = Idle;
    bool m_askedRingPosition = false;
    Pending m_pending;
    THistoryReadResult m_result;
};
