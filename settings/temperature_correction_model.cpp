/*
 * Keeps the temperature correction of one detector apart from any widget. It binds to a record to
 * list channels and default entries, then takes each read's characteristics as the ones to
 * recompute from, computes new ones from the applied entries, and turns them into a write batch.
 * Three sets of slots are kept per channel: m_previous to compute from, m_seen as the detector was
 * last known to hold them, and m_new with the recalculation. Computing, writing and archiving rely
 * on readEnded having succeeded once. Writes follow the order writePlan, chooseWrittenSlots,
 * writeConfirmed.
 */
#include "settings/temperature_correction_model.h"

#include <bit>
#include <cmath>

#include "data/codes.h"
#include "data/unit_converter.h"
#include "link/detector_blocks.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace {

// Inclusive bounds: a cell whose gas lies outside 1..233 gets no channel item and no default
// entries.
constexpr int C_FirstListedGas = 1;
constexpr int C_LastListedGas = 233;

bool validCell(int cell)
{
    // Guards every index into the per-channel arrays; negative values such as -1 from cellOfItem
    // fall outside.
    return cell >= 0 && cell < static_cast<int>(C_Channel_Count);
}

std::vector<std::string> characteristicLines(const TFeaturesDataCell &cellSlots)
{
    // Empty slots add no lines, so a cell with no characteristics gives an empty vector.
    std::vector<std::string> lines;
    for (const TFeaturesData &slot : cellSlots) {
        if (slot.mtype == eC_Feat_none)
            continue;
        for (std::string &line : TFeaturesCorrect::Format_TempFeature(slot))
            lines.push_back(std::move(line));
    }
    return lines;
}

void append(std::vector<std::string> &to, std::vector<std::string> lines)
{
    for (std::string &line : lines)
        to.push_back(std::move(line));
}

// Whether two slots hold the same characteristic as the detector keeps it: the kind and the
// points, bit for bit (an empty slot carries no points).
bool sameSlot(const TFeaturesData &a, const TFeaturesData &b)
{
    if (a.mtype != b.mtype)
        return false;
    if (a.mtype == eC_Feat_none)
        return true;
    if (a.rows() != b.rows())
        return false;
    // Comparing bit patterns makes a NaN equal to the same NaN, and keeps 0 and -0 apart.
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < a.rows(); ++r)
            if (std::bit_cast<uint32_t>(a.value(c, r)) != std::bit_cast<uint32_t>(b.value(c, r)))
                return false;
    return true;
}

} // namespace

std::optional<float> TFeatureCorrectModel::toDisplay(int cell, float value) const
{
    // An empty optional means the cell's units have no conversion to the display unit.
    return ConvertGasToUnit.ConvetrValueCell(m_record.cell[cell], value);
}

void TFeatureCorrectModel::bind(const TTypeDevaseStructure &record)
{
    // Clearing these and the read flag keeps nothing from an earlier detector; bindChannels
    // rebuilds the rest.
    m_previous = {};
    m_seen = {};
    m_new = {};
    m_previousRead = false;
    bindChannels(record);
}

void TFeatureCorrectModel::bindChannels(const TTypeDevaseStructure &record)
{
    m_record = record;
    m_items.clear();
    m_cells.clear();
    // For example, if only cells 0 and 2 have gases in range, the items are "1" and "3" and
    // m_cells is {0, 2}.
    for (std::size_t j = 0; j < C_Channel_Count; ++j) {
        const int gas = record.cell[j].gas;
        if (gas >= C_FirstListedGas && gas <= C_LastListedGas) {
            m_items.push_back(std::to_string(j + 1));
            m_cells.push_back(static_cast<int>(j));
        }
    }
    // Every channel's entries are reset, listed or not; an unlisted one keeps zero and span at 0
    // and gets no conversion message.
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        TEnterTempMeasure &en = m_entries[i];
        en = {};
        m_conversionProblem[i].clear();
        float zero = 0, span = 0;
        const bool listed =
            std::find(m_cells.begin(), m_cells.end(), static_cast<int>(i)) != m_cells.end();
        if (listed) {
            const auto z = toDisplay(static_cast<int>(i), record.cell[i].PGS[0]);
            const auto s = toDisplay(static_cast<int>(i), record.cell[i].PGS[1]);
            // Both mixtures must convert; otherwise the defaults stay 0 and the message later
            // blocks compute for this channel.
            if (z && s) {
                zero = *z;
                span = *s;
            } else {
                m_conversionProblem[i] = "Канал " + std::to_string(i + 1) +
                                         ": концентрации канала не переводятся в единицы "
                                         "индикации, пересчёт невозможен.";
            }
        }
        // Index 1 of each point stays 0 from the reset above, giving the middle mixture and
        // reading.
        for (int p = 0; p < C_TempPoints; ++p) {
            TEnterMeasure &m = en.TempMeasure[p];
            m.temp = C_DefaultPointTemp[p];
            m.PGS[0] = m.MeasValue[0] = zero;
            m.PGS[2] = m.MeasValue[2] = span;
        }
    }
}

