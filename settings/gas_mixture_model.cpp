#include "settings/gas_mixture_model.h"

#include <algorithm>
#include <utility>

#include <QStringList>
#include <QTimer>

#include "data/codes.h"
#include "data/text_format.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"

namespace {

constexpr int C_Conc_Temperature = 14;
constexpr int C_Conc_FifthChannel = 27;
constexpr int C_Cell_Fifth = 4;

QString number(float value)
{
    return QString::fromStdString(ConvertRangeSingleToString(value));
}

// A gas name as it reads: the Cyrillic letters that look like Latin ones in formula names taken
// as those, since "С6Н12" and "C6H12" cannot be told apart on screen.
QString readingOf(QString name)
{
    static constexpr std::pair<char16_t, char16_t> C_LookAlike[] = {
        {u'А', u'A'}, {u'В', u'B'}, {u'Е', u'E'}, {u'К', u'K'}, {u'М', u'M'}, {u'Н', u'H'},
        {u'О', u'O'}, {u'Р', u'P'}, {u'С', u'C'}, {u'Т', u'T'}, {u'Х', u'X'}, {u'а', u'a'},
        {u'е', u'e'}, {u'о', u'o'}, {u'р', u'p'}, {u'с', u'c'}, {u'у', u'y'}, {u'х', u'x'},
    };
    for (QChar &c : name)
        for (const auto &[cyrillic, latin] : C_LookAlike)
            if (c == QChar(cyrillic))
                c = QChar(latin);
    return name;
}

bool hasName(int gas)
{
    return GetNameCell(gas) != C_Text_Unknown;
}

QString nameNotFor(const QString &gasText)
{
    return QStringLiteral("Нет канала ") + gasText + QStringLiteral(".");
}

bool isGasOf(const TGasChannel &ch, const TGasChoice &choice)
{
    return sameGasAs(ch.gasScrin) == choice.gas;
}

} // namespace

std::vector<TGasChannel> listedChannels(const TTypeDevaseStructure &record)
{
    std::vector<TGasChannel> out;
    for (int c = 0; c < int(C_Channel_Count); ++c)
        if (record.cell[c].gas != 0)
            out.push_back({c, record.cell[c].gas_scrin, record.cell[c].Unitp});
    return out;
}

QString gasNameOf(int gasScrin)
{
    return q(GetNameCell(gasScrin));
}

int sameGasAs(int gasScrin)
{
    // Display codes are one byte; the table is built once from the name lists.
    static const std::array<uint8_t, 256> C_Same = [] {
        std::array<uint8_t, 256> same{};
        std::array<QString, 256> reading;
        for (int code = 0; code < 256; ++code) {
            same[std::size_t(code)] = uint8_t(code);
            if (!hasName(code))
                continue;
            reading[std::size_t(code)] = readingOf(gasNameOf(code));
            for (int first = 0; first < code; ++first) {
                if (hasName(first) && reading[std::size_t(first)] == reading[std::size_t(code)]) {
                    same[std::size_t(code)] = uint8_t(first);
                    break;
                }
            }
        }
        return same;
    }();
    if (gasScrin < 0 || gasScrin >= int(C_Same.size()))
        return gasScrin;
    return C_Same[std::size_t(gasScrin)];
}

QString gasChoiceName(int gas)
{
    if (hasName(gas))
        return gasNameOf(gas);
    return gasNameOf(gas) + QStringLiteral(" (код %1)").arg(gas);
}

QString unitNameOf(int unit)
{
    return q(GetUnitCell(unit));
}

QString unitChoiceName(int unit)
{
    const QString name = unitNameOf(unit);
    bool own = name != q(C_Text_Unknown);
    for (int first = 0; own && first < unit; ++first)
        own = unitNameOf(first) != name;
    return own ? name : name + QStringLiteral(" (код %1)").arg(unit);
}

