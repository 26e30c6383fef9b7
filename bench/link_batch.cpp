// How close the link comes to the wire's own limit. A synchronisation batch (identification,
// service parameters, the five channels, live values) and a 16 KiB memory read run through the
// real adapter bus on a pseudo-terminal, against the simulated detector served on a thread of
// this process. A pseudo-terminal has no baud rate of its own, so that thread plays the line's
// timing at 921600 baud. Each benchmark reports the measured time over the ideal time as the
// counter "ratio": the ideal is the wire time of every request and reply at 921600 baud, 8N1
// (10 bits a byte), plus the 50 ms pause the protocol asks before each command. The target is a
// ratio of at most 1.10; nothing here passes or fails.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QDateTime>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/adapter_worker.h"
#include "link/frame_codec.h"
#include "link/memory_frames.h"
#include "platform/serial_adapter_bus.h"
#include "sim/frame_handler.h"
#include "sim/wire_layouts.h"

namespace {

constexpr double kBitsPerByte = 10.0; // 8N1: start bit, eight data bits, stop bit
constexpr double kTargetRatio = 1.10;
constexpr uint16_t kMemoryBytes = 16384;
constexpr int kIterations = 10;
// A batch that has not ended by then has hung; the figure would mean nothing.
constexpr auto kBatchBound = std::chrono::seconds(20);

double wireMs(std::size_t bytes)
{
    return double(bytes) * kBitsPerByte * 1000.0 / double(C_Ftdi_BaudRate);
}

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The simulated detector on a pseudo-terminal, served by a thread of this process and timed as
// the serial line would be: a reply starts once the request would have crossed the wire, and each
// of its bytes is handed to the terminal only when it would have arrived at 921600 baud.
class PacedLine
{
public:
    explicit PacedLine(std::unique_ptr<sim::FrameHandler> handler) : m_handler(std::move(handler))
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char *name = ::ptsname(m_master);
        if (!name)
            return;
        // Held open so the terminal lives between the worker's batches.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
            return;
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = name;
        m_thread = std::thread([this] { serve(); });
    }

    ~PacedLine()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }

    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    // Empty when no terminal could be had.
    const std::string &path() const { return m_path; }
    sim::FrameHandler &handler() { return *m_handler; }

private:
    struct Byte
    {
        int64_t dueUs; // when the byte has crossed the wire
        uint8_t value;
    };

    static int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    static int64_t wireUs(std::size_t bytes)
    {
        return int64_t(double(bytes) * kBitsPerByte * 1e6 / double(C_Ftdi_BaudRate));
    }

    // The length of the request that starts the buffer, when its first bytes tell it: the
    // register read and the memory read that these batches send. Anything else ends where its
    // CRC (low byte first) closes it.
    static std::size_t frameLength(const std::vector<uint8_t> &in)
    {
        if (in.size() >= 2 && in[0] == MODBUS_Addr_device && in[1] == MODBUS_Commanda_Read)
            return in.size() >= 8 ? 8 : 0;
        if (in.size() >= 2 && in[0] == MODBUS_Addr_device && in[1] == MODBUS_Commanda_ReadMemory)
            return in.size() >= 11 ? 11 : 0;
        if (in.size() >= 4) {
            const uint16_t crc = modbus::crc16(std::span<const uint8_t>(in.data(), in.size() - 2));
            if (in[in.size() - 2] == uint8_t(crc) && in[in.size() - 1] == uint8_t(crc >> 8))
                return in.size();
        }
        return 0;
    }

    void serve()
    {
        // A fragment that never completes is handed over after this pause, as the line would.
        constexpr int64_t kGapUs = 20000;
        // Bytes go out in chunks at most this far apart: often enough for the time to be right
        // within a fraction of a millisecond, seldom enough not to spin.
        constexpr int64_t kChunkUs = 200;
        std::vector<uint8_t> in;
        int64_t lastInUs = 0;
        std::deque<Byte> out;
        std::vector<uint8_t> chunk;
        uint8_t buf[4096];
        while (!m_stop) {
            int64_t waitUs = 50000;
            const int64_t before = nowUs();
            if (!out.empty())
                waitUs = std::clamp<int64_t>(out.front().dueUs - before, kChunkUs, waitUs);
            if (!in.empty())
                waitUs = std::min(waitUs, std::max<int64_t>(0, lastInUs + kGapUs - before));
            pollfd p{m_master, POLLIN, 0};
            const timespec ts{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
            ::ppoll(&p, 1, &ts, nullptr);
            int64_t now = nowUs();
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n > 0) {
                    in.insert(in.end(), buf, buf + n);
                    lastInUs = now;
                }
            }
            while (!in.empty()) {
                std::size_t len = frameLength(in);
                if (len == 0 && now - lastInUs >= kGapUs)
                    len = in.size();
                if (len == 0)
                    break;
                const std::vector<uint8_t> frame(in.begin(), in.begin() + std::ptrdiff_t(len));
                in.erase(in.begin(), in.begin() + std::ptrdiff_t(len));
                std::optional<sim::Delivery> reply = m_handler->handle(frame, now / 1000);
                if (!reply)
                    continue;
                // The request took its wire time to arrive; one wire, so a reply never
                // overtakes one still going out.
                int64_t startUs = now + wireUs(frame.size()) + reply->delayMs * 1000;
                if (!out.empty())
                    startUs = std::max(startUs, out.back().dueUs);
                for (std::size_t i = 0; i < reply->bytes.size(); ++i)
                    out.push_back({startUs + wireUs(i + 1), reply->bytes[i]});
            }
            now = nowUs();
            chunk.clear();
            for (auto it = out.begin(); it != out.end() && it->dueUs <= now; ++it)
                chunk.push_back(it->value);
            std::size_t done = 0;
            while (done < chunk.size()) {
                const ssize_t w = ::write(m_master, chunk.data() + done, chunk.size() - done);
                if (w > 0)
                    done += std::size_t(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                else
                    break; // the terminal is full: the rest goes at the next round
            }
            out.erase(out.begin(), out.begin() + std::ptrdiff_t(done));
        }
    }

    std::unique_ptr<sim::FrameHandler> m_handler;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct BatchTime
{
    double measuredMs = 0;
    double idealMs = 0;
    int resent = 0; // frames sent again after a failed attempt (not part of the ideal)
    std::string error;
};