int TFeatureCorrectModel::cellOfItem(int item) const
{
    // An empty channel box reports index -1, which lands here.
    if (item < 0 || item >= static_cast<int>(m_cells.size()))
        return -1;
    return m_cells[static_cast<std::size_t>(item)];
}

std::array<int, C_Channel_Count> TFeatureCorrectModel::indexCell() const
{
    std::array<int, C_Channel_Count> index;
    // Positions past the listed channels are marked 255; with m_cells {0, 2} the array starts 0,
    // 2, 255.
    index.fill(255);
    for (std::size_t n = 0; n < m_cells.size(); ++n)
        index[n] = m_cells[n];
    return index;
}

std::vector<TTypeCommand> TFeatureCorrectModel::readPlan()
{
    std::vector<TTypeCommand> plan;
    // Relies on the read commands being consecutive in the enum from the service parameters to the
    // last slot.
    for (int c = Read_command_reg_Servese_parametr; c <= Read_command_reg_Cell_4_fo_3; ++c)
        plan.push_back(static_cast<TTypeCommand>(c));
    return plan;
}

void TFeatureCorrectModel::readEnded(const TTypeDevaseStructure &record, bool ok)
{
    // A failed read leaves the model untouched, including the read flag.
    if (!ok)
        return;
    // The window opens on the record as it stands, which may not hold the channels yet; the
    // first read completes the binding. Nothing can have been entered before it ends.
    if (!m_previousRead)
        bindChannels(record);
    m_record = record;
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        // A recalculation from characteristics another window has replaced since is not
        // written; one the detector already holds (its write went unconfirmed) is kept.
        if (m_previousRead && !slotsAsSeen(static_cast<int>(i), record) &&
            !holdsRecalculation(static_cast<int>(i), record))
            m_new[i] = {};
        // After a read, what was read is both the base for computing and the last known detector
        // state.
        for (std::size_t k = 0; k < C_Feature_Slots; ++k)
            m_previous[i][k] = m_seen[i][k] = record.cell[i].FeatureRead[k];
    }
    // Set after the loop, so the first read never drops a recalculation.
    m_previousRead = true;
}

bool TFeatureCorrectModel::slotsAsSeen(int cell, const TTypeDevaseStructure &record) const
{
    // An invalid cell counts as unchanged, so it never blocks a write or adds a memo line.
    if (!validCell(cell))
        return true;
    for (std::size_t k = 0; k < C_Feature_Slots; ++k)
        if (!sameSlot(record.cell[cell].FeatureRead[k], m_seen[cell][k]))
            return false;
    return true;
}

bool TFeatureCorrectModel::holdsRecalculation(int cell, const TTypeDevaseStructure &record) const
{
    // Expects a valid cell. Empty new slots are ignored, so a channel with no recalculation counts
    // as held.
    for (std::size_t k = 0; k < C_Feature_Slots; ++k)
        if (m_new[cell][k].mtype != eC_Feat_none &&
            !sameSlot(record.cell[cell].FeatureRead[k], m_new[cell][k]))
            return false;
    return true;
}

