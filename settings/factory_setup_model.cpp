/*
 * Keeps the factory setup's record logic apart from its widgets. A variant or gas choice picks
 * model and catalogue rows and resets a channel's gas, units, ranges, thresholds, gains and
 * calibration defaults from them, then chooses characteristic files for the slots. Typed texts
 * come back as TTypedText pairs, so an edit left as shown leaves the record's value exact. The
 * settings and channel stages stop at the first problem and keep what they staged before it. The
 * read and write command lists are built here, and groupsWrittenBy turns a batch outcome into the
 * record groups the window must refresh.
 */
#include "settings/factory_setup_model.h"

#include <cmath>

#include "data/codes.h"
#include "data/sensor_catalogue.h"
#include "data/text_format.h"
#include "data/variant_defaults.h"
#include "link/detector_blocks.h"
#include "platform/clock.h"
#include "platform/decimal.h"
#include "ui/record_edit.h"

namespace {

// The catalogue's first row. It stands in wherever a channel has no sensor: a variant row with no
// description for a channel, and gas box position 0.
const TTypeDecriptionCell &freeRow()
{
    return DecriptionCell[0];
}

// Steps shared by a variant change and a gas change: units, ranges, thresholds, slot kinds and
// the files for them.
void applyCatalogueRow(TTypeDataCell &cell, const TTypeDecriptionCell &d, const TFeatureList &FD)
{
    // Both the working and the shown gas and unit are set, and the kind goes into physics and
    // sensor_type alike. FaidFeatures must run last, because it reads the gas_scrin and Feature
    // values set here.
    cell.gas = d.gas;
    cell.gas_scrin = d.gas;
    cell.physics = d.physics;
    cell.sensor_type = d.physics;
    cell.Unitp = d.Unitp;
    cell.Unitp_scrin = d.Unitp;
    cell.startRange = d.startRange;
    cell.EndRange = d.EndRange;
    cell.startMeasure = d.startMeasure;
    cell.EndMeasure = d.EndMeasure;
    for (int p = 0; p < 4; ++p)
        cell.Porog[p] = d.Porog[p];
    for (std::size_t s = 0; s < C_Feature_Slots; ++s)
        cell.Feature[s] = d.Feature[s];
    FaidFeatures(cell, FD);
}

// With the PGA enabled, the model's kys_PGA is overwritten by the catalogue row's Kys, so the
// channel's sensor row decides that gain.
void applyGains(TTypeDataCell &cell, const TTypeSCHkys &g, const TTypeDecriptionCell &d)
{
    cell.kys_csh = g.kys_csh;
    cell.kys_PGA = g.kys_PGA;
    cell.kys_PGA_enable = g.kys_PGA_enable;
    if (cell.kys_PGA_enable != 0)
        cell.kys_PGA = float(d.Kys);
}

// A float edit: kept when not edited; else parsed (either separator, finite, a Single).
std::string stageFloat(const TTypedText &t, float &target)
{
    // An untouched edit returns at once, so a rounded text never replaces the exact float behind
    // it. On a failed parse, target keeps its value and the conversion message comes back.
    if (!t.edited())
        return {};
    const std::optional<float> v = parseSingleText(t.text);
    if (!v)
        return platform::conversionErrorText(t.text);
    target = *v;
    return {};
}

// problem is written only on failure, so a caller may pass a string it later tests for emptiness.
std::optional<int32_t> parseInt(const std::string &text, std::string &problem)
{
    const std::optional<int32_t> v = parseIntegerText(text);
    if (!v)
        problem = integerConversionErrorText(text);
    return v;
}

// Negatives are refused along with values above max. With max 100 and the text "120", the result
// is "Яркость индикатора: допустимо от 0 до 100." and target is untouched.
std::string stageUnsigned(const TTypedText &t, uint32_t &target, uint32_t max,
                          std::string_view what)
{
    if (!t.edited())
        return {};
    std::string problem;
    const std::optional<int32_t> v = parseInt(t.text, problem);
    if (!v)
        return problem;
    if (*v < 0 || uint32_t(*v) > max)
        return std::string(what) + ": допустимо от 0 до " + std::to_string(max) + ".";
    target = uint32_t(*v);
    return {};
}

} // namespace