// One simulated detector on a pseudo-terminal, served by a thread of this process, and the worker
// of the adapter that stands for it (the terminal's path, through SELVOR_PORTS).
class Rig
{
public:
    Rig()
    {
        sim::DetectorConfig config;
        config.startMs = int64_t(steadyMs());
        config.clock = QDateTime::currentDateTime();
        m_line = std::make_unique<PacedLine>(std::make_unique<sim::FrameHandler>(config));
        if (m_line->path().empty()) {
            m_error = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return;
        }
        ::setenv("SELVOR_PORTS", m_line->path().c_str(), 1);
        platform::setAdapterBus(std::make_shared<platform::SerialAdapterBus>());
        m_adapter->Dev.SerialNumber = m_line->path();
        m_worker->StartTheread(m_adapter);
        // The program identifies a detector before it synchronises it; channel 5 is only
        // queued once the model is known.
        const BatchTime first = run([this] { return bool(m_worker->StartConnectCommand()); }, 1);
        m_error = first.error;
    }

    ~Rig()
    {
        m_worker.reset();
        m_line.reset();
        platform::setAdapterBus(nullptr);
        ::unsetenv("SELVOR_PORTS");
    }

    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    const std::string &error() const { return m_error; }
    TFtdiTheread &worker() { return *m_worker; }

