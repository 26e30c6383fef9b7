#pragma once
// The gas-mixture correction without its widgets: one panel model per listed adapter (its
// channel list, live values, status line and the command it has in hand) and the window's model
// over them (the adapter list taken at creation, the 1 s tick, the gas list and the two buttons).
//
// A panel corrects its own channel of the chosen gas, found by what the gas is (its display code
// in whichever of the program's code lists) and the unit the channel measures in, never the
// channel at the same position in another detector's list: the detector takes the mixture's value
// in that unit, so one typed number is right for the channels of one unit only. A panel without
// such a channel is skipped and says why (no channel of the gas, or its channel measures in
// another unit). Each panel follows its detector's record, so the channels it offers and
// corrects are those the detector holds now.
// The end text of a command is only ever that of a real reply: a batch that failed shows "Ошибки
// связи." (or why the correction was not made), and the correction's result code is read from
// the record only after its batch went through. A correction whose window closes while it is in
// hand is carried to its end and judged as its panel would have judged it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "ui/batch_run.h"
#include "ui/record_edit.h"

inline const QString C_Caption_CorretGas = QStringLiteral("Корректировка ПГС");
inline const QString C_Msg_NoGasChosen = QStringLiteral("Выберете корректируемый компанент.");
inline const QString C_Msg_BadNumber = QStringLiteral("Некорректно введенное число.");
inline const QString C_Msg_NegativeMixture =
    QStringLiteral("Концентрация ПГС не может быть отрицательной.");
inline const QString C_Status_Ready = QStringLiteral("готов к работе");
inline const QString C_Status_Correcting = QStringLiteral("Корректировка");
inline const QString C_Status_CorrectOk = QStringLiteral("Корректировка закончена успешно.");
inline const QString C_Status_CorrectError = QStringLiteral("Корректировка-ошибка №");
inline const QString C_Status_SignalOff = QStringLiteral("сигнализация - отключена.");
inline const QString C_Status_ChargeOff = QStringLiteral("заряд - выключен.");
inline const QString C_Status_LinkErrors = QStringLiteral("Ошибки связи.");
inline const QString C_Status_NotCorrected = QStringLiteral("Корректировка не выполнена: ");
inline const QString C_Text_Temperature = QStringLiteral("Температура  ");
inline const QString C_Text_NotConnect = QStringLiteral("not connect");
// A correction carried on for a closed window: its detector's name, then its panel's end text.
inline const QString C_Msg_ClosedDuringCorrection =
    QStringLiteral("Окно закрыто во время корректировки газоанализатора %1.");
inline const QString C_Msg_ClosedBeforeCorrection =
    QStringLiteral("Окно закрыто до отправки корректировки газоанализатору %1.");
inline const QString C_Status_NotSent = QStringLiteral("команда не отправлена");

// The mixture choice (ComboBox2) and the service lines (ComboBox3), in the designed order.
inline const std::array<QString, 2> C_Pgs_Items = {QStringLiteral("ПГС1"), QStringLiteral("ПГС3")};
enum class TServiceLine
{
    SoundOff,          // "Выключить звук и вибро"
    ChargeOut,         // "Выключить режим заряда"
    TemperatureSensor, // temperature-sensor calibration with the typed value
    ChargeBlock,       // "Блокировать заряд и подпитку АКБ от USB"
};
inline const std::array<QString, 4> C_Service_Items = {
    QStringLiteral("Выключить звук и вибро"),
    QStringLiteral("Выключить режим заряда"),
    QStringLiteral("Послать комманду на калибровку температурного датчика"),
    QStringLiteral("Блокировать заряд и подпитку АКБ от USB"),
};

// One listed channel: its cell (0 to 4), its display gas code and the unit it measures in (the
// unit a correction's value is taken in).
struct TGasChannel
{
    int cell = 0;
    int gasScrin = 0;
    int unit = 0;
    friend bool operator==(const TGasChannel &, const TGasChannel &) = default;
};
// The cells whose gas is not 0, in ascending order.
std::vector<TGasChannel> listedChannels(const TTypeDevaseStructure &record);
// The shown name of a display gas code (bounded: an unknown code reads "неопределен").
QString gasNameOf(int gasScrin);
// What a display gas code stands for: the first code, in any of the program's lists, whose name
// reads the same (C3H8 193 is C3H8 13, "С6Н12" written with Cyrillic letters is "C6H12"); a code
// without a name stands for itself alone.
int sameGasAs(int gasScrin);
// The name a gas is offered under: its name, or for a code without one, "неопределен" with the
// code, so that two unknown codes never read the same.
QString gasChoiceName(int gas);
// The shown name of a unit code (bounded: an unknown code reads "неопределен").
QString unitNameOf(int unit);
// The name a unit is offered under: its name, or, for a code without a name of its own (an
// unknown one, or the second "не выбран"), that name with the code, so that two units never read
// the same.
QString unitChoiceName(int unit);