namespace {

enum class UnitKind
{
    Named,
    NotChosen, // "не выбран": the channel has no unit set
    Unknown,   // a code past the unit list
};

UnitKind unitKindOf(int unit)
{
    const QString name = unitNameOf(unit);
    if (name == q(C_Text_Unknown))
        return UnitKind::Unknown;
    return name == unitNameOf(Phis_none) ? UnitKind::NotChosen : UnitKind::Named;
}

// The code after a unit's name when the name alone would not tell it from another, as the items
// show it.
QString unitCodeSuffix(int unit)
{
    return unitChoiceName(unit) == unitNameOf(unit) ? QString()
                                                    : QStringLiteral(" (код %1)").arg(unit);
}

// A unit as it reads after "измеряют в": a unit without a name is told as what it is, since
// "в не выбран" is no Russian.
QString unitAfterIn(int unit)
{
    switch (unitKindOf(unit)) {
    case UnitKind::Named:
        break;
    case UnitKind::NotChosen:
        return QStringLiteral("незаданной единице") + unitCodeSuffix(unit);
    case UnitKind::Unknown:
        return QStringLiteral("неизвестной единице") + unitCodeSuffix(unit);
    }
    return unitChoiceName(unit);
}

} // namespace

QString choiceGasText(const TGasChoice &choice)
{
    QString text = gasChoiceName(choice.gas);
    if (choice.occurrence > 0)
        text += QStringLiteral(" (%1)").arg(choice.occurrence + 1);
    return text;
}

std::vector<TGasChoice> gasChoices(const std::vector<TGasChannel> &channels)
{
    std::vector<TGasChoice> out;
    for (const TGasChannel &ch : channels) {
        TGasChoice choice{sameGasAs(ch.gasScrin), ch.unit, 0, {}};
        choice.occurrence = int(std::count_if(out.begin(), out.end(), [&](const TGasChoice &g) {
            return g.gas == choice.gas && g.unit == choice.unit;
        }));
        choice.text = choiceGasText(choice) + QStringLiteral(", ") + unitChoiceName(ch.unit);
        out.push_back(std::move(choice));
    }
    return out;
}

std::vector<TGasChoice> gasChoicesOfBank(const std::vector<std::vector<TGasChannel>> &detectors)
{
    if (detectors.empty())
        return {};
    std::vector<TGasChoice> out = gasChoices(detectors.back());
    for (std::size_t d = 0; d + 1 < detectors.size(); ++d)
        for (const TGasChoice &g : gasChoices(detectors[d]))
            if (std::find(out.begin(), out.end(), g) == out.end())
                out.push_back(g);
    return out;
}

int choiceAfterRebuild(const std::vector<TGasChoice> &before, int chosen,
                       const std::vector<TGasChoice> &after)
{
    if (before.empty())
        return after.empty() ? -1 : 0;
    if (chosen < 0 || chosen >= int(before.size()))
        return -1;
    const auto it = std::find(after.begin(), after.end(), before[std::size_t(chosen)]);
    return it == after.end() ? -1 : int(it - after.begin());
}

int cellOfChoice(const std::vector<TGasChannel> &channels, const TGasChoice &choice)
{
    int seen = 0;
    for (const TGasChannel &ch : channels) {
        if (!isGasOf(ch, choice) || ch.unit != choice.unit)
            continue;
        if (seen == choice.occurrence)
            return ch.cell;
        ++seen;
    }
    return -1;
}

int cellOfChoice(const TTypeDevaseStructure &record, const TGasChoice &choice)
{
    return cellOfChoice(listedChannels(record), choice);
}

QString noCellText(const std::vector<TGasChannel> &channels, const TGasChoice &choice)
{
    std::vector<int> units;
    for (const TGasChannel &ch : channels)
        if (isGasOf(ch, choice) && std::find(units.begin(), units.end(), ch.unit) == units.end())
            units.push_back(ch.unit);
    if (units.empty())
        return nameNotFor(choiceGasText(choice));
    if (std::find(units.begin(), units.end(), choice.unit) != units.end())
        return nameNotFor(choice.text);
    // The value typed is in the item's unit; a channel measuring in another takes none of it.
    const QString gas = gasChoiceName(choice.gas);
    if (units.size() == 1) {
        const int unit = units.front();
        switch (unitKindOf(unit)) {
        case UnitKind::Named:
            break;
        case UnitKind::NotChosen:
            return QStringLiteral("Канал %1: единица измерения не задана%2, не корректируется.")
                .arg(gas, unitCodeSuffix(unit));
        case UnitKind::Unknown:
            return QStringLiteral("Канал %1: единица измерения неизвестна%2, не корректируется.")
                .arg(gas, unitCodeSuffix(unit));
        }
        return QStringLiteral("Канал %1 измеряет в %2: не корректируется.")
            .arg(gas, unitChoiceName(unit));
    }
    QStringList names;
    for (int unit : units)
        names << unitAfterIn(unit);
    return QStringLiteral("Каналы %1 измеряют в %2: не корректируются.")
        .arg(gas, names.join(QStringLiteral(", ")));
}