// Pages 0 to 3 are channels 0 to 3, and page 5 is channel 4. The settings page (4) and any other
// page give -1.
int pageChannel(int page)
{
    if (page >= 0 && page < C_Page_Settings)
        return page;
    return page == C_Page_Channel5 ? 4 : -1;
}

// Channel block codes lie five apart, so channel 2 gives Write_command_Cell_0_do + 10.
TTypeCommand channelBlockWrite(int channel)
{
    return TTypeCommand(Write_command_Cell_0_do + 5 * channel);
}

// The order must match GetTypedev (first family, then the R72 rows), so a box filled from this
// list maps its index straight to a row.
std::vector<std::string> variantNames()
{
    std::vector<std::string> names;
    for (const TTypeDev &row : TypeDevModels())
        names.push_back(row.name);
    for (const TTypeDev &row : TypeDev_R72())
        names.push_back(row.name);
    return names;
}

// Positions past the first family are shifted down by its size, so position C_Count_TypeDevModels
// + 2 is R72 row 2. Negatives and positions past both lists give null.
const TTypeDev *GetTypedev(int position)
{
    if (position >= 0 && position < int(C_Count_TypeDevModels))
        return &TypeDevModels()[std::size_t(position)];
    position -= int(C_Count_TypeDevModels);
    if (position >= 0 && position < int(C_Count_TypeDev_R72))
        return &TypeDev_R72()[std::size_t(position)];
    return nullptr;
}

// The low byte of AKBType goes into the model lookup with TypeDev. Rows are matched by name, and
// the first equal one wins. GetTypedev cannot be null here, because C_Variant_Count is the sum of
// both list sizes.
int variantPositionOf(const TTypeDevaseStructure &record)
{
    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    for (int p = 0; p < C_Variant_Count; ++p)
        if (GetTypedev(p)->name == row.name)
            return p;
    return 0;
}

// The day fills the top byte, the month the next byte and the year the low 16 bits. Day 15 and
// month 3 give 0x0F030000 plus the year.
int32_t packedDate(const QDate &date)
{
    return int32_t(uint32_t(date.day()) << 24 | uint32_t(date.month()) << 16 |
                   uint32_t(date.year()));
}

int32_t packedToday()
{
    return packedDate(platform::clock().localNow().date());
}

void applyVariant(TTypeDevaseStructure &record, const TTypeDev &row, int32_t today,
                  const TFeatureList &FD)
{
    // System defaults go first, so the radio, signal and correction values set after them win.
    applyVariantSystemDefaults(record, row, today);
    TTypeSystemParametr &s = record.SystemParametr;
    s.Radio_onOf = row.iRK;
    s.Radio_OnEpid = 1;
    s.SignalErorGA = -1;
    s.CorretPeriod = 12;
    for (std::size_t k = 0; k < C_Channel_Count; ++k) {
        // The free row is used when the variant names no sensor for this channel.
        const TTypeDecriptionCell &d = row.Dcell[k] ? *row.Dcell[k] : freeRow();
        TTypeDataCell &cell = record.cell[k];
        applyCatalogueRow(cell, d, FD);
        applyGains(cell, row.Kus[k], d);
        applyChannelCalibrationDefaults(cell, d, today);
        // Byte 1 in each of the four bytes, one per threshold, matching the byte layout
        // porog_enable uses.
        cell.porog_blok_enable = 0x01010101;
    }
}

// Box position p names offered gas p - 1, since position 0 is the free row. All checks come before
// any write, so a false return leaves the cell as it was.
bool CreateNewGas(TTypeDevaseStructure &record, int channel, int position, int32_t today,
                  const TFeatureList &FD)
{
    if (channel < 0 || channel >= int(C_Channel_Count) || position < 0)
        return false;
    TTypeDataCell &cell = record.cell[std::size_t(channel)];
    const TTypeDecriptionCell *d = &freeRow();
    if (position > 0) {
        const std::optional<TOfferedGas> offered =
            offeredGas(cell.physics, std::size_t(position - 1));
        if (!offered || !offered->row)
            return false;
        d = offered->row;
    }
    applyCatalogueRow(cell, *d, FD);
    // The record's own model row, not the list position: after a read whose code matched no
    // variant the list shows "не выбрано", whose gains would silently replace the detector's.
    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    TTypeSCHkys g = row.Kus[std::size_t(channel)];
    // g is a copy of the model row's gains, so a kys_csh of exactly 200 becomes 10000 for any gas
    // but eCell_O2 in this channel only; the model table is unchanged.
    if (g.kys_csh == 200.0f && d->gas != eCell_O2)
        g.kys_csh = 10000.0f;
    applyGains(cell, g, *d);
    applyChannelCalibrationDefaults(cell, *d, today);
    return true;
}

