#pragma once
// A DetectorLink with no link behind it, for window tests that need only part of one: a list of
// detectors with their names, whether they accept commands and whether their workers are idle;
// the records are the pairs' own (read-only, as every holder of a pair sees them). What a window
// asks of it is recorded. Override what a test needs more of.

#include <string>
#include <vector>

#include "link/record_notes.h"
#include "ui/detector_link.h"

namespace testsupport {

class FakeDetectorLink : public DetectorLink
{
public:
    struct Entry
    {
        TDevicePair pair;
        QString name;
        bool accepting = true;
        bool idle = true;
        // The record as its worker would hold it, for a fake that answers commands itself;
        // null when the test keeps the record.
        std::shared_ptr<TTypeDevaseStructure> record = {};
    };
    std::vector<Entry> entries;

    // Lists a detector with a fresh record of the fake's own (see recordOf).
    TDevicePair addOwned(const QString &name = {})
    {
        auto record = std::make_shared<TTypeDevaseStructure>();
        const TDevicePair pair{record, std::make_shared<TDeviseParam>()};
        entries.push_back({pair, name, true, true, record});
        return pair;
    }
    // The record of a detector listed by addOwned, which a fake changes as the worker would
    // when a reply comes; null for any other pair.
    TTypeDevaseStructure *recordOf(const TDevicePair &pair)
    {
        Entry *e = entry(pair);
        return e ? e->record.get() : nullptr;
    }
    std::vector<TDevicePair> rechecked;
    std::vector<std::pair<TDevicePair, TTypeCommand>> queued;

    Entry *entry(const TDevicePair &pair)
    {
        for (Entry &e : entries)
            if (e.pair == pair)
                return &e;
        return nullptr;
    }
    const Entry *entry(const TDevicePair &pair) const
    {
        return const_cast<FakeDetectorLink *>(this)->entry(pair);
    }

