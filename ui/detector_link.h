#pragma once
// What a tool window may ask of the link, and nothing more. Windows get a DetectorLink with their
// context and never touch the global device list: one implementation runs over the device list,
// tests put in the same one over the simulated bus, or a fake.
//
// The record of a pair belongs to its adapter's worker and is read-only to windows: they read a
// copy taken under the worker's lock (recordCopy at any time, idleRecordCopy only between
// batches) and show it after the lock is released. What the program notes in the record itself
// (the synchronisation's names and read flags, the execution number, the clock check) goes
// through the record operations below, which tell recordEvents() what changed.

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "link/batch_outcome.h"
#include "link/device_list.h"
#include "ui/record_events.h"

// What the adapter search shows of one listed adapter.
struct TAdapterLinkState
{
    std::string serial;                        // the adapter's serial number
    TFT_status_new ftStatusConn = FT_dev_new;  // first connection or a known adapter
    TFT_status_connect ftStatus = FT_dev_none; // connecting, connected, failed
    bool accepting = false;                    // the worker accepts commands
    int32_t typeDev = 0;                       // the detector's model code as identified
    int32_t serialMake = 0;
    int32_t dataMake = 0;
};

class DetectorLink
{
public:
    virtual ~DetectorLink() = default;

    // The list.
    virtual std::vector<TDevicePair> pairs() const = 0;
    virtual bool listed(const TDevicePair &pair) const = 0;
    // A pair that is not listed is idle (nothing runs for it) and does not accept commands.
    virtual bool idle(const TDevicePair &pair) const = 0;
    virtual bool accepting(const TDevicePair &pair) const = 0;
    virtual bool setAccepting(const TDevicePair &pair, bool accepting) = 0;
    virtual TAdapterLinkState adapterState(const TDevicePair &pair) const = 0;
    // The detector's name (nameGA) as the record holds it now.
    virtual QString name(const TDevicePair &pair) const = 0;
    // Commands still queued, the one in hand included.
    virtual int commandsLeft(const TDevicePair &pair) const = 0;
    // The read and write time-out of the adapter's next open.
    virtual bool setTimeout(const TDevicePair &pair, uint32_t ms) = 0;

    // Commands: each frame is built now from the record; see TListDevice. `owner` is the
    // window's run (BatchRun): a command of one owner never joins another's batch, and is
    // refused while another owner holds the detector or runs a batch there.
    virtual TQueueResult queue(const TDevicePair &pair, TTypeCommand command,
                               TOperationOwner owner = 0) = 0;
    // The frame built from the window's copy `staged` instead of the record; the record takes
    // over what a write changes only once the detector confirmed it (see RecordEdit).
    virtual TQueueResult queueStaged(const TDevicePair &pair, TTypeCommand command,
                                     std::shared_ptr<const TTypeDevaseStructure> staged,
                                     TOperationOwner owner = 0) = 0;
    virtual TQueueResult queueBulk(const TDevicePair &pair, TTypeCommand command,
                                   BulkAddress address, BulkCount count,
                                   std::shared_ptr<BulkTarget> target,
                                   TOperationOwner owner = 0) = 0;
    // Starts the batch (or joins the owner's own running one); its number, 0 when refused.
    virtual TBatchId start(const TDevicePair &pair, TOperationOwner owner = 0,
                           TBatchKind kind = TBatchKind::Press) = 0;
    // The one operation per detector, which BatchRun keeps for every window: hold it (false when
    // another owner does, or the pair is not listed), let go of it, and what holds and runs.
    virtual bool holdOperation(const TDevicePair &pair, TOperationOwner owner) = 0;
    virtual void releaseOperation(const TDevicePair &pair, TOperationOwner owner) = 0;
    virtual TOperationState operation(const TDevicePair &pair) const = 0;
    // The detectors believed in their loaders that no listed adapter's detector is taken for (a
    // search did not find their adapters, or another detector told its identity there); one
    // taken for is told by operation().loader.
    virtual std::vector<TBelievedLoader> unlistedLoaders() const { return {}; }
    // The batch's outcome once it is over, nullopt while it runs.
    virtual std::optional<TBatchOutcome> outcome(const TDevicePair &pair, TBatchId batch) = 0;

    // The record: a copy of what it holds now, busy or not; nullopt when not listed.
    virtual std::optional<TTypeDevaseStructure> recordCopy(const TDevicePair &pair) const = 0;
    // The same only while the worker is idle, so no batch is half way through it; nullopt when
    // busy or not listed.
    virtual std::optional<TTypeDevaseStructure> idleRecordCopy(const TDevicePair &pair) const = 0;
    // Record operations (link/record_notes.h): each runs only while the worker is idle and the
    // pair is listed, false (or nullopt) otherwise.
    // Before the synchronisation's reads: provisional name, identifier, its blocks not read.
    virtual bool noteSynchronisationStart(const TDevicePair &pair) = 0;
    // After them: the final name, and the clock check due when `wholeRead`.
    virtual bool noteSynchronisationEnd(const TDevicePair &pair, bool wholeRead) = 0;
    // The execution number of the record's model row.
    virtual bool noteModelExecution(const TDevicePair &pair) = 0;
    // Whether the clock check is due, which it no longer is after this.
    virtual std::optional<bool> takeClockCheck(const TDevicePair &pair) = 0;
    // How many batches changed the record so far (0 when not listed); compare for inequality.
    virtual uint64_t recordRevision(const TDevicePair &pair) const = 0;
    // Where every window bound to a pair hears that its record changed.
    virtual RecordEvents &recordEvents() = 0;
    // Tells recordEvents() now of every change already on its way (see BatchRun::tick).
    virtual void deliverRecordEvents() = 0;