// Each slot is cleared first. A slot of kind 0 therefore ends empty with index -1, as does one
// with no file of its kind under the gas name from gas_scrin. Null FD entries are skipped, and the
// first match sets both the pointer and its index.
void FaidFeatures(TTypeDataCell &cell, const TFeatureList &FD)
{
    const std::string gas = featureGasName(cell.gas_scrin);
    for (std::size_t s = 0; s < C_Feature_Slots; ++s) {
        cell.FeatyreVect[s].reset();
        cell.FeatureIndex[s] = -1;
        if (cell.Feature[s] == 0)
            continue;
        for (std::size_t j = 0; j < FD.size(); ++j) {
            if (FD[j] && FD[j]->mtype == cell.Feature[s] && sameGasName(FD[j]->mGas, gas)) {
                cell.FeatyreVect[s] = FD[j];
                cell.FeatureIndex[s] = int32_t(j);
                break;
            }
        }
    }
}

// The first FD entry that CompareFeature finds equal to the read data wins, and the slot's kind
// follows it. Otherwise the kind follows the read data and the index is -1. The owned copy is kept
// only when the kind is accepted and the wire check finds no problem; if not, the slot is emptied.
void matchReadFeatures(TTypeDataCell &cell, const TFeatureList &FD)
{
    for (std::size_t s = 0; s < C_Feature_Slots; ++s) {
        const TFeaturesData &read = cell.FeatureRead[s];
        bool found = false;
        for (std::size_t j = 0; j < FD.size() && !found; ++j) {
            if (FD[j] && CompareFeature(read, *FD[j])) {
                cell.FeatyreVect[s] = FD[j];
                cell.Feature[s] = FD[j]->mtype;
                cell.FeatureIndex[s] = int32_t(j);
                found = true;
            }
        }
        if (found)
            continue;
        cell.Feature[s] = read.mtype;
        cell.FeatureIndex[s] = -1;
        // Not in the library (a corrected characteristic never is): kept as the detector holds
        // it, so that a write sends it back rather than an empty slot.
        if (wire::slotKindAccepted(read.mtype) && wire::slotWriteProblem(&read).empty())
            cell.FeatyreVect[s] = std::make_shared<const TFeaturesData>(read);
        else
            cell.FeatyreVect[s].reset();
    }
}

// An out-of-range slot or a null feature is ignored. Feature[slot] is left alone, so the slot's
// kind stays as its box set it.
void pickFeature(TTypeDataCell &cell, int slot, const TPickedFeature &picked)
{
    if (slot < 0 || slot >= int(C_Feature_Slots) || !picked.feature)
        return;
    cell.FeatureIndex[slot] = picked.index;
    cell.FeatyreVect[slot] = picked.feature;
}

// Compares addresses, not contents, so a copy kept by matchReadFeatures never counts as an entry.
bool pointsInto(const std::shared_ptr<const TFeaturesData> &chosen, const TFeatureList &FD)
{
    if (!chosen)
        return false;
    for (const auto &entry : FD)
        if (entry.get() == chosen.get())
            return true;
    return false;
}

// Any position outside the box, -1 from an emptied box included, gives code 0.
uint8_t GetUnitGasFromListing(int position)
{
    if (position >= 0 && position < int(C_Count_ConvertibleUnits))
        return listUnitCellvCodes[std::size_t(position)];
    return 0;
}

int unitPosition(int unit)
{
    for (std::size_t i = 0; i < C_Count_ConvertibleUnits; ++i)
        if (listUnitCellvCodes[i] == unit)
            return int(i);
    return -1;
}

