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

#include "sim/frame_handler.h"
#include "sim/pty_server.h"

namespace {

const char kUsage[] =
    "Usage: selvor-sim [options]\n"
    "Simulated gas detectors, each on its own pseudo-terminal. The first line of output lists\n"
    "the terminals, comma-separated (the form SELVOR_PORTS takes); the tool then answers\n"
    "frames until it is stopped.\n"
    "\n"
    "  --count N            number of detectors (default 1)\n"
    "  --serial A[,B...]    factory serial numbers (SerialMake, decimal or 0x hex)\n"
    "  --model CODE         packed model code TypeDev (default 0x30000019)\n"
    "  --firmware CODE      firmware version VersionPO (default 0x02000103)\n"
    "  --battery N          battery kind AKBType (default 3)\n"
    "  --seed N             seed of archive and memory contents (default 1)\n"
    "  --clock-offset SEC   detector clock ahead of this machine's by SEC seconds\n"
    "  --ring-period MS     one external archive record per MS of time (default 60000)\n"
    "  --strict             refuse writes outside the write-enable bracket\n"
    "  --enable-text TEXT   the write-enable text (19 characters)\n"
    "  --disable-text TEXT  the write-disable text (19 characters)\n"
    "  --pace               send replies at the wire rate (921600 baud, 10 bits a byte)\n"
    "  --unplug-after N     each terminal goes away when a frame comes after N answered\n"
    "                       frames, as an adapter pulled out mid-batch\n"
    "  --fault FAULT        switch a fault on (repeatable), FAULT = KIND[:key=value...]\n"
    "                       KIND: silence bad-crc crc-standard-order truncate extra late slow\n"
    "                       exception archive-count invalid-dates loader-status\n"
    "                       loader-length flash-readback\n"
    "                       keys: class=NAME (e.g. Identity, SystemRead, ArchiveEvent),\n"
    "                       address=N, skip=N, count=N, from=MS (after start),\n"
    "                       value=N, target=N, detector=I (0-based; default all)\n"
    "  --verbose            log every frame on standard error\n"
    "  --help               show this text\n";

uint32_t number(const std::string &text)
{
    std::size_t used = 0;
    const unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFull)
        throw std::invalid_argument("not a number: " + text);
    return static_cast<uint32_t>(v);
}

std::vector<std::string> split(const std::string &text, char sep)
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

