// The simulated detector on a pseudo-terminal, seen from a plain client that opens the terminal
// like a serial port: frames, faults and the selvor-sim program itself.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "link/frame_codec.h"
#include "pty_client.h"
#include "sim/pty_server.h"
#include "sim_test_frames.h"

using namespace simtest;

namespace {

const std::vector<uint8_t> kIdentity = hex("01 03 00 E0 00 10 45 F0");

// A server with one detector, served on its own thread for the life of the fixture.
class PtyDetector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim::DetectorConfig c;
        c.startMs = sim::PtyServer::nowMs();
        auto handler = std::make_unique<sim::FrameHandler>(c);
        handler_ = handler.get();
        server.addDetector(std::move(handler));
    }
    void start()
    {
        thread = std::thread([this] { server.serve(); });
    }
    // Waits (in real time, bounded) until the server has taken `frames` frames in all, so that a
    // check for silence does not race the server's thread.
    bool waitLogged(std::size_t frames)
    {
        for (int i = 0; i < 2000; ++i) {
            if (handler_->log().size() >= frames)
                return true;
            poll(nullptr, 0, 1);
        }
        return false;
    }
    void TearDown() override
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    sim::PtyServer server;
    sim::FrameHandler *handler_ = nullptr;
    std::thread thread;
};

} // namespace

TEST_F(PtyDetector, AnswersFramesOfEverySizeAndIgnoresABadCrc)
{
    start();
    Client client(server.path(0));
    ASSERT_TRUE(client.ok());
    client.send(kIdentity);
    const std::vector<uint8_t> id = client.receive(37);
    ASSERT_EQ(id.size(), 37u);
    EXPECT_TRUE(modbus::replyCrcOk(id));

    client.send(hex("01 03 00 E0 00 10 F0 45"));
    ASSERT_TRUE(waitLogged(2));
    EXPECT_TRUE(client.receive(37, 100).empty());

    // A whole-channel write (1288 bytes, length known only from the frame) and a 16 KiB read.
    client.send(write16(0x1000, 1024, std::vector<uint8_t>(1279, 0xFF), 0xFF));
    EXPECT_EQ(client.receive(8).size(), 8u);
    client.send(req("01 84 06 08 10 00 00 40 00"));
    EXPECT_EQ(client.receive(16395).size(), 16395u);
    client.send(loader(0xD0, 0, 0));
    EXPECT_EQ(client.receive(8).size(), 8u);
}

TEST_F(PtyDetector, FaultSwitchesSeenFromThePlainClient)
{
    struct Row
    {
        const char *what;
        sim::FaultKind kind;
        int value;
        std::size_t expected; // bytes that arrive
    };
    const Row rows[] = {
        {"silence", sim::FaultKind::Silence, 0, 0},
        {"cut to 8 bytes", sim::FaultKind::Truncate, 8, 8},
        {"extra bytes", sim::FaultKind::ExtraBytes, 4, 41},
        {"exception", sim::FaultKind::Exception, 4, 5},
        {"bad CRC", sim::FaultKind::BadCrc, 0, 37},
    };
    start();
    Client client(server.path(0));
    ASSERT_TRUE(client.ok());
    std::size_t sent = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        sim::Fault f;
        f.kind = r.kind;
        f.value = r.value;
        f.count = 1;
        handler_->addFault(f);
        client.send(kIdentity);
        ASSERT_TRUE(waitLogged(++sent));
        const std::vector<uint8_t> got = client.receiveReply(r.expected);
        EXPECT_EQ(got.size(), r.expected);
        if (r.kind == sim::FaultKind::BadCrc) {
            EXPECT_FALSE(modbus::replyCrcOk(got));
        }
        handler_->clearFaults();
    }
    client.send(kIdentity);
    EXPECT_EQ(client.receive(37).size(), 37u) << "all faults spent";

    // A late reply: nothing within the first wait, then it arrives.
    sim::Fault late;
    late.kind = sim::FaultKind::LateReply;
    late.value = 150;
    late.count = 1;
    handler_->addFault(late);
    client.send(kIdentity);
    ASSERT_TRUE(waitLogged(sent + 2));
    EXPECT_TRUE(client.receive(37, 60).empty());
    EXPECT_EQ(client.receive(37).size(), 37u);
}