std::vector<int> TFeatureCorrectModel::changedSinceRead(const TTypeDevaseStructure &record) const
{
    std::vector<int> changed;
    // Before the first read there is nothing to compare against.
    if (!m_previousRead)
        return changed;
    for (int cell : m_cells)
        if (!slotsAsSeen(cell, record))
            changed.push_back(cell);
    return changed;
}

std::string TFeatureCorrectModel::changedChannelProblem(const WritePlan &plan,
                                                        const TTypeDevaseStructure &record) const
{
    // Cells repeat once per slot in the plan; the first changed one decides the text.
    for (const WritePlan::Slot &s : plan.slots_)
        if (!slotsAsSeen(s.cell, record))
            return changedChannelText(s.cell) +
                   " Прочитайте газоанализатор (\"Читать г/а\"), пересчитайте и повторите запись.";
    return {};
}

std::string TFeatureCorrectModel::changedChannelText(int cell)
{
    return "Характеристики канала " + std::to_string(cell + 1) +
           " в газоанализаторе изменились после чтения (записаны другим окном).";
}

void TFeatureCorrectModel::writeConfirmed(const WritePlan &plan, const TTypeDevaseStructure &record)
{
    // The slots this window wrote and the detector confirmed are what it now holds there.
    for (const WritePlan::Slot &s : plan.slots_) {
        const TFeaturesData &now = record.cell[s.cell].FeatureRead[s.slot];
        // If the channel's read state is unset or the slot differs from what was sent, m_seen
        // keeps the read value. A later readEnded then sees a change and keeps m_new only if the
        // detector holds it.
        if (record.readState.cell[s.cell] && sameSlot(now, *s.feature))
            m_seen[s.cell][s.slot] = now;
    }
}

const std::string &TFeatureCorrectModel::conversionProblem(int cell) const
{
    // A static empty string, so a reference can be returned for invalid cells.
    static const std::string none;
    return validCell(cell) ? m_conversionProblem[cell] : none;
}

std::array<TEntryPointView, C_TempPoints> TFeatureCorrectModel::entriesView(int cell) const
{
    std::array<TEntryPointView, C_TempPoints> view{};
    if (!validCell(cell))
        return view;
    const TTypeDataCell &c = m_record.cell[cell];
    const int decimals = GetLBSGas(c.gas_scrin);
    // Without a conversion the limits stay in the device unit: they only bound typing, and the
    // channel cannot be computed anyway.
    const float minimum = toDisplay(cell, c.startRange).value_or(c.startRange);
    const float maximum = toDisplay(cell, c.EndMeasure).value_or(c.EndMeasure);
    for (int p = 0; p < C_TempPoints; ++p) {
        const TEnterMeasure &m = m_entries[cell].TempMeasure[p];
        view[p].temp = m.temp;
        for (int b = 0; b < C_EntryBoxes; ++b) {
            TEntryBoxView &box = view[p].boxes[b];
            // Boxes 0..2 are mixtures and 3..5 readings; box 4, for instance, shows MeasValue[1].
            box.value = b < 3 ? m.PGS[b] : m.MeasValue[b - 3];
            box.decimals = decimals;
            box.minimum = minimum;
            box.maximum = maximum;
            // At the normal-conditions point only box 1 (middle mixture) and box 4 (middle
            // reading) stay editable.
            box.readOnly = p == Temp_NKY && (b % 3) != 1;
        }
    }
    return view;
}

std::string TFeatureCorrectModel::gasName(int cell) const
{
    return validCell(cell) ? std::string(GetNameCell(m_record.cell[cell].gas_scrin))
                           : std::string();
}

std::vector<std::string> TFeatureCorrectModel::channelMemo(int cell,
                                                           const std::string &itemText) const
{
    // Starts with a blank line and the header even for an invalid cell.
    std::vector<std::string> memo{"", "----------------------------------- Канал " + itemText};
    if (!validCell(cell))
        return memo;
    memo.push_back("   Характеристика в газоанализаторе:");
    append(memo, characteristicLines(m_previous[cell]));
    memo.push_back("   Характеристика пересчитанная:");
    append(memo, characteristicLines(m_new[cell]));
    if (!m_conversionProblem[cell].empty())
        memo.push_back(m_conversionProblem[cell]);
    return memo;
}

