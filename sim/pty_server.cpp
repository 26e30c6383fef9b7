/*
 * Serves each frame handler on a pseudo-terminal of its own, which a client opens by its path as a
 * serial port. step() polls every master side, appends what arrives to the station's input, cuts
 * frames from it in takeFrames(), passes each to the handler with the steady-clock time, and
 * queues the replies by due time; sendDue() moves due replies to the output and writes them, paced
 * to the line's byte rate when the pacing option is set. serveFor() and serve() repeat step()
 * until the time runs out, m_stop is set or poll fails.
 */
#include "sim/pty_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "link/frame_codec.h"

namespace sim {

namespace {

// A frame still incomplete this long after its last byte is handed over as it is.
constexpr int64_t kFrameGapMs = 20;
// 921600 baud at ten bits per byte carries 92.16 bytes per millisecond.
constexpr double kBytesPerMs = 921600.0 / 10.0 / 1000.0;

// The frame length a request announces, when its first bytes tell it.
std::optional<std::size_t> expectedLength(const std::vector<uint8_t> &b)
{
    if (b.empty())
        return std::nullopt;
    const uint8_t first = b[0];
    if (first == 0x66 || first == 0x55 || first == 0xDD || first == 0xD0) {
        if (b.size() < 5)
            return std::nullopt;
        const uint32_t body = modbus::getLe32(b, 1);
        return std::min<std::size_t>(body, kFlashSize + 64) + 2;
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

// Ends frames whose length the head does not tell; a prefix that happens to match its CRC is cut
// there.
bool crcOk(const std::vector<uint8_t> &b)
{
    if (b.size() < 4)
        return false;
    const uint16_t crc = modbus::crc16(std::span(b).first(b.size() - 2));
    return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}

// At most 48 bytes are shown, then the total count.
std::string hex(std::span<const uint8_t> b)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size() && i < 48; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    if (b.size() > 48)
        s += "... (" + std::to_string(b.size()) + " bytes)";
    return s;
}

} // namespace

PtyServer::PtyServer(Options options) : m_options(options) {}

PtyServer::~PtyServer()
{
    for (auto &s : m_stations)
        closeTerminal(*s);
}

// Also drops buffered input, queued replies and unsent output; the -1 descriptors make step() skip
// the station and keep a second call from closing anything.
void PtyServer::closeTerminal(Station &s)
{
    if (s.slave >= 0)
        ::close(s.slave);
    if (s.master >= 0)
        ::close(s.master);
    s.slave = -1;
    s.master = -1;
    s.in.clear();
    s.pending.clear();
    s.out.clear();
}

int64_t PtyServer::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The returned index is the station's place in m_stations; std::runtime_error is thrown when the
// terminal cannot be set up.
int PtyServer::addDetector(std::unique_ptr<FrameHandler> handler)
{
    auto s = std::make_unique<Station>();
    s->handler = std::move(handler);
    s->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (s->master < 0 || grantpt(s->master) != 0 || unlockpt(s->master) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(errno));
    const char *name = ptsname(s->master);
    if (!name)
        throw std::runtime_error("pseudo-terminal without a name");
    s->path = name;
    // Holding the slave side open keeps the terminal alive while no client has it open.
    s->slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (s->slave < 0)
        throw std::runtime_error("cannot open " + s->path + ": " + std::strerror(errno));
    // Raw mode keeps the terminal from translating bytes or holding them for a line end.
    termios t{};
    if (tcgetattr(s->slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B921600);
        cfsetospeed(&t, B921600);
        tcsetattr(s->slave, TCSANOW, &t);
    }
    // A non-blocking master keeps read and write in step() from waiting.
    fcntl(s->master, F_SETFL, fcntl(s->master, F_GETFL) | O_NONBLOCK);
    m_stations.push_back(std::move(s));
    return static_cast<int>(m_stations.size() - 1);
}

// Paths in station order, separated by commas.
std::string PtyServer::paths() const
{
    std::string out;
    for (const auto &s : m_stations)
        out += (out.empty() ? "" : ",") + s->path;
    return out;
}

// False only when a step fails; true when the time runs out or m_stop is set.
bool PtyServer::serveFor(int64_t ms)
{
    const int64_t end = nowMs() + ms;
    while (!m_stop) {
        const int64_t left = end - nowMs();
        if (left <= 0)
            return true;
        if (!step(left))
            return false;
    }
    return true;
}

// Each wait is capped at 200 ms, so m_stop is seen at least that often.
bool PtyServer::serve()
{
    while (!m_stop)
        if (!step(200))
            return false;
    return true;
}

// The poll wait is shortened to the earliest moment something falls due: a frame gap ending, a
// queued reply, or the next paced byte. A closed station's descriptor is -1, which poll passes
// over.
bool PtyServer::step(int64_t maxWaitMs)
{
    const int64_t now = nowMs();
    int64_t wait = maxWaitMs;
    std::vector<pollfd> fds(m_stations.size());
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        Station &s = *m_stations[i];
        fds[i] = {s.master, POLLIN, 0};
        // A paced line is driven by the byte times below; a terminal is nearly always writable,
        // so waiting for that would only spin.
        if (!s.out.empty() && !m_options.pacing)
            fds[i].events |= POLLOUT;
        if (!s.in.empty())
            wait = std::min(wait, std::max<int64_t>(1, s.lastByteMs + kFrameGapMs - now));
        if (!s.pending.empty())
            wait = std::min(wait, std::max<int64_t>(0, s.pending.front().dueMs - now));
        if (!s.out.empty() && m_options.pacing)
            wait = std::min(wait, std::max<int64_t>(1, static_cast<int64_t>(std::ceil(
                                                           s.nextByteMs + 1.0 / kBytesPerMs)) -
                                                           now));
    }
    // An interrupted poll counts as an ordinary wake-up.
    if (poll(fds.data(), fds.size(), static_cast<int>(std::min<int64_t>(wait, 1000))) < 0 &&
        errno != EINTR)
        return false;
    std::vector<uint8_t> buf(65536);
    for (std::size_t i = 0; i < m_stations.size(); ++i) {
        Station &s = *m_stations[i];
        if (s.master < 0)
            continue;
        const int64_t t = nowMs();
        if (fds[i].revents & POLLIN) {
            const ssize_t n = ::read(s.master, buf.data(), buf.size());
            if (n > 0) {
                s.in.insert(s.in.end(), buf.begin(), buf.begin() + n);
                s.lastByteMs = t;
            }
        }
        // Runs on every step, even without new bytes, so frame gaps and reply delays end by time
        // alone.
        takeFrames(s, t, static_cast<int>(i));
        sendDue(s, t);
    }
    return true;
}

// A frame is cut when the announced length is reached, when a frame of untold length ends in a
// matching CRC, or after 20 ms of silence; several frames from one read are cut one by one.
void PtyServer::takeFrames(Station &s, int64_t now, int index)
{
    // What stays incomplete after a pause is handed over as it is: its CRC fails, so it gets no
    // reply, as on the real line.
    while (!s.in.empty()) {
        std::size_t len = 0;
        const std::optional<std::size_t> expected = expectedLength(s.in);
        if (expected && s.in.size() >= *expected)
            len = *expected;
        else if (!expected && crcOk(s.in))
            len = s.in.size();
        else if (now - s.lastByteMs >= kFrameGapMs)
            len = s.in.size();
        if (len == 0)
            return;
        std::vector<uint8_t> frame(s.in.begin(), s.in.begin() + static_cast<long>(len));
        s.in.erase(s.in.begin(), s.in.begin() + static_cast<long>(len));
        // unplugAfter 0 unplugs on this frame, which is dropped unanswered; a positive value
        // counts frames down to it, and a negative one never reaches it.
        if (s.unplugAfter == 0) {
            // Pulled out: the terminal's path goes with its master side.
            closeTerminal(s);
            s.gone = true;
            if (m_options.verbose)
                std::fprintf(stderr, "[%d] unplugged\n", index);
            return;
        }
        if (s.unplugAfter > 0)
            --s.unplugAfter;
        std::optional<Delivery> reply = s.handler->handle(frame, now);
        if (m_options.verbose)
            std::fprintf(stderr, "[%d] > %s\n    < %s\n", index, hex(frame).c_str(),
                         reply ? hex(reply->bytes).c_str() : "(no reply)");
        if (!reply)
            continue;
        if (reply->spreadMs <= 0) {
            // sendDue() takes from the front only, so a reply waits behind any queued before it
            // whose due time is later.
            s.pending.push_back({now + reply->delayMs, std::move(reply->bytes)});
            continue;
        }
        // A slow reply goes out in eight chunks spread over its time.
        const std::size_t chunks = std::min<std::size_t>(8, reply->bytes.size());
        for (std::size_t k = 0; k < chunks; ++k) {
            const std::size_t from = reply->bytes.size() * k / chunks;
            const std::size_t to = reply->bytes.size() * (k + 1) / chunks;
            s.pending.push_back(
                {now + reply->delayMs +
                     reply->spreadMs * static_cast<int64_t>(k + 1) / static_cast<int64_t>(chunks),
                 std::vector<uint8_t>(reply->bytes.begin() + static_cast<long>(from),
                                      reply->bytes.begin() + static_cast<long>(to))});
        }
    }
}

void PtyServer::sendDue(Station &s, int64_t now)
{
    while (!s.pending.empty() && s.pending.front().dueMs <= now) {
        s.out.insert(s.out.end(), s.pending.front().bytes.begin(), s.pending.front().bytes.end());
        s.pending.pop_front();
        // Starting the byte clock at now keeps an idle line from saving up credit for a burst.
        s.nextByteMs = std::max(s.nextByteMs, static_cast<double>(now));
    }
    if (s.out.empty())
        return;
    std::size_t room = s.out.size();
    if (m_options.pacing) {
        // Only what the wire would have carried by now.
        const double due = (static_cast<double>(now) - s.nextByteMs) * kBytesPerMs;
        room = std::min(room, static_cast<std::size_t>(std::max(0.0, due)));
        if (room == 0)
            return;
    }
    const std::vector<uint8_t> chunk(s.out.begin(), s.out.begin() + static_cast<long>(room));
    // A short write leaves the rest in out for the next step, and pacing advances only by the
    // bytes written.
    const ssize_t n = ::write(s.master, chunk.data(), chunk.size());
    if (n > 0) {
        s.out.erase(s.out.begin(), s.out.begin() + n);
        if (m_options.pacing)
            s.nextByteMs += static_cast<double>(n) / kBytesPerMs;
    }
}

} // namespace sim