void SetUnitChannal(TTypeDataCell &cell, uint8_t unit)
{
    cell.Unitp = unit;
    cell.Unitp_scrin = unit;
}

void changeSensorKind(TTypeDataCell &cell, int position)
{
    if (position < 0 || position >= int(C_Count_TTypeCell))
        return;
    cell.physics = uint8_t(position);
    cell.gas = 0;
    cell.gas_scrin = 0;
}

// The leading entry makes box position k + 1 name offered gas k, which CreateNewGas relies on. For
// the free kind, the list is that entry alone.
std::vector<std::string> gasNames(int physics)
{
    std::vector<std::string> names{std::string(C_Text_NotChosen)};
    if (physics == eCell_Free)
        return names;
    const std::size_t n = offeredGasCount(physics);
    for (std::size_t k = 0; k < n; ++k)
        if (const auto g = offeredGas(physics, k))
            names.emplace_back(g->name);
    return names;
}

// Written as not-greater, so an equal value moves too: EndRange 100 with PGS[1] at 100 or 120 sets
// PGS[1] to 80.
void keepMixtureBelowRange(TTypeDataCell &cell)
{
    if (!(cell.EndRange > cell.PGS[1]))
        cell.PGS[1] = 0.8f * cell.EndRange;
}

// Divides by 0.75006 mm Hg per hPa, so the default 750 gives about 999.92.
float pressureFromMmHg(int32_t mmHg)
{
    return float(double(mmHg) / 0.75006);
}

// The four range values go in first so the mixture check sees the new range end; the thresholds
// and the kind follow. The first bad text returns its problem, and the fields before it stay
// staged. physicsPosition -1 keeps the kind. The kind eCell_ZeduDezuv_UART forces Unitp to
// Phis_vol and leaves Unitp_scrin as it was.
std::string WriteCellData(TTypeDataCell &cell, const TChannelTexts &t)
{
    for (auto [text, target] :
         {std::pair{&t.startMeasure, &cell.startMeasure},
          std::pair{&t.EndMeasure, &cell.EndMeasure}, std::pair{&t.startRange, &cell.startRange},
          std::pair{&t.EndRange, &cell.EndRange}})
        if (std::string problem = stageFloat(*text, *target); !problem.empty())
            return problem;
    keepMixtureBelowRange(cell);
    for (std::size_t p = 0; p < 4; ++p)
        if (std::string problem = stageFloat(t.Porog[p], cell.Porog[p]); !problem.empty())
            return problem;
    if (t.physicsPosition >= 0 && t.physicsPosition < int(C_Count_TTypeCell))
        cell.physics = uint8_t(t.physicsPosition);
    if (cell.physics == eCell_ZeduDezuv_UART)
        cell.Unitp = Phis_vol;
    return {};
}

// physicsPosition is not looked at. A kind change reaches the window through onKindChanged and its
// dirty mark instead.
bool channelTextsEdited(const TChannelTexts &t)
{
    bool edited = t.startMeasure.edited() || t.EndMeasure.edited() || t.startRange.edited() ||
                  t.EndRange.edited();
    for (const TTypedText &p : t.Porog)
        edited = edited || p.edited();
    return edited;
}

// A switch counts as edited when its tick disagrees with the rule that a stored 0 means on; a
// battery of -1 is ignored. Threshold boxes are compared byte by byte only below
// C_Threshold_Channels, so channel 5 counts just its offset.
uint32_t settingsEdits(const TSettingsTexts &t, const TTypeDevaseStructure &copy)
{
    const TTypeSystemParametr &s = copy.SystemParametr;
    uint32_t groups = 0;
    if (t.date.edited() || t.displayOff.edited() || t.soundHz.edited() || t.contrast.edited() ||
        t.serial.edited() || t.sound != (s.SoundOnOff == 0) || t.vibro != (s.VibroOnOff == 0) ||
        t.keySound != (s.KeySound == 0) || (t.battery >= 0 && uint32_t(t.battery) != s.AKBType))
        groups |= RG_System;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        bool edited = t.offset[c].edited();
        for (std::size_t b = 0; c < std::size_t(C_Threshold_Channels) && b < 4; ++b)
            edited = edited || t.thresholds[c][b] !=
                                   (((uint32_t(copy.cell[c].porog_enable) >> (8 * b)) & 0xFF) != 0);
        if (edited)
            groups |= recordGroupOfCell(int(c));
    }
    return groups;
}

