// Reading 10000 external-memory records as the archive window does (blocks of 300 from the ring
// position, a block across the ring end split) from a simulated detector on a pseudo-terminal,
// through the real adapter port. The simulator paces its replies at 921600 baud. The ratio is
// the measured time over the ideal: the wire time of every request and reply (10 bits a byte)
// plus the 50 ms pause the protocol asks before each command. The target is a ratio of at most
// 1.05; it is printed last, and nothing here passes or fails.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "archive/archive_read.h"
#include "link/adapter_worker.h"
#include "link/memory_frames.h"
#include "platform/serial_adapter_bus.h"
#include "sim/frame_handler.h"
#include "sim/pty_server.h"

namespace {

constexpr double kTargetRatio = 1.05;
constexpr uint32_t kRecords = 10000;

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool waitIdle(TFtdiTheread &worker, int seconds)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!worker.IsIdle()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

} // namespace

int main()
{
    sim::PtyServer::Options options;
    options.pacing = true;
    sim::PtyServer server(options);
    sim::DetectorConfig config;
    config.startMs = sim::PtyServer::nowMs();
    config.clock = QDateTime::currentDateTime();
    server.addDetector(std::make_unique<sim::FrameHandler>(config));
    std::thread serving([&server] { server.serve(); });

    ::setenv("SELVOR_PORTS", server.path(0).c_str(), 1);
    platform::setAdapterBus(std::make_shared<platform::SerialAdapterBus>());
    auto adapter = std::make_shared<TDeviseParam>();
    adapter->Dev.SerialNumber = server.path(0);
    int status = 1;
    {
        TFtdiTheread worker;
        worker.StartTheread(adapter);
        // Identification and the service parameters (external memory, ring position).
        worker.StartConnectCommand();
        worker.StartCommand(Read_command_reg_Servese_parametr);
        const TBatchId first = worker.StartCommand_exe();
        uint32_t head = 0;
        if (first && waitIdle(worker, 20)) {
            worker.ReadRecord([&](const TTypeDevaseStructure &r) {
                head = uint32_t(r.SystemParametr.HistoryAddr);
            });
            auto list = std::make_shared<std::vector<TTypeHistoryR4>>(kRecords);
            const uint32_t ring = C_External_Ring;
            int commands = 0;
            for (uint32_t c = 0; c < kRecords; c += 300) {
                uint32_t count = std::min(300u, kRecords - c);
                uint32_t address = (head + ring - kRecords + c) % ring;
                std::size_t position = c;
                while (count > 0) {
                    const uint32_t n = std::min(count, ring - address);
                    worker.StartCommandflash(Read_History_record, BulkAddress(address),
                                             BulkCount(n),
                                             std::make_shared<TArchiveBulkTarget>(list, position));
                    ++commands;
                    position += n;
                    count -= n;
                    address = 0;
                }
            }
            server.handler(0).clearLog();
            const double start = steadyMs();
            const TBatchId batch = worker.StartCommand_exe();
            const bool ended = batch && waitIdle(worker, 120);
            const double measured = steadyMs() - start;
            const auto outcome = worker.TakeBatchOutcome(batch);
            double ideal = 0;
            int exchanges = 0;
            for (const sim::LogEntry &e : server.handler(0).log()) {
                ideal += double(e.request.size() + e.reply.size()) * 10.0 * 1000.0 / 921600.0 +
                         C_Pause_BeforeCommandMs;
                ++exchanges;
            }
            if (!ended || !outcome || outcome->failed() || exchanges != commands) {
                std::printf("archive read: the read failed (%s)\n",
                            outcome ? outcome->describe().c_str() : "no outcome");
            } else {
                const double ratio = measured / ideal;
                std::printf("archive read: %u external records in %d commands, %.0f ms against "
                            "%.0f ms of wire and pauses: ratio %.3f (target at most %.2f%s)\n",
                            kRecords, commands, measured, ideal, ratio, kTargetRatio,
                            ratio <= kTargetRatio ? "" : ", above it");
                status = 0;
            }
        } else {
            std::printf("archive read: the detector was not identified\n");
        }
    }
    server.stop();
    serving.join();
    platform::setAdapterBus(nullptr);
    return status;
}