std::string
TFeatureCorrectModel::apply(int cell,
                            const std::array<std::array<float, C_EntryBoxes>, C_TempPoints> &v)
{
    if (!validCell(cell))
        return {};
    TEnterTempMeasure &en = m_entries[cell];
    // The mark selects the channel for compute, the write plan and the memo; it is not cleared
    // here.
    en.bCorrect = true;
    for (int p = 0; p < C_TempPoints; ++p)
        for (int b = 0; b < 3; ++b) {
            // Temperatures are left as they are; only mixtures and readings are copied.
            en.TempMeasure[p].PGS[b] = v[p][b];
            en.TempMeasure[p].MeasValue[b] = v[p][b + 3];
        }
    return "      Внесены изменения по каналу " + std::to_string(cell + 1);
}

TFeatureCorrectModel::ComputeResult TFeatureCorrectModel::compute()
{
    ComputeResult result;
    // A channel whose units do not convert gets no factor at all: the whole computation stops
    // rather than scaling by a number that is not one.
    std::array<std::optional<float>, C_Channel_Count> deviceFactor;
    // First pass: only marked channels are checked, and every problem is collected before
    // stopping.
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        if (!m_entries[i].bCorrect)
            continue;
        if (!m_conversionProblem[i].empty()) {
            result.problems.push_back(m_conversionProblem[i]);
            continue;
        }
        const uint8_t physics = m_record.cell[i].physics;
        // Other physics kinds get no factor, so their slots are not scaled later.
        if (physics != eCell_ZeduDezuv_UART && physics != eCell_OptoKordal_UART)
            continue;
        // The factor is one display unit expressed in device units, by converting 1.0 in reverse.
        deviceFactor[i] = ConvertGasToUnit.ConvetrValueCellRev(m_record.cell[i], 1.0f);
        // The !(x > 0) test also rejects NaN; zero, negative and infinite factors are refused too.
        if (!deviceFactor[i] || !(*deviceFactor[i] > 0) || !std::isfinite(*deviceFactor[i])) {
            result.problems.push_back(
                "Канал " + std::to_string(i + 1) +
                ": единица индикации не переводится в единицу прибора, расчёт остановлен.");
        }
    }
    // Stopping here leaves every m_new unchanged.
    if (!result.problems.empty())
        return result;

    // Runs over all channels, marked or not. The calculation works on a copy, so a channel that
    // fails keeps its earlier recalculation.
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        TFeaturesDataCell next = m_new[i];
        std::string problem = m_calc.Feat_Calc_cellToKus(next, m_previous[i], m_entries[i],
                                                         m_record.cell[i], static_cast<int>(i));
        if (!problem.empty()) {
            result.problems.push_back(std::move(problem));
            continue;
        }
        // Only eC_Feat_temp_Ifon slots are multiplied by the factor.
        if (deviceFactor[i])
            for (TFeaturesData &slot : next)
                if (slot.mtype == eC_Feat_temp_Ifon)
                    TFeaturesCorrect::Feat_Correct_Mull(slot, *deviceFactor[i]);
        m_new[i] = std::move(next);
    }

    result.memo.push_back("-------------------------------- модифицированные каналы "
                          "-----------------------------");
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        if (!m_entries[i].bCorrect)
            continue;
        result.memo.push_back("-------------------------------- Канал " + std::to_string(i + 1));
        result.memo.push_back("   Предыдущая характеристика");
        append(result.memo, characteristicLines(m_previous[i]));
        result.memo.push_back("   Перерасчитанная характеристика");
        append(result.memo, characteristicLines(m_new[i]));
    }
    // Problems of the second pass go at the end of the memo and are also returned.
    append(result.memo, result.problems);
    return result;
}