// Fields are written into record in order, and the first problem returns with the earlier fields
// changed; an offset problem stops only the later offsets. Temperature and pressure are plain
// texts, parsed every time. An untouched serial is still checked, since serialText leaves the edit
// empty for an out-of-range value. Each threshold byte becomes 0 or 1: ticked, unticked, ticked,
// unticked gives 0x00010001 whatever the bytes held.
TSettingsStage SetParametyrFromForm(TTypeDevaseStructure &record, const TSettingsTexts &t)
{
    TSettingsStage stage;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        stage.offsetProblem = stageFloat(t.offset[c], record.cell[c].U_offset);
        if (!stage.offsetProblem.empty())
            break; // the later offsets keep their values; the write goes on
    }
    if (t.date.edited()) {
        const std::optional<int32_t> date = ConvertStringtoData_v2(t.date.text);
        if (!date) {
            stage.problem = dateConversionErrorText(t.date.text);
            return stage;
        }
        record.DataMake = *date;
    }
    TTypeSystemParametr &s = record.SystemParametr;
    stage.problem =
        stageUnsigned(t.displayOff, s.TimeOledOff, C_DisplayOff_Max, "Время выключения индикатора");
    if (!stage.problem.empty())
        return stage;
    s.SoundOnOff = t.sound ? 0 : 1;
    s.VibroOnOff = t.vibro ? 0 : 1;
    s.KeySound = t.keySound ? 0 : 1;
    stage.problem = stageUnsigned(t.soundHz, s.SoundHz, 65535, "Частота сигнала звука");
    if (!stage.problem.empty())
        return stage;
    stage.problem = stageUnsigned(t.contrast, s.Contrast, 100, "Яркость индикатора");
    if (!stage.problem.empty())
        return stage;
    if (t.battery >= 0 && t.battery < int(C_Count_TTypeAKB))
        s.AKBType = uint32_t(t.battery);
    const std::optional<int32_t> temperature = parseInt(t.temperatureC, stage.problem);
    if (!temperature)
        return stage;
    s.Calibr_temp_value = float(*temperature);
    const std::optional<int32_t> pressure = parseInt(t.pressureMmHg, stage.problem);
    if (!pressure)
        return stage;
    s.Calibr_press_value = pressureFromMmHg(*pressure);
    if (t.serial.edited()) {
        const std::optional<int32_t> serial = parseInt(t.serial.text, stage.problem);
        if (!serial)
            return stage;
        if (*serial < 0 || *serial > 9999) {
            stage.problem = "Зав. № должен быть от 0 до 9999.";
            return stage;
        }
        record.SerialMake = *serial;
    } else if (record.SerialMake < 0 || record.SerialMake > 9999) {
        // Four digits cannot show it: writing would store whatever the edit holds.
        stage.problem = "Зав. № " + std::to_string(record.SerialMake) +
                        " не помещается в четыре цифры. Введите номер от 0 до 9999.";
        return stage;
    }
    for (std::size_t c = 0; c < 4; ++c) {
        uint32_t v = uint32_t(record.cell[c].porog_enable);
        for (std::size_t b = 0; b < 4; ++b) {
            v &= ~(0xFFu << (8 * b));
            v |= (t.thresholds[c][b] ? 1u : 0u) << (8 * b);
        }
        record.cell[c].porog_enable = int32_t(v);
    }
    return stage;
}

// Zero-padded to four digits, so 42 gives "0042".
std::string serialText(int32_t serialMake)
{
    if (serialMake < 0 || serialMake > 9999)
        return {};
    std::string s = std::to_string(serialMake);
    return std::string(4 - s.size(), '0') + s;
}

// The service block, the five channel blocks, then twenty consecutive slot read codes from
// Read_command_reg_Cell_0_fo_0.
std::vector<TTypeCommand> readCommands()
{
    std::vector<TTypeCommand> c{Read_command_reg_Servese_parametr};
    for (int k = 0; k < 5; ++k)
        c.push_back(TTypeCommand(Read_command_reg_Channal1 + k));
    for (int k = 0; k < 20; ++k)
        c.push_back(TTypeCommand(Read_command_reg_Cell_0_fo_0 + k));
    return c;
}