    std::vector<TDevicePair> pairs() const override
    {
        std::vector<TDevicePair> out;
        for (const Entry &e : entries)
            out.push_back(e.pair);
        return out;
    }
    bool listed(const TDevicePair &pair) const override { return entry(pair) != nullptr; }
    bool idle(const TDevicePair &pair) const override
    {
        const Entry *e = entry(pair);
        return !e || e->idle;
    }
    bool accepting(const TDevicePair &pair) const override
    {
        const Entry *e = entry(pair);
        return e && e->accepting;
    }
    bool setAccepting(const TDevicePair &pair, bool accepting) override
    {
        Entry *e = entry(pair);
        if (e)
            e->accepting = accepting;
        return e != nullptr;
    }
    TAdapterLinkState adapterState(const TDevicePair &pair) const override
    {
        TAdapterLinkState s;
        if (const Entry *e = entry(pair)) {
            s.accepting = e->accepting;
            s.ftStatus = FT_dev_connect;
        }
        return s;
    }
    QString name(const TDevicePair &pair) const override
    {
        const Entry *e = entry(pair);
        return e ? e->name : QString();
    }
    int commandsLeft(const TDevicePair &) const override { return 0; }
    bool setTimeout(const TDevicePair &pair, uint32_t) override { return listed(pair); }
    TQueueResult queue(const TDevicePair &pair, TTypeCommand command, TOperationOwner = 0) override
    {
        queued.emplace_back(pair, command);
        return listed(pair) ? TQueueResult::queued() : TQueueResult::refused("not listed");
    }
    TQueueResult queueStaged(const TDevicePair &pair, TTypeCommand command,
                             std::shared_ptr<const TTypeDevaseStructure>,
                             TOperationOwner = 0) override
    {
        return queue(pair, command);
    }
    TQueueResult queueBulk(const TDevicePair &pair, TTypeCommand command, BulkAddress, BulkCount,
                           std::shared_ptr<BulkTarget>, TOperationOwner = 0) override
    {
        return queue(pair, command);
    }
    TBatchId start(const TDevicePair &pair, TOperationOwner = 0,
                   TBatchKind = TBatchKind::Press) override
    {
        return listed(pair) ? ++m_lastBatch : 0;
    }
    // Nothing else runs on a fake's detectors: every hold is granted.
    bool holdOperation(const TDevicePair &pair, TOperationOwner) override { return listed(pair); }
    void releaseOperation(const TDevicePair &, TOperationOwner) override {}
    TOperationState operation(const TDevicePair &pair) const override
    {
        TOperationState s;
        s.running = !idle(pair);
        return s;
    }
    std::optional<TBatchOutcome> outcome(const TDevicePair &pair, TBatchId batch) override
    {
        if (!listed(pair))
            return failedOutcome(TBatchFault::NotListed);
        TBatchOutcome o;
        o.batch = batch;
        return o;
    }
    std::optional<TTypeDevaseStructure> recordCopy(const TDevicePair &pair) const override
    {
        if (!listed(pair))
            return std::nullopt;
        return *pair.dev;
    }
    std::optional<TTypeDevaseStructure> idleRecordCopy(const TDevicePair &pair) const override
    {
        if (!idle(pair))
            return std::nullopt;
        return recordCopy(pair);
    }
    // The record operations are recorded by name, and applied to a record of the fake's own
    // (addOwned); they tell nobody (tellChanged does).
    bool noteSynchronisationStart(const TDevicePair &pair) override
    {
        return note(pair, "synchronisation start", ::noteSynchronisationStart);
    }
    bool noteSynchronisationEnd(const TDevicePair &pair, bool wholeRead) override
    {
        return note(pair, "synchronisation end", [wholeRead](TTypeDevaseStructure &r) {
            ::noteSynchronisationEnd(r, wholeRead);
        });
    }
    bool noteModelExecution(const TDevicePair &pair) override
    {
        return note(pair, "model execution", ::noteModelExecution);
    }
    std::optional<bool> takeClockCheck(const TDevicePair &pair) override
    {
        bool due = pair.dev && pair.dev->SystemParametr.TimeOnOff == 0;
        if (!note(pair, "clock check",
                  [&due](TTypeDevaseStructure &r) { due = ::takeClockCheck(r); }))
            return std::nullopt;
        return due;
    }
    std::vector<std::pair<TDevicePair, std::string>> noted;
    uint64_t recordRevision(const TDevicePair &pair) const override
    {
        return listed(pair) ? revision : 0;
    }
    RecordEvents &recordEvents() override { return events; }
    void deliverRecordEvents() override {}
    // A test that changes a record tells the windows as the link would, as news of `batch`
    // (0: no batch a window started).
    void tellChanged(const TDevicePair &pair, uint32_t groups, TBatchId batch = 0)
    {
        ++revision;
        events.tell(pair, groups, batch);
    }
    uint64_t revision = 0;
    RecordEvents events;

    int placeInConnectOrder(const TDevicePair &pair) const override
    {
        return listed(pair) ? pair.adapter->posIndex : -1;
    }
    void setPlaceInConnectOrder(const TDevicePair &pair, int place) override
    {
        if (listed(pair))
            pair.adapter->posIndex = place;
    }
    std::vector<TDeviseParam> scanAdapters() override { return {}; }
    void rebuild(const std::vector<TDeviseParam> &) override { entries.clear(); }
    bool prepareRecheck(const TDevicePair &pair) override
    {
        rechecked.push_back(pair);
        return setAccepting(pair, true);
    }
    void openSynchronisation(const TDevicePair &) override {}
    void openDataSheet(const TDevicePair &) override {}

private:
    template <class Apply> bool note(const TDevicePair &pair, const char *what, Apply apply)
    {
        if (!listed(pair) || !idle(pair))
            return false;
        noted.emplace_back(pair, what);
        if (TTypeDevaseStructure *record = recordOf(pair))
            apply(*record);
        return true;
    }
    TBatchId m_lastBatch = 0;
};

} // namespace testsupport
