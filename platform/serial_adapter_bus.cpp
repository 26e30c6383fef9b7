#include "platform/serial_adapter_bus.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPortInfo>

namespace platform {

namespace {

constexpr std::size_t C_SerialNumberMax = 15;
constexpr std::size_t C_DescriptionMax = 63;

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string trimmed(std::string s)
{
    const auto notSpace = [](unsigned char c) {
        return !std::isspace(c);
    };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

bool speedCode(uint32_t baud, speed_t &code)
{
    static const std::pair<uint32_t, speed_t> table[] = {
        {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {3000000, B3000000},
    };
    for (const auto &[value, c] : table) {
        if (value == baud) {
            code = c;
            return true;
        }
    }
    return false;
}

// The kernel name of a device path ("/dev/ttyUSB0" gives "ttyUSB0").
std::string ttyName(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

// The USB interface directory ("1-1.2:1.0") that holds the tty, empty when it is not on USB.
std::string usbPathOf(const std::string &devicePath)
{
    std::error_code ec;
    const auto device =
        std::filesystem::canonical("/sys/class/tty/" + ttyName(devicePath) + "/device", ec);
    if (ec)
        return {};
    // ftdi_sio puts the tty under the interface; other drivers put the interface itself here.
    std::filesystem::path p = device;
    for (int up = 0; up < 3 && !p.empty(); ++up, p = p.parent_path()) {
        const std::string name = p.filename().string();
        if (name.find(':') != std::string::npos && name.find('-') != std::string::npos)
            return name;
    }
    return {};
}

// The adapter's latency timer makes short replies wait for it (16 ms by default); where the
// driver exposes it and lets us, set it to 1 ms. Anything else is silently left alone.
void lowerLatencyTimer(const std::string &devicePath)
{
    const std::string file = "/sys/class/tty/" + ttyName(devicePath) + "/device/latency_timer";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    std::ofstream out(file);
    if (out)
        out << "1\n";
}

class PosixAdapterPort final : public AdapterPort
{
public:
    explicit PosixAdapterPort(std::string path) : m_path(std::move(path)) {}
    ~PosixAdapterPort() override { closeFd(); }

    bool openDevice()
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // One owner at a time, as the vendor library gives it.
        if (::ioctl(m_fd, TIOCEXCL) != 0 || ::tcgetattr(m_fd, &m_tio) != 0) {
            closeFd();
            return false;
        }
        ::cfmakeraw(&m_tio);
        m_tio.c_cflag |= CLOCAL | CREAD;
        m_tio.c_cflag &= ~CRTSCTS;
        m_tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        m_tio.c_cc[VMIN] = 0;
        m_tio.c_cc[VTIME] = 0;
        if (!apply()) {
            closeFd();
            return false;
        }
        lowerLatencyTimer(m_path);
        return true;
    }

    bool setBaudRate(uint32_t baud) override
    {
        speed_t code;
        if (m_fd < 0 || !speedCode(baud, code))
            return false;
        termios next = m_tio;
        if (::cfsetispeed(&next, code) != 0 || ::cfsetospeed(&next, code) != 0)
            return false;
        return commit(next);
    }

    bool setDataCharacteristics(uint8_t dataBits, uint8_t stopBits, uint8_t parity) override
    {
        if (m_fd < 0 || (dataBits != 7 && dataBits != 8) || (stopBits != 0 && stopBits != 2) ||
            parity > 2)
            return false;
        termios next = m_tio;
        next.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
        next.c_cflag |= dataBits == 8 ? CS8 : CS7;
        if (stopBits == 2)
            next.c_cflag |= CSTOPB;
        if (parity == 1)
            next.c_cflag |= PARENB | PARODD;
        else if (parity == 2)
            next.c_cflag |= PARENB;
        return commit(next);
    }

    bool setTimeouts(uint32_t readMs, uint32_t writeMs) override
    {
        if (m_fd < 0)
            return false;
        m_readMs = readMs;
        m_writeMs = writeMs;
        return true;
    }

    bool purge() override { return m_fd >= 0 && ::tcflush(m_fd, TCIOFLUSH) == 0; }

    bool resetPort() override
    {
        closeFd();
        const termios saved = m_tio;
        if (!openDevice())
            return false;
        m_tio = saved;
        return apply();
    }

    bool write(std::span<const uint8_t> bytes, std::size_t &written) override
    {
        written = 0;
        if (m_fd < 0)
            return false;
        const int64_t deadline = monotonicMs() + m_writeMs;
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            const int64_t left = deadline - monotonicMs();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return false;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                return false;
        }
        return true;
    }

    bool read(std::span<uint8_t> into, std::size_t &got, uint32_t timeoutMs) override
    {
        got = 0;
        if (m_fd < 0)
            return false;
        const int64_t deadline = monotonicMs() + timeoutMs;
        while (got < into.size()) {
            const ssize_t n = ::read(m_fd, into.data() + got, into.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false; // EIO: the device went away
            const int64_t left = deadline - monotonicMs();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno != EINTR)
                return false;
            if (p.revents & (POLLERR | POLLNVAL))
                return false;
            if ((p.revents & POLLHUP) && !(p.revents & POLLIN))
                return false;
        }
        return true;
    }

    bool close() override
    {
        if (m_fd < 0)
            return false;
        closeFd();
        return true;
    }

private:
    bool apply() { return ::tcsetattr(m_fd, TCSANOW, &m_tio) == 0; }

    bool commit(const termios &next)
    {
        if (::tcsetattr(m_fd, TCSANOW, &next) != 0)
            return false;
        m_tio = next;
        return true;
    }

    void closeFd()
    {
        // The exclusive flag outlives our descriptor while another holds the terminal open (a
        // simulator keeps its side open), and would refuse our own reopen.
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
        m_fd = -1;
    }

    std::string m_path;
    int m_fd = -1;
    termios m_tio{};
    uint32_t m_readMs = 500;
    uint32_t m_writeMs = 500;
};

struct Listed
{
    AdapterInfo info;
    std::string path;
};

std::vector<std::string> configuredPorts()
{
    const char *env = std::getenv("SELVOR_PORTS");
    return env ? splitPortList(env) : std::vector<std::string>{};
}

std::vector<Listed> scan()
{
    // Workers open their adapters while the user interface may scan; the enumeration is not
    // made for concurrent use, so one scan runs at a time.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::vector<Listed> found;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        if (!port.hasVendorIdentifier() || port.vendorIdentifier() != C_Ftdi_VendorId)
            continue;
        Listed l;
        l.path = port.systemLocation().toStdString();
        l.info.id = uint32_t(port.vendorIdentifier()) << 16 | port.productIdentifier();
        l.info.serialNumber = port.serialNumber().toStdString().substr(0, C_SerialNumberMax);
        l.info.description = port.description().toStdString().substr(0, C_DescriptionMax);
        const std::string usb = usbPathOf(l.path);
        l.info.locId = locationIdFromUsbPath(usb.empty() ? l.path : usb);
        found.push_back(std::move(l));
    }
    std::sort(found.begin(), found.end(),
              [](const Listed &a, const Listed &b) { return a.path < b.path; });
    std::vector<std::string> serials;
    for (const Listed &l : found)
        serials.push_back(l.info.serialNumber);
    nameSharedSerials(serials);
    for (std::size_t i = 0; i < found.size(); ++i)
        found[i].info.serialNumber = serials[i];
    {
        for (const std::string &path : configuredPorts()) {
            Listed l;
            l.path = path;
            // The path stands for the serial number, so it opens the same way.
            l.info.serialNumber = path;
            l.info.description = path.substr(0, C_DescriptionMax);
            l.info.locId = locationIdFromUsbPath(path);
            found.push_back(std::move(l));
        }
    }
    return found;
}

} // namespace

uint32_t locationIdFromUsbPath(const std::string &usbPath)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : usbPath) {
        h ^= c;
        h *= 16777619u;
    }
    return h == 0 ? 1 : h;
}

