#pragma once
// One window's batches on one detector: queue the commands, take the progress maximum, start,
// then on every tick of the window's timer report progress and, once the adapter's worker is
// idle, the outcome of that batch alone. The polling every window follows is written here once.
//
//     BatchRun run(link, 500, this);            // the window's timer, 500 ms
//     run.setPair(pair);
//     run.onProgress = [&](int done, int max) { bar->setMaximum(max); bar->setValue(done); };
//     run.onFinished = [&](const TBatchOutcome &o) { if (o.failed()) ...; else ...; };
//     run.start({BatchCommand::reg(Read_command_reg_Servese_parametr), ...});
//
// Tests call tick() themselves on virtual time. What a window does between batches (two idle
// ticks before a hand-over, the next step of a read) stays in its model, which starts the next
// batch from onFinished or onTick.
//
// One operation per detector, kept here for every window alike, whatever the call stack:
// - An operation is what one window started: a press (one batch: start or startWrite), or a
//   flow, the batches a window starts one from another's outcome, declared with beginFlow()
//   before its first batch and ended with endFlow() (or by closing the window, or when the
//   adapter gave up). While an operation holds the detector no frame of another window goes
//   there.
// - A poll (startPoll: the periodic reads) skips its tick, reporting nothing, while another
//   window's operation holds the detector or any batch runs there.
// - A press while another window's poll runs waits for that poll to end (running() is true
//   meanwhile), then starts, its unread check made then; a press while another window's
//   operation holds the detector is refused at once ("Газоанализатор занят другой
//   операцией..."), told to this window alone, and nothing is sent.
// - Each start has its own outcome: no batch of another window is ever joined.
// - A detector in its loader answers loader frames alone: polls skip it, whoever holds it (the
//   state is the detector's, not a window's). Any other press, the chooser's check included, asks
//   first, as its own first batch: the loader's status query. The firmware answering, the press's
//   own commands go out in the same press; the loader answering, the press is refused with the
//   loader message (InLoader), never as busy.
// - A press lets go of the detector before its window is told how it ended, so an end message
//   left open holds nothing; a batch started from that outcome takes it again at once.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "ui/detector_link.h"

class QTimer;

// One command of a batch.
struct BatchCommand
{
    enum class Kind
    {
        Register,
        Bulk
    };
    Kind kind = Kind::Register;
    TTypeCommand command = none_command;
    BulkAddress address{0};
    BulkCount count{0};
    std::shared_ptr<BulkTarget> target;

    static BatchCommand reg(TTypeCommand command);
    // One register command per entry, in order.
    static std::vector<BatchCommand> regs(const std::vector<TTypeCommand> &commands);
    static BatchCommand bulk(TTypeCommand command, BulkAddress address, BulkCount count,
                             std::shared_ptr<BulkTarget> target);
};

class BatchRun : public QObject
{
    Q_OBJECT

public:
    BatchRun(DetectorLink *link, int intervalMs, QObject *parent = nullptr);
    ~BatchRun() override;

    // A run bound to another detector lets go of the one it held.
    void setPair(const TDevicePair &pair);
    const TDevicePair &pair() const { return m_pair; }
    DetectorLink *link() const { return m_link; }
    QTimer *timer() const { return m_timer; }
    void setInterval(int ms);
    // A window whose timer also does its own work on every tick (polls, animations) keeps it
    // running between batches; otherwise it stops once a batch's outcome is reported.
    void setKeepTicking(bool keep);
    // Starts the timer without a batch (for windows that keep ticking).
    void startTicking();
    void stopTicking();

