/*
 * Keeps one element per adapter, pairing a shared adapter record with the worker thread that
 * drives it, and routes every call by list index or by device pair to that element's worker.
 * Workers are created with sinks that reach the user-interface thread only through the hand-over:
 * messages are posted and shown there, and record news waits there until DeliverRecordEvents. The
 * write-enabled detector registry and the loader beliefs are one pair of objects shared by all
 * workers. Failed adapter opens go through a table, shared by all workers, that lets each
 * adapter's failure through once until it opens again.
 */
#include "link/device_list.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>

#include "link/exchange_log.h"
#include "link/ui_hand_over.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"

std::unique_ptr<TListDevice> ListDevice;

// Creates the list, the log and the FTDI class, makes sure the program folder exists before a path
// inside it is built, and returns what the registry's keepIn answers for the file of write-enabled
// detectors there.
std::string StartClass()
{
    ListDevice = std::make_unique<TListDevice>();
    DLog = std::make_unique<TDebugLog>();
    FTDI_CreateClass();
    // Every file the program keeps lives there; an installed program's first start makes it.
    platform::ensureProgramFolder();
    return ListDevice->KeepUnlockedDetectorsIn(platform::programFolder() + "/" + C_Unlocked_File);
}

// The list goes first: its destructor stops and joins every worker, so no worker is still running
// when the log is reset after it.
void DestroyClass()
{
    ListDevice.reset();
    DLog.reset();
    FTDI_DevtroyClass();
}

namespace {

// All three fields must match: the same serial number at another location id is another element.
bool sameAdapter(const TDeviseParam &a, const TDeviseParam &b)
{
    return a.Dev.LocId == b.Dev.LocId && a.Dev.ID == b.Dev.ID &&
           a.Dev.SerialNumber == b.Dev.SerialNumber;
}

// The text is handed to the user-interface thread and shown there; the worker goes on at once.
std::function<void(const QString &)> showOnUiThread(TUiHandOver *handOver)
{
    // Once the application object is gone the text is dropped, since nothing is left to post it
    // to.
    return [handOver](const QString &text) {
        if (!QCoreApplication::instance())
            return;
        handOver->post(TUiHandOver::Kind::Message, [text] { platform::showMessage(text); });
    };
}

} // namespace

// Any thread: each worker tells it from its own thread, the list clears it on the
// user-interface thread.
class TOpenFailuresTold
{
public:
    // Whether the failed open of the adapter `serial` is to be told: the first since it was last
    // told, unless the adapter has opened since. `worker` has opened its adapter `opens` times.
    bool first(const std::string &serial, uint64_t worker, int opens)
    {
        // Example: worker 3 is told with opens 0 and stored. A later call from worker 3 with opens
        // 0 returns false, and with opens 1 it returns true and stores 1. A call from worker 4
        // returns true only if worker 4 has opened at least once.
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_told.begin(), m_told.end(),
                                     [&](const Told &t) { return t.serial == serial; });
        if (it == m_told.end()) {
            m_told.push_back({serial, worker, opens});
            return true;
        }
        // A worker started since opens afresh: any open of its own came after the one told.
        const bool openedSince = it->worker == worker ? opens > it->opens : opens > 0;
        if (!openedSince)
            return false;
        *it = {serial, worker, opens};
        return true;
    }
    void forget(const std::string &serial)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_told, [&](const Told &t) { return t.serial == serial; });
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_told.clear();
    }

private:
    struct Told
    {
        std::string serial;
        uint64_t worker = 0;
        int opens = 0;
    };
    std::mutex m_mutex;
    std::vector<Told> m_told;
};

// Copies the current message sink and shares the told table, so SetMessageSink must hand every
// worker a new one. A failure is shown only when a sink exists and the table lets it through.
std::function<void(const QString &)> TListDevice::openFailureSink(const Element &element) const
{
    const std::string serial = element.adapter->Dev.SerialNumber;
    const uint64_t id = element.workerId;
    // The worker calls it on its own thread, outside its lock: it is alive meanwhile.
    const TFtdiTheread *worker = element.worker.get();
    return [told = m_openFailures, sink = m_messageSink, serial, id, worker](const QString &text) {
        if (sink && told->first(serial, id, worker->GetCounters().opens))
            sink(text);
    };
}