float liveValueOfCell(const TTypeDevaseStructure &record, int cell)
{
    if (cell == C_Cell_Fifth)
        return record.MeasurParametr.Conc[C_Conc_FifthChannel];
    if (cell < 0 || cell >= C_Cell_Fifth)
        return 0;
    return record.MeasurParametr.Conc[cell];
}

bool isLinkFailure(const TBatchOutcome &outcome)
{
    for (TBatchFault f :
         {TBatchFault::NotListed, TBatchFault::NotAccepting, TBatchFault::OpenFailed,
          TBatchFault::GaveUp, TBatchFault::Stopped, TBatchFault::Unknown})
        if (outcome.has(f))
            return true;
    return false;
}

namespace {

// A command the kit refused before anything went out (the detector busy with another window's
// batch, a block never read) is told as the kit words it, not as a link failure.
std::optional<QString> kitRefusal(const TBatchOutcome &outcome)
{
    if (refusedBeforeSending(outcome))
        return QString::fromStdString(failedWriteLine(outcome));
    return std::nullopt;
}

// Only the closing write disable failed (refused, or no valid reply to it): the correction
// before it went out and was answered, and its own result holds.
bool onlyTheDisableFailed(const TBatchOutcome &outcome)
{
    return outcome.failed() &&
           std::all_of(outcome.problems.begin(), outcome.problems.end(),
                       [](const TBatchProblem &p) { return p.command == Write_command_Disable; });
}

} // namespace

QString correctionEndText(const TBatchOutcome &outcome, bool sent, std::optional<uint8_t> result,
                          bool answered)
{
    if (const std::optional<QString> refused = kitRefusal(outcome))
        return *refused;
    if (isLinkFailure(outcome))
        return C_Status_LinkErrors;
    if (onlyTheDisableFailed(outcome)) {
        // What the correction did, then that the detector may stay open to writes.
        return correctionEndText(TBatchOutcome{}, sent, result, answered) + QLatin1Char(' ') +
               QString::fromStdString(failedWriteLine(outcome));
    }
    if (outcome.failed()) {
        // The correction's own reply failed its checks four times or was a refusal: the
        // detector's code for that is 255, as the record holds it.
        const bool correctionRejected =
            std::any_of(outcome.problems.begin(), outcome.problems.end(), [](const auto &p) {
                return (p.fault == TBatchFault::Dropped ||
                        p.fault == TBatchFault::RefusedByDetector) &&
                       (p.command == Write_Correct_PGS1 || p.command == Write_Correct_PGS2);
            });
        if (correctionRejected)
            return C_Status_CorrectError + QString::number(255);
        // A refused write disable is named as well: the detector stays open to writes.
        const TBatchOutcome rest = withoutRefusedDisable(outcome);
        const std::string why = failedReadLine(outcome, rest.describe());
        return (rest.failed() ? C_Status_NotCorrected : QString()) + QString::fromStdString(why);
    }
    if (!sent)
        return C_Status_NotCorrected + QStringLiteral("команда не для этого газоанализатора");
    if (!result || !answered)
        return C_Status_LinkErrors;
    if (*result != 0)
        return C_Status_CorrectError + QString::number(*result);
    return C_Status_CorrectOk;
}

