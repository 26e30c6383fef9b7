// selvor-sim: simulated detectors on pseudo-terminals, so the program (or a hand-written client)
// can be run with no hardware. Prints the terminals' paths, comma-separated as SELVOR_PORTS takes
// them, as the first line of its output, then answers frames until it is stopped.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDateTime>

#include "sim/demo_detectors.h"
#include "sim/frame_handler.h"
#include "sim/pty_server.h"
#include "sim/setup_options.h"

namespace {

// A printf format, not plain text. Its five %s holes are, in order, the preset rows, the sensor
// keys, the gases, the units and the sensor kinds, and usage() passes its strings in exactly that
// order. A literal percent sign added here would have to be written %%.
const char kUsage[] =
    "Usage: selvor-sim [options]\n"
    "Simulated gas detectors, each on its own pseudo-terminal. The first line of output lists\n"
    "the terminals, comma-separated (the form SELVOR_PORTS takes); the tool then answers\n"
    "frames until it is stopped.\n"
    "\n"
    "  --count N            number of detectors (default 1)\n"
    "  --preset NAME[,NAME...]\n"
    "                       how the detectors are set up: detector i takes the i-th name,\n"
    "                       the list repeating (default four-gas,infrared); NAME is one of\n"
    "%s"
    "                         plain      the bare test model: made-up channels, live\n"
    "                                    values that stay 0\n"
    "  --serial A[,B...]    factory serial numbers (SerialMake, decimal or 0x hex)\n"
    "  --model CODE         packed model code TypeDev (default: the preset's)\n"
    "  --firmware CODE      firmware version VersionPO (default 0x02000103)\n"
    "  --battery N          battery kind AKBType (default: the preset's, 3)\n"
    "  --seed N             seed of live values, archive and memory contents (default 1;\n"
    "                       detector i takes N + i)\n"
    "  --channel N:KEY=VALUE[:KEY=VALUE...]\n"
    "                       set channel N (1 to 5) up (repeatable; after the preset). KEY:\n"
    "                       as=SENSOR  fit a sensor with its defaults first, SENSOR one of\n"
    "                                  %s\n"
    "                       gas=GAS    a code or %s\n"
    "                       unit=UNIT  a code or %s\n"
    "                       sensor=KIND  a code or %s\n"
    "                       range=FROM,TO  measure=FROM,TO  pgs1=X  pgs3=X\n"
    "                       thresholds=T1[,T2,T3,T4]\n"
    "                       any channel block field by name (EndRange=50, porog_enable=0x0101)\n"
    "                       detector=I  only detector I (0-based; default all)\n"
    "  --live NAME=BASE[:KEY=VALUE...]\n"
    "                       script a live value (repeatable): BASE + AMP sin(2 pi t / PERIOD)\n"
    "                       + RAMP per minute, with bumps of up to BUMP (about one window of\n"
    "                       EVERY seconds in three has one, LENGTH seconds long), held within\n"
    "                       MIN..MAX and rounded to STEP; repeatable for the same seed.\n"
    "                       NAME: c1..c5 (channel values), adc1..adc8, current, battery, temp,\n"
    "                       mcu-temp, press-temp, pressure, raw1..raw4, txd-current, minutes,\n"
    "                       errors, or a field v0..v27. KEY: amp period ramp bump every\n"
    "                       length min max step detector\n"
    "  --correction-result [N=]CODE[:detector=I]\n"
    "                       the result code a gas-mixture correction of channel N (1 to 5;\n"
    "                       default every channel) is answered with; 0 is success\n"
    "  --board-test-result CODE[:detector=I]\n"
    "                       the result code the board test start is answered with (default 0)\n"
    "  --loader STATUS[:detector=I]\n"
    "                       start in the loader, as after a programming cut short: only loader\n"
    "                       frames are answered, the status query with STATUS (1: ready)\n"
    "  --clock-offset SEC   detector clock ahead of this machine's by SEC seconds\n"
    "  --ring-period MS     one external archive record per MS of time (default 60000)\n"
    "  --strict             refuse writes outside the write-enable bracket; a restart or an\n"
    "                       answered restore from the detector's own copy ends it\n"
    "  --enable-text TEXT   the write-enable text (19 characters)\n"
    "  --disable-text TEXT  the write-disable text (19 characters)\n"
    "  --pace               send replies at the wire rate (921600 baud, 10 bits a byte)\n"
    "  --unplug-after N     each terminal goes away when a frame comes after N answered\n"
    "                       frames, as an adapter pulled out mid-batch\n"
    "  --fault FAULT        switch a fault on (repeatable), FAULT = KIND[:key=value...]\n"
    "                       KIND: silence bad-crc crc-standard-order truncate extra late slow\n"
    "                       exception archive-count invalid-dates loader-status\n"
    "                       loader-length flash-readback lost-request\n"
    "                       keys: class=NAME (e.g. Identity, SystemRead, ArchiveEvent),\n"
    "                       address=N, skip=N, count=N, from=MS (after start),\n"
    "                       value=N, target=N, detector=I (0-based; default all)\n"
    "  --verbose            log every frame on standard error\n"
    "  --help               show this text\n";

// The usage text with the presets, sensors and code words filled in from their tables.
std::string usage()
{
    // Each preset becomes one row, indented to the column of the plain row in the text. Its name
    // is padded to at least 11 characters and is always followed by at least one space: four-gas
    // (8 characters) gets three spaces, and a 12-character name gets one.
    std::string presets;
    for (const sim::DemoPreset &p : sim::demoPresets()) {
        std::string name(p.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
        presets += "                         " + name + std::string(p.summary) + "\n";
    }
    // Words of a table, wrapped under the column they start in.
    auto words = [](auto table, auto word) {
        std::string out;
        // Characters already on the current output line, counting one separating space after each
        // word.
        std::size_t line = 0;
        for (const auto &entry : table) {
            const std::string w(word(entry));
            // A word that would take the line past 44 characters starts a new line, indented 34
            // spaces under the column the list began in. With line at 40, a 5-character word gives
            // 45 and wraps. The first word of a line never wraps, so a word longer than 44 stands
            // alone.
            if (line > 0 && line + w.size() > 44) {
                out += "\n                                  ";
                line = 0;
            }
            out += (line > 0 ? " " : "") + w;
            line += w.size() + 1;
        }
        return out;
    };
    const std::string sensors =
        words(sim::sensorRows(), [](const sim::SensorRow &r) { return r.key; });
    // Gases, units and sensor kinds are listed by the spelling the command line accepts for them.
    const auto option = [](const sim::NamedCode &c) {
        return c.option;
    };
    const std::string gases = words(sim::gases(), option);
    const std::string units = words(sim::units(), option);
    const std::string kinds = words(sim::sensorKinds(), option);
    // The buffer holds the whole format plus every inserted string. sizeof kUsage also counts the
    // ten characters of the five %s holes and the terminating zero, so the formatted text always
    // fits and snprintf never cuts it.
    std::vector<char> text(sizeof kUsage + presets.size() + sensors.size() + gases.size() +
                           units.size() + kinds.size());
    std::snprintf(text.data(), text.size(), kUsage, presets.c_str(), sensors.c_str(), gases.c_str(),
                  units.c_str(), kinds.c_str());
    return text.data();
}

// One --fault option: the fault itself and the 0-based detector it is for, where -1, the default,
// means every detector.
struct FaultOption
{
    sim::Fault fault;
    int detector = -1;
};

// Parses KIND[:key=value...], the form --fault takes, e.g. late:class=Identity:count=2:detector=1.
// It throws std::invalid_argument on an unknown kind, class or key, or on a part without '='. main
// turns that into the usage message and exit code 2.
FaultOption parseFault(const std::string &text)
{
    static const std::pair<const char *, sim::FaultKind> kinds[] = {
        {"silence", sim::FaultKind::Silence},
        {"bad-crc", sim::FaultKind::BadCrc},
        {"crc-standard-order", sim::FaultKind::CrcStandardOrder},
        {"truncate", sim::FaultKind::Truncate},
        {"extra", sim::FaultKind::ExtraBytes},
        {"late", sim::FaultKind::LateReply},
        {"slow", sim::FaultKind::SlowReply},
        {"exception", sim::FaultKind::Exception},
        {"archive-count", sim::FaultKind::ArchiveCount},
        {"invalid-dates", sim::FaultKind::InvalidDates},
        {"loader-status", sim::FaultKind::LoaderStatus},
        {"loader-length", sim::FaultKind::LoaderLength},
        {"flash-readback", sim::FaultKind::FlashReadBack},
        {"lost-request", sim::FaultKind::LostRequest},
    };
    const std::vector<std::string> parts = sim::splitText(text, ':');
    FaultOption out;
    bool known = false;
    // The loop has no break, but the names in the table are distinct, so at most one entry
    // matches.
    for (const auto &[name, kind] : kinds)
        if (parts[0] == name) {
            out.fault.kind = kind;
            known = true;
        }
    if (!known)
        throw std::invalid_argument("unknown fault: " + parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Only the first '=' splits key from value, so a value may itself contain '='.
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos)
            throw std::invalid_argument("fault option without value: " + parts[i]);
        const std::string key = parts[i].substr(0, eq);
        const std::string value = parts[i].substr(eq + 1);
        if (key == "class") {
            bool found = false;
            // Each command class from value 0 through Unknown is compared by the name className
            // gives it, and the text must match exactly.
            for (int c = 0; c <= static_cast<int>(sim::CommandClass::Unknown); ++c)
                if (value == sim::className(static_cast<sim::CommandClass>(c))) {
                    out.fault.scope.cls = static_cast<sim::CommandClass>(c);
                    found = true;
                }
            if (!found)
                throw std::invalid_argument("unknown command class: " + value);
        } else if (key == "address") {
            out.fault.scope.address = sim::parseNumber(value);
        } else if (key == "skip") {
            out.fault.skip = static_cast<int>(sim::parseNumber(value));
        } else if (key == "count") {
            // The literal text -1 is stored as -1 without going through parseNumber; every other
            // count does go through it.
            out.fault.count = value == "-1" ? -1 : static_cast<int>(sim::parseNumber(value));
        } else if (key == "from") {
            // from is relative to the tool's start; main adds the start time for each detector
            // before the fault is installed.
            out.fault.fromMs = sim::parseNumber(value);
        } else if (key == "value") {
            // A leading minus is stripped, the rest is parsed and the result is negated: value=-5
            // stores -5.
            out.fault.value = value.starts_with('-')
                                  ? -static_cast<int>(sim::parseNumber(value.substr(1)))
                                  : static_cast<int>(sim::parseNumber(value));
        } else if (key == "target") {
            out.fault.target = sim::parseNumber(value);
        } else if (key == "detector") {
            // Not range-checked here: main rejects an index of count or more once all options are
            // read.
            out.detector = static_cast<int>(sim::parseNumber(value));
        } else {
            throw std::invalid_argument("unknown fault option: " + key);
        }
    }
    return out;
}

} // namespace

