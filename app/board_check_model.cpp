#include "app/board_check_model.h"

#include "data/codes.h"
#include "data/text_format.h"
#include "data/variant_defaults.h"
#include "link/command_set.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "settings/factory_setup_model.h"
#include "ui/qt_text.h"
#include "ui/record_edit.h"

namespace {

QString adc(float value)
{
    return q(ConvertRangeSingleToStringADC(value));
}

// Converter inputs 1 to 8 are live values 4 to 11.
constexpr int32_t C_First_Input = 1;
constexpr int32_t C_Last_Input = 8;

ReportLine converterLine(int32_t input, float min, float max, const TTypeDevaseStructure &r)
{
    if (input < C_First_Input || input > C_Last_Input)
        return {QStringLiteral("   CH%1: такого входа нет, оценить нельзя").arg(input), 1};
    const float u = r.MeasurParametr.Conc[input + 3];
    const QString text = QStringLiteral("   CH%1=").arg(input) + adc(u) + QStringLiteral(" В ") +
                         QStringLiteral(" диапазон [") + adc(min) + QStringLiteral(" - ") +
                         adc(max) + QStringLiteral("] В ");
    return {text, boardInputPasses(u, min, max) ? 0 : 1};
}

ReportLine moduleLine(int32_t found, const char *foundText, const char *missingText)
{
    return found != 0 ? ReportLine{q(foundText), 0} : ReportLine{q(missingText), 1};
}

} // namespace

uint8_t infraredErrorByte(int32_t ch1, int32_t errorCell)
{
    // Sensors 3 and 4 have bytes 2 and 3; every other value (1 and 2 too) reads byte 0.
    const int byte = ch1 == 3 ? 2 : ch1 == 4 ? 3 : 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(errorCell) >> (8 * byte));
}

std::vector<ReportLine> boardReport(const TTypePSB &board, std::size_t boardIndex,
                                    const TTypeDevaseStructure &record)
{
    std::vector<ReportLine> lines{{}, {}, {QStringLiteral("Статус датчиков п/п :"), 2}, {}};
    if (!board.hasData) {
        lines.push_back({QStringLiteral("   Нет данных о плате ") + q(board.name) +
                             QStringLiteral(": пределы проверки неизвестны, плату оценить нельзя."),
                         1});
    } else {
        for (int k = 1; k <= 4; ++k) {
            lines.push_back({QStringLiteral("Канал №%1").arg(k), 2});
            const TParametrCell &cell = board.Comp[std::size_t(k - 1)];
            const TStatusCellAnCompare &c = cell.CHComp;
            switch (cell.CHEnable) {
            case SCTC_none:
                break;
            case SCTC_An1:
                lines.push_back(converterLine(c.CH1, c.CH1Min, c.CH1Max, record));
                break;
            case SCTC_An2:
                lines.push_back(converterLine(c.CH1, c.CH1Min, c.CH1Max, record));
                lines.push_back(converterLine(c.CH2, c.CH2Min, c.CH2Max, record));
                break;
            case SCTC_IKD:
                lines.push_back(infraredErrorByte(c.CH1, record.SystemParametr.errorCell) == 3
                                    ? ReportLine{QStringLiteral("   Нет связи с датчиком"), 1}
                                    : ReportLine{QStringLiteral("   Датчик работатет"), 0});
                break;
            }
            if (!boardCheckLimitsUsable(cell))
                lines.push_back({QStringLiteral("   Пределы канала не пропускают никакого "
                                                "значения: канал оценить нельзя."),
                                 1});
        }
    }
    if (boardIndex <= 1) {
        const TTypeSystemParametr &s = record.SystemParametr;
        lines.push_back({});
        lines.push_back({QStringLiteral("Проверка дополнительно устанавливаемых модулей:"), 2});
        lines.push_back({});
        lines.push_back(
            moduleLine(s.FaindRadio, "    Радиомодуль найден", "    Радиомодуль не обнаружен."));
        lines.push_back(moduleLine(s.FaindPress, "    Датчик давления найден",
                                   "    Датчик давления не обнаружен."));
        lines.push_back(moduleLine(s.FaindAxis, "    Датчик движения найден",
                                   "    Датчик движения не обнаружен."));
    }
    return lines;
}