QString correctionEndOf(const BatchRun &run, const TBatchOutcome &outcome, uint32_t repliesBefore)
{
    // The correction is the second command of its batch, after the write enable.
    const std::vector<TQueueResult> &queued = run.queueResults();
    const bool sent = queued.size() >= 2 && queued[1].kind == TQueueResult::Queued;
    std::optional<uint8_t> result;
    bool answered = false;
    if ((!outcome.failed() || onlyTheDisableFailed(outcome)) && run.link()) {
        if (const auto record = run.link()->recordCopy(run.pair())) {
            result = record->CorrectParametr.resultError;
            // Counted since this correction was queued: a real reply, not the staged code.
            answered = record->readState.correctionReplies != repliesBefore;
        }
    }
    return correctionEndText(outcome, sent, result, answered);
}

std::optional<QString> commandEndText(TPanelCommand command, const TBatchOutcome &outcome)
{
    if (const std::optional<QString> refused = kitRefusal(outcome))
        return *refused;
    if (outcome.failed())
        return C_Status_LinkErrors;
    switch (command) {
    case TPanelCommand::SignalOff:
        return C_Status_SignalOff;
    case TPanelCommand::Charge:
        return C_Status_ChargeOff;
    case TPanelCommand::None:
    case TPanelCommand::Correction:
    case TPanelCommand::TemperatureSensor:
        break;
    }
    return std::nullopt;
}

// ---- TPanelDevModel ----

TPanelDevModel::TPanelDevModel(DetectorLink *link, const TDevicePair &pair, int index,
                               const QString &name)
    : m_link(link), m_run(link, 1000), m_edit(m_run), m_index(index), m_name(name)
{
    m_run.setPair(pair);
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        finished(outcome);
    };
}

TPanelDevModel::~TPanelDevModel()
{
    carryCorrection();
}

void TPanelDevModel::carryCorrection()
{
    if (m_pending != TPanelCommand::Correction || !m_link)
        return;
    // Still taken, its batch not started (the panel's scan runs): it never goes out now. In
    // flight (or refused before anything went out): its outcome is still to come. Waiting for
    // another window's poll, or behind the loader's query, it is the kit's to carry.
    const bool notSent = m_request.has_value();
    if (!notSent && !m_run.committed())
        return;
    BatchRun *carried = m_run.handOver(&m_link->recordEvents());
    if (!carried)
        return;
    QString name = m_link->name(pair());
    if (name.isEmpty())
        name = m_name;
    const uint32_t repliesBefore = m_repliesBefore;
    carried->onFinished = [carried, notSent, name, repliesBefore](const TBatchOutcome &outcome) {
        carried->deleteLater();
        // A worker stopped or a list gone: the program is ending or the detector was let go.
        if (outcome.has(TBatchFault::Stopped) || outcome.has(TBatchFault::NotListed))
            return;
        QString text;
        if (notSent) {
            text = C_Msg_ClosedBeforeCorrection.arg(name) + QLatin1Char('\n') +
                   C_Status_NotCorrected + C_Status_NotSent;
        } else {
            const QString end = correctionEndOf(*carried, outcome, repliesBefore);
            // A success stays as silent as it is with the window open.
            if (end == C_Status_CorrectOk)
                return;
            text = C_Msg_ClosedDuringCorrection.arg(name) + QLatin1Char('\n') + end;
        }
        BatchRun::reportCarried({C_Caption_CorretGas, text, false, false});
    };
}

void TPanelDevModel::SetupData()
{
    followRecord();
    m_pending = TPanelCommand::None;
}

bool TPanelDevModel::followRecord(bool name)
{
    // A copy taken under the worker's lock, busy or not: the channels are what the record holds.
    std::optional<TTypeDevaseStructure> record;
    if (m_link)
        record = m_link->recordCopy(pair());
    bool changed = false;
    if (name && record) {
        QString now = m_link->name(pair());
        if (now.isEmpty())
            now = C_Text_NotConnect;
        changed = now != m_name;
        m_name = now;
    }
    std::vector<TGasChannel> channels = record ? listedChannels(*record) : m_channels;
    if (channels == m_channels && m_values.size() == m_channels.size())
        return changed;
    m_channels = std::move(channels);
    m_values.assign(m_channels.size(), QString());
    if (record)
        showRecord(*record);
    return true;
}

