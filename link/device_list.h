#pragma once
// The device list (TListDevice, the global ListDevice): the only door between the windows and the
// link. It owns one adapter record and one worker per connected adapter, forwards the windows'
// commands, answers their polling, and calls the main window back.
//
// How a batch runs (windows reach all of this through the kit's DetectorLink and BatchRun):
//  1. queue its commands for the pair with StartCommada_ThereaD or StartCommada_ThereaFlash;
//  2. read GetFreeThereadProgress once as the progress maximum, then start it with
//     StartCommada_ThereaD_exe and keep the batch number it returns;
//  3. while GetFreeThereadAD is false show the progress (maximum - GetFreeThereadProgress); once
//     it is true, TakeBatchOutcome with that number tells how the batch ended.
// An adapter that no longer accepts commands, and a pair that is no longer listed, refuse the
// start (number 0), and the outcome of a refused start reads as failed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/adapter_record.h"
#include "link/adapter_worker.h"
#include "link/ui_hand_over.h"

// A detector as windows hold it: its detector record and its adapter record. Both are shared, so
// a handle never dangles; and as the list never reuses a record another holder still has, a
// handle can never be mistaken for a later detector at the same place. The record is the
// worker's and read-only to every holder: a copy of it is taken under the worker's lock
// (TListDevice::ReadRecord), and only the worker and the list's record operations change it.
struct TDevicePair
{
    std::shared_ptr<const TTypeDevaseStructure> dev;
    std::shared_ptr<TDeviseParam> adapter;

    explicit operator bool() const { return dev && adapter; }
    friend bool operator==(const TDevicePair &, const TDevicePair &) = default;
};

// The adapters whose failed open the engineer was told of (device_list.cpp).
class TOpenFailuresTold;

// How the device list and the tool windows call the main window.
using TProcedure_CreateFormGasAlert = std::function<void(const TDevicePair &pair)>;

class TListDevice
{
public:
    // The real command set, or the one a test gives.
    explicit TListDevice(TCommandDispatch dispatch = realCommandDispatch());
    // Stops and frees every worker.
    ~TListDevice();
    TListDevice(const TListDevice &) = delete;
    TListDevice &operator=(const TListDevice &) = delete;

    // Callbacks set by the main window at start.
    TProcedure_CreateFormGasAlert Procedure_CreateFormGasAlert;      // open synchronisation
    TProcedure_CreateFormGasAlert Procedure_CreateForm_note_ga_Data; // open the data sheet
    // Called at the start of ClearConnectDevice, before anything is stopped: the main window
    // closes every window bound to a pair.
    std::function<void()> Procedure_BeforeClear;
    // Where the workers' failure texts go; the default shows them as message boxes on the
    // user-interface thread (queued, so no worker ever waits on a dialog). An adapter that cannot
    // be opened is told once, however many batches of one thing the engineer does find it so (a
    // restart carried on at the exit and the status query after it, the search's identification
    // after them); it is told again once it has opened since, once "Проверить соединение" asks
    // for it (PrepareRecheck), or after SayAdapterFailuresAgain.
    void SetMessageSink(std::function<void(const QString &)> sink);
    // The engineer starts something new (an exit, a search): an adapter that still cannot be
    // opened is told again, once.
    void SayAdapterFailuresAgain();
    // Told on the user-interface thread, after each batch that changed a pair's record, which
    // groups of it (TRecordGroup) changed and which batch changed them. Queued like the
    // messages; a call that arrives after the list is gone is dropped.
    void SetRecordObserver(
        std::function<void(const TDevicePair &pair, uint32_t groups, TBatchId batch)> observer);
    bool HasRecordObserver() const { return static_cast<bool>(*m_recordObserver); }
    // Tells the observer now of every change already on its way. A batch's news is on its way
    // before its outcome can be taken, so a window that calls this on seeing a batch over lets
    // every other window follow the record before anything else happens.
    void DeliverRecordEvents();
    // How many batches changed the pair's record so far; 0 when the pair is not listed.
    uint64_t GetRecordRevision(const TDevicePair &pair) const;
    // Keeps the detectors left write-enabled in `path` (TUnlockedDetectors::keepIn), so the
    // program started again locks them too; the message for the user about a file that could
    // not be used, empty when there is none.
    std::string KeepUnlockedDetectorsIn(const std::string &path);