std::vector<ReportLine> setupDevice(TTypeDevaseStructure &r, const TTypeDev &variant,
                                    const TTypePSB &board, const QDate &today)
{
    const int32_t date = packedDate(today);
    applyVariantSystemDefaults(r, variant, date);
    TTypeSystemParametr &s = r.SystemParametr;
    s.SignalErorGA = 1;

    std::vector<ReportLine> lines{
        {q(variant.name) + QStringLiteral(" дождитесь окончания записи...."), 2},
        {QStringLiteral("Устанавливаются параметры:"), 0}};
    for (std::size_t k = 0; k < C_Channel_Count; ++k) {
        const TTypeDecriptionCell *c = board.Dcell[k] ? board.Dcell[k] : &DecriptionCell[0];
        const TTypeSCHkys &g = board.Kus[k];
        TTypeDataCell &ch = r.cell[k];
        lines.push_back({QStringLiteral("Канал %1 - ").arg(k) + q(GetNameCell(c->gas)), 0});
        ch.physics = c->physics;
        ch.sensor_type = c->physics;
        ch.gas = c->gas;
        ch.gas_scrin = c->gas;
        ch.Unitp = c->Unitp;
        ch.Unitp_scrin = c->Unitp;
        ch.startRange = c->startRange;
        ch.EndRange = c->EndRange;
        ch.startMeasure = c->startMeasure;
        ch.EndMeasure = c->EndMeasure;
        for (int i = 0; i < 4; ++i)
            ch.Porog[i] = c->Porog[i];
        // Empty slots go out as the Feature column says: no characteristic of another window
        // (or one already freed) rides along with the whole-channel write.
        for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
            ch.Feature[f] = eC_Feat_none;
            ch.FeatyreVect[f] = nullptr;
            ch.FeatureIndex[f] = -1;
        }
        ch.kys_csh = g.kys_csh;
        ch.kys_PGA = g.kys_PGA_enable != 0 ? float(c->Kys) : g.kys_PGA;
        ch.kys_PGA_enable = g.kys_PGA_enable;
        // The calibration a freshly fitted sensor gets, with two differences of the board setup's
        // own: the extra parameter goes back as the detector sent it, and the converter offset
        // is written 100 above the catalogue row's.
        const float extra = ch.extra_param;
        applyChannelCalibrationDefaults(ch, *c, date);
        ch.extra_param = extra;
        ch.U_offset += 100;
    }
    return lines;
}

BoardCheckModel::BoardCheckModel(DetectorLink *link, const TDevicePair &pair, QObject *parent)
    : QObject(parent), m_link(link), m_pair(pair), m_run(link, C_Timer_Ms, this)
{
    m_run.setPair(pair);
    m_run.setKeepTicking(true);
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        if (m_discardNext) {
            m_discardNext = false; // the batch of a check or setup started over
            return;
        }
        if (outcome.failed() && !m_failed) {
            m_failed = true;
            m_failure = outcome;
            // The check's reads after its write batch fail as a link failure, not a write.
            m_failedAtWrite = m_step != C_Step_ReadsDone;
        }
    };
    m_run.onTick = [this] {
        stepTick();
    };
}

void BoardCheckModel::clear()
{
    m_report.clear();
    m_statusCount = 0;
    if (onReportCleared)
        onReportCleared();
}

void BoardCheckModel::add(const QString &text, int par)
{
    if (par < 0 || par > 2)
        return;
    m_report.push_back({text, par});
    if (onLine)
        onLine(m_report.back());
}

void BoardCheckModel::add(const std::vector<ReportLine> &lines)
{
    for (const ReportLine &line : lines)
        add(line.text, line.par);
}

bool BoardCheckModel::startCheck(int board)
{
    if (board < 0 || board >= int(C_Count_TypePSB)) {
        platform::showMessage(C_Board_Choose);
        return false;
    }
    clear();
    add(QStringLiteral("Проверка п/п ") + q(TypePSB()[std::size_t(board)].name) +
            QStringLiteral(" подождите...."),
        2);
    m_action = Action::Check;
    m_board = board;
    m_failed = false;
    m_failure = {};
    m_step = C_Step_StartCheck;
    m_discardNext = m_run.running();
    // From the test state's write to the reads of what it measured, the detector is this
    // window's.
    m_run.beginFlow();
    // Behind this window's own batch the check waits for it; another window's batch makes the
    // run refuse it, and the report says the detector is busy.
    if (!m_run.running())
        beginCheck();
    return true;
}

bool BoardCheckModel::beginCheck()
{
    std::vector<BatchCommand> commands{BatchCommand::reg(Write_command_Enable),
                                       BatchCommand::reg(Write_command_gasAlertSysNotFlash)};
    if (m_board <= 1)
        commands.push_back(BatchCommand::reg(Write_Correct_TestPSB));
    // The check needs no write after its start: the detector is locked again at once.
    commands.push_back(BatchCommand::reg(Write_command_Disable));
    // The test state goes out in this batch's direct settings frame alone: the record never
    // holds it, so no later settings write stores it in the detector's flash. A batch that
    // cannot start reports its failure at the next tick like any other.
    RecordEdit edit(m_run);
    edit.reload();
    edit.copy().SystemParametr.ChargeOnOff = C_Charge_BoardTest;
    m_run.startWrite(commands, edit.snapshot());
    m_step = C_Step_Settle;
    m_enableCell = 0;
    return true;
}