    // Queues the commands and starts them as one batch, built from the record. False when the
    // batch could not start (the pair is gone, the adapter does not accept commands, another
    // batch runs and this one writes, a block it writes was never read): its failed outcome is
    // then reported at the next tick like any other. A command the link refuses fails the
    // batch; commands left out (not for this detector) do not, and are listed in the outcome.
    bool start(const std::vector<BatchCommand> &commands);
    // A periodic read: started only when no batch runs on the detector and no other window's
    // operation holds it, and otherwise skipped: false, and nothing reported.
    bool startPoll(const std::vector<BatchCommand> &commands);
    // A write batch: every register command is built from `staged` (a RecordEdit's snapshot,
    // one-shot values set in it for this batch alone), and the record takes over what the
    // detector confirmed. Before anything is queued, every command is checked against what it
    // would be built from: one that would be refused (a block that may not go out), or one
    // that would send a block or a field of one that the record or `staged` does not hold as
    // read, fails the batch up front and nothing is sent. `defined` lists the groups
    // (TRecordGroup) the window set from scratch, which may go out unread (a new model variant).
    bool startWrite(const std::vector<BatchCommand> &commands,
                    std::shared_ptr<const TTypeDevaseStructure> staged, uint32_t defined = 0);
    // "Проверить соединение": a press that may start on an adapter that gave up. Once the
    // detector is this run's, the adapter accepts commands again and reads as connecting
    // (DetectorLink::prepareRecheck), then the commands (the identification read) go out.
    bool startCheck(const std::vector<BatchCommand> &commands);
    // Whether a batch of this window is queued, waiting or running and its outcome not yet
    // reported.
    bool running() const { return m_running; }
    // Whether the last start waits for another window's poll to end.
    bool waiting() const { return m_waiting.has_value(); }
    // Whether the last start is past every wait: its own commands went out (or it was refused
    // and nothing of it will go), so only its outcome is still to come. False while it waits for
    // another window's poll or asks the loader first, and once its outcome was reported.
    bool committed() const { return m_running && !m_waiting && !m_askingLoader; }
    // The window's next batches are one operation, until endFlow(). A flow that writes (a board
    // setup) counts as a write between its batches too (underWay).
    void beginFlow(bool writes = false);
    void endFlow();
    // Whether `batch` is the last batch this run started: record events of it are this
    // window's own news, followed when its outcome is reported.
    bool owns(TBatchId batch) const { return batch != 0 && batch == m_batch; }
    // What each command of the last start got from the link, in order.
    const std::vector<TQueueResult> &queueResults() const { return m_queueResults; }
    int progressMaximum() const { return m_maximum; }
    // The outcome a press of `commands` would be refused with now, asked without taking the
    // detector or sending anything: busy when another window's operation holds it, in its loader
    // when the link believes it there and one of them is not a loader frame. Nothing otherwise.
    // A window asks it before it asks its user for what the press needs (a file).
    std::optional<TBatchOutcome> busyRefusal(const std::vector<BatchCommand> &commands) const;

    // For a window that closes while its batch runs and must still act on the outcome (the
    // archive of a write), or while its flow holds the detector between two batches (a restart
    // still to send): a new run, owned by `parent`, carries that batch and flow on with its own
    // timer and reports the batch to its own onFinished (set it before the first tick); its next
    // batch is the same operation's. This run is left with none. Give a parent that ends with
    // the link, such as its recordEvents(). Null when neither a batch runs nor a flow holds.
    BatchRun *handOver(QObject *parent);
    // A run of its own, owned by `parent`, for a window that closes with nothing in flight but
    // one last batch to send (a restart): like a handed-over run, counted by windowlessRunning.
    static BatchRun *windowless(DetectorLink *link, const TDevicePair &pair, int intervalMs,
                                QObject *parent);
    // How many runs carried on for windows that closed still run a batch (or a flow). The main
    // window lets them end before it stops the link (its exit, an adapter search).
    static int windowlessRunning();

    // What of this run's operation is under way: nothing (idle, a poll, or already carried on
    // for a closed window), a read (a press that unlocks nothing, or a flow between two of its
    // batches: it may be stopped there), or a batch that opens the write bracket. A window that
    // closes with a press of its own in flight leaves it to a run carried on for it: the worker
    // sends the batch to its end anyway, a write's bracket closes as it would with the window
    // open, and a write that failed is told through reportCarried.
    enum class UnderWay
    {
        Nothing,
        Read,
        Write
    };
    UnderWay underWay() const;
    // A flow that writes (beginFlow(true)) is under way in this window's run: closed, it would
    // be cut between two of its batches, so the way out lets it end first.
    bool writeFlowUnderWay() const;