// Ends with Write_command_Restart rather than the Disable that closes a page write.
std::vector<TTypeCommand> fullWriteCommands()
{
    return {Write_command_Enable, Write_command_gasAlertSys, Write_command_Cell_0,
            Write_command_Cell_1, Write_command_Cell_2,      Write_command_Cell_3,
            Write_command_Cell_4, Write_command_Restart};
}

// Page writes are bracketed by Enable and Disable. The settings page sends the system block and
// the slot-less blocks of channels 0 to 3. A channel page sends Write_command_Cell_0 + channel,
// whose codes are consecutive. Any other page gives an empty list, bracket included.
std::vector<TTypeCommand> pageWriteCommands(int page)
{
    std::vector<TTypeCommand> c{Write_command_Enable};
    if (page == C_Page_Settings) {
        c.push_back(Write_command_gasAlertSys);
        for (int ch = 0; ch < C_Threshold_Channels; ++ch)
            c.push_back(channelBlockWrite(ch));
    } else if (const int ch = pageChannel(page); ch >= 0)
        c.push_back(TTypeCommand(Write_command_Cell_0 + ch));
    else
        return {};
    c.push_back(Write_command_Disable);
    return c;
}

TTypeDevaseStructure settingsPageStage(const TTypeDevaseStructure &edited,
                                       const TTypeDevaseStructure &record)
{
    // Starting from edited sends the system block and identity as edited. Channels 0 to 3 then get
    // the detector's blocks and read state back, keeping only the edited porog_enable.
    TTypeDevaseStructure stage = edited;
    for (std::size_t c = 0; c < std::size_t(C_Threshold_Channels); ++c) {
        stage.cell[c] = record.cell[c];
        stage.readState.cell[c] = record.readState.cell[c];
        stage.cell[c].porog_enable = edited.cell[c].porog_enable;
    }
    return stage;
}

void takeSettingsPage(const TTypeDevaseStructure &record, TTypeDevaseStructure &copy,
                      uint32_t groups)
{
    // Only the system and name groups are copied whole. A written channel takes just porog_enable
    // and its read state, so unsent channel-page edits stay in copy.
    copyRecordGroups(record, copy, groups & (RG_System | RG_Name));
    for (std::size_t c = 0; c < std::size_t(C_Threshold_Channels); ++c) {
        if (!(groups & recordGroupOfCell(int(c))))
            continue;
        copy.cell[c].porog_enable = record.cell[c].porog_enable;
        copy.readState.cell[c] = record.readState.cell[c];
    }
}

// With no failure, every command's groups count. Faults raised before anything was queued give 0.
// Otherwise the groups before the first failed command count, plus that command's own when it
// GaveUp or was Dropped. For Enable, gasAlertSys, Cell_0, Restart with Cell_0 given up, the first
// three count; with another fault at Cell_0, only the first two. A failed command absent from the
// list gives all.
uint32_t groupsWrittenBy(const std::vector<TTypeCommand> &commands, const TBatchOutcome &outcome)
{
    uint32_t all = 0;
    for (TTypeCommand c : commands)
        all |= RecordGroupsWritten(c);
    if (!outcome.failed())
        return all;
    const TBatchProblem &first = outcome.problems.front();
    switch (first.fault) {
    case TBatchFault::NotListed:
    case TBatchFault::NotAccepting:
    case TBatchFault::OpenFailed:
    case TBatchFault::RefusedByBuilder: // checked before anything is queued
    case TBatchFault::NotRead:
    case TBatchFault::Busy:
    case TBatchFault::InLoader:
        return 0;
    default:
        break;
    }
    uint32_t groups = 0;
    for (TTypeCommand c : commands) {
        if (c == first.command) {
            if (first.fault == TBatchFault::GaveUp || first.fault == TBatchFault::Dropped)
                groups |= RecordGroupsWritten(c);
            return groups;
        }
        groups |= RecordGroupsWritten(c);
    }
    return all;
}
