/*
 * Builds the sensor list for the installation window and the channel edits behind it.
 * sensorEntries builds the list once from the catalogue tables and names each row with entryName.
 * CreateNewCell rewrites one channel from a catalogue row and the variant's gains. installOnto
 * does the same and then puts the window's slot choices on top. storeInstallation checks the
 * sensor against the variant with sensorAllowed, parses the four range texts, stores them and
 * names the channel's write command.
 */
#include "settings/sensor_installation_model.h"

#include "data/codes.h"
#include "data/sensor_catalogue.h"
#include "data/text_format.h"
#include "data/variant_defaults.h"
#include "platform/decimal.h"
#include "settings/factory_setup_model.h"

namespace {

// The infra-red hydrocarbon codes (193 and above) share one name in the list.
constexpr uint8_t C_Gas_FirstHydrocarbon = 193;

// The name is a kind prefix plus the gas name. The combined electrochemical kind ignores the gas,
// and only the two UART kinds show codes 193 and up as CxHy. Example: an Оптосенс row with gas 200
// gives "ИКД Оптосенс CxHy".
std::string entryName(const TTypeDecriptionCell &row)
{
    const std::string gas(GetNameCell(row.gas));
    const std::string hydrocarbon = row.gas >= C_Gas_FirstHydrocarbon ? "CxHy" : gas;
    switch (row.physics) {
    case eCell_EXZ:
        return "ЭХД " + gas;
    case eCell_TXD:
        return "ТХД " + gas;
    case eCell_OPTO:
        return "ИКД " + gas;
    case eCell_FID:
        return "ФИД " + gas;
    case eCell_EXZ_COH2S:
        return "ЭХД СО/Н2S";
    case eCell_ZeduDezuv_UART:
        return "ИКД Оптосенс " + hydrocarbon;
    case eCell_OptoKordal_UART:
        return "ИКД Кордалит " + hydrocarbon;
    default:
        return {}; // no sensor kind of the list
    }
}

} // namespace

const std::vector<TSensorEntry> &sensorEntries()
{
    // The list is built on the first call and kept. It holds at most 21, 11 and 23 rows from the
    // three sources, and the R4 rows follow the first group with no separator between them.
    static const std::vector<TSensorEntry> entries = [] {
        std::vector<TSensorEntry> e;
        e.push_back({C_Sensor_Separator, nullptr});
        for (std::size_t i = 1; i <= 21 && i < DecriptionCell.size(); ++i)
            e.push_back({entryName(DecriptionCell[i]), &DecriptionCell[i]});
        for (std::size_t i = 0; i <= 10 && i < DecriptionCell_R4.size(); ++i)
            e.push_back({entryName(DecriptionCell_R4[i]), &DecriptionCell_R4[i]});
        e.push_back({C_Sensor_Separator, nullptr});
        for (int gas = 129; gas <= 151; ++gas)
            if (const TTypeDecriptionCell *row = decriptionFidRow(gas))
                e.push_back({entryName(*row), row});
        return e;
    }();
    return entries;
}

void CreateNewCell(TTypeDevaseStructure &record, int channel, const TTypeDecriptionCell &R,
                   int32_t today, const TFeatureList &FD)
{
    if (channel < 0 || channel >= static_cast<int>(C_Channel_Count))
        return;
    const TTypeDev &M = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    TTypeDataCell &c = record.cell[channel];
    c.gas = c.gas_scrin = R.gas;
    c.physics = R.physics;
    c.Unitp = c.Unitp_scrin = R.Unitp;
    c.startRange = R.startRange;
    c.EndRange = R.EndRange;
    c.startMeasure = R.startMeasure;
    c.EndMeasure = R.EndMeasure;
    // Slots are cleared before FaidFeatures fills them from the library. Any slot it leaves
    // without a characteristic then gets kind 0.
    for (int i = 0; i < 4; ++i) {
        c.Porog[i] = R.Porog[i];
        c.Feature[i] = R.Feature[i];
        c.FeatyreVect[i].reset();
        c.FeatureIndex[i] = -1;
    }
    FaidFeatures(c, FD);
    for (std::size_t f = 0; f < C_Feature_Slots; ++f)
        if (!c.FeatyreVect[f])
            c.Feature[f] = 0;
    const TTypeSCHkys &k = M.Kus[channel];
    c.kys_csh = k.kys_csh;
    c.kys_PGA = k.kys_PGA;
    c.kys_PGA_enable = k.kys_PGA_enable;
    // Gains come from the variant's table for this channel. A kys_csh of 200 becomes 10000 for any
    // gas but 1, and an enabled PGA takes the row's Kys instead.
    if (c.kys_csh == 200 && c.gas != 1)
        c.kys_csh = 10000;
    if (c.kys_PGA_enable != 0)
        c.kys_PGA = static_cast<float>(R.Kys);
    applyChannelCalibrationDefaults(c, R, today);
}