// Reads all options first, then checks that every per-detector option names an existing detector.
// It then builds count detectors, each from the shared settings, its own serial, seed and preset,
// and the options meant for it, and hands them to one PtyServer. Exit codes: 0 after --help or a
// normal stop; 2 for a bad command line, with the message and usage on standard error; 1 when a
// detector cannot be set up or serving fails.
int main(int argc, char **argv)
{
    // With SIGPIPE ignored, writing to a terminal whose other end has gone away fails with an
    // error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    int count = 1;
    std::vector<uint32_t> serials;
    sim::DetectorConfig config;
    // Default preset list: with --count 3 the detectors get four-gas, infrared, four-gas.
    std::vector<std::string> presets = {"four-gas", "infrared"};
    std::optional<uint32_t> model;
    std::optional<uint32_t> battery;
    int64_t clockOffset = 0;
    int64_t ringPeriod = 60000;
    bool strict = false;
    // Defaults come from a default-constructed Behaviour, so without --enable-text or
    // --disable-text each detector is given the texts it would have anyway.
    std::string enableText = sim::Behaviour{}.enableText;
    std::string disableText = sim::Behaviour{}.disableText;
    bool pace = false;
    int unplugAfter = -1;
    bool verbose = false;
    std::vector<FaultOption> faults;
    std::vector<sim::ChannelOption> channels;
    std::vector<sim::LiveOption> lives;
    std::vector<sim::ResultOption> corrections;
    std::vector<sim::ResultOption> boardTests;
    std::vector<sim::LoaderOption> loaders;

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the option's value from the next argument and advances i past it, so the loop
            // does not read it as an option. Throws when the option is the last argument.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            // Help ends the run at once with exit code 0, even if later arguments are invalid.
            if (arg == "--help" || arg == "-h") {
                std::fputs(usage().c_str(), stdout);
                return 0;
            } else if (arg == "--count") {
                count = static_cast<int>(sim::parseNumber(value()));
                if (count < 1 || count > 32)
                    throw std::invalid_argument("--count takes 1 to 32");
            } else if (arg == "--preset") {
                // A later --preset replaces the whole list. plain is accepted though the table has
                // no preset of that name: findPreset finds nothing for it below, and that detector
                // keeps the bare model.
                presets = sim::splitText(value(), ',');
                for (const std::string &p : presets)
                    if (p != "plain" && !sim::findPreset(p))
                        throw std::invalid_argument("unknown preset: " + p);
            } else if (arg == "--serial") {
                // Repeated --serial options append, so --serial 1 --serial 2 equals --serial 1,2.
                for (const std::string &s : sim::splitText(value(), ','))
                    serials.push_back(sim::parseNumber(s));
            } else if (arg == "--model") {
                model = sim::parseNumber(value());
            } else if (arg == "--firmware") {
                config.versionPO = sim::parseNumber(value());
            } else if (arg == "--battery") {
                battery = sim::parseNumber(value());
            } else if (arg == "--seed") {
                config.seed = sim::parseNumber(value());
            } else if (arg == "--channel") {
                channels.push_back(sim::parseChannelOption(value()));
            } else if (arg == "--live") {
                lives.push_back(sim::parseLiveOption(value()));
            } else if (arg == "--correction-result") {
                corrections.push_back(sim::parseCorrectionResult(value()));
            } else if (arg == "--board-test-result") {
                boardTests.push_back(sim::parseBoardTestResult(value()));
            } else if (arg == "--loader") {
                loaders.push_back(sim::parseLoaderOption(value()));
            } else if (arg == "--clock-offset") {
                const std::string v = value();
                // A leading minus is handled here: -30 puts the detector clock 30 seconds behind
                // this machine's.
                clockOffset = v.starts_with('-')
                                  ? -static_cast<int64_t>(sim::parseNumber(v.substr(1)))
                                  : sim::parseNumber(v);
            } else if (arg == "--ring-period") {
                ringPeriod = sim::parseNumber(value());
            } else if (arg == "--strict") {
                strict = true;
            } else if (arg == "--enable-text" || arg == "--disable-text") {
                const std::string text = value();
                // The length is counted in bytes, so a text with multibyte characters must come to
                // 19 bytes, not 19 characters.
                if (text.size() != 19)
                    throw std::invalid_argument(arg + " takes 19 characters");
                (arg == "--enable-text" ? enableText : disableText) = text;
            } else if (arg == "--pace") {
                pace = true;
            } else if (arg == "--unplug-after") {
                // The parsed number is clamped to the largest int before the cast. A value such as
                // 4000000000 therefore becomes 2147483647 instead of wrapping to a negative count.
                unplugAfter = static_cast<int>(
                    std::min<uint32_t>(sim::parseNumber(value()), std::numeric_limits<int>::max()));
            } else if (arg == "--fault") {
                faults.push_back(parseFault(value()));
            } else if (arg == "--verbose") {
                verbose = true;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        // Something meant for a detector that is not there would silently never happen.
        auto check = [&](int detector, const char *what) {
            if (detector >= count)
                throw std::invalid_argument(
                    std::string(what) + " for detector " + std::to_string(detector) +
                    ", but the detectors are numbered 0 to " + std::to_string(count - 1));
        };
        for (const FaultOption &f : faults)
            check(f.detector, "fault");
        for (const sim::ChannelOption &c : channels)
            check(c.detector, "--channel");
        for (const sim::LiveOption &l : lives)
            check(l.detector, "--live");
        for (const sim::ResultOption &r : corrections)
            check(r.detector, "--correction-result");
        for (const sim::ResultOption &r : boardTests)
            check(r.detector, "--board-test-result");
        for (const sim::LoaderOption &l : loaders)
            check(l.detector, "--loader");
    } catch (const std::exception &e) {
        // Any std::exception thrown while reading or checking options ends here, with the message,
        // the full usage text and exit code 2.
        std::fprintf(stderr, "selvor-sim: %s\n%s", e.what(), usage().c_str());
        return 2;
    }

    // Taken once, so every detector's startMs and every fault's from time share the same origin.
    const int64_t start = sim::PtyServer::nowMs();
    sim::PtyServer server({pace, verbose});
    try {
        for (int i = 0; i < count; ++i) {
            // A per-detector option applies when its detector index is negative (all) or equals
            // this detector's index.
            auto mine = [i](int detector) {
                return detector < 0 || detector == i;
            };
            sim::DetectorConfig c = config;
            // Serial numbers come from --serial in order and, past its end, from the base serial
            // plus the index. --serial 100,200 with --count 3 gives 100, 200 and the base serial
            // plus 2.
            c.serialMake = i < static_cast<int>(serials.size())
                               ? serials[static_cast<std::size_t>(i)]
                               : config.serialMake + static_cast<uint32_t>(i);
            // The first UID word and the seed are offset by the index too, so no two detectors are
            // alike: --seed 5 with three detectors gives seeds 5, 6 and 7.
            c.uid[0] += static_cast<uint32_t>(i);
            c.seed = config.seed + static_cast<uint32_t>(i);
            // Each detector's clock is read when that detector is built, then shifted by
            // --clock-offset.
            c.clock = QDateTime::currentDateTime().addSecs(clockOffset);
            c.startMs = start;
            auto handler = std::make_unique<sim::FrameHandler>(c);
            // Served until stopped: the request log must not grow without end.
            handler->setLogLimit(1000);
            sim::DetectorModel &d = handler->detector();
            // The battery kind defaults to 3 before the preset is applied, so a preset can change
            // it, and --battery, set after the preset, wins over both. The same order holds below:
            // preset, then model, battery, channel, live, result and loader options, then
            // behaviour and faults.
            d.system().set("AKBType", 3);
            // Presets are taken in turn by index, wrapping round the list.
            const std::string &presetName = presets[static_cast<std::size_t>(i) % presets.size()];
            if (const sim::DemoPreset *preset = sim::findPreset(presetName))
                sim::applyPreset(d, *preset);
            if (model)
                d.setTypeDev(*model);
            if (battery)
                d.system().set("AKBType", *battery);
            for (const sim::ChannelOption &o : channels)
                if (mine(o.detector))
                    sim::applyChannelOption(d, o);
            for (const sim::LiveOption &o : lives)
                if (mine(o.detector))
                    d.setLiveWave(o.field, o.wave);
            for (const sim::ResultOption &o : corrections)
                if (mine(o.detector))
                    sim::applyCorrectionResult(d, o);
            for (const sim::ResultOption &o : boardTests)
                if (mine(o.detector))
                    d.behaviour().boardTestResult = o.code;
            for (const sim::LoaderOption &o : loaders)
                if (mine(o.detector))
                    sim::applyLoaderOption(d, o);
            // These behaviour fields are assigned for every detector after the preset and the
            // other options, so they overwrite whatever those left in them.
            d.behaviour().strictBracket = strict;
            d.behaviour().enableText = enableText;
            d.behaviour().disableText = disableText;
            d.behaviour().externalPeriodMs = ringPeriod;
            // Each fault is copied, so shifting fromMs for this detector leaves the shared list as
            // parsed for the next one. A fromMs equal to the int64 minimum is left unshifted.
            for (FaultOption f : faults)
                if (mine(f.detector)) {
                    if (f.fault.fromMs != std::numeric_limits<int64_t>::min())
                        f.fault.fromMs += start;
                    handler->addFault(f.fault);
                }
            // Ownership of the handler moves to the server. The value addDetector returns
            // identifies the detector for unplugAfterFrames, which gets the same unplugAfter for
            // every detector.
            server.unplugAfterFrames(server.addDetector(std::move(handler)), unplugAfter);
        }
    } catch (const std::exception &e) {
        // Setup errors exit with 1 and without the usage text, the command line having already
        // passed its checks.
        std::fprintf(stderr, "selvor-sim: %s\n", e.what());
        return 1;
    }

    // The paths line is flushed at once, because stdout into a pipe is block-buffered and the line
    // must reach the reader while serve runs on.
    std::printf("%s\n", server.paths().c_str());
    std::fflush(stdout);
    // serve returns only when serving stops; on false, perror reports errno and the tool exits
    // with 1.
    if (!server.serve()) {
        std::perror("selvor-sim");
        return 1;
    }
    return 0;
}
