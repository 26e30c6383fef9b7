// selvor-sim: simulated detectors on pseudo-terminals, so the program (or a hand-written client)
// can be run with no hardware. Prints the terminals' paths, comma-separated as SELVOR_PORTS takes
// them, as the first line of its output, then answers frames until it is stopped.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDateTime>

#include "link/frame_codec.h"
#include "sim/frame_handler.h"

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
    "  --pace               send replies at the wire rate (921600 baud, 10 bits a byte)\n"
    "  --fault SPEC         switch a fault on (repeatable), SPEC = KIND[:key=value...]\n"
    "                       KIND: silence bad-crc crc-standard-order truncate extra late\n"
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

struct FaultSpec
{
    sim::Fault fault;
    int detector = -1;
};

FaultSpec parseFault(const std::string &spec)
{
    static const std::pair<const char *, sim::FaultKind> kinds[] = {
        {"silence", sim::FaultKind::Silence},
        {"bad-crc", sim::FaultKind::BadCrc},
        {"crc-standard-order", sim::FaultKind::CrcStandardOrder},
        {"truncate", sim::FaultKind::Truncate},
        {"extra", sim::FaultKind::ExtraBytes},
        {"late", sim::FaultKind::LateReply},
        {"exception", sim::FaultKind::Exception},
        {"archive-count", sim::FaultKind::ArchiveCount},
        {"invalid-dates", sim::FaultKind::InvalidDates},
        {"loader-status", sim::FaultKind::LoaderStatus},
        {"loader-length", sim::FaultKind::LoaderLength},
        {"flash-readback", sim::FaultKind::FlashReadBack},
    };
    const std::vector<std::string> parts = split(spec, ':');
    FaultSpec out;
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

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The frame length a request announces, when it can be told from its first bytes.
std::optional<std::size_t> expectedLength(const std::vector<uint8_t> &b)
{
    if (b.empty())
        return std::nullopt;
    const uint8_t first = b[0];
    if (first == 0x66 || first == 0x55 || first == 0xDD || first == 0xD0) {
        if (b.size() < 5)
            return std::nullopt;
        const uint32_t body = modbus::getLe32(b, 1);
        return std::min<std::size_t>(body, sim::kFlashSize + 64) + 2;
    }
    if (first != 0x01 || b.size() < 2)
        return std::nullopt;
    switch (b[1]) {
    case 0x03:
        return 8;
    case 0x84:
        return 11;
    case 0x85:
        if (b.size() < 9)
            return std::nullopt;
        return 11 + modbus::getBe16(b, 7);
    case 0x67:
    case 0x68:
        return 17;
    default:
        return std::nullopt; // 0x16 and 0x66: told by the CRC or by the pause after the frame
    }
}

bool crcOk(const std::vector<uint8_t> &b)
{
    if (b.size() < 4)
        return false;
    const uint16_t crc = modbus::crc16(std::span(b).first(b.size() - 2));
    return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}

struct Pending
{
    int64_t dueMs;
    std::vector<uint8_t> bytes;
};

struct Station
{
    int master = -1;
    int slave = -1;
    std::string path;
    std::unique_ptr<sim::FrameHandler> handler;
    std::vector<uint8_t> in;
    int64_t lastByteMs = 0;
    std::deque<Pending> pending; // replies not yet due
    std::deque<uint8_t> out;     // bytes due, waiting for room in the terminal
    double nextByteMs = 0;       // pacing: when the next byte may go
};

std::string hex(std::span<const uint8_t> b)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size() && i < 48; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    if (b.size() > 48)
        s += "...";
    return s;
}