    // List maintenance.
    // Restarts the listed element with the adapter's serial number, location and ids and returns
    // its index; otherwise appends a copy, starts its worker and returns -1.
    int ConnectFTDI(const TDeviseParam &adapter);
    // Asks every worker to stop, then waits for all, then empties the list. What the run
    // believes of a detector's loader stays: a worker started later for its adapter, in this
    // search or a later one, begins believing it there.
    void ClearConnectDevice();
    int Count() const;
    // The detectors believed in their loaders that no listed adapter's detector is taken for now:
    // a search did not find their adapters, or another detector told its identity behind it.
    // Those taken for one read it from GetOperation.
    std::vector<TBelievedLoader> GetUnlistedLoaders() const;

    // Callback triggers.
    void CreateForm_note(int index);
    void CreateForm_note_ga_Data(const TDevicePair &pair);

    // Queries by index; an index out of range gives the empty value.
    TDevicePair GetPair(int index) const;
    TFT_status_connect GetDevStatus(int index) const;      // FT_dev_none out of range
    TFT_status_new GetDevStatusConn(int index) const;      // FT_dev_new out of range
    int32_t GetDevType(int index) const;                   // 0 out of range
    int32_t GetIndexDev(int index) const;                  // SerialMake; 0 out of range
    int32_t GetIndexDevData(int index) const;              // DataMake; 0 out of range
    std::string GetNameDevise(int index) const;            // nameGA; empty out of range
    bool GetStatusConnectIndex(int index) const;           // false out of range
    bool SetStatusConnectIndex(int index, bool accepting); // false out of range
    // Before the pair's detector is identified anew by a window's own read ("Проверить
    // соединение"): the adapter accepts commands again and reads as connecting, new when it had
    // failed, else known. False when the pair is not listed.
    bool PrepareRecheck(const TDevicePair &pair);

    // Whether the pair is one the list holds now.
    bool IsListed(const TDevicePair &pair) const;
    // Index of the pair, -1 when it is not listed.
    int IndexOf(const TDevicePair &pair) const;

