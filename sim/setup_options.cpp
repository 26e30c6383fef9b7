/*
 * Turns the simulator's setup words into option structs and applies some of them to a
 * DetectorModel. Each word is split on ':' into a head and key=value parts. The head carries a
 * channel number, a live value name, or a result or status code; the other parts set fields, the
 * target detector or the shape of a wave. The number helpers refuse signs, trailing text, overflow
 * and non-finite reals, so a malformed word throws std::invalid_argument before any model is
 * touched. Parsing returns plain data, and the apply functions below write that data into a model.
 */
#include "sim/setup_options.h"

#include <cmath>
#include <stdexcept>

#include "sim/demo_detectors.h"

namespace sim {

namespace {

// The words after the first part of an option, as key and value.
std::vector<std::pair<std::string, std::string>> keyValues(const std::vector<std::string> &parts,
                                                           std::size_t from)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        // The part is split at its first '=' only, so a value may itself contain '=' and may be
        // empty ("k=" gives an empty value); a part with no '=' or with nothing before it throws.
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos || eq == 0)
            throw std::invalid_argument("expected key=value, got \"" + parts[i] + "\"");
        out.emplace_back(parts[i].substr(0, eq), parts[i].substr(eq + 1));
    }
    return out;
}

// Detectors are given 0-based here, unlike channels, which the user numbers from 1.
int detectorNumber(const std::string &value)
{
    const uint32_t n = parseNumber(value);
    if (n > 31)
        throw std::invalid_argument("detector=" + value + ": detectors are numbered 0 to 31");
    return static_cast<int>(n);
}

uint8_t resultCode(const std::string &value)
{
    const uint32_t n = parseNumber(value);
    if (n > 255)
        throw std::invalid_argument("result code " + value + " is not one byte");
    return static_cast<uint8_t>(n);
}

double seconds(const std::string &key, const std::string &value)
{
    const double s = parseReal(value);
    // Written as !(s >= 0) so that a NaN would fail too; the 1e7 cap keeps the later
    // multiplication by 1000 far inside int64_t.
    if (!(s >= 0) || s > 1e7)
        throw std::invalid_argument(key + "=" + value + ": seconds, 0 or more");
    return s;
}

uint32_t code(std::span<const NamedCode> table, const std::string &what, const std::string &word)
{
    // A negative value means the table has no such word; it becomes the user's error here, so
    // callers always get a plain code.
    const int64_t c = codeFromOption(table, word);
    if (c < 0)
        throw std::invalid_argument("unknown " + what + ": " + word);
    return static_cast<uint32_t>(c);
}

std::pair<double, double> pair(const std::string &key, const std::string &value)
{
    // Exactly one comma is allowed: "0,100" gives {0, 100}, while "0" or "0,100,5" throws; no
    // order between FROM and TO is checked.
    const std::vector<std::string> two = splitText(value, ',');
    if (two.size() != 2)
        throw std::invalid_argument(key + "=" + value + ": expected FROM,TO");
    return {parseReal(two[0]), parseReal(two[1])};
}

} // namespace

uint32_t parseNumber(const std::string &text)
{
    std::size_t used = 0;
    unsigned long long v = 0;
    try {
        // std::stoull accepts a leading minus and wraps it to a huge value, so signs are refused
        // before it runs; the empty text is refused the same way.
        if (text.empty() || text[0] == '-' || text[0] == '+')
            throw std::invalid_argument(text);
        // Base 0 lets the prefix choose: "0x1F" reads as 31, a leading 0 as octal, and anything
        // else as decimal.
        v = std::stoull(text, &used, 0);
    } catch (const std::logic_error &) {
        throw std::invalid_argument("not a number: " + text);
    }
    // A used count short of the text's length means trailing characters, as in "12abc"; values
    // above 32 bits are refused, not truncated.
    if (used != text.size() || v > 0xFFFFFFFFull)
        throw std::invalid_argument("not a number: " + text);
    return static_cast<uint32_t>(v);
}

double parseReal(const std::string &text)
{
    const bool negative = text.starts_with('-');
    const std::string digits = negative ? text.substr(1) : text;
    // Hex goes through parseNumber, so it must be a whole unsigned number, and the sign is applied
    // afterwards: "-0x10" gives -16.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        const double v = parseNumber(digits);
        return negative ? -v : v;
    }
    std::size_t used = 0;
    double v = 0;
    try {
        // The whole text, sign included, goes to stod; leftover characters, or an infinity or NaN
        // (which stod accepts as words), are refused next.
        v = std::stod(text, &used);
    } catch (const std::logic_error &) {
        throw std::invalid_argument("not a number: " + text);
    }
    if (used != text.size() || !std::isfinite(v))
        throw std::invalid_argument("not a number: " + text);
    return v;
}