QString TPanelDevModel::GetNameCh(int col) const
{
    if (col < 0 || col >= int(m_channels.size()))
        return {};
    return gasNameOf(m_channels[std::size_t(col)].gasScrin);
}

QString TPanelDevModel::GetUnitCh(int col) const
{
    if (col < 0 || col >= int(m_channels.size()))
        return {};
    return unitNameOf(m_channels[std::size_t(col)].unit);
}

QString TPanelDevModel::valueText(int col) const
{
    if (col < 0 || col >= int(m_values.size()))
        return {};
    return m_values[std::size_t(col)];
}

int TPanelDevModel::statusCorrect() const
{
    switch (m_pending) {
    case TPanelCommand::Correction:
        return 1;
    case TPanelCommand::SignalOff:
        return 2;
    case TPanelCommand::Charge:
        return 3;
    case TPanelCommand::None:
    case TPanelCommand::TemperatureSensor:
        break;
    }
    return 0;
}

void TPanelDevModel::tick()
{
    m_run.tick();
    if (m_run.running())
        return;
    if (m_request) {
        tryStart();
        return;
    }
    if (m_link && m_link->accepting(pair()))
        RescanData();
}

void TPanelDevModel::RescanData()
{
    // What the last scan brought is shown before the next one is queued, from a copy taken
    // while the worker cannot be writing it.
    const std::optional<TTypeDevaseStructure> record = m_link->idleRecordCopy(pair());
    if (!record)
        return;
    showRecord(*record);
    // While another window's operation or batch has the detector the tick is skipped.
    m_liveRunning = m_run.startPoll({BatchCommand::reg(Read_Scan_parametr)}) || m_run.running();
    // The window's one timer drives every panel.
    m_run.stopTicking();
}

void TPanelDevModel::showRecord(const TTypeDevaseStructure &record)
{
    m_pressure.clear();
    // Values never read are not shown as zeros.
    if (!record.readState.live)
        return;
    for (std::size_t c = 0; c < m_channels.size(); ++c)
        m_values[c] = number(liveValueOfCell(record, m_channels[c].cell));
    m_temperature = C_Text_Temperature + number(record.MeasurParametr.Conc[C_Conc_Temperature]);
}

bool TPanelDevModel::take(Request request)
{
    if (m_pending != TPanelCommand::None || m_request)
        return false;
    if (!m_link || !m_link->listed(pair()) || !m_link->accepting(pair())) {
        // Nothing can be sent: say so now rather than end a command that never went out.
        m_status = C_Status_LinkErrors;
        return true;
    }
    m_pending = request.command;
    m_request = std::move(request);
    tryStart();
    return true;
}

void TPanelDevModel::tryStart()
{
    if (!m_request || m_run.running())
        return;
    if (!m_link->listed(pair()) || !m_link->accepting(pair())) {
        m_request.reset();
        m_pending = TPanelCommand::None;
        m_status = C_Status_LinkErrors;
        return;
    }
    // The copy is taken as this command's batch starts.
    if (!m_edit.reload())
        return;
    auto staged = std::make_shared<TTypeDevaseStructure>(m_edit.copy());
    if (m_request->stage) {
        if (const std::optional<QString> refused = m_request->stage(*staged)) {
            m_request.reset();
            m_pending = TPanelCommand::None;
            m_status = *refused;
            return;
        }
    }
    m_repliesBefore = staged->readState.correctionReplies;
    m_liveRunning = false;
    m_run.startWrite(m_request->batch, std::move(staged));
    m_run.stopTicking();
    m_request.reset();
}

void TPanelDevModel::finished(const TBatchOutcome &outcome)
{
    if (m_liveRunning) {
        m_liveRunning = false;
        // A command taken meanwhile starts next and reports for itself.
        if (outcome.failed() && !m_request)
            m_status = C_Status_LinkErrors;
        return;
    }
    const TPanelCommand command = m_pending;
    m_pending = TPanelCommand::None;
    if (command == TPanelCommand::Correction) {
        m_status = correctionEndOf(m_run, outcome, m_repliesBefore);
        return;
    }
    if (const auto text = commandEndText(command, outcome))
        m_status = *text;
}

