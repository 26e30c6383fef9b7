#pragma once
// Detectors set up as real ones are, for `selvor-sim` and for anyone who wants to look at the
// program with no hardware: sensor rows whose gas, sensor kind, unit, ranges, reference mixtures
// and thresholds belong together, presets that put them in the channels of a model variant, and
// live values that drift slowly around what each sensor reads in clean air.
//
// The simulator speaks the detector's codes, not the program's: the code numbers below are its
// own, and a test holds them against the program's catalogue by name.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "sim/detector_model.h"

namespace sim {

// A code the detector sends, with the program's name for it (UTF-8) and the word an option takes.
struct NamedCode
{
    std::string_view option;
    std::string_view shown;
    uint32_t code;
};

// Sensor kinds (the channel's sensor_type), units (Unitp) and gases (gas).
std::span<const NamedCode> sensorKinds();
std::span<const NamedCode> units();
std::span<const NamedCode> gases();
// The code an option word names (case-insensitive), or a plain number; -1 for neither.
int64_t codeFromOption(std::span<const NamedCode> table, std::string_view word);

// One sensor as fitted at the factory: the defaults its channel receives, and what it reads in
// clean air (`air`, on the channel's live value).
struct SensorRow
{
    std::string_view key; // the word `--channel N:as=KEY` takes
    uint32_t physics;
    uint32_t gas;
    uint32_t unit;
    double startRange, endRange, startMeasure, endMeasure;
    std::array<double, 2> pgs;  // first and third reference mixture
    std::array<double, 2> upgs; // sensor signal at those mixtures
    std::array<double, 4> porog;
    std::array<uint16_t, 4> feature; // characteristic kind of each slot
    double uOffset;
    int32_t kys; // amplifier gain the sensor asks for
    LiveWave air;
};
std::span<const SensorRow> sensorRows();
const SensorRow *findSensorRow(std::string_view key);

// The amplifier of a channel as the model variant sets it; with kysPgaEnable the programmable
// gain is the sensor's own (SensorRow::kys).
struct ChannelGain
{
    double kysCsh = 1;
    double kysPga = 1;
    uint32_t kysPgaEnable = 0;
};

// Channel c (0 to 4) set up with a sensor: the channel block, the characteristic slots the
// sensor's row names, both thresholds enabled, and the channel's live value drifting as in air.
// `correctedOn` is the packed date of the last correction (day << 24 | month << 16 | year).
void fitSensor(DetectorModel &d, int c, const SensorRow &row, const ChannelGain &gain = {},
               uint32_t correctedOn = (12u << 24) | (9u << 16) | 2025u);

// A whole detector: a model variant (model code and battery kind, so the program finds its row)
// with a sensor in each channel ("none" for an empty one).
struct DemoPreset
{
    std::string_view name;
    std::string_view summary; // one line of --help
    uint32_t typeDev;
    uint32_t akb;
    std::array<std::string_view, 5> sensors;
    std::array<ChannelGain, 5> gains;
};
std::span<const DemoPreset> demoPresets();
// The preset of that name; "plain" (the bare model tests build on) and unknown names give null.
const DemoPreset *findPreset(std::string_view name);
// Sets the detector up as the preset says, with the board's live values (converter inputs within
// the board check's limits, current, battery, temperatures, pressure) drifting too.
void applyPreset(DetectorModel &d, const DemoPreset &preset);

} // namespace sim
