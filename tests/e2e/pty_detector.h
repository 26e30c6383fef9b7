#pragma once
// A simulated detector on a pseudo-terminal, served by a thread of the test process: the real
// adapter port opens the terminal's path (through SELVOR_PORTS) as it would open an adapter.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/frame_codec.h"
#include "sim/frame_handler.h"

namespace e2e {

inline int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class PtyDetector
{
public:
    explicit PtyDetector(sim::DetectorConfig config = {})
    {
        config.startMs = steadyMs();
        m_handler = std::make_unique<sim::FrameHandler>(config);
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            closeTerminal();
            return;
        }
        m_path = ::ptsname(m_master);
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (m_slave >= 0 && ::tcgetattr(m_slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_slave, TCSANOW, &t);
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { serve(); });
    }

    ~PtyDetector()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeTerminal();
    }

    PtyDetector(const PtyDetector &) = delete;
    PtyDetector &operator=(const PtyDetector &) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    sim::FrameHandler &handler() { return *m_handler; }
    // The terminal goes away after this many more frames, as an adapter pulled out mid-batch.
    void unplugAfterFrames(int frames) { m_unplugAfter = frames; }
    bool unplugged() const { return m_unplugged; }

private:
    // A request is complete when its CRC (low byte first) closes it; a fragment that never
    // completes is handed over after a pause, as the line would (its CRC fails: no reply).
    static bool requestComplete(const std::vector<uint8_t> &in)
    {
        if (in.size() < 4)
            return false;
        const uint16_t crc = modbus::crc16(std::span<const uint8_t>(in.data(), in.size() - 2));
        return in[in.size() - 2] == uint8_t(crc) && in[in.size() - 1] == uint8_t(crc >> 8);
    }

    void serve()
    {
        std::vector<uint8_t> in;
        int64_t lastByte = 0;
        struct Pending
        {
            int64_t due;
            std::vector<uint8_t> bytes;
        };
        std::vector<Pending> pending;
        while (!m_stop && !m_unplugged) {
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, 5);
            const int64_t now = steadyMs();
            if (p.revents & POLLIN) {
                uint8_t buf[4096];
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n > 0) {
                    in.insert(in.end(), buf, buf + n);
                    lastByte = now;
                }
            }
            if (!in.empty() && (requestComplete(in) || now - lastByte >= 20)) {
                std::optional<sim::Delivery> reply = m_handler->handle(in, now);
                in.clear();
                if (m_unplugAfter > 0)
                    --m_unplugAfter;
                if (reply)
                    pending.push_back({now + reply->delayMs, std::move(reply->bytes)});
            }
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                send(it->bytes);
                it = pending.erase(it);
            }
            if (m_unplugAfter == 0) {
                // Said before it is done: the worker may give up, and the test look, at once.
                m_unplugged = true;
                closeTerminal();
            }
        }
    }

    void send(const std::vector<uint8_t> &bytes)
    {
        std::size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t w = ::write(m_master, bytes.data() + off, bytes.size() - off);
            if (w > 0)
                off += std::size_t(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else
                std::this_thread::yield();
        }
    }

    void closeTerminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
        m_slave = m_master = -1;
    }

    std::unique_ptr<sim::FrameHandler> m_handler;
    int m_master = -1;
    int m_slave = -1; // held open so the terminal lives between the port's batches
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_unplugAfter{-1};
    std::atomic<bool> m_unplugged{false};
    std::thread m_thread;
};

// Sets SELVOR_PORTS for the life of the object.
class ScopedPorts
{
public:
    explicit ScopedPorts(const std::string &paths) { ::setenv("SELVOR_PORTS", paths.c_str(), 1); }
    ~ScopedPorts() { ::unsetenv("SELVOR_PORTS"); }
    ScopedPorts(const ScopedPorts &) = delete;
    ScopedPorts &operator=(const ScopedPorts &) = delete;
};

} // namespace e2e