// A gas the engineer may choose: what the gas is (sameGasAs), the unit its channel measures in,
// and which channel of that gas and unit it means (0 for the first), so a detector with two
// sensors of one gas is corrected on the one chosen.
struct TGasChoice
{
    int gas = 0;
    int unit = 0;
    int occurrence = 0;
    // The gas name (a second channel of the same gas and unit adds " (2)"), then the unit:
    // "CO (2), mg/m3".
    QString text;
    friend bool operator==(const TGasChoice &, const TGasChoice &) = default;
};
// The gas of a choice as its text names it, without the unit: "CO (2)".
QString choiceGasText(const TGasChoice &choice);
std::vector<TGasChoice> gasChoices(const std::vector<TGasChannel> &channels);
// What a bank of detectors offers: every choice of any of them, once each. The last detector's
// come first, as gasChoices gives them, then each other detector's not yet offered, in detector
// and channel order. A choice is counted within its own detector, so "CO (2), mg/m3" is the
// second CO channel in mg/m3 of whichever detector has two, never the CO of a second detector.
std::vector<TGasChoice> gasChoicesOfBank(const std::vector<std::vector<TGasChannel>> &detectors);
// Where the item `chosen` of `before` (-1 for none) is in `after`: the same gas in the same unit,
// or -1 when it is no longer offered, so a mixture typed for one gas or unit never goes to
// another; the first item when `before` offered nothing.
int choiceAfterRebuild(const std::vector<TGasChoice> &before, int chosen,
                       const std::vector<TGasChoice> &after);
// The cell of `channels` that a choice names (its gas, in its unit), -1 when the detector has no
// such channel.
int cellOfChoice(const std::vector<TGasChannel> &channels, const TGasChoice &choice);
// The same, over the channels `record` holds.
int cellOfChoice(const TTypeDevaseStructure &record, const TGasChoice &choice);
// Why a detector with `channels` gets nothing of a choice it has no cell for: no channel of the
// gas ("Нет канала CO."), its channels of the gas measure in other units (named; a unit without a
// name is told as such: "Канал CO: единица измерения не задана (код 15), не корректируется."), or
// none of them is the one chosen ("Нет канала CO (2), mg/m3.").
QString noCellText(const std::vector<TGasChannel> &channels, const TGasChoice &choice);

// The live value a cell shows: Conc[cell], and Conc[27] for the fifth channel.
float liveValueOfCell(const TTypeDevaseStructure &record, int cell);

// What a panel has in hand (the design's statusCorrect, with the temperature calibration, which
// writes no end text, told apart from no command).
enum class TPanelCommand : uint8_t
{
    None,
    Correction,
    SignalOff,
    Charge,
    TemperatureSensor,
};

// How a correction ended, from its batch's outcome and the record read after it. `sent` is false
// when the link left the correction command out; `answered` tells a reply counted by the record
// since the correction was queued from the code staged when queueing.
QString correctionEndText(const TBatchOutcome &outcome, bool sent, std::optional<uint8_t> result,
                          bool answered);
// How the correction batch that `run` reported ended, read as correctionEndText does: whether
// its correction command was queued, and its result code from the record when a reply was
// counted since `repliesBefore`.
QString correctionEndOf(const BatchRun &run, const TBatchOutcome &outcome, uint32_t repliesBefore);
// The end text of any other command, nullopt when it writes none.
std::optional<QString> commandEndText(TPanelCommand command, const TBatchOutcome &outcome);
// A batch that never reached the detector or lost it on the way.
bool isLinkFailure(const TBatchOutcome &outcome);

// One detector's panel (TPanelDev) without its widgets. It works through the kit only: a record
// copy for its channel list, the record under the worker's lock for live values, its own copy of
// the record for what a command sends (the mixture and channel, the service switches: set in that
// command's snapshot alone, so a command that fails leaves nothing of them in the record), and
// one BatchRun for its batches. The window's timer drives it (tick()); the run's own timer stays
// off.
class TPanelDevModel
{
public:
    TPanelDevModel(DetectorLink *link, const TDevicePair &pair, int index, const QString &name);
    // A correction still in hand is carried on without the panel (see carryCorrection).
    ~TPanelDevModel();
    TPanelDevModel(const TPanelDevModel &) = delete;
    TPanelDevModel &operator=(const TPanelDevModel &) = delete;

    const TDevicePair &pair() const { return m_run.pair(); }
    int Nindex() const { return m_index; }
    const QString &DevName() const { return m_name; }

    // Binds the panel to its detector: the channel list and the grid's gas names.
    void SetupData();
    // Takes the channel list (and, with `name`, the detector's name) from the record as it is
    // now, the command in hand kept; true when the list or the name changed.
    bool followRecord(bool name = false);
    const std::vector<TGasChannel> &channels() const { return m_channels; }
    // The number of listed channels minus 1; -1 with none.
    int CountCh() const { return int(m_channels.size()) - 1; }
    QString GetNameCh(int col) const;
    // The name of the unit the channel of column `col` measures in.
    QString GetUnitCh(int col) const;
    QString valueText(int col) const;
    const QString &status() const { return m_status; }
    const QString &temperature() const { return m_temperature; }
    const QString &pressure() const { return m_pressure; }
    // 0 none, 1 correction, 2 signalling off, 3 charge (the temperature calibration reads 0).
    int statusCorrect() const;
    TPanelCommand pending() const { return m_pending; }

