#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial_adapter_bus.h"

namespace {

// The far end of a pseudo-terminal: what a detector behind the adapter would see.
class PtyMaster
{
public:
    PtyMaster()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0)
            m_path = ::ptsname(m_fd);
    }
    ~PtyMaster() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    const std::string &path() const { return m_path; }

    void send(const std::vector<uint8_t> &bytes)
    {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::vector<uint8_t> receive(std::size_t n)
    {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            uint8_t buf[256];
            const ssize_t got = ::read(m_fd, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0)
                break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// The descriptor this process holds on `path` (the port the bus opened), or -1.
int descriptorOn(const std::string &path)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == path)
            return std::atoi(entry.path().filename().c_str());
    }
    return -1;
}

// Waits until input is queued on the descriptor, without taking it; false if none comes.
bool inputQueued(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1 && (p.revents & POLLIN);
}

class ScopedPorts
{
public:
    explicit ScopedPorts(const std::string &value) { ::setenv("SELVOR_PORTS", value.c_str(), 1); }
    ~ScopedPorts() { ::unsetenv("SELVOR_PORTS"); }
};

TEST(SerialAdapterBus, PortListsSplitOnCommas)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::splitPortList(""), V{});
    EXPECT_EQ(platform::splitPortList("/dev/pts/3"), V{"/dev/pts/3"});
    EXPECT_EQ(platform::splitPortList(" /dev/pts/3 , ,/dev/ttyS0,"),
              (V{"/dev/pts/3", "/dev/ttyS0"}));
}

TEST(SerialAdapterBus, PortsOfOneChipGetTheirLetter)
{
    using V = std::vector<std::string>;
    V serials{"FT1", "FT9", "FT1", "", "", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"};
    platform::nameSharedSerials(serials);
    EXPECT_EQ(serials, (V{"FT1A", "FT9", "FT1B", "", "", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"}));
}

TEST(SerialAdapterBus, LocationIdsAreStableAndNeverZero)
{
    const uint32_t a = platform::locationIdFromUsbPath("1-1.2:1.0");
    EXPECT_EQ(a, platform::locationIdFromUsbPath("1-1.2:1.0"));
    EXPECT_NE(a, platform::locationIdFromUsbPath("1-1.3:1.0"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(platform::locationIdFromUsbPath(""), 0u);
}

TEST(SerialAdapterBus, APseudoTerminalStandsForAnAdapter)
{
    PtyMaster far;
    ASSERT_FALSE(far.path().empty());
    ScopedPorts env(far.path() + ",/dev/selvor-no-such-port");
    platform::SerialAdapterBus bus;
    const auto listed = bus.list();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const auto &a) { return a.serialNumber == far.path(); });
    ASSERT_NE(it, listed.end());
    EXPECT_NE(it->locId, 0u);

    EXPECT_EQ(bus.open("/dev/selvor-no-such-port"), nullptr);
    EXPECT_EQ(bus.open("NOT-LISTED"), nullptr);
    auto port = bus.open(far.path());
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->setBaudRate(921600));
    EXPECT_TRUE(port->setTimeouts(500, 500));
    EXPECT_TRUE(port->setDataCharacteristics(8, 0, 0));
    EXPECT_FALSE(port->setBaudRate(12345));
    EXPECT_FALSE(port->setDataCharacteristics(9, 0, 0));

    // Out and back.
    const std::vector<uint8_t> request{0x01, 0x03, 0x00, 0xE0, 0x00, 0x10, 0x45, 0xF0};
    std::size_t written = 0;
    ASSERT_TRUE(port->write(request, written));
    EXPECT_EQ(written, request.size());
    EXPECT_EQ(far.receive(request.size()), request);

    far.send({1, 2, 3});
    std::vector<uint8_t> into(10);
    std::size_t got = 0;
    // Three of ten bytes arrive: the read returns them when its time-out ends.
    ASSERT_TRUE(port->read(into, got, 30));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::vector<uint8_t>(into.begin(), into.begin() + 3),
              (std::vector<uint8_t>{1, 2, 3}));

    // Purge discards what waits; a reset leaves the port usable with its settings.
    // The bytes must be queued on the port before the purge, or it proves nothing.
    far.send({9, 9});
    ASSERT_TRUE(inputQueued(descriptorOn(far.path())));
    EXPECT_TRUE(port->purge());
    ASSERT_TRUE(port->read(into, got, 20));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(port->resetPort());
    far.send({7, 8});
    ASSERT_TRUE(port->read(std::span<uint8_t>(into.data(), 2), got, 500));
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(port->close());
    // Closed: the adapter opens again.
    auto again = bus.open(far.path());
    EXPECT_NE(again, nullptr);
}

TEST(SerialAdapterBus, AVanishedDeviceFailsItsCalls)
{
    PtyMaster far;
    ScopedPorts env(far.path());
    platform::SerialAdapterBus bus;
    auto port = bus.open(far.path());
    ASSERT_NE(port, nullptr);
    far.close();
    std::vector<uint8_t> into(8);
    std::size_t got = 0;
    EXPECT_FALSE(port->read(into, got, 100));
    EXPECT_EQ(bus.open(far.path()), nullptr);
}

// The terminal behind a configured path goes away, and the kernel gives its number to a new one:
// that is another adapter, which does not open under the old one's name until the adapters are
// listed again.
TEST(SerialAdapterBus, ATerminalMadeAnewAtThePathOfOneThatWentIsAnotherAdapter)
{
    auto far = std::make_unique<PtyMaster>();
    const std::string path = far->path();
    ASSERT_FALSE(path.empty());
    ScopedPorts env(path);
    platform::SerialAdapterBus bus;
    bus.list();
    auto port = bus.open(path);
    ASSERT_NE(port, nullptr);
    port->close();
    port.reset();
    far.reset();
    EXPECT_EQ(bus.open(path), nullptr) << "gone";

    PtyMaster next;
    if (next.path() != path)
        GTEST_SKIP() << "the kernel gave the new terminal another number: " << next.path();
    EXPECT_EQ(bus.open(path), nullptr) << "someone else's terminal";
    bus.list();
    port = bus.open(path);
    ASSERT_NE(port, nullptr) << "listed anew, it is an adapter of its own";
    port->close();
}

} // namespace