struct FaultOption
{
    sim::Fault fault;
    int detector = -1;
};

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
    };
    const std::vector<std::string> parts = split(text, ':');
    FaultOption out;
    bool known = false;
    for (const auto &[name, kind] : kinds)
        if (parts[0] == name) {
            out.fault.kind = kind;
            known = true;
        }
    if (!known)
        throw std::invalid_argument("unknown fault: " + parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos)
            throw std::invalid_argument("fault option without value: " + parts[i]);
        const std::string key = parts[i].substr(0, eq);
        const std::string value = parts[i].substr(eq + 1);
        if (key == "class") {
            bool found = false;
            for (int c = 0; c <= static_cast<int>(sim::CommandClass::Unknown); ++c)
                if (value == sim::className(static_cast<sim::CommandClass>(c))) {
                    out.fault.scope.cls = static_cast<sim::CommandClass>(c);
                    found = true;
                }
            if (!found)
                throw std::invalid_argument("unknown command class: " + value);
        } else if (key == "address") {
            out.fault.scope.address = number(value);
        } else if (key == "skip") {
            out.fault.skip = static_cast<int>(number(value));
        } else if (key == "count") {
            out.fault.count = value == "-1" ? -1 : static_cast<int>(number(value));
        } else if (key == "from") {
            out.fault.fromMs = number(value);
        } else if (key == "value") {
            out.fault.value = value.starts_with('-') ? -static_cast<int>(number(value.substr(1)))
                                                     : static_cast<int>(number(value));
        } else if (key == "target") {
            out.fault.target = number(value);
        } else if (key == "detector") {
            out.detector = static_cast<int>(number(value));
        } else {
            throw std::invalid_argument("unknown fault option: " + key);
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int count = 1;
    std::vector<uint32_t> serials;
    sim::DetectorConfig config;
    uint32_t battery = 3;
    int64_t clockOffset = 0;
    int64_t ringPeriod = 60000;
    bool strict = false;
    std::string enableText = sim::Behaviour{}.enableText;
    std::string disableText = sim::Behaviour{}.disableText;
    bool pace = false;
    int unplugAfter = -1;
    bool verbose = false;
    std::vector<FaultOption> faults;

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (arg == "--count") {
                count = static_cast<int>(number(value()));
                if (count < 1 || count > 32)
                    throw std::invalid_argument("--count takes 1 to 32");
            } else if (arg == "--serial") {
                for (const std::string &s : split(value(), ','))
                    serials.push_back(number(s));
            } else if (arg == "--model") {
                config.typeDev = number(value());
            } else if (arg == "--firmware") {
                config.versionPO = number(value());
            } else if (arg == "--battery") {
                battery = number(value());
            } else if (arg == "--seed") {
                config.seed = number(value());
            } else if (arg == "--clock-offset") {
                const std::string v = value();
                clockOffset =
                    v.starts_with('-') ? -static_cast<int64_t>(number(v.substr(1))) : number(v);
            } else if (arg == "--ring-period") {
                ringPeriod = number(value());
            } else if (arg == "--strict") {
                strict = true;
            } else if (arg == "--enable-text" || arg == "--disable-text") {
                const std::string text = value();
                if (text.size() != 19)
                    throw std::invalid_argument(arg + " takes 19 characters");
                (arg == "--enable-text" ? enableText : disableText) = text;
            } else if (arg == "--pace") {
                pace = true;
            } else if (arg == "--unplug-after") {
                unplugAfter = static_cast<int>(
                    std::min<uint32_t>(number(value()), std::numeric_limits<int>::max()));
            } else if (arg == "--fault") {
                faults.push_back(parseFault(value()));
            } else if (arg == "--verbose") {
                verbose = true;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        // A fault meant for a detector that is not there would silently never happen.
        for (const FaultOption &f : faults)
            if (f.detector >= count)
                throw std::invalid_argument("fault for detector " + std::to_string(f.detector) +
                                            ", but the detectors are numbered 0 to " +
                                            std::to_string(count - 1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "selvor-sim: %s\n%s", e.what(), kUsage);
        return 2;
    }

    const int64_t start = sim::PtyServer::nowMs();
    sim::PtyServer server({pace, verbose});
    try {
        for (int i = 0; i < count; ++i) {
            sim::DetectorConfig c = config;
            c.serialMake = i < static_cast<int>(serials.size())
                               ? serials[static_cast<std::size_t>(i)]
                               : config.serialMake + static_cast<uint32_t>(i);
            c.uid[0] += static_cast<uint32_t>(i);
            c.seed = config.seed + static_cast<uint32_t>(i);
            c.clock = QDateTime::currentDateTime().addSecs(clockOffset);
            c.startMs = start;
            auto handler = std::make_unique<sim::FrameHandler>(c);
            // Served until stopped: the request log must not grow without end.
            handler->setLogLimit(1000);
            sim::DetectorModel &d = handler->detector();
            d.system().set("AKBType", battery);
            d.behaviour().strictBracket = strict;
            d.behaviour().enableText = enableText;
            d.behaviour().disableText = disableText;
            d.behaviour().externalPeriodMs = ringPeriod;
            for (FaultOption f : faults)
                if (f.detector < 0 || f.detector == i) {
                    if (f.fault.fromMs != std::numeric_limits<int64_t>::min())
                        f.fault.fromMs += start;
                    handler->addFault(f.fault);
                }
            server.unplugAfterFrames(server.addDetector(std::move(handler)), unplugAfter);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "selvor-sim: %s\n", e.what());
        return 1;
    }

    std::printf("%s\n", server.paths().c_str());
    std::fflush(stdout);
    if (!server.serve()) {
        std::perror("selvor-sim");
        return 1;
    }
    return 0;
}
