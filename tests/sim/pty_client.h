#pragma once
// A plain client of a simulated detector's pseudo-terminal: opened raw like a serial port, frames
// written whole, replies read until enough bytes came or the line stayed quiet.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

class Client
{
public:
    explicit Client(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios t{};
            tcgetattr(m_fd, &t);
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    void send(const std::vector<uint8_t> &frame)
    {
        std::size_t done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::write(m_fd, frame.data() + done, frame.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                poll(nullptr, 0, 1);
        }
    }

    // Reads until `want` bytes have come or nothing more came for `quietMs`.
    std::vector<uint8_t> receive(std::size_t want, int quietMs = 2000)
    {
        std::vector<uint8_t> out;
        uint8_t buf[4096];
        while (out.size() < want) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0)
                break;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // The `expected` bytes of a reply (waited for as long as receive waits), then whatever else
    // comes within `extraMs`: a reply longer than expected still shows, and a busy machine only
    // makes the wait for the expected part longer, never a reply look short.
    std::vector<uint8_t> receiveReply(std::size_t expected, int extraMs = 100)
    {
        std::vector<uint8_t> out = receive(expected);
        if (out.size() == expected) {
            const std::vector<uint8_t> extra = receive(1, extraMs);
            out.insert(out.end(), extra.begin(), extra.end());
        }
        return out;
    }

private:
    int m_fd = -1;
};

} // namespace simtest