// The worker, the adapter and the observer are held weakly. News still queued after any of them is
// gone, or after the observer was set empty, is dropped when it is delivered. Each call builds the
// pair from the worker's record at delivery time, not at posting time.
std::function<void(uint32_t, TBatchId)> TListDevice::recordSink(const Element &element) const
{
    std::weak_ptr<RecordObserver> observer = m_recordObserver;
    std::weak_ptr<TFtdiTheread> worker = element.worker;
    std::weak_ptr<TDeviseParam> adapter = element.adapter;
    TUiHandOver *handOver = m_uiHandOver.get();
    return [observer, worker, adapter, handOver](uint32_t groups, TBatchId batch) {
        if (!QCoreApplication::instance())
            return;
        // Queued to the hand-over, which the list deletes before its observer: a call still
        // queued then is dropped with it.
        handOver->post(TUiHandOver::Kind::RecordNews, [observer, worker, adapter, groups, batch] {
            const std::shared_ptr<RecordObserver> o = observer.lock();
            const std::shared_ptr<TFtdiTheread> w = worker.lock();
            const std::shared_ptr<TDeviseParam> a = adapter.lock();
            if (o && *o && w && a)
                (*o)(TDevicePair{w->GetGasAlertData(), a}, groups, batch);
        });
    };
}

// The message sink is set here, after the hand-over exists, because it posts through that
// hand-over.
TListDevice::TListDevice(TCommandDispatch dispatch)
    : m_dispatch(std::move(dispatch)), m_openFailures(std::make_shared<TOpenFailuresTold>()),
      m_uiHandOver(std::make_unique<TUiHandOver>())
{
    SetMessageSink(showOnUiThread(m_uiHandOver.get()));
}

// The callbacks are emptied before the workers are stopped, so nothing still delivered during the
// stop reaches the window.
TListDevice::~TListDevice()
{
    // The main window is going away itself; there is nobody left to notify.
    Procedure_BeforeClear = nullptr;
    *m_recordObserver = nullptr;
    ClearConnectDevice();
}

// The registry decides what the returned string holds; it is passed on unchanged.
std::string TListDevice::KeepUnlockedDetectorsIn(const std::string &path)
{
    return m_unlocked->keepIn(path);
}

// Empties the told table, so every adapter's next failed open is shown again.
void TListDevice::SayAdapterFailuresAgain()
{
    m_openFailures->clear();
}

// Replaces the sink for every existing worker and for the registry's problems; an empty sink
// silences both.
void TListDevice::SetMessageSink(std::function<void(const QString &)> sink)
{
    m_messageSink = std::move(sink);
    for (Element &e : m_elements)
        e.worker->SetMessageSink(openFailureSink(e));
    // A file of write-enabled detectors that cannot be written is said where the workers' own
    // messages are.
    m_unlocked->setProblemSink([sink = m_messageSink](const std::string &text) {
        if (sink)
            sink(QString::fromStdString(text));
    });
}

// Searches from the back and returns the last matching index, or -1 when no adapter matches.
int TListDevice::FaindDevConnect(const TDeviseParam &adapter) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (sameAdapter(*m_elements[i].adapter, adapter))
            return i;
    }
    return -1;
}

// A known adapter has its worker restarted in place and its index returned. A new one is appended
// with its own copy of the record and a zeroed handle, and -1 is returned although it is now
// listed.
int TListDevice::ConnectFTDI(const TDeviseParam &adapter)
{
    const int index = FaindDevConnect(adapter);
    if (index >= 0) {
        ReStartThereadProcess(m_elements[index]);
        return index;
    }
    Element e;
    e.adapter = std::make_shared<TDeviseParam>(adapter);
    e.adapter->ftHandle = 0;
    m_elements.push_back(std::move(e));
    StartThereadProcess(m_elements.back());
    return -1;
}

// Sinks, registry and loader beliefs are all handed over before StartTheread. workerId counts from
// 1 and separates workers of the same adapter in the told table.
void TListDevice::StartThereadProcess(Element &element)
{
    element.adapter->ftStatus = FT_dev_connecting;
    element.adapter->ftStatusConn = FT_dev_new;
    element.worker = std::make_shared<TFtdiTheread>(m_dispatch);
    element.workerId = ++m_workersStarted;
    element.worker->SetMessageSink(openFailureSink(element));
    element.worker->SetRecordSink(recordSink(element));
    element.worker->SetUnlockedRegistry(m_unlocked);
    element.worker->SetLoaderBeliefs(m_loaderBeliefs);
    element.worker->StartTheread(element.adapter);
    element.worker->StartConnectCommand();
    element.worker->StartCommand_exe();
}

namespace {
// A known adapter that is identified anew: new when it had failed, else known, and connecting.
void markReconnecting(const std::shared_ptr<TDeviseParam> &adapter, TFtdiTheread &worker)
{
    // Example: a worker whose status is FT_dev_errorConnect marks the adapter FT_dev_new, and any
    // other status marks it FT_dev_old; either way the worker is then set to connecting.
    adapter->ftStatusConn = worker.GetStatus() != FT_dev_errorConnect ? FT_dev_old : FT_dev_new;
    worker.SetStatus(FT_dev_connecting);
}
} // namespace

void TListDevice::ReStartThereadProcess(Element &element)
{
    markReconnecting(element.adapter, *element.worker);
    element.worker->StartConnectCommand();
    element.worker->StartCommand_exe();
}