    // Queries and commands by pair. A pair that is not listed is idle and has no commands left;
    // its commands and starts are refused.
    bool GetFreeThereadAD(const TDevicePair &pair) const;
    int GetFreeThereadProgress(const TDevicePair &pair) const;
    bool GetStatusConnectGA(const TDevicePair &pair) const;
    bool SetStatusConnectGA(const TDevicePair &pair, bool accepting);
    bool SetSpeedBreakTime(const TDevicePair &pair, uint32_t ms);
    // Each builds the frame now from the current record. A command refused (here or by the
    // builder) fails the batch it joins; one left out (not for this detector) does not.
    // `staged`: a window's copy to build the frame from; the record takes over a write built
    // from it only once the detector confirmed it.
    // `owner`: the window's (see TFtdiTheread::StartCommand), refused while another holds the
    // detector or runs a batch there.
    TQueueResult StartCommada_ThereaD(const TDevicePair &pair, TTypeCommand command,
                                      std::shared_ptr<const TTypeDevaseStructure> staged = nullptr,
                                      TOperationOwner owner = 0);
    // The buffer is shared with the command until its batch is over.
    TQueueResult StartCommada_ThereaFlash(const TDevicePair &pair, TTypeCommand command,
                                          BulkAddress addr, BulkCount length,
                                          std::shared_ptr<BulkTarget> buffer,
                                          TOperationOwner owner = 0);
    // Starts the batch, or joins the owner's own running one; the batch's number, 0 when
    // refused.
    TBatchId StartCommada_ThereaD_exe(const TDevicePair &pair, TOperationOwner owner = 0,
                                      TBatchKind kind = TBatchKind::Press);
    // The one operation of the pair's detector (TFtdiTheread::HoldOperation); false when another
    // owner holds it or the pair is not listed.
    bool HoldOperation(const TDevicePair &pair, TOperationOwner owner);
    void ReleaseOperation(const TDevicePair &pair, TOperationOwner owner);
    // Nothing holds and nothing runs for a pair that is not listed.
    TOperationState GetOperation(const TDevicePair &pair) const;
    // The outcome of batch `id` of the pair's adapter once it is over (nullopt while it runs):
    // kept until asked once, whatever batches run after it. A pair no longer listed, or a
    // refused start (id 0), reads as failed.
    std::optional<TBatchOutcome> TakeBatchOutcome(const TDevicePair &pair, TBatchId id);
    // Runs fn on the pair's record under its worker's lock, busy or not (a short read, for a copy
    // of what the record holds now); false when the pair is not listed.
    bool ReadRecord(const TDevicePair &pair,
                    const std::function<void(const TTypeDevaseStructure &)> &fn) const;
    // What the program notes in the pair's record itself (see TFtdiTheread::ChangeRecord): fn
    // runs under the worker's lock while it is idle and returns the groups it changed, which the
    // record observer is told of as a batch's changes are. False when busy or not listed.
    bool ChangeRecord(const TDevicePair &pair,
                      const std::function<uint32_t(TTypeDevaseStructure &)> &fn) const;

private:
    struct Element
    {
        std::shared_ptr<TDeviseParam> adapter;
        std::shared_ptr<TFtdiTheread> worker;
        uint64_t workerId = 0; // names the worker among every one of the run
    };
    // Index of the last element with the adapter's serial number, location and ids; -1 if none.
    int FaindDevConnect(const TDeviseParam &adapter) const;
    const Element *find(const TDevicePair &pair) const;
    const Element *at(int index) const;
    void StartThereadProcess(Element &element);
    std::function<void(uint32_t, TBatchId)> recordSink(const Element &element) const;
    // The element's worker's failed opens, each told unless its adapter's was told already.
    std::function<void(const QString &)> openFailureSink(const Element &element) const;
    void ReStartThereadProcess(Element &element);

    TCommandDispatch m_dispatch;
    std::vector<Element> m_elements;
    std::function<void(const QString &)> m_messageSink;
    uint64_t m_workersStarted = 0;
    // The adapters whose failed open was told and that have not opened since.
    std::shared_ptr<TOpenFailuresTold> m_openFailures;
    using RecordObserver = std::function<void(const TDevicePair &, uint32_t, TBatchId)>;
    // Shared with the workers' sinks, which hold it weakly: a queued call after the list is gone
    // finds nothing.
    std::shared_ptr<RecordObserver> m_recordObserver = std::make_shared<RecordObserver>();
    // The user-interface thread's receiver of the workers' record news and messages.
    std::unique_ptr<TUiHandOver> m_uiHandOver;
    // The detectors left write-enabled, for the whole run: a search starts new workers, and a
    // detector found again is still locked the first time it answers.
    std::shared_ptr<TUnlockedDetectors> m_unlocked = std::make_shared<TUnlockedDetectors>();
    // The detectors believed in their loaders, for the whole run: a detector there answers
    // nothing but loader frames, whatever became of its adapter.
    std::shared_ptr<TLoaderBeliefs> m_loaderBeliefs = std::make_shared<TLoaderBeliefs>();
};

extern std::unique_ptr<TListDevice> ListDevice;

// Create ListDevice, DLog and Ftdi (in this order) at the main window's creation, and free them
// in the same order when it closes. The list keeps the detectors left write-enabled in the
// program folder (C_Unlocked_File); what StartClass returns is the message for the user about a
// file of them that could not be used, empty when there is none.
std::string StartClass();
void DestroyClass();