bool TPanelDevModel::SendCommandaCorrectPGS(float value, TTypeCommand comm, const TGasChoice &gas)
{
    if (m_pending != TPanelCommand::None || m_request)
        return false;
    // A detector out of reach says so before anything else: its channel list may never have
    // been read.
    if (!m_link || !m_link->listed(pair()) || !m_link->accepting(pair())) {
        m_status = C_Status_LinkErrors;
        return false;
    }
    const int cell = cellOfChoice(m_channels, gas);
    if (cell < 0) {
        m_status = noCellText(m_channels, gas);
        return false;
    }
    m_status = C_Status_Correcting;
    Request r;
    r.command = TPanelCommand::Correction;
    // The mixture and the channel travel in this batch's frame only, and only while that channel
    // is still the one of this gas and unit: another window may have changed it since the press.
    r.stage = [cell, value, gas](TTypeDevaseStructure &d) -> std::optional<QString> {
        if (cellOfChoice(d, gas) != cell)
            return noCellText(listedChannels(d), gas);
        d.CorrectParametr.ch = cell;
        d.CorrectParametr.SetDataPgs = value;
        return std::nullopt;
    };
    r.batch = {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(comm),
               BatchCommand::reg(Write_command_Disable)};
    return take(std::move(r));
}

bool TPanelDevModel::sendService(TServiceLine line, float value)
{
    Request r;
    // Command 63 also carries the test outputs; the record never holds them set (they live in
    // the snapshot of the batch that sends a test), so the copy sends them off.
    TTypeCommand write = Write_command_gasAlertSysNotFlash;
    switch (line) {
    case TServiceLine::SoundOff:
        r.command = TPanelCommand::SignalOff;
        r.stage = [](TTypeDevaseStructure &d) -> std::optional<QString> {
            d.SystemParametr.SoundOnOff = 1;
            d.SystemParametr.VibroOnOff = 1;
            return std::nullopt;
        };
        break;
    case TServiceLine::ChargeOut:
        r.command = TPanelCommand::Charge;
        r.stage = [](TTypeDevaseStructure &d) -> std::optional<QString> {
            d.SystemParametr.ChargeOnOff = 0;
            return std::nullopt;
        };
        break;
    case TServiceLine::TemperatureSensor:
        r.command = TPanelCommand::TemperatureSensor;
        write = Write_command_gasAlertSys_temperature_correct;
        r.stage = [value](TTypeDevaseStructure &d) -> std::optional<QString> {
            d.SystemParametr.Calibr_temp_coff = 0.0f;
            d.SystemParametr.Calibr_temp_value = value;
            return std::nullopt;
        };
        break;
    case TServiceLine::ChargeBlock:
        r.command = TPanelCommand::Charge;
        r.stage = [](TTypeDevaseStructure &d) -> std::optional<QString> {
            d.SystemParametr.ChargeOnOff = 3;
            return std::nullopt;
        };
        break;
    }
    r.batch = {BatchCommand::reg(Write_command_Enable), BatchCommand::reg(write),
               BatchCommand::reg(Write_command_Disable)};
    return take(std::move(r));
}

// ---- TCorretGasModel ----

TCorretGasModel::TCorretGasModel(DetectorLink *link) : m_link(link)
{
    // Each panel follows its detector's record, as every view bound to a detector does.
    if (m_link)
        QObject::connect(&m_link->recordEvents(), &RecordEvents::changed, &m_events,
                         [this](const TDevicePair &pair, uint32_t groups, TBatchId) {
                             recordChanged(pair, groups);
                         });
}

void TCorretGasModel::recordChanged(const TDevicePair &pair, uint32_t groups)
{
    // A channel's gas, unit or range, or the name: the live values follow on each tick.
    if ((groups & (RG_Cells | RG_Name)) == 0)
        return;
    for (const auto &p : m_panels) {
        if (p->pair() != pair)
            continue;
        if (p->followRecord((groups & RG_Name) != 0)) {
            if (onPanelChanged)
                onPanelChanged(*p);
            CreateGasList();
        }
        return;
    }
}