// An adapter pulled out mid-batch: two frames answered, then the terminal is gone for the
// client that has it open, and its path cannot be opened again.
TEST_F(PtyDetector, UnplugMidBatchSeenFromThePlainClient)
{
    server.unplugAfterFrames(0, 2);
    start();
    Client client(server.path(0));
    ASSERT_TRUE(client.ok());
    for (int i = 0; i < 2; ++i) {
        client.send(kIdentity);
        EXPECT_EQ(client.receive(37).size(), 37u) << i;
    }
    client.send(kIdentity);
    for (int i = 0; i < 2000 && !server.unplugged(0); ++i)
        poll(nullptr, 0, 1);
    ASSERT_TRUE(server.unplugged(0));
    EXPECT_EQ(handler_->log().size(), 2u) << "the frame that met the unplug reached no detector";
    uint8_t byte = 0;
    const ssize_t n = ::read(client.fd(), &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << "hung up, not merely quiet";
    EXPECT_LT(::write(client.fd(), kIdentity.data(), kIdentity.size()), 0);
    EXPECT_FALSE(Client(server.path(0)).ok()) << "an adapter that cannot be opened";
}

// The remaining reply faults, each switched on for one frame and seen as the client gets it.
TEST_F(PtyDetector, ArchiveLoaderAndCrcOrderFaultsSeenFromThePlainClient)
{
    using Check = std::function<void(const std::vector<uint8_t> &)>;
    struct Row
    {
        const char *what;
        sim::FaultKind kind;
        int value;
        uint32_t target;
        std::vector<uint8_t> request;
        std::size_t expected; // bytes that arrive
        Check check;
    };
    const std::vector<uint8_t> events = req("01 67 00 00 00 03 00 00 00 00 00 00 00 00 00");
    const std::vector<uint8_t> flashRead = loader(0x55, 0x08000000, 64);
    const Row firmware[] = {
        {"CRC in the standard order", sim::FaultKind::CrcStandardOrder, 0, 0, kIdentity, 37,
         [](const std::vector<uint8_t> &r) {
             EXPECT_FALSE(modbus::replyCrcOk(r));
             const uint16_t crc = modbus::crc16(std::span(r).first(35));
             EXPECT_EQ(r[35], crc & 0xFF);
             EXPECT_EQ(r[36], crc >> 8);
         }},
        {"archive count one record more", sim::FaultKind::ArchiveCount, 1, 0, events, 54,
         [](const std::vector<uint8_t> &r) {
             EXPECT_EQ(modbus::getBe16(r, 2), 4u * 16u);
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
        {"invalid record dates", sim::FaultKind::InvalidDates, 0, 0, events, 54,
         [](const std::vector<uint8_t> &r) {
             for (std::size_t k = 0; k < 3; ++k) {
                 EXPECT_EQ(r[4 + 16 * k], 255);
                 EXPECT_EQ(r[5 + 16 * k], 0);
                 EXPECT_EQ(r[7 + 16 * k], 24);
             }
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
        {"loader status fault from the firmware", sim::FaultKind::LoaderStatus, 2, 0,
         loader(0xD0, 0, 0), 8,
         [](const std::vector<uint8_t> &r) {
             EXPECT_EQ(modbus::getBe32(r, 2), 2u);
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
    };
    const Row inLoader[] = {
        {"loader that never gets ready", sim::FaultKind::LoaderStatus, 0, 0, loader(0xD0, 0, 0), 8,
         [](const std::vector<uint8_t> &r) {
             EXPECT_EQ(modbus::getBe32(r, 2), 0u);
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
        {"loader read length word short", sim::FaultKind::LoaderLength, 16, 0, flashRead, 79,
         [](const std::vector<uint8_t> &r) {
             EXPECT_EQ(modbus::getLe32(r, 9), 16u);
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
        {"flash byte reading back wrong", sim::FaultKind::FlashReadBack, 0x40, 0x08000010,
         flashRead, 79,
         [](const std::vector<uint8_t> &r) {
             for (std::size_t i = 13; i < r.size() - 2; ++i)
                 EXPECT_EQ(r[i], i == 13 + 0x10 ? 0xBF : 0xFF) << i;
             EXPECT_TRUE(modbus::replyCrcOk(r));
         }},
    };
    start();
    Client client(server.path(0));
    ASSERT_TRUE(client.ok());
    std::size_t sent = 0;
    auto run = [&](const Row &r) {
        SCOPED_TRACE(r.what);
        sim::Fault f;
        f.kind = r.kind;
        f.value = r.value;
        f.target = r.target;
        f.count = 1;
        handler_->addFault(f);
        client.send(r.request);
        ASSERT_TRUE(waitLogged(++sent));
        const std::vector<uint8_t> got = client.receiveReply(r.expected);
        ASSERT_EQ(got.size(), r.expected);
        r.check(got);
        handler_->clearFaults();
    };
    for (const Row &r : firmware)
        run(r);
    handler_->withDetector([](sim::DetectorModel &d) { d.setMode(sim::Mode::Loader); });
    for (const Row &r : inLoader)
        run(r);
    handler_->withDetector([](sim::DetectorModel &d) { d.setMode(sim::Mode::Firmware); });

    // A slow reply trickles in: nothing has come a moment after the request, all of it later.
    sim::Fault slow;
    slow.kind = sim::FaultKind::SlowReply;
    slow.value = 1000;
    slow.count = 1;
    handler_->addFault(slow);
    client.send(kIdentity);
    ASSERT_TRUE(waitLogged(++sent));
    const std::vector<uint8_t> early = client.receive(37, 20);
    EXPECT_LT(early.size(), 37u);
    std::vector<uint8_t> all = early;
    const std::vector<uint8_t> rest = client.receive(37 - early.size());
    all.insert(all.end(), rest.begin(), rest.end());
    ASSERT_EQ(all.size(), 37u);
    EXPECT_TRUE(modbus::replyCrcOk(all));
}

TEST(SelvorSimProgram, PrintsItsTerminalAndAnswersAHandWrittenIdentificationRequest)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    QProcess sim;
    sim.start(program, {"--count", "2", "--serial", "1111,2222"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QStringList paths = QString::fromUtf8(sim.readLine()).trimmed().split(',');
    ASSERT_EQ(paths.size(), 2);
    for (int i = 0; i < 2; ++i) {
        Client client(paths[i].toStdString());
        ASSERT_TRUE(client.ok()) << paths[i].toStdString();
        client.send(kIdentity);
        const std::vector<uint8_t> r = client.receive(37);
        ASSERT_EQ(r.size(), 37u);
        EXPECT_EQ(modbus::getBe32(r, 15), i == 0 ? 1111u : 2222u);
    }
    sim.kill();
    sim.waitForFinished(5000);
}

// As a newcomer would try it: start the tool from a shell, write the identification request by
// hand into the terminal it printed and read what comes back.
TEST(SelvorSimProgram, StartedFromTheShellAnswersAHandWrittenIdentificationRequest)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    const char *script = R"sh(
out=$(mktemp) || exit 1
"$1" > "$out" &
pid=$!
i=0
while [ ! -s "$out" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
exec 3<> "$(head -n 1 "$out")"
printf '\001\003\000\340\000\020\105\360' >&3
timeout 5 head -c 37 <&3 | od -An -v -tx1
kill $pid
rm -f "$out"
)sh";
    QProcess shell;
    shell.start("/bin/sh", {"-c", script, "sh", program});
    ASSERT_TRUE(shell.waitForFinished(15000));
    const std::vector<uint8_t> reply = hex(shell.readAllStandardOutput().toStdString());
    ASSERT_EQ(reply.size(), 37u) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], 0x03);
    EXPECT_EQ(reply[2], 32);
    EXPECT_TRUE(modbus::replyCrcOk(reply));
}

TEST(SelvorSimProgram, FaultSwitchedOnFromTheCommandLine)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    QProcess bad;
    bad.start(program, {"--fault", "nonsense"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2) << "an unknown fault is refused";
    bad.start(program, {"--count", "2", "--fault", "silence:detector=2"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2) << "a fault for a detector that is not there is refused";

    QProcess sim;
    sim.start(program, {"--fault", "truncate:class=Identity:value=8:count=1"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    Client client(QString::fromUtf8(sim.readLine()).trimmed().toStdString());
    ASSERT_TRUE(client.ok());
    client.send(kIdentity);
    EXPECT_EQ(client.receiveReply(8).size(), 8u);
    client.send(kIdentity);
    EXPECT_EQ(client.receive(37).size(), 37u);
    sim.kill();
    sim.waitForFinished(5000);
}

// One detector on a paced line, served on its own thread for the life of the test.
class PacedPtyServer : public ::testing::Test
{
protected:
    PacedPtyServer()
    {
        sim::DetectorConfig c;
        c.startMs = sim::PtyServer::nowMs();
        server.addDetector(std::make_unique<sim::FrameHandler>(c));
        thread = std::thread([this] { server.serve(); });
    }
    ~PacedPtyServer() override { stopServing(); }
    void stopServing()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    sim::PtyServer server{sim::PtyServer::Options{true, false}};
    std::thread thread;
};

// With pacing on, replies leave no faster than 921600 baud would carry them (10 bits a byte), so
// a benchmark against the wire's limit measures the program, not a line faster than the wire.
TEST_F(PacedPtyServer, ALargeReplyTakesAtLeastItsWireTime)
{
    Client client(server.paths());
    ASSERT_TRUE(client.ok());
    // 16 KiB of the settings memory: a reply of 16395 bytes, about 178 ms on the wire.
    const std::size_t replyBytes = 16395;
    const int64_t start = sim::PtyServer::nowMs();
    client.send(hex("01 84 06 08 10 00 00 40 00 99 B8"));
    const std::size_t received = client.receive(replyBytes).size();
    const int64_t elapsed = sim::PtyServer::nowMs() - start;
    stopServing();

    EXPECT_EQ(received, replyBytes);
    const double wireMs = static_cast<double>(replyBytes) * 10.0 / 921.6;
    EXPECT_GE(static_cast<double>(elapsed), wireMs * 0.95);
}

// At every moment a client looks, it has no more of a paced reply than the wire could have
// carried since the request went out (one byte of slack for the line's own rounding).
TEST_F(PacedPtyServer, NeverAheadOfTheWire)
{
    Client client(server.paths());
    ASSERT_TRUE(client.ok());
    const std::size_t replyBytes = 16395;
    const int64_t start = sim::PtyServer::nowMs();
    client.send(hex("01 84 06 08 10 00 00 40 00 99 B8"));
    std::size_t received = 0;
    uint8_t buf[4096];
    while (received < replyBytes) {
        pollfd p{client.fd(), POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = ::read(client.fd(), buf, sizeof buf);
        if (n > 0)
            received += static_cast<std::size_t>(n);
        const double wireBytes = static_cast<double>(sim::PtyServer::nowMs() - start) * 92.16;
        ASSERT_LE(static_cast<double>(received), wireBytes + 1.0)
            << received << " bytes after " << sim::PtyServer::nowMs() - start << " ms";
    }
    stopServing();
    EXPECT_EQ(received, replyBytes);
}