void openTerminal(Station &s)
{
    s.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (s.master < 0 || grantpt(s.master) != 0 || unlockpt(s.master) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(errno));
    const char *name = ptsname(s.master);
    if (!name)
        throw std::runtime_error("pseudo-terminal without a name");
    s.path = name;
    // Holding the slave side open keeps the terminal alive while no client has it open.
    s.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (s.slave < 0)
        throw std::runtime_error("cannot open " + s.path + ": " + std::strerror(errno));
    termios t{};
    if (tcgetattr(s.slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B921600);
        cfsetospeed(&t, B921600);
        tcsetattr(s.slave, TCSANOW, &t);
    }
    fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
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
    bool pace = false;
    bool verbose = false;
    std::vector<FaultSpec> faults;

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
            } else if (arg == "--pace") {
                pace = true;
            } else if (arg == "--fault") {
                faults.push_back(parseFault(value()));
            } else if (arg == "--verbose") {
                verbose = true;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "selvor-sim: %s\n%s", e.what(), kUsage);
        return 2;
    }

    const int64_t start = nowMs();
    std::vector<Station> stations(static_cast<std::size_t>(count));
    try {
        for (int i = 0; i < count; ++i) {
            Station &s = stations[static_cast<std::size_t>(i)];
            openTerminal(s);
            sim::DetectorConfig c = config;
            c.serialMake = i < static_cast<int>(serials.size())
                               ? serials[static_cast<std::size_t>(i)]
                               : config.serialMake + static_cast<uint32_t>(i);
            c.uid[0] += static_cast<uint32_t>(i);
            c.seed = config.seed + static_cast<uint32_t>(i);
            c.clock = QDateTime::currentDateTime().addSecs(clockOffset);
            c.startMs = start;
            s.handler = std::make_unique<sim::FrameHandler>(c);
            sim::DetectorModel &d = s.handler->detector();
            d.system().set("AKBType", battery);
            d.behaviour().strictBracket = strict;
            d.behaviour().externalPeriodMs = ringPeriod;
            for (FaultSpec f : faults)
                if (f.detector < 0 || f.detector == i) {
                    if (f.fault.fromMs != std::numeric_limits<int64_t>::min())
                        f.fault.fromMs += start;
                    s.handler->addFault(f.fault);
                }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "selvor-sim: %s\n", e.what());
        return 1;
    }

    std::string paths;
    for (const Station &s : stations)
        paths += (paths.empty() ? "" : ",") + s.path;
    std::printf("%s\n", paths.c_str());
    std::fflush(stdout);

    constexpr int64_t kFrameGapMs = 20;
    constexpr double kBytesPerMs = 921600.0 / 10.0 / 1000.0;
    std::vector<pollfd> fds(stations.size());
    std::vector<uint8_t> buf(65536);
    while (true) {
        const int64_t now = nowMs();
        int64_t wait = 200;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            Station &s = stations[i];
            fds[i] = {s.master, POLLIN, 0};
            if (!s.out.empty())
                fds[i].events |= POLLOUT;
            if (!s.in.empty())
                wait = std::min(wait, std::max<int64_t>(1, s.lastByteMs + kFrameGapMs - now));
            if (!s.pending.empty())
                wait = std::min(wait, std::max<int64_t>(0, s.pending.front().dueMs - now));
            if (!s.out.empty() && pace)
                wait =
                    std::min(wait, std::max<int64_t>(1, static_cast<int64_t>(s.nextByteMs) - now));
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) {
            std::perror("selvor-sim: poll");
            return 1;
        }
        for (std::size_t i = 0; i < stations.size(); ++i) {
            Station &s = stations[i];
            const int64_t t = nowMs();
            if (fds[i].revents & POLLIN) {
                const ssize_t n = ::read(s.master, buf.data(), buf.size());
                if (n > 0) {
                    s.in.insert(s.in.end(), buf.begin(), buf.begin() + n);
                    s.lastByteMs = t;
                }
            }
            // Take complete frames apart; what stays incomplete after a pause is handed over as
            // it is (its CRC fails, so it gets no reply, as on the real line).
            while (!s.in.empty()) {
                std::size_t len = 0;
                const std::optional<std::size_t> expected = expectedLength(s.in);
                if (expected && s.in.size() >= *expected)
                    len = *expected;
                else if (!expected && crcOk(s.in))
                    len = s.in.size();
                else if (t - s.lastByteMs >= kFrameGapMs)
                    len = s.in.size();
                if (len == 0)
                    break;
                std::vector<uint8_t> frame(s.in.begin(), s.in.begin() + static_cast<long>(len));
                s.in.erase(s.in.begin(), s.in.begin() + static_cast<long>(len));
                const int64_t at = t - start;
                std::optional<sim::Delivery> reply = s.handler->handle(frame, t);
                if (verbose)
                    std::fprintf(stderr, "[%d] %8lld ms  > %s\n%*s< %s\n", static_cast<int>(i),
                                 static_cast<long long>(at), hex(frame).c_str(), 16, "",
                                 reply ? hex(reply->bytes).c_str() : "(no reply)");
                if (reply)
                    s.pending.push_back({t + reply->delayMs, std::move(reply->bytes)});
            }
            while (!s.pending.empty() && s.pending.front().dueMs <= t) {
                s.out.insert(s.out.end(), s.pending.front().bytes.begin(),
                             s.pending.front().bytes.end());
                s.pending.pop_front();
                s.nextByteMs = std::max(s.nextByteMs, static_cast<double>(t));
            }
            if (!s.out.empty()) {
                std::size_t room = s.out.size();
                if (pace) {
                    // Only what the wire would have carried by now.
                    const double due = (static_cast<double>(t) - s.nextByteMs) * kBytesPerMs;
                    room = std::min(room, static_cast<std::size_t>(std::max(0.0, due)) + 1);
                }
                std::vector<uint8_t> chunk(s.out.begin(), s.out.begin() + static_cast<long>(room));
                const ssize_t n = ::write(s.master, chunk.data(), chunk.size());
                if (n > 0) {
                    s.out.erase(s.out.begin(), s.out.begin() + n);
                    if (pace)
                        s.nextByteMs += static_cast<double>(n) / kBytesPerMs;
                }
            }
        }
    }
}