    // The place of the adapter in the connect order (posIndex), -1 when it has none. Windows
    // stand by it; the first one that cascades by it takes it.
    virtual int placeInConnectOrder(const TDevicePair &pair) const = 0;
    virtual void setPlaceInConnectOrder(const TDevicePair &pair, int place) = 0;

    // List upkeep, for the adapter search and the chooser.
    // Lists the attached adapters anew.
    virtual std::vector<TDeviseParam> scanAdapters() = 0;
    // Closes every window bound to a pair (the main window does it), stops every worker, then
    // lists the adapters given, each accepting commands and identifying its detector.
    virtual void rebuild(const std::vector<TDeviseParam> &adapters) = 0;
    // Before a window's own identification read of the pair ("Проверить соединение", see
    // BatchRun::startCheck): the adapter accepts commands again and reads as connecting.
    virtual bool prepareRecheck(const TDevicePair &pair) = 0;

    // Hand-overs to the main window.
    virtual void openSynchronisation(const TDevicePair &pair) = 0;
    virtual void openDataSheet(const TDevicePair &pair) = 0;
};

// The implementation over a device list: the global ListDevice unless another one is given.
class DeviceListLink final : public DetectorLink
{
public:
    explicit DeviceListLink(std::function<TListDevice *()> list = {});

    std::vector<TDevicePair> pairs() const override;
    bool listed(const TDevicePair &pair) const override;
    bool idle(const TDevicePair &pair) const override;
    bool accepting(const TDevicePair &pair) const override;
    bool setAccepting(const TDevicePair &pair, bool accepting) override;
    TAdapterLinkState adapterState(const TDevicePair &pair) const override;
    QString name(const TDevicePair &pair) const override;
    int commandsLeft(const TDevicePair &pair) const override;
    bool setTimeout(const TDevicePair &pair, uint32_t ms) override;
    TQueueResult queue(const TDevicePair &pair, TTypeCommand command,
                       TOperationOwner owner = 0) override;
    TQueueResult queueStaged(const TDevicePair &pair, TTypeCommand command,
                             std::shared_ptr<const TTypeDevaseStructure> staged,
                             TOperationOwner owner = 0) override;
    TQueueResult queueBulk(const TDevicePair &pair, TTypeCommand command, BulkAddress address,
                           BulkCount count, std::shared_ptr<BulkTarget> target,
                           TOperationOwner owner = 0) override;
    TBatchId start(const TDevicePair &pair, TOperationOwner owner = 0,
                   TBatchKind kind = TBatchKind::Press) override;
    bool holdOperation(const TDevicePair &pair, TOperationOwner owner) override;
    void releaseOperation(const TDevicePair &pair, TOperationOwner owner) override;
    TOperationState operation(const TDevicePair &pair) const override;
    std::vector<TBelievedLoader> unlistedLoaders() const override;
    std::optional<TBatchOutcome> outcome(const TDevicePair &pair, TBatchId batch) override;
    std::optional<TTypeDevaseStructure> recordCopy(const TDevicePair &pair) const override;
    std::optional<TTypeDevaseStructure> idleRecordCopy(const TDevicePair &pair) const override;
    bool noteSynchronisationStart(const TDevicePair &pair) override;
    bool noteSynchronisationEnd(const TDevicePair &pair, bool wholeRead) override;
    bool noteModelExecution(const TDevicePair &pair) override;
    std::optional<bool> takeClockCheck(const TDevicePair &pair) override;
    uint64_t recordRevision(const TDevicePair &pair) const override;
    RecordEvents &recordEvents() override;
    void deliverRecordEvents() override;
    int placeInConnectOrder(const TDevicePair &pair) const override;
    void setPlaceInConnectOrder(const TDevicePair &pair, int place) override;
    std::vector<TDeviseParam> scanAdapters() override;
    void rebuild(const std::vector<TDeviseParam> &adapters) override;
    bool prepareRecheck(const TDevicePair &pair) override;
    void openSynchronisation(const TDevicePair &pair) override;
    void openDataSheet(const TDevicePair &pair) override;

private:
    // The list in force; the first use installs this link's record events on it.
    TListDevice *list() const;
    std::function<TListDevice *()> m_list;
    // Shared weakly with the list's observer, so a list outliving this link tells nobody.
    std::shared_ptr<RecordEvents> m_events = std::make_shared<RecordEvents>();
};

// The link over the global device list, as the main window hands it to every window.
DetectorLink &deviceListLink();