    // What a run carried on for a closed window tells when it ends: a write that failed or
    // never went out, a correction archive saved or not, a restart that left the detector in its
    // loader.
    struct CarriedReport
    {
        CarriedReport() = default;
        CarriedReport(QString caption, QString text, bool ok = false, bool leftInLoader = false,
                      TDevicePair pair = {})
            : caption(std::move(caption)), text(std::move(text)), ok(ok),
              leftInLoader(leftInLoader), pair(std::move(pair))
        {
        }
        QString caption;
        QString text;
        bool ok = false;           // told as information, not as a warning
        bool leftInLoader = false; // the detector stays in its loader
        TDevicePair pair;          // the detector it is about
    };
    // Tells the sink, or shows the report at once when no sink is set.
    static void reportCarried(const CarriedReport &report);
    // The main window's: it keeps the reports that arrive while it waits for carried runs
    // before its exit or an adapter search, and says them before it goes on. A report may come
    // from a window being destroyed (a write of it that never went out): a sink shows nothing
    // in place.
    static void setCarriedReportSink(std::function<void(const CarriedReport &)> sink);
    // A report as a message box: the window's caption, the text, a warning unless ok.
    static void showCarriedReport(const CarriedReport &report);

    // One tick of the window's timer: progress while the batch runs, the outcome once it is
    // over (the record events the batch caused are delivered while it still counts as
    // running), then onTick.
    void tick();

    std::function<void(int done, int maximum)> onProgress;
    std::function<void(const TBatchOutcome &outcome)> onFinished;
    std::function<void()> onTick;

private:
    DetectorLink *m_link;
    QTimer *m_timer;
    TOperationOwner m_owner;
    TDevicePair m_pair;
    bool m_flow = false; // a flow is declared
    bool m_flowWrites = false;
    bool m_held = false; // this run holds the detector's operation
    bool m_keepTicking = false;
    bool m_running = false;
    TBatchKind m_kind = TBatchKind::Press; // of the last start
    bool m_opensBracket = false;           // the last start's batch has a write enable
    TBatchId m_batch = 0;
    int m_maximum = 0;
    std::vector<TQueueResult> m_queueResults;
    std::optional<TBatchOutcome> m_refused; // a start refused up front, reported at the next tick
    // A press that waits for another window's poll to end.
    struct Waiting
    {
        std::vector<BatchCommand> commands;
        std::shared_ptr<const TTypeDevaseStructure> staged;
        uint32_t defined = 0;
        bool check = false;
    };
    std::optional<Waiting> m_waiting;
    // A press on a detector believed in its loader, whose status query is out first.
    std::optional<Waiting> m_askingLoader;

    // Whether another window's batch runs on the detector.
    bool otherBatchRunning() const;
    // Whether another window's press or flow holds the detector (the pair is listed).
    bool heldByAnother() const;
    // Lets go of the detector's operation, if this run holds it.
    void letGo();
    // On destruction: a press of a window's own still in flight goes on in a run of its own.
    void carryOnClose();
    // Whether the detector answers every one of the commands: false when it runs its loader and
    // one of them is not a loader frame.
    bool loaderAnswers(const std::vector<BatchCommand> &commands) const;
    // The status query of a press in m_askingLoader is over: true when the firmware answered and
    // the press went on with its own commands; otherwise `outcome` is what the press ends with.
    bool goOnAfterLoaderQuery(TBatchOutcome &outcome);
    bool run(const std::vector<BatchCommand> &commands,
             const std::shared_ptr<const TTypeDevaseStructure> &staged, uint32_t defined,
             TBatchKind kind, bool check = false);
    // Queues the commands and starts them, once the detector is this run's.
    void send(const std::vector<BatchCommand> &commands,
              const std::shared_ptr<const TTypeDevaseStructure> &staged, TBatchKind kind);
    std::optional<TBatchOutcome> refusedUpFront(const std::vector<BatchCommand> &commands,
                                                const TTypeDevaseStructure *staged,
                                                uint32_t defined) const;
};