// Only the flags change here: accepting is turned on and the status set to connecting. No command
// is queued.
bool TListDevice::PrepareRecheck(const TDevicePair &pair)
{
    const Element *e = find(pair);
    if (!e)
        return false;
    // The engineer asks for this adapter again: one that still cannot be opened is told again.
    m_openFailures->forget(e->adapter->Dev.SerialNumber);
    e->worker->SetStatusConnectGA(true);
    markReconnecting(e->adapter, *e->worker);
    return true;
}

// Procedure_BeforeClear runs first, while every worker is still listed.
void TListDevice::ClearConnectDevice()
{
    if (Procedure_BeforeClear)
        Procedure_BeforeClear();
    // Every worker is asked first, so the waits overlap instead of adding up.
    for (Element &e : m_elements)
        e.worker->RequestStop();
    for (Element &e : m_elements)
        e.worker->Join();
    m_elements.clear();
}

// Returns the believed loaders whose key no listed worker reports as the loader it follows.
std::vector<TBelievedLoader> TListDevice::GetUnlistedLoaders() const
{
    std::vector<uint64_t> followed;
    for (const Element &e : m_elements)
        followed.push_back(e.worker->GetBelievedLoader());
    std::vector<TBelievedLoader> out = m_loaderBeliefs->all();
    std::erase_if(out, [&](const TBelievedLoader &l) {
        return std::find(followed.begin(), followed.end(), l.key) != followed.end();
    });
    return out;
}

int TListDevice::Count() const
{
    return static_cast<int>(m_elements.size());
}

// A form is opened only for an element that accepts commands, whose status is connected, and only
// when a form callback is set.
void TListDevice::CreateForm_note(int index)
{
    const Element *e = at(index);
    if (!e || !e->worker->GetStatusConnectGA() || e->worker->GetStatus() != FT_dev_connect ||
        !Procedure_CreateFormGasAlert)
        return;
    Procedure_CreateFormGasAlert(GetPair(index));
}

void TListDevice::CreateForm_note_ga_Data(const TDevicePair &pair)
{
    if (Procedure_CreateForm_note_ga_Data)
        Procedure_CreateForm_note_ga_Data(pair);
}

// Out-of-range indices give null, which every index getter turns into its default.
const TListDevice::Element *TListDevice::at(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_elements[static_cast<std::size_t>(index)];
}

// Matches on the same adapter object and on the worker's current record. A pair holding a record
// the worker no longer returns is not found, and an empty pair never is.
const TListDevice::Element *TListDevice::find(const TDevicePair &pair) const
{
    if (!pair)
        return nullptr;
    for (const Element &e : m_elements) {
        if (e.adapter == pair.adapter && e.worker->GetGasAlertData() == pair.dev)
            return &e;
    }
    return nullptr;
}

TDevicePair TListDevice::GetPair(int index) const
{
    const Element *e = at(index);
    if (!e)
        return {};
    return {e->worker->GetGasAlertData(), e->adapter};
}

TFT_status_connect TListDevice::GetDevStatus(int index) const
{
    const Element *e = at(index);
    return e ? e->worker->GetStatus() : FT_dev_none;
}

TFT_status_new TListDevice::GetDevStatusConn(int index) const
{
    const Element *e = at(index);
    return e ? e->adapter->ftStatusConn : FT_dev_new;
}

// These getters read a single field through the worker's ReadRecord and give 0 for an unknown
// index.
int32_t TListDevice::GetDevType(int index) const
{
    int32_t v = 0;
    if (const Element *e = at(index))
        e->worker->ReadRecord([&](const TTypeDevaseStructure &r) { v = r.TypeDev; });
    return v;
}

int32_t TListDevice::GetIndexDev(int index) const
{
    int32_t v = 0;
    if (const Element *e = at(index))
        e->worker->ReadRecord([&](const TTypeDevaseStructure &r) { v = r.SerialMake; });
    return v;
}

int32_t TListDevice::GetIndexDevData(int index) const
{
    int32_t v = 0;
    if (const Element *e = at(index))
        e->worker->ReadRecord([&](const TTypeDevaseStructure &r) { v = r.DataMake; });
    return v;
}

std::string TListDevice::GetNameDevise(int index) const
{
    std::string v;
    if (const Element *e = at(index))
        e->worker->ReadRecord([&](const TTypeDevaseStructure &r) { v = r.nameGA; });
    return v;
}

bool TListDevice::GetStatusConnectIndex(int index) const
{
    const Element *e = at(index);
    return e && e->worker->GetStatusConnectGA();
}

bool TListDevice::SetStatusConnectIndex(int index, bool accepting)
{
    const Element *e = at(index);
    if (!e)
        return false;
    e->worker->SetStatusConnectGA(accepting);
    return true;
}

