/*
 * Implements the link by forwarding each call to the list in force, with a neutral answer (false,
 * 0, empty, nullopt or a NotListed refusal) when there is no list. Every call goes through list(),
 * which also hands this link's RecordEvents to a list that has no record observer yet. Record
 * notes and idle copies run through the list's ChangeRecord, and plain copies through ReadRecord,
 * so the list decides when each may run. deviceListLink hands out one static instance over the
 * global list.
 */
#include "ui/detector_link.h"

#include "link/record_notes.h"

DeviceListLink::DeviceListLink(std::function<TListDevice *()> list) : m_list(std::move(list)) {}

TListDevice *DeviceListLink::list() const
{
    // The function given at construction picks the list; without one the global ListDevice is
    // used, and either may yield null.
    TListDevice *l = m_list ? m_list() : ListDevice.get();
    // Only a list without an observer gets one, so a list switched in later is hooked on its first
    // use, and an observer already set on a list is left as it stands.
    if (l && !l->HasRecordObserver()) {
        std::weak_ptr<RecordEvents> events = m_events;
        l->SetRecordObserver([events](const TDevicePair &pair, uint32_t groups, TBatchId batch) {
            // lock() keeps the events alive while tell runs; once they are gone the change is
            // dropped.
            if (const std::shared_ptr<RecordEvents> e = events.lock())
                e->tell(pair, groups, batch);
        });
    }
    return l;
}

std::vector<TDevicePair> DeviceListLink::pairs() const
{
    std::vector<TDevicePair> out;
    // The pairs are copied by index as the list stands now; the vector does not follow later
    // changes.
    if (TListDevice *l = list())
        for (int i = 0; i < l->Count(); ++i)
            out.push_back(l->GetPair(i));
    return out;
}

bool DeviceListLink::listed(const TDevicePair &pair) const
{
    TListDevice *l = list();
    // A pair that tests false counts as not listed without the list being asked.
    return l && pair && l->IsListed(pair);
}

bool DeviceListLink::idle(const TDevicePair &pair) const
{
    TListDevice *l = list();
    // With no list nothing can run, so the answer is true; otherwise the list decides.
    return !l || l->GetFreeThereadAD(pair);
}

bool DeviceListLink::accepting(const TDevicePair &pair) const
{
    TListDevice *l = list();
    return l && l->GetStatusConnectGA(pair);
}

bool DeviceListLink::setAccepting(const TDevicePair &pair, bool accepting)
{
    TListDevice *l = list();
    return l && l->SetStatusConnectGA(pair, accepting);
}

TAdapterLinkState DeviceListLink::adapterState(const TDevicePair &pair) const
{
    TAdapterLinkState s;
    TListDevice *l = list();
    // Index -1 covers both no list and a pair not in it; either returns the default state:
    // FT_dev_new, FT_dev_none, not accepting and zero codes.
    const int i = l ? l->IndexOf(pair) : -1;
    if (i < 0)
        return s;
    // The serial comes from the pair's adapter record, the rest from the list's entry at i.
    s.serial = pair.adapter->Dev.SerialNumber;
    s.ftStatusConn = l->GetDevStatusConn(i);
    s.ftStatus = l->GetDevStatus(i);
    s.accepting = l->GetStatusConnectIndex(i);
    s.typeDev = l->GetDevType(i);
    s.serialMake = l->GetIndexDev(i);
    s.dataMake = l->GetIndexDevData(i);
    return s;
}

QString DeviceListLink::name(const TDevicePair &pair) const
{
    TListDevice *l = list();
    const int i = l ? l->IndexOf(pair) : -1;
    // An unlisted pair has an empty name.
    return i < 0 ? QString() : QString::fromStdString(l->GetNameDevise(i));
}

int DeviceListLink::commandsLeft(const TDevicePair &pair) const
{
    TListDevice *l = list();
    return l ? l->GetFreeThereadProgress(pair) : 0;
}

bool DeviceListLink::setTimeout(const TDevicePair &pair, uint32_t ms)
{
    TListDevice *l = list();
    return l && l->SetSpeedBreakTime(pair, ms);
}

TQueueResult DeviceListLink::queue(const TDevicePair &pair, TTypeCommand command,
                                   TOperationOwner owner)
{
    TListDevice *l = list();
    if (!l)
        return TQueueResult::refused(batchFaultText(TBatchFault::NotListed));
    // No staged copy is passed, so the frame is built from the record itself.
    return l->StartCommada_ThereaD(pair, command, nullptr, owner);
}

TQueueResult DeviceListLink::queueStaged(const TDevicePair &pair, TTypeCommand command,
                                         std::shared_ptr<const TTypeDevaseStructure> staged,
                                         TOperationOwner owner)
{
    TListDevice *l = list();
    if (!l)
        return TQueueResult::refused(batchFaultText(TBatchFault::NotListed));
    return l->StartCommada_ThereaD(pair, command, std::move(staged), owner);
}

TQueueResult DeviceListLink::queueBulk(const TDevicePair &pair, TTypeCommand command,
                                       BulkAddress address, BulkCount count,
                                       std::shared_ptr<BulkTarget> target, TOperationOwner owner)
{
    TListDevice *l = list();
    if (!l)
        return TQueueResult::refused(batchFaultText(TBatchFault::NotListed));
    return l->StartCommada_ThereaFlash(pair, command, address, count, std::move(target), owner);
}

TBatchId DeviceListLink::start(const TDevicePair &pair, TOperationOwner owner, TBatchKind kind)
{
    TListDevice *l = list();
    // 0 is the refused batch number, given also when there is no list.
    return l ? l->StartCommada_ThereaD_exe(pair, owner, kind) : 0;
}