void installOnto(TTypeDevaseStructure &record, int channel, const TTypeDecriptionCell &row,
                 const TTypeDataCell &chosen, int32_t today, const TFeatureList &FD)
{
    if (channel < 0 || channel >= static_cast<int>(C_Channel_Count))
        return;
    CreateNewCell(record, channel, row, today, FD);
    TTypeDataCell &c = record.cell[channel];
    // The new sensor's defaults are replaced slot by slot with the chosen kinds and
    // characteristics, so edits made before the write survive the rebuild.
    for (std::size_t f = 0; f < C_Feature_Slots; ++f) {
        c.Feature[f] = chosen.Feature[f];
        c.FeatyreVect[f] = chosen.FeatyreVect[f];
        c.FeatureIndex[f] = chosen.FeatureIndex[f];
    }
}

bool sensorAllowed(const TTypeDev &M, int channel, const TTypeDecriptionCell &R)
{
    // A variant without a default row counts as gas 0. With kys_PGA_enable 0, only the default
    // gas, TXD or either UART kind fits. With 1, any gas fits when the default is 0, otherwise
    // only the default gas. Any other value allows everything.
    const TTypeDecriptionCell *def = M.Dcell[channel];
    const uint8_t defGas = def ? def->gas : 0;
    switch (M.Kus[channel].kys_PGA_enable) {
    case 0:
        return defGas == R.gas || R.physics == eCell_TXD || R.physics == eCell_ZeduDezuv_UART ||
               R.physics == eCell_OptoKordal_UART;
    case 1:
        return defGas == 0 || defGas == R.gas;
    default:
        return true;
    }
}

void setSlotKind(TTypeDataCell &cell, int slot, int kind)
{
    if (slot < 0 || slot >= static_cast<int>(C_Feature_Slots) || kind < 0)
        return;
    cell.Feature[slot] = static_cast<uint8_t>(kind);
    // A characteristic of the same mtype is kept; one of another kind is dropped, and its index is
    // reset to -1.
    if (cell.FeatyreVect[slot] && cell.FeatyreVect[slot]->mtype != kind) {
        cell.FeatyreVect[slot].reset();
        cell.FeatureIndex[slot] = -1;
    }
}

TSettingsWrite storeInstallation(TTypeDevaseStructure &record, int channel,
                                 const TTypeDecriptionCell *row, const std::string ranges[4])
{
    TSettingsWrite w;
    if (channel < 0 || channel > 3 || !row) {
        w.problem = C_Msg_NoChannelOrSensor;
        return w;
    }
    TTypeDataCell &c = record.cell[channel];
    // The lookup pairs the channel's stored physics with the row's gas, so the record must already
    // hold the sensor's physics, as installOnto leaves it.
    const TTypeDecriptionCell *R = getIndexCellListing(c.physics, row->gas);
    const TTypeDev &M = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    if (!R || !sensorAllowed(M, channel, *R)) {
        w.problem = C_Msg_SensorNotAllowed;
        return w;
    }
    float values[4];
    // All four texts are parsed before any is stored. The first bad one returns its conversion
    // message and leaves the channel untouched.
    for (int i = 0; i < 4; ++i) {
        const std::optional<float> v = parseSingleText(ranges[i]);
        if (!v) {
            w.problem = platform::conversionErrorText(ranges[i]);
            return w;
        }
        values[i] = *v;
    }
    c.startRange = values[0];
    c.EndRange = values[1];
    c.startMeasure = values[2];
    c.EndMeasure = values[3];
    // The negated test also catches NaN. Example: EndRange 100 with PGS[1] 120 sets PGS[1] to 80.
    if (!(c.EndRange > c.PGS[1]))
        c.PGS[1] = 0.8f * c.EndRange;
    // The command is Write_command_Cell_0 offset by the channel, so channel 2 gives
    // Write_command_Cell_0 + 2.
    w.commands.push_back(static_cast<TTypeCommand>(Write_command_Cell_0 + channel));
    return w;
}