bool TListDevice::IsListed(const TDevicePair &pair) const
{
    return find(pair) != nullptr;
}

int TListDevice::IndexOf(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    // The index comes from the element's position in the vector.
    return e ? static_cast<int>(e - m_elements.data()) : -1;
}

bool TListDevice::GetFreeThereadAD(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    // A pair that is not listed counts as free.
    return !e || e->worker->IsIdle();
}

int TListDevice::GetFreeThereadProgress(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    // Unknown pairs report 0 commands.
    return e ? e->worker->GetCountCommand() : 0;
}

bool TListDevice::GetStatusConnectGA(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    return e && e->worker->GetStatusConnectGA();
}

bool TListDevice::SetStatusConnectGA(const TDevicePair &pair, bool accepting)
{
    const Element *e = find(pair);
    if (!e)
        return false;
    e->worker->SetStatusConnectGA(accepting);
    return true;
}

bool TListDevice::SetSpeedBreakTime(const TDevicePair &pair, uint32_t ms)
{
    const Element *e = find(pair);
    if (!e)
        return false;
    e->worker->SetSpeedFTDI(ms);
    return true;
}

TQueueResult TListDevice::StartCommada_ThereaD(const TDevicePair &pair, TTypeCommand command,
                                               std::shared_ptr<const TTypeDevaseStructure> staged,
                                               TOperationOwner owner)
{
    // An unlisted pair is refused with the NotListed text instead of reaching a worker.
    const Element *e = find(pair);
    if (!e)
        return TQueueResult::refused(batchFaultText(TBatchFault::NotListed));
    return e->worker->StartCommand(command, true, std::move(staged), owner);
}

uint64_t TListDevice::GetRecordRevision(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    return e ? e->worker->GetRecordRevision() : 0;
}

void TListDevice::DeliverRecordEvents()
{
    // Runs the record news queued on the hand-over. Without an application object nothing is
    // delivered.
    if (QCoreApplication::instance())
        m_uiHandOver->deliver(TUiHandOver::Kind::RecordNews);
}

void TListDevice::SetRecordObserver(
    std::function<void(const TDevicePair &pair, uint32_t groups, TBatchId batch)> observer)
{
    *m_recordObserver = std::move(observer);
}

TQueueResult TListDevice::StartCommada_ThereaFlash(const TDevicePair &pair, TTypeCommand command,
                                                   BulkAddress addr, BulkCount length,
                                                   std::shared_ptr<BulkTarget> buffer,
                                                   TOperationOwner owner)
{
    const Element *e = find(pair);
    if (!e)
        return TQueueResult::refused(batchFaultText(TBatchFault::NotListed));
    return e->worker->StartCommandflash(command, addr, length, std::move(buffer), true, owner);
}

// Returns 0 for an unlisted pair; TakeBatchOutcome answers id 0 as not accepting.
TBatchId TListDevice::StartCommada_ThereaD_exe(const TDevicePair &pair, TOperationOwner owner,
                                               TBatchKind kind)
{
    const Element *e = find(pair);
    return e ? e->worker->StartCommand_exe(true, owner, kind) : 0;
}

bool TListDevice::HoldOperation(const TDevicePair &pair, TOperationOwner owner)
{
    const Element *e = find(pair);
    return e && e->worker->HoldOperation(owner);
}

void TListDevice::ReleaseOperation(const TDevicePair &pair, TOperationOwner owner)
{
    if (const Element *e = find(pair))
        e->worker->ReleaseOperation(owner);
}

TOperationState TListDevice::GetOperation(const TDevicePair &pair) const
{
    const Element *e = find(pair);
    return e ? e->worker->GetOperation() : TOperationState{};
}

// An unlisted pair reports NotListed before the id is looked at. Id 0 reports NotAccepting without
// asking the worker.
std::optional<TBatchOutcome> TListDevice::TakeBatchOutcome(const TDevicePair &pair, TBatchId id)
{
    const Element *e = find(pair);
    if (!e)
        return failedOutcome(TBatchFault::NotListed);
    if (id == 0)
        return failedOutcome(TBatchFault::NotAccepting);
    return e->worker->TakeBatchOutcome(id);
}

// Returns false only for an unlisted pair; otherwise fn runs through the worker's ReadRecord.
bool TListDevice::ReadRecord(const TDevicePair &pair,
                             const std::function<void(const TTypeDevaseStructure &)> &fn) const
{
    const Element *e = find(pair);
    if (!e)
        return false;
    e->worker->ReadRecord(fn);
    return true;
}

// Returns false for an unlisted pair, else whatever the worker's ChangeRecord returns.
bool TListDevice::ChangeRecord(const TDevicePair &pair,
                               const std::function<uint32_t(TTypeDevaseStructure &)> &fn) const
{
    const Element *e = find(pair);
    return e && e->worker->ChangeRecord(fn);
}