    // Queues with `queue`, runs the batch and times it from the start to the worker going idle,
    // as a window's poll would see it.
    BatchTime run(const std::function<bool()> &queue, int commands)
    {
        BatchTime t;
        sim::FrameHandler &handler = m_line->handler();
        handler.clearLog();
        if (!queue() || m_worker->GetCountCommand() != commands) {
            t.error = "the batch was not queued whole";
            return t;
        }
        const double start = steadyMs();
        const TBatchId id = m_worker->StartCommand_exe();
        if (id == 0) {
            t.error = "the worker refused the batch";
            return t;
        }
        const auto bound = std::chrono::steady_clock::now() + kBatchBound;
        while (!m_worker->IsIdle()) {
            if (std::chrono::steady_clock::now() > bound) {
                t.error = "the batch never ended";
                return t;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        t.measuredMs = steadyMs() - start;
        if (m_worker->TakeBatchOutcome(id)->failed()) {
            t.error = "the batch failed";
            return t;
        }
        // Every command of these batches reads its own address.
        std::set<std::pair<int, uint32_t>> seen;
        for (const sim::LogEntry &e : handler.log()) {
            if (e.reply.empty()) {
                t.error = "the detector left a request unanswered";
                return t;
            }
            if (!seen.insert({int(e.cls), e.address}).second) {
                ++t.resent;
                continue;
            }
            t.idealMs += wireMs(e.request.size() + e.reply.size()) + C_Pause_BeforeCommandMs;
        }
        if (int(seen.size()) != commands)
            t.error = "the detector saw " + std::to_string(seen.size()) + " commands, not " +
                      std::to_string(commands);
        return t;
    }

    // Whether `bytes` is what the detector holds at the start of its settings memory.
    bool holdsSettings(const std::vector<uint8_t> &bytes)
    {
        bool same = false;
        m_line->handler().withDetector([&](sim::DetectorModel &d) {
            const std::vector<uint8_t> &all = d.settingsMemory();
            same = bytes.size() <= all.size() &&
                   std::memcmp(bytes.data(), all.data(), bytes.size()) == 0;
        });
        return same;
    }

private:
    std::unique_ptr<PacedLine> m_line;
    std::shared_ptr<TDeviseParam> m_adapter = std::make_shared<TDeviseParam>();
    std::unique_ptr<TFtdiTheread> m_worker = std::make_unique<TFtdiTheread>();
    std::string m_error;
};

std::mutex g_summaryMutex;
std::vector<std::string> g_summary;

// Times `batch` once per iteration and reports the ratio over all iterations.
void measure(benchmark::State &state, const char *name,
             const std::function<BatchTime(Rig &)> &batch)
{
    Rig rig;
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    double measured = 0;
    double ideal = 0;
    int resent = 0;
    for (auto _ : state) {
        const BatchTime t = batch(rig);
        if (!t.error.empty()) {
            state.SkipWithError(t.error.c_str());
            return;
        }
        state.SetIterationTime(t.measuredMs / 1000.0);
        measured += t.measuredMs;
        ideal += t.idealMs;
        resent += t.resent;
    }
    const double n = double(state.iterations());
    const double ratio = measured / ideal;
    state.counters["ratio"] = ratio;
    state.counters["target"] = kTargetRatio;
    state.counters["ideal_ms"] = ideal / n;
    state.counters["measured_ms"] = measured / n;
    state.counters["resent"] = resent;
    state.SetLabel("measured/ideal, target at most 1.10");
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s: measured %.1f ms over ideal %.1f ms = ratio %.3f (target at most %.2f%s)",
                  name, measured / n, ideal / n, ratio, kTargetRatio,
                  ratio <= kTargetRatio ? "" : ", above it");
    std::lock_guard lock(g_summaryMutex);
    g_summary.emplace_back(line);
}

void BM_SynchronisationBatch(benchmark::State &state)
{
    static const TTypeCommand kBatch[] = {
        Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr,
        Read_command_reg_Channal1,      Read_command_reg_Channal2,
        Read_command_reg_Channal3,      Read_command_reg_Channal4,
        Read_command_reg_Channal5,      Read_Scan_parametr,
    };
    measure(state, "synchronisation batch", [](Rig &rig) {
        return rig.run(
            [&] {
                bool all = true;
                for (TTypeCommand c : kBatch)
                    all = rig.worker().StartCommand(c) && all;
                return all;
            },
            int(std::size(kBatch)));
    });
}

void BM_MemoryRead16KiB(benchmark::State &state)
{
    measure(state, "16 KiB memory read", [](Rig &rig) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(kMemoryBytes, 0);
        BatchTime t = rig.run(
            [&] {
                return bool(rig.worker().StartCommandflash(
                    flash_commanda_read_data, BulkAddress(sim::kSettingsBase),
                    BulkCount(kMemoryBytes), std::make_shared<TByteBulkTarget>(bytes)));
            },
            1);
        // A fast read that brought back the wrong bytes would be no result at all.
        if (t.error.empty() && !rig.holdsSettings(*bytes))
            t.error = "the memory read brought back other bytes than the detector holds";
        return t;
    });
}

BENCHMARK(BM_SynchronisationBatch)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryRead16KiB)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::lock_guard lock(g_summaryMutex);
    for (const std::string &line : g_summary)
        std::printf("%s\n", line.c_str());
    return 0;
}