bool BoardCheckModel::startSetup(int variant, int board)
{
    if (board < 0 || board >= int(C_Count_TypePSB)) {
        platform::showMessage(C_Board_Choose);
        return false;
    }
    if (variant < 0 || variant >= int(C_Count_TypeDev_R72)) {
        platform::showMessage(C_Variant_Choose);
        return false;
    }
    const TTypePSB &row = TypePSB()[std::size_t(board)];
    if (!row.hasData) {
        // Its channels would be written as placeholders over the detector's calibration.
        platform::showMessage(QStringLiteral("Для платы %1 нет данных о каналах: настроить по ней "
                                             "газоанализатор нельзя.")
                                  .arg(q(row.name)));
        return false;
    }
    const QString detector = m_link ? m_link->name(m_pair) : QString();
    const QString text =
        QStringLiteral("Настроить газоанализатор %1 как %2 с платой %3?\n"
                       "Модель, дата изготовления, серийный номер, пароль и настройки всех "
                       "каналов будут перезаписаны, затем газоанализатор перезапустится.")
            .arg(detector, q(TypeDev_R72()[std::size_t(variant)].name),
                 q(TypePSB()[std::size_t(board)].name));
    if (platform::dialogs().message(QStringLiteral("Настройка платы"), text,
                                    platform::MsgIcon::Warning,
                                    platform::MsgButtons::YesNo) != platform::MsgResult::Yes)
        return false;
    clear();
    m_action = Action::Setup;
    m_board = board;
    m_variant = variant;
    m_failed = false;
    m_failure = {};
    m_step = C_Step_StartSetup;
    m_discardNext = m_run.running();
    // Between its batches the setup is still a write: the exit and a search carry it to its end.
    m_run.beginFlow(true);
    if (!m_run.running())
        beginSetup();
    return true;
}

bool BoardCheckModel::beginSetup()
{
    const TTypeDev &variant = TypeDev_R72()[std::size_t(m_variant)];
    const TTypePSB &board = TypePSB()[std::size_t(m_board)];
    const QDate today = platform::clock().localNow().date();
    // The setup is built in a copy of its own and goes out from it: the record takes over only
    // what the detector confirms, so a setup that never went out changes nothing in it.
    RecordEdit edit(m_run);
    if (!edit.reload()) {
        m_failed = true; // the detector is gone
        m_step = C_Step_End;
        return true;
    }
    add(setupDevice(edit.copy(), variant, board, today));
    // The setup keeps the rest of the system block (radio, archive, modules) as the detector
    // sent it, so the run refuses it while that block is not read; the channels it sets whole.
    m_run.startWrite(BatchCommand::regs(fullWriteCommands()), edit.snapshot(), RG_Cells);
    m_step = C_Step_End;
    return true;
}

void BoardCheckModel::stepTick()
{
    if (m_run.running())
        return;
    switch (m_step) {
    case C_Step_StartCheck:
        beginCheck();
        break;
    case C_Step_StartSetup:
        beginSetup();
        break;
    case C_Step_Settle:
        if (m_failed) {
            // The test state was never entered: nothing measured would mean anything.
            m_step = C_Step_Report;
            break;
        }
        m_enableCell += C_Timer_Ms;
        if (m_enableCell > C_Wait_Ms) {
            m_step = C_Step_ReadsDone;
            m_run.start({BatchCommand::reg(Read_command_reg_Servese_parametr),
                         BatchCommand::reg(Read_Scan_parametr)});
        }
        break;
    case C_Step_ReadsDone:
        m_step = C_Step_Report;
        break;
    case C_Step_Report: {
        std::vector<ReportLine> lines;
        const TTypePSB &board = TypePSB()[std::size_t(m_board)];
        const auto record = m_link ? m_link->recordCopy(m_pair) : std::nullopt;
        if (record && !m_failed)
            lines = boardReport(board, std::size_t(m_board), *record);
        if (m_failed && m_failedAtWrite) {
            add(q(failedWriteLine(m_failure)), 1);
        } else if (m_failed || !record) {
            add(C_Board_LinkFailed, 1);
        } else {
            m_statusAt = m_report.size();
            m_statusCount = lines.size();
            add(lines);
        }
        m_step = C_Step_End;
        break;
    }
    case C_Step_End:
        if (m_action == Action::Setup && m_failed)
            add(q(failedWriteLine(m_failure)), 1);
        else
            add(C_Board_Done, 0);
        m_step = C_Step_Idle;
        m_action = Action::None;
        m_run.endFlow();
        break;
    default:
        break;
    }
}

void BoardCheckModel::recordChanged(uint32_t groups)
{
    if (m_statusCount == 0 || busy() || !(groups & (RG_Live | RG_System)))
        return;
    const auto record = m_link ? m_link->recordCopy(m_pair) : std::nullopt;
    if (!record)
        return;
    const std::vector<ReportLine> status =
        record->readState.live && record->readState.system
            ? boardReport(TypePSB()[std::size_t(m_board)], std::size_t(m_board), *record)
            : std::vector<ReportLine>{{}, {}, {C_Board_StatusUnread, 1}};
    const auto from = m_report.begin() + std::ptrdiff_t(m_statusAt);
    std::vector<ReportLine> report(m_report.begin(), from);
    report.insert(report.end(), status.begin(), status.end());
    report.insert(report.end(), from + std::ptrdiff_t(m_statusCount), m_report.end());
    clear();
    add(report);
    m_statusCount = status.size();
}