TFeatureCorrectModel::WritePlan TFeatureCorrectModel::writePlan() const
{
    WritePlan plan;
    plan.memo.push_back("Идет запись...подождите...");
    // The enable command goes first so the slot writes that follow can be taken.
    plan.commands.push_back(Write_command_Enable);
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        if (!m_entries[i].bCorrect)
            continue;
        plan.memo.push_back("   замена функций канала " + std::to_string(i + 1));
        for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
            const TFeaturesData &slot = m_new[i][k];
            if (slot.mtype == eC_Feat_none)
                continue;
            // The first bad slot ends the plan with only part of its commands. Callers must check
            // problem before sending anything.
            if (std::string why = wire::slotWriteProblem(&slot); !why.empty()) {
                plan.problem = "Канал " + std::to_string(i + 1) + ", характеристика " +
                               std::to_string(k + 1) + ": " + why;
                return plan;
            }
            if (!featureValuesFinite(slot)) {
                plan.problem = "Канал " + std::to_string(i + 1) + ", характеристика " +
                               std::to_string(k + 1) + ": значение не является числом.";
                return plan;
            }
            // The command offset assumes five slots per channel; for example, channel 2 (i = 1)
            // slot 3 (k = 2) is offset 7.
            plan.commands.push_back(
                static_cast<TTypeCommand>(Write_command_Cell_0_fo_0 + k + 5 * i));
            // The plan holds its own copy of the slot, unaffected by later changes to m_new.
            plan.slots_.push_back({static_cast<int>(i), static_cast<int>(k),
                                   std::make_shared<const TFeaturesData>(slot)});
        }
    }
    // With no slots the plan carries a problem and no disable command.
    if (plan.slots_.empty()) {
        plan.problem = "Нет пересчитанных характеристик для записи.";
        return plan;
    }
    // The detector is locked again once the last slot is written.
    plan.commands.push_back(Write_command_Disable);
    return plan;
}

void TFeatureCorrectModel::chooseWrittenSlots(const WritePlan &plan, TTypeDevaseStructure &staged)
{
    for (const WritePlan::Slot &s : plan.slots_) {
        TTypeDataCell &cell = staged.cell[s.cell];
        cell.FeatyreVect[s.slot] = s.feature;
        cell.Feature[s.slot] = s.feature->mtype;
        // -1 marks the slot as not taken from any library entry.
        cell.FeatureIndex[s.slot] = -1;
    }
}

std::vector<std::string> TFeatureCorrectModel::writeEndedMemo(bool ok, const std::string &line)
{
    if (ok)
        return {C_Memo_WriteEnded};
    // A failure gives two lines: the indented reason, then why no archive was saved.
    return {"   " + line, "   архив коррекции не сохранён: характеристики записаны не все."};
}

TCorrectionArchiveResult TFeatureCorrectModel::save(const std::string &path) const
{
    return WriteFile(path, m_new, m_previous, m_entries);
}

TFeatureCorrectModel::ArchiveSave
TFeatureCorrectModel::saveToArchiveFolder(const std::optional<TTypeDevaseStructure> &record) const
{
    ArchiveSave saved;
    // Here the memo stays empty; the window's closed-during-write path adds the warning itself in
    // that case.
    if (!record) {
        saved.warning = "Газоанализатор не подключён: архив коррекции не сохранён.";
        return saved;
    }
    if (!platform::ensureSubfolder(std::string(C_CorrectionArchive_Folder))) {
        saved.warning = "Не удалось создать папку " +
                        platform::programSubfolder(std::string(C_CorrectionArchive_Folder)) +
                        ": архив коррекции не сохранён.";
        saved.memo = {"   " + saved.warning};
        return saved;
    }
    // The file name comes from the record and the local time of saving.
    const std::string path = correctionArchivePath(*record, platform::clock().localNow());
    const TCorrectionArchiveResult result = save(path);
    if (!result.ok) {
        saved.warning = result.message;
        saved.memo = {"   архив коррекции не сохранён: " + result.message};
        return saved;
    }
    saved.ok = true;
    saved.path = path;
    // The archive writer's notes come first, then the saved-file line.
    saved.memo = result.notes;
    saved.memo.push_back(C_Memo_Saved + path);
    return saved;
}

TCorrectionArchiveResult TFeatureCorrectModel::load(const std::string &path)
{
    // Reads straight into the members; the window loads into a copy of the model and keeps it only
    // when the result is ok.
    TCorrectionArchiveResult result = ReadFile(path, m_new, m_previous, m_entries);
    return result;
}