// A chip with several ports shows one serial number on each; as the vendor's library does, the
// ports get the letters A, B, ... after it, so that each can still be opened by serial number.
void nameSharedSerials(std::vector<std::string> &serials)
{
    for (std::size_t i = 0; i < serials.size(); ++i) {
        const std::string serial = serials[i];
        if (serial.empty() || serial.size() >= C_SerialNumberMax ||
            std::count(serials.begin(), serials.end(), serial) < 2)
            continue;
        char letter = 'A';
        for (std::string &s : serials) {
            if (s == serial)
                s = serial + letter++;
        }
    }
}

std::vector<std::string> splitPortList(const std::string &value)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string item = trimmed(value.substr(start, comma - start));
        if (!item.empty())
            out.push_back(std::move(item));
        start = comma + 1;
    }
    return out;
}

namespace {

// The stamp of the node at `path`, nothing when there is none.
std::optional<std::pair<uint64_t, int64_t>> nodeAt(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(uint64_t(st.st_rdev),
                          int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
}

} // namespace

std::vector<AdapterInfo> SerialAdapterBus::list()
{
    std::vector<AdapterInfo> out;
    for (Listed &l : scan())
        out.push_back(std::move(l.info));
    // What is listed now is what each configured path stands for from now on.
    std::lock_guard lock(m_mutex);
    m_nodes.clear();
    for (const std::string &path : configuredPorts())
        if (const auto node = nodeAt(path))
            m_nodes[path] = NodeStamp{node->first, node->second};
    return out;
}

std::unique_ptr<AdapterPort> SerialAdapterBus::open(const std::string &serialNumber)
{
    if (serialNumber.empty())
        return nullptr;
    // A configured path is its own serial number: no enumeration needed.
    for (const std::string &path : configuredPorts()) {
        if (path != serialNumber)
            continue;
        const auto node = nodeAt(path);
        if (!node)
            return nullptr;
        {
            // A pseudo-terminal made anew at the path of one that went away belongs to someone
            // else: what answers there is not the detector that was behind this adapter.
            std::lock_guard lock(m_mutex);
            const NodeStamp now{node->first, node->second};
            const auto known = m_nodes.find(path);
            if (known == m_nodes.end())
                m_nodes[path] = now;
            else if (!(known->second == now))
                return nullptr;
        }
        auto port = std::make_unique<PosixAdapterPort>(path);
        return port->openDevice() ? std::move(port) : nullptr;
    }
    for (const Listed &l : scan()) {
        if (l.info.serialNumber != serialNumber)
            continue;
        auto port = std::make_unique<PosixAdapterPort>(l.path);
        if (!port->openDevice())
            return nullptr;
        return port;
    }
    return nullptr;
}

} // namespace platform