void TCorretGasModel::followRecords()
{
    bool changed = false;
    for (const auto &p : m_panels) {
        if (p->followRecord()) {
            changed = true;
            if (onPanelChanged)
                onPanelChanged(*p);
        }
    }
    if (changed)
        CreateGasList();
}

void TCorretGasModel::AddListDevise()
{
    m_adapters.clear();
    if (!m_link)
        return;
    for (const TDevicePair &p : m_link->pairs()) {
        QString name = m_link->name(p);
        if (name.isEmpty())
            name = C_Text_NotConnect;
        m_adapters.push_back({p, name});
    }
}

bool TCorretGasModel::addPanelOf(int line)
{
    if (line < 0 || line >= int(m_adapters.size()))
        return false;
    const TAdapterLine &a = m_adapters[std::size_t(line)];
    // An adapter that left the list since the window opened gets no panel.
    if (!m_link || !m_link->listed(a.pair))
        return false;
    for (const auto &p : m_panels)
        if (p->pair() == a.pair)
            return false;
    auto panel = std::make_unique<TPanelDevModel>(m_link, a.pair, line, a.text);
    panel->SetupData();
    m_panels.push_back(std::move(panel));
    if (onPanelAdded)
        onPanelAdded(*m_panels.back());
    return true;
}

void TCorretGasModel::addPanel(int line)
{
    if (addPanelOf(line))
        CreateGasList();
}

void TCorretGasModel::SpeedButton4Click()
{
    bool added = false;
    for (int i = 0; i < int(m_adapters.size()); ++i)
        added = addPanelOf(i) || added;
    if (added)
        CreateGasList();
}

void TCorretGasModel::dropLeftPanels()
{
    const auto left = [this](const std::unique_ptr<TPanelDevModel> &p) {
        return !m_link->listed(p->pair());
    };
    if (std::none_of(m_panels.begin(), m_panels.end(), left))
        return;
    for (const auto &p : m_panels)
        if (left(p) && onPanelRemoved)
            onPanelRemoved(*p);
    std::erase_if(m_panels, left);
    CreateGasList();
}

void TCorretGasModel::CreateGasList()
{
    std::vector<std::vector<TGasChannel>> detectors;
    for (const auto &p : m_panels)
        detectors.push_back(p->channels());
    const std::vector<TGasChoice> before = std::exchange(m_gasList, gasChoicesOfBank(detectors));
    if (onGasListChanged)
        onGasListChanged(before);
}

void TCorretGasModel::Timer1Timer()
{
    dropLeftPanels();
    for (const auto &p : m_panels)
        p->tick();
    if (m_startBoolean <= 0) {
        ++m_startBoolean;
    } else if (m_startBoolean == 1) {
        SpeedButton4Click();
        m_startBoolean = 3;
    }
}

QString TCorretGasModel::SpeedButton2Click(int gasIndex, int pgsIndex, const QString &valueText)
{
    if (gasIndex < 0 || gasIndex >= int(m_gasList.size()))
        return C_Msg_NoGasChosen;
    const TTypeCommand comm = pgsIndex == 0 ? Write_Correct_PGS1 : Write_Correct_PGS3;
    const std::optional<float> value = parseSingleText(valueText.trimmed().toStdString());
    if (!value)
        return C_Msg_BadNumber;
    // A mixture holds no negative concentration; a typing slip would recalibrate every
    // detector at once. Zero (the zero gas) stays a mixture value.
    if (*value < 0)
        return C_Msg_NegativeMixture;
    // The gas as the engineer chose it, matched against each detector's channels as they are at
    // the press, news of a change not yet told included.
    const TGasChoice gas = m_gasList[std::size_t(gasIndex)];
    followRecords();
    for (const auto &p : m_panels)
        p->SendCommandaCorrectPGS(*value, comm, gas);
    return {};
}

QString TCorretGasModel::SpeedButton3Click(int line, const QString &valueText)
{
    const std::optional<float> value = parseSingleText(valueText.trimmed().toStdString());
    if (!value)
        return C_Msg_BadNumber;
    if (line < 0 || line >= int(C_Service_Items.size()))
        return {};
    for (const auto &p : m_panels)
        p->sendService(TServiceLine(line), *value);
    return {};
}