    // One tick: the end of this panel's batch (its end text), then, while the adapter's worker is
    // idle, a command waiting to start or else the live values shown and the next scan queued.
    void tick();

    // The gas-mixture correction of this detector's channel of `gas` in its unit, as the channel
    // list stands (followRecord), checked again against the record when the batch starts: a
    // channel whose gas or unit changed in between gets nothing. False when the panel takes
    // nothing: it has no such channel, or its previous command is not over (its status says so).
    bool SendCommandaCorrectPGS(float value, TTypeCommand comm, const TGasChoice &gas);
    // A service command; false when the previous command is not over.
    bool sendService(TServiceLine line, float value);

    BatchRun &run() { return m_run; }

private:
    struct Request
    {
        TPanelCommand command = TPanelCommand::None;
        std::vector<BatchCommand> batch;
        // Sets what the command sends in the batch's snapshot; a text instead when the record
        // no longer allows it (the end text, and nothing is sent).
        std::function<std::optional<QString>(TTypeDevaseStructure &)> stage;
    };
    bool take(Request request);
    void tryStart();
    void finished(const TBatchOutcome &outcome);
    // On the panel's end: a correction in hand goes on in a run of its own, which says how it
    // ended unless it succeeded.
    void carryCorrection();
    void RescanData();
    void showRecord(const TTypeDevaseStructure &record);

    DetectorLink *m_link;
    BatchRun m_run;
    RecordEdit m_edit;
    int m_index;
    QString m_name;
    std::vector<TGasChannel> m_channels;
    std::vector<QString> m_values;
    QString m_status = C_Status_Ready;
    QString m_temperature;
    QString m_pressure;
    TPanelCommand m_pending = TPanelCommand::None;
    std::optional<Request> m_request; // taken, waiting for the worker to be idle
    bool m_liveRunning = false;       // the batch running is a live scan
    uint32_t m_repliesBefore = 0;     // the record's correction replies when the batch was queued
};

// The window (TfmCorretGas) without its widgets.
class TCorretGasModel
{
public:
    explicit TCorretGasModel(DetectorLink *link);

    // The adapter list, taken once at creation: each listed pair with its detector's name.
    struct TAdapterLine
    {
        TDevicePair pair;
        QString text;
    };
    void AddListDevise();
    const std::vector<TAdapterLine> &adapterList() const { return m_adapters; }

    // A panel for every line of the adapter list that has none (an adapter no longer listed
    // gets none), then the gas list rebuilt.
    void SpeedButton4Click();
    // The same for one line.
    void addPanel(int line);
    const std::vector<std::unique_ptr<TPanelDevModel>> &panels() const { return m_panels; }
    // What the panels' detectors offer together (gasChoicesOfBank, the newest panel last),
    // rebuilt whenever a panel comes or goes.
    const std::vector<TGasChoice> &gasList() const { return m_gasList; }

    // The 1 s tick: the panels whose detector left the device list go, then every panel ticks,
    // then the count that makes the panels appear on the second tick.
    void Timer1Timer();
    int startBoolean() const { return m_startBoolean; }

    // "Установить": the message to show (empty when the corrections went out). gasIndex is the
    // gas list's item, -1 for none; pgsIndex 0 for ПГС1, else ПГС3.
    QString SpeedButton2Click(int gasIndex, int pgsIndex, const QString &valueText);
    // "Послать команду": the message to show; line -1 sends nothing.
    QString SpeedButton3Click(int line, const QString &valueText);

    // Called when a panel was added, before the gas list is rebuilt.
    std::function<void(TPanelDevModel &panel)> onPanelAdded;
    // Called when a panel's channels (or name) changed in its detector's record, before the gas
    // list is rebuilt.
    std::function<void(const TPanelDevModel &panel)> onPanelChanged;
    // Called before a panel whose detector left the list is destroyed.
    std::function<void(const TPanelDevModel &panel)> onPanelRemoved;
    // Called when the gas list was rebuilt, with the list it replaced.
    std::function<void(const std::vector<TGasChoice> &before)> onGasListChanged;

private:
    bool addPanelOf(int line);
    void dropLeftPanels();
    void CreateGasList();
    // A record changed: the panel of that detector follows a change of its channels or name.
    void recordChanged(const TDevicePair &pair, uint32_t groups);
    // Every panel takes its channels from the record as it is now.
    void followRecords();

    DetectorLink *m_link;
    std::vector<TAdapterLine> m_adapters;
    std::vector<std::unique_ptr<TPanelDevModel>> m_panels;
    std::vector<TGasChoice> m_gasList;
    int m_startBoolean = 0;
    // Receives the record events; declared last, so none reaches a panel being destroyed.
    QObject m_events;
};