// Never returns an empty vector: "" gives one empty string, and separators at the ends or in a row
// give empty parts, so "1,2," gives {"1", "2", ""}.
std::vector<std::string> splitText(const std::string &text, char sep)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(sep, from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

ChannelOption parseChannelOption(const std::string &text)
{
    const std::vector<std::string> parts = splitText(text, ':');
    ChannelOption out;
    // parts[0] always exists because splitText returns at least one part; the channel, given as 1
    // to 5, is stored as 0 to 4.
    const uint32_t n = parseNumber(parts[0]);
    if (n < 1 || n > 5)
        throw std::invalid_argument("channel " + parts[0] + ": channels are numbered 1 to 5");
    out.channel = static_cast<int>(n) - 1;
    // "--channel 2" with nothing after it is refused: at least one key must follow.
    if (parts.size() < 2)
        throw std::invalid_argument("--channel " + text + " sets nothing");
    auto field = [&](const char *name, double v) {
        out.fields.emplace_back(name, v);
    };
    for (const auto &[key, value] : keyValues(parts, 1)) {
        if (key == "detector") {
            out.detector = detectorNumber(value);
        } else if (key == "as") {
            if (!findSensorRow(value))
                throw std::invalid_argument("unknown sensor: " + value);
            // applyChannelOption fits the sensor row before any field, so a key written before as=
            // would be silently overwritten; requiring as= first keeps the written order the order
            // of effect.
            if (!out.fields.empty())
                throw std::invalid_argument("as=" + value + " comes before the keys it fills");
            out.sensor = value;
        } else if (key == "gas") {
            // One code fills both the gas field and gas_scrin, so the two always agree; unit does
            // the same for its pair below.
            const double g = code(gases(), "gas", value);
            field("gas", g);
            field("gas_scrin", g);
        } else if (key == "unit") {
            const double u = code(units(), "unit", value);
            field("Unitp", u);
            field("Unitp_scrin", u);
        } else if (key == "sensor") {
            field("sensor_type", code(sensorKinds(), "sensor kind", value));
        } else if (key == "range") {
            const auto [from, to] = pair(key, value);
            field("startRange", from);
            field("EndRange", to);
        } else if (key == "measure") {
            const auto [from, to] = pair(key, value);
            field("startMeasure", from);
            field("EndMeasure", to);
        } else if (key == "pgs1" || key == "pgs3") {
            // pgs1 lands in PGS0 and pgs3 lands in PGS1.
            field(key == "pgs1" ? "PGS0" : "PGS1", parseReal(value));
        } else if (key == "thresholds") {
            // "5,10" fills Porog0 and Porog1 and leaves Porog2 and Porog3 as they are; an empty
            // item, as in "5,,10", fails in parseReal.
            const std::vector<std::string> t = splitText(value, ',');
            if (t.empty() || t.size() > 4)
                throw std::invalid_argument("thresholds=" + value + ": one to four numbers");
            for (std::size_t i = 0; i < t.size(); ++i)
                out.fields.emplace_back("Porog" + std::to_string(i), parseReal(t[i]));
        } else if (kChannelBlock.find(key)) {
            out.fields.emplace_back(key, parseReal(value));
        } else {
            throw std::invalid_argument("unknown channel key: " + key);
        }
    }
    return out;
}

void applyChannelOption(DetectorModel &d, const ChannelOption &option)
{
    // The sensor row goes first; the fields are then set in the order given, so each one overrides
    // what the row put there, and a repeated key ends with its last value.
    if (!option.sensor.empty())
        fitSensor(d, option.channel, *findSensorRow(option.sensor));
    WireBlock &b = d.channel(option.channel);
    for (const auto &[field, value] : option.fields)
        b.set(field, value);
}

// Short names are looked up first; otherwise a live block field name passes through as itself,
// except clock and date. So "c5" gives "v27", "v3" gives "v3", and a name in neither gives an
// empty string.
std::string liveField(const std::string &name)
{
    static const std::pair<const char *, const char *> names[] = {
        {"c1", "v0"},        {"c2", "v1"},
        {"c3", "v2"},        {"c4", "v3"},
        {"c5", "v27"},       {"adc1", "v4"},
        {"adc2", "v5"},      {"adc3", "v6"},
        {"adc4", "v7"},      {"adc5", "v8"},
        {"adc6", "v9"},      {"adc7", "v10"},
        {"adc8", "v11"},     {"current", "v12"},
        {"battery", "v13"},  {"temp", "v14"},
        {"mcu-temp", "v15"}, {"press-temp", "v16"},
        {"pressure", "v17"}, {"raw1", "v18"},
        {"raw2", "v19"},     {"raw3", "v20"},
        {"raw4", "v21"},     {"txd-current", "v22"},
        {"minutes", "v25"},  {"errors", "errorCell"},
    };
    for (const auto &[n, f] : names)
        if (name == n)
            return f;
    if (const FieldRow *row = kLiveBlock.find(name); row && name != "clock" && name != "date")
        return name;
    return {};
}

LiveOption parseLiveOption(const std::string &text)
{
    const std::vector<std::string> parts = splitText(text, ':');
    const std::size_t eq = parts[0].find('=');
    if (eq == std::string::npos)
        throw std::invalid_argument("--live " + text + ": expected NAME=BASE");
    LiveOption out;
    // The head is NAME=BASE; NAME goes through liveField, and BASE becomes the wave's base value.
    out.field = liveField(parts[0].substr(0, eq));
    if (out.field.empty())
        throw std::invalid_argument("unknown live value: " + parts[0].substr(0, eq));
    LiveWave &w = out.wave;
    w.base = parseReal(parts[0].substr(eq + 1));
    // The times are read in seconds and kept here so that the checks below see them already
    // converted to milliseconds.
    double period = 0, every = 0, length = 0;
    for (const auto &[key, value] : keyValues(parts, 1)) {
        if (key == "detector")
            out.detector = detectorNumber(value);
        else if (key == "amp")
            w.amplitude = parseReal(value);
        else if (key == "period")
            period = seconds(key, value);
        else if (key == "ramp")
            w.ramp = parseReal(value);
        else if (key == "bump")
            w.bump = parseReal(value);
        else if (key == "every")
            every = seconds(key, value);
        else if (key == "length")
            length = seconds(key, value);
        else if (key == "min")
            w.min = parseReal(value);
        else if (key == "max")
            w.max = parseReal(value);
        else if (key == "step")
            w.step = parseReal(value);
        else
            throw std::invalid_argument("unknown live key: " + key);
    }
    // Truncated toward zero: period=0.0015 gives 1 ms, while 0.0004 gives 0, which then counts as
    // no period at all.
    w.periodMs = static_cast<int64_t>(period * 1000);
    w.bumpEveryMs = static_cast<int64_t>(every * 1000);
    w.bumpLengthMs = static_cast<int64_t>(length * 1000);
    if (w.min > w.max)
        throw std::invalid_argument("--live " + text + ": min above max");
    if (w.step < 0)
        throw std::invalid_argument("--live " + text + ": step below 0");
    // An amplitude without a period is refused, and so is a bump without both every and length.
    if (w.amplitude != 0 && w.periodMs == 0)
        throw std::invalid_argument("--live " + text + ": amp needs period");
    if (w.bump != 0 && (w.bumpEveryMs == 0 || w.bumpLengthMs == 0))
        throw std::invalid_argument("--live " + text + ": bump needs every and length");
    // This holds even without a bump, so length=5 given alone fails because every is then 0.
    if (w.bumpLengthMs > w.bumpEveryMs)
        throw std::invalid_argument("--live " + text + ": length longer than every");
    return out;
}

ResultOption parseCorrectionResult(const std::string &text)
{
    const std::vector<std::string> parts = splitText(text, ':');
    ResultOption out;
    const std::size_t eq = parts[0].find('=');
    // "3=7" answers channel 3's corrections (index 2) with code 7; a bare "7" leaves the channel
    // at -1, meaning every channel.
    if (eq != std::string::npos) {
        const uint32_t n = parseNumber(parts[0].substr(0, eq));
        if (n < 1 || n > 5)
            throw std::invalid_argument("channel " + parts[0].substr(0, eq) +
                                        ": channels are numbered 1 to 5");
        out.channel = static_cast<int>(n) - 1;
        out.code = resultCode(parts[0].substr(eq + 1));
    } else {
        out.code = resultCode(parts[0]);
    }
    // detector is the only key allowed; if it is repeated, the last one wins.
    for (const auto &[key, value] : keyValues(parts, 1)) {
        if (key != "detector")
            throw std::invalid_argument("unknown key: " + key);
        out.detector = detectorNumber(value);
    }
    return out;
}

ResultOption parseBoardTestResult(const std::string &text)
{
    const std::vector<std::string> parts = splitText(text, ':');
    ResultOption out;
    // There is no channel part here, only the code, so the channel stays -1.
    out.code = resultCode(parts[0]);
    for (const auto &[key, value] : keyValues(parts, 1)) {
        if (key != "detector")
            throw std::invalid_argument("unknown key: " + key);
        out.detector = detectorNumber(value);
    }
    return out;
}

LoaderOption parseLoaderOption(const std::string &text)
{
    const std::vector<std::string> parts = splitText(text, ':');
    LoaderOption out;
    // Anything above 32 bits is already refused inside parseNumber.
    out.status = parseNumber(parts[0]);
    if (out.status == 0)
        throw std::invalid_argument("loader status 0 is the firmware's answer: give 1 or more");
    for (const auto &[key, value] : keyValues(parts, 1)) {
        if (key != "detector")
            throw std::invalid_argument("unknown key: " + key);
        out.detector = detectorNumber(value);
    }
    return out;
}

void applyLoaderOption(DetectorModel &d, const LoaderOption &option)
{
    // The status is stored before the mode changes, so it is in place when the model enters its
    // loader.
    d.behaviour().loaderReadyStatus = option.status;
    d.setMode(Mode::Loader);
}

void applyCorrectionResult(DetectorModel &d, const ResultOption &option)
{
    auto &codes = d.behaviour().correctionResult;
    // A negative channel writes the code into every entry; otherwise only that index changes,
    // which parseCorrectionResult keeps within 0 to 4.
    if (option.channel < 0)
        codes.fill(option.code);
    else
        codes[static_cast<std::size_t>(option.channel)] = option.code;
}

} // namespace sim
