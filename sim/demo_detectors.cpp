/*
 * Builds the simulator's catalogue of detector codes, factory sensor rows and whole-detector
 * presets, and writes them into a DetectorModel. The lookup functions hand the tables out as
 * spans. Option words are matched without regard to case through sameWord. applyPreset sets the
 * model code and battery kind and starts the board's live waves. It then calls fitSensor for each
 * of the five channels. fitSensor writes the channel block, fills the four characteristic slots
 * through curve and puts the sensor's clean-air wave on the channel's live field.
 */
#include "sim/demo_detectors.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sim {

namespace {

// Option word, the program's name and the sensor_type code; the codes run 0 to 7 in table order.
constexpr NamedCode kSensorKinds[] = {
    {"ec", "Электрохимический", 0},
    {"tc", "Термокаталитический", 1},
    {"ir", "Инфракрасный", 2},
    {"pid", "Фотоионизационный", 3},
    {"ec2", "Электрох. двойной", 4},
    {"mipex", "MIPEX-II", 5},
    {"ore", "ОРЭ", 6},
    {"none", "не выбран", 7},
};

// Unit codes are sparse, and the rows refer to them by number: unit 7 in the O2 row is "%vol"
// here, 14 in the EX row is "%lel" and 4 in the CO row is "mg/m3".
constexpr NamedCode kUnits[] = {
    {"none", "не выбран", 0}, {"%", "%", 1},       {"ppm", "ppm", 3},
    {"mg/m3", "mg/m3", 4},    {"%vol", "%vol", 7}, {"%lel", "%lel", 14},
};

// "ТХ(M)" has a Cyrillic Т and Х and a Latin M, as the program writes it.
constexpr NamedCode kGases[] = {
    {"none", "не выбран", 0}, {"O2", "O2", 1},    {"CO", "CO", 2},        {"NO", "NO", 3},
    {"NO2", "NO2", 4},        {"SO2", "SO2", 5},  {"H2S", "H2S", 6},      {"HCl", "HCl", 7},
    {"NH3", "NH3", 8},        {"Cl2", "Cl2", 9},  {"EX", "ТХ(M)", 11},    {"CO2", "CO2", 12},
    {"C3H8", "C3H8", 13},     {"CH4", "CH4", 15}, {"CH3OH", "CH3OH", 16}, {"HCN", "HCN", 19},
};

// Clean air with now and then a whiff: base, amplitude, period, ramp, bump, bump every, bump
// length, min, max, step.
constexpr LiveWave air(double base, double amplitude, int64_t periodS, double bump, int64_t everyS,
                       int64_t lengthS, double step, double max)
{
    // Seconds become milliseconds, ramp is fixed at 0 and min at 0. The argument order puts step
    // before max, unlike the braced fields. Example, O2 air(20.9, 0.04, 97, -0.5, 240, 40, 0.01,
    // 30): 20.9 ±0.04 over 97000 ms. A dip of 0.25 to 0.5 (LiveWave::at scales the bump by 0.5..1)
    // lasts 40 s and can fall in a 240 s window. The result is clamped to 0..30 and rounded to
    // 0.01.
    return {base, amplitude, periodS * 1000, 0, bump, everyS * 1000, lengthS * 1000, 0, max, step};
}

// Rows as the factory fits the sensors (the program's sensor catalogue holds the same figures).
// Columns: key, physics, gas, unit, range, measuring range, PGS, Upgs, thresholds, slot kinds,
// U_offset, gain, clean air.
const SensorRow kRows[] = {
    {"none", 7, 0, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, {}},
    {"O2",
     0,
     1,
     7,
     0,
     30,
     0,
     45,
     {0, 28},
     {0, -0.002},
     {23, 19, 0, 0},
     {1, 4, 0, 0},
     -0.6,
     1,
     air(20.9, 0.04, 97, -0.5, 240, 40, 0.01, 30)},
    {"CO",
     0,
     2,
     4,
     0,
     200,
     0,
     300,
     {0, 190},
     {0, 1e-05},
     {20, 50, 20, 300},
     {1, 2, 0, 0},
     0,
     2,
     air(1.0, 0.4, 71, 12, 180, 45, 0.1, 300)},
    {"NO2",
     0,
     4,
     4,
     0,
     10,
     0,
     20,
     {0, 9},
     {0, 1e-06},
     {2, 10, 2, 20},
     {1, 2, 0, 0},
     -0.1,
     32,
     air(0.05, 0.03, 89, 0.8, 240, 40, 0.01, 20)},
    {"SO2",
     0,
     5,
     4,
     0,
     20,
     0,
     30,
     {0, 15},
     {0, 3e-06},
     {10, 20, 10, 40},
     {1, 2, 0, 0},
     0,
     8,
     air(0.1, 0.05, 79, 3, 240, 40, 0.1, 30)},
    {"H2S",
     0,
     6,
     4,
     0,
     40,
     0,
     100,
     {0, 35},
     {0, 8e-06},
     {10, 25, 10, 100},
     {1, 2, 0, 0},
     0,
     8,
     air(0.3, 0.2, 83, 4, 210, 40, 0.1, 100)},
    {"NH3",
     0,
     8,
     4,
     0,
     150,
     0,
     200,
     {0, 130},
     {0, 3e-06},
     {20, 100, 20, 200},
     {1, 2, 0, 0},
     0,
     4,
     air(1.5, 0.6, 67, 10, 240, 50, 0.1, 200)},
    {"EX",
     1,
     11,
     14,
     0,
     50,
     0,
     100,
     {0, 45},
     {0.04, 0.04},
     {7, 12, 10, 100},
     {0, 0, 0, 0},
     0,
     1,
     air(0.6, 0.3, 113, 3.5, 300, 60, 0.1, 100)},
    {"CO2",
     2,
     12,
     7,
     0,
     7,
     0,
     10,
     {0, 9},
     {0, 1},
     {0.9, 1.5, 1, 10},
     {0, 0, 0, 0},
     0,
     1,
     air(0.045, 0.008, 131, 0.12, 240, 60, 0.001, 10)},
    {"CH4",
     2,
     15,
     14,
     0,
     100,
     0,
     100,
     {0, 45},
     {0, 1},
     {7, 12, 10, 100},
     {0, 0, 0, 0},
     0,
     1,
     air(0.4, 0.3, 101, 4, 270, 50, 0.1, 100)},
    {"CO2-mipex",
     5,
     12,
     7,
     0,
     1.5,
     0,
     1.5,
     {0, 1.5},
     {0, 1.5},
     {0.2, 0.5, 0.2, 100},
     {0, 0, 0, 0},
     0,
     1,
     air(0.045, 0.008, 131, 0.12, 240, 60, 0.001, 1.5)},
    {"CH4-ore",
     6,
     15,
     14,
     0,
     100,
     0,
     100,
     {0, 95},
     {0, 95},
     {7, 12, 10, 100},
     {0, 0, 0, 0},
     0,
     1,
     air(0.4, 0.3, 101, 4, 270, 50, 0.1, 100)},
    {"CO-double",
     4,
     2,
     4,
     0,
     500,
     0,
     500,
     {0, 400},
     {0, 3e-06},
     {20, 100, 20, 500},
     {1, 2, 0, 0},
     0,
     1,
     air(1.0, 0.4, 73, 12, 180, 45, 0.1, 500)},
    {"H2S-double",
     4,
     6,
     4,
     0,
     100,
     0,
     100,
     {0, 50},
     {0, 3e-06},
     {5, 25, 5, 100},
     {1, 2, 0, 0},
     0,
     1,
     air(0.3, 0.2, 87, 4, 210, 40, 0.1, 100)},
};

// The presets' gains, as the model variants and board variants give them.
constexpr ChannelGain gain(double csh, double pga, uint32_t enable)
{
    // Fields in ChannelGain order: kysCsh, kysPga, kysPgaEnable.
    return {csh, pga, enable};
}
// Unit gains with the programmable gain not enabled, for channels without a sensor.
constexpr ChannelGain kNoGain = {1, 1, 0};

// Sensor keys are resolved by findSensorRow in applyPreset. Where the enable word is nonzero,
// fitSensor writes the row's kys and ignores kysPga. In "double", channel 1 has gain(10000, 2, 1)
// with the CO row (kys 2), so kys_PGA becomes 2 from the row, not from the preset.
const DemoPreset kPresets[] = {
    {"four-gas",
     "СЕЛВОР-17Т5-01: O2, CO, H2S, ТХ(M) (thermocatalytic)",
     0x10000001,
     3,
     {"O2", "CO", "H2S", "EX", "none"},
     {gain(200, 1, 0), gain(15000, 1, 0), gain(47500, 1, 0), gain(6.25, 1, 0), kNoGain}},
    {"infrared",
     "СЕЛВОР-17Т5.4-25: O2, CO2 (MIPEX), ТХ(M), CH4 (ОРЭ)",
     0x30000019,
     3,
     {"O2", "none", "CO2-mipex", "EX", "CH4-ore"},
     {gain(200, 1, 1), gain(10000, 1, 1), kNoGain, gain(6.25, 1, 0), gain(10000, 1, 1)}},
    {"double",
     "СЕЛВОР-17Т5.4-24: O2, CO, ТХ(M), double CO/H2S sensor",
     0x30000018,
     3,
     {"O2", "CO", "CO-double", "EX", "H2S-double"},
     {gain(200, 1, 1), gain(10000, 2, 1), gain(10000, 1, 0), gain(6.25, 1, 0), gain(10000, 1, 0)}},
};

// The length test comes first, so std::equal never reads past the end of b. Each byte goes through
// unsigned char before tolower, because tolower on a negative char value is undefined. Non-ASCII
// bytes are compared as the locale's tolower maps them.
bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The slot curves a sensor is delivered with, by characteristic kind.
Slot curve(uint16_t kind, const SensorRow &row)
{
    // Only kinds 1, 2 and 4 get points. Any other kind, including the 0 that rows use for unused
    // slots, gives an empty slot with kind 0, so fitSensor clears that slot.
    Slot s;
    s.kind = kind;
    switch (kind) {
    case 1: // gain against temperature
        s.points = {{-20, 1.32f}, {-10, 1.18f}, {0, 1.08f},  {10, 1.02f},
                    {20, 1.0f},   {30, 0.99f},  {40, 1.01f}, {50, 1.04f}};
        break;
    case 2: // background signal against temperature
        s.points = {{-20, -0.02f}, {0, -0.01f}, {20, 0}, {40, 0.03f}, {50, 0.06f}};
        break;
    case 4: { // reading against the true concentration, a little off in the middle
        // Kind 4 example with CO's endRange 200: the points are (0,0), (66.7,66.0), (133.3,134.7)
        // and (200,200).
        const auto top = static_cast<float>(row.endRange);
        s.points = {
            {0, 0}, {top / 3, top / 3 * 0.99f}, {top * 2 / 3, top * 2 / 3 * 1.01f}, {top, top}};
        break;
    }
    default:
        s.kind = 0;
        break;
    }
    return s;
}

// The board's own live values: converter inputs within the limits the board check applies to
// the first boards of the second family, current, battery, temperatures, pressure, raw signals.
void boardLiveValues(DetectorModel &d)
{
    // A plain sine per field: only base, amplitude, period and step are set, with no ramp or bump.
    // setLiveWave throws for a name the live block lacks.
    auto drift = [&](const char *field, double base, double amplitude, int64_t periodS,
                     double step) {
        LiveWave w;
        w.base = base;
        w.amplitude = amplitude;
        w.periodMs = periodS * 1000;
        w.step = step;
        d.setLiveWave(field, w);
    };
    // Converter inputs v4..v11; the periods run 37 to 79 s in steps of 6, so no two inputs share a
    // period.
    const double adc[8] = {2.25, 1.95, 1.7, 1.5, 1.0, 0.8, 0.6, 0.2};
    for (int i = 0; i < 8; ++i)
        drift(("v" + std::to_string(4 + i)).c_str(), adc[i], 0.004, 37 + 6 * i, 0.001);
    drift("v12", 0.042, 0.003, 17, 0.001); // current, A
    LiveWave battery;
    battery.base = 4.02;
    // LiveWave::at applies ramp per minute (t / 60000), so -0.0005 per minute is 0.03 over 60
    // minutes, and min 3.4 is where the fall stops.
    battery.ramp = -0.0005; // 0.03 V an hour
    battery.min = 3.4;
    battery.step = 0.01;
    d.setLiveWave("v13", battery);
    drift("v14", 22.5, 0.4, 600, 0.1);   // detector temperature
    drift("v15", 27.0, 0.5, 420, 0.1);   // processor temperature
    drift("v16", 23.0, 0.4, 660, 0.1);   // pressure sensor temperature
    drift("v17", 1001.3, 0.6, 900, 0.1); // pressure, hPa
    // Raw signals v18..v21: bases 1.2e-5, 1.4e-5, 1.6e-5 and 1.8e-5, with periods 53 to 83 s.
    for (int i = 0; i < 4; ++i)
        drift(("v" + std::to_string(18 + i)).c_str(), 1.2e-5 + 2e-6 * i, 2e-6, 53 + 10 * i, 1e-7);
    drift("v22", 0.085, 0.0005, 61, 0.0001); // thermocatalytic sensor current, A
    // Counts down one per minute from 1380, which is 23 hours, and holds at 0.
    LiveWave minutes;
    minutes.base = 1380;
    minutes.ramp = -1;
    minutes.min = 0;
    minutes.step = 1;
    d.setLiveWave("v25", minutes);
    // Set on the stored live block rather than as a wave, so liveAt reports it unchanged.
    d.live().set("errorCell", 0);
}

} // namespace