bool DeviceListLink::holdOperation(const TDevicePair &pair, TOperationOwner owner)
{
    TListDevice *l = list();
    return l && l->HoldOperation(pair, owner);
}

void DeviceListLink::releaseOperation(const TDevicePair &pair, TOperationOwner owner)
{
    if (TListDevice *l = list())
        l->ReleaseOperation(pair, owner);
}

TOperationState DeviceListLink::operation(const TDevicePair &pair) const
{
    TListDevice *l = list();
    return l ? l->GetOperation(pair) : TOperationState{};
}

std::vector<TBelievedLoader> DeviceListLink::unlistedLoaders() const
{
    TListDevice *l = list();
    return l ? l->GetUnlistedLoaders() : std::vector<TBelievedLoader>{};
}

std::optional<TBatchOutcome> DeviceListLink::outcome(const TDevicePair &pair, TBatchId batch)
{
    TListDevice *l = list();
    if (!l)
        return failedOutcome(TBatchFault::NotListed);
    return l->TakeBatchOutcome(pair, batch);
}

std::optional<TTypeDevaseStructure> DeviceListLink::recordCopy(const TDevicePair &pair) const
{
    TListDevice *l = list();
    std::optional<TTypeDevaseStructure> copy;
    if (l)
        l->ReadRecord(pair, [&](const TTypeDevaseStructure &r) { copy = r; });
    return copy;
}

std::optional<TTypeDevaseStructure> DeviceListLink::idleRecordCopy(const TDevicePair &pair) const
{
    TListDevice *l = list();
    std::optional<TTypeDevaseStructure> copy;
    if (l)
        l->ChangeRecord(pair, [&](const TTypeDevaseStructure &r) {
            copy = r;
            return 0u;
        });
    return copy;
}

bool DeviceListLink::noteSynchronisationStart(const TDevicePair &pair)
{
    TListDevice *l = list();
    // The note function goes straight to ChangeRecord; false comes back without a list or when
    // ChangeRecord refuses.
    return l && l->ChangeRecord(pair, ::noteSynchronisationStart);
}

bool DeviceListLink::noteSynchronisationEnd(const TDevicePair &pair, bool wholeRead)
{
    TListDevice *l = list();
    return l && l->ChangeRecord(pair, [wholeRead](TTypeDevaseStructure &r) {
        return ::noteSynchronisationEnd(r, wholeRead);
    });
}

bool DeviceListLink::noteModelExecution(const TDevicePair &pair)
{
    TListDevice *l = list();
    return l && l->ChangeRecord(pair, ::noteModelExecution);
}

std::optional<bool> DeviceListLink::takeClockCheck(const TDevicePair &pair)
{
    TListDevice *l = list();
    bool due = false;
    // The flag is taken inside ChangeRecord; when there is no list or it refuses, the answer is
    // nullopt, so "not due" stays apart from "not asked".
    if (!l || !l->ChangeRecord(pair, [&due](TTypeDevaseStructure &r) {
            due = ::takeClockCheck(r);
            return 0u;
        }))
        return std::nullopt;
    return due;
}

uint64_t DeviceListLink::recordRevision(const TDevicePair &pair) const
{
    TListDevice *l = list();
    return l ? l->GetRecordRevision(pair) : 0;
}

RecordEvents &DeviceListLink::recordEvents()
{
    list(); // installs the observer on the list in force
    return *m_events;
}

void DeviceListLink::deliverRecordEvents()
{
    if (TListDevice *l = list())
        l->DeliverRecordEvents();
}

int DeviceListLink::placeInConnectOrder(const TDevicePair &pair) const
{
    // posIndex is read only for a listed pair, so an unlisted pair's adapter pointer is not
    // followed here.
    return listed(pair) ? pair.adapter->posIndex : -1;
}

void DeviceListLink::setPlaceInConnectOrder(const TDevicePair &pair, int place)
{
    // The adapter record's place is the user-interface thread's alone; the worker never reads it.
    if (listed(pair))
        pair.adapter->posIndex = place;
}

std::vector<TDeviseParam> DeviceListLink::scanAdapters()
{
    // Without the adapter driver object the scan finds nothing.
    if (!Ftdi)
        return {};
    Ftdi->ScanListingDevise();
    // The driver's list as the scan just filled it is returned by value.
    return Ftdi->Dev;
}

void DeviceListLink::rebuild(const std::vector<TDeviseParam> &adapters)
{
    TListDevice *l = list();
    if (!l)
        return;
    // The device list asks the main window to close every bound window before it stops anything.
    l->ClearConnectDevice();
    // Each adapter is connected and marked as accepting commands.
    for (const TDeviseParam &adapter : adapters) {
        int index = l->ConnectFTDI(adapter);
        // When ConnectFTDI gives no index, the adapter is taken to be the list's last entry.
        if (index < 0)
            index = l->Count() - 1;
        l->SetStatusConnectIndex(index, true);
    }
}

bool DeviceListLink::prepareRecheck(const TDevicePair &pair)
{
    TListDevice *l = list();
    return l && l->PrepareRecheck(pair);
}

void DeviceListLink::openSynchronisation(const TDevicePair &pair)
{
    TListDevice *l = list();
    const int index = l ? l->IndexOf(pair) : -1;
    // An unlisted pair opens nothing.
    if (index >= 0)
        l->CreateForm_note(index);
}

void DeviceListLink::openDataSheet(const TDevicePair &pair)
{
    if (TListDevice *l = list(); l && l->IsListed(pair))
        l->CreateForm_note_ga_Data(pair);
}

DetectorLink &deviceListLink()
{
    // Built on first call; every caller then gets the same link, over the global ListDevice since
    // no function is given.
    static DeviceListLink link;
    return link;
}