std::span<const NamedCode> sensorKinds()
{
    return kSensorKinds;
}
std::span<const NamedCode> units()
{
    return kUnits;
}
std::span<const NamedCode> gases()
{
    return kGases;
}

// Table entries win first: the option word is matched without case, the shown name exactly.
// Otherwise only one to three ASCII digits are accepted, so stoi cannot throw. Examples: "PPM"
// gives 3, "14" gives 14, "256" gives -1, "1000" is refused by length and "" gives -1.
int64_t codeFromOption(std::span<const NamedCode> table, std::string_view word)
{
    for (const NamedCode &c : table)
        if (sameWord(c.option, word) || c.shown == word)
            return c.code;
    if (word.empty() || word.size() > 3 ||
        !std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return -1;
    const int v = std::stoi(std::string(word));
    return v <= 255 ? v : -1;
}

std::span<const SensorRow> sensorRows()
{
    return kRows;
}

// The first row whose key matches without case; null for an unknown key.
const SensorRow *findSensorRow(std::string_view key)
{
    for (const SensorRow &r : kRows)
        if (sameWord(r.key, key))
            return &r;
    return nullptr;
}

void fitSensor(DetectorModel &d, int c, const SensorRow &row, const ChannelGain &gain,
               uint32_t correctedOn)
{
    WireBlock &b = d.channel(c);
    // Gas 0 marks an empty channel. Its temperatures, pressures, threshold enables, correction
    // date and auto-calibration flags are written as 0, not taken from the row.
    const bool fitted = row.gas != 0;
    b.set("Unitp", row.unit);
    b.set("Unitp_scrin", row.unit);
    b.set("gas", row.gas);
    b.set("gas_scrin", row.gas);
    b.set("startRange", row.startRange);
    b.set("EndRange", row.endRange);
    b.set("startMeasure", row.startMeasure);
    b.set("EndMeasure", row.endMeasure);
    b.set("PGS0", row.pgs[0]);
    b.set("PGS1", row.pgs[1]);
    for (int p = 0; p < 4; ++p)
        b.set("Porog" + std::to_string(p), row.porog[static_cast<std::size_t>(p)]);
    b.set("Upgs0", row.upgs[0]);
    b.set("Upgs1", row.upgs[1]);
    b.set("temp0", fitted ? 20 : 0);
    b.set("temp1", fitted ? 21.5 : 0);
    b.set("kys_csh", gain.kysCsh);
    // With the enable word set, the sensor's own kys replaces the model variant's kysPga.
    b.set("kys_PGA", gain.kysPgaEnable ? row.kys : gain.kysPga);
    b.set("kys_PGA_enable", gain.kysPgaEnable);
    // Thresholds 1 and 2 on (one byte each, low byte first as the program reads the word).
    b.setWord("porog_enable", fitted ? 0x0101 : 0);
    // For an empty channel the packed correction date is 0.
    b.setWord("data_correct", fitted ? correctedOn : 0);
    b.set("sensor_type", row.physics);
    b.set("press0", fitted ? 101.3 : 0);
    b.set("press1", fitted ? 100.9 : 0);
    b.set("autoCalibrovka", fitted ? 1 : 0);
    b.set("U_offset", row.uOffset);
    b.set("porog_blok_enable", fitted ? 1 : 0);
    b.set("extra_param", 0);
    // All four slots are rewritten, so a refit replaces any slot the previous sensor left.
    for (int f = 0; f < 4; ++f)
        d.slot(c, f) = curve(row.feature[static_cast<std::size_t>(f)], row);

    // An empty channel gets a default LiveWave, which replaces the wave a sensor fitted earlier
    // had left on that field.
    if (fitted) {
        d.setLiveWave(channelLiveField(c), row.air);
    } else {
        LiveWave nothing;
        d.setLiveWave(channelLiveField(c), nothing);
    }
}

std::span<const DemoPreset> demoPresets()
{
    return kPresets;
}

// No preset is named "plain", so that name, like any unknown one, returns null.
const DemoPreset *findPreset(std::string_view name)
{
    for (const DemoPreset &p : kPresets)
        if (sameWord(p.name, name))
            return &p;
    return nullptr;
}

// The model code and battery kind are set before the channels are fitted. A sensor key that
// findSensorRow does not know falls back to kRows[0], the empty row.
void applyPreset(DetectorModel &d, const DemoPreset &preset)
{
    d.setTypeDev(preset.typeDev);
    d.system().set("AKBType", preset.akb);
    boardLiveValues(d);
    for (int c = 0; c < 5; ++c) {
        const SensorRow *row = findSensorRow(preset.sensors[static_cast<std::size_t>(c)]);
        // Corrected on different days, as channels are.
        const uint32_t day = 8u + 3u * static_cast<uint32_t>(c);
        fitSensor(d, c, row ? *row : kRows[0], preset.gains[static_cast<std::size_t>(c)],
                  (day << 24) | (9u << 16) | 2025u);
    }
}

} // namespace sim
