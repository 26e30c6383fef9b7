// Whether the adapters' workers really run side by side. Eight simulated detectors, each on its
// own pseudo-terminal served by its own thread and paced at the wire rate (921600 baud), are
// listed through the real adapter port (SELVOR_PORTS) and identified by the device list; then
// the synchronisation batch runs on one detector alone, and on all eight at once. The figure
// printed last is the wall time of the eight over that of the one: the target is at most 1.15,
// since nothing should serialise the workers. Nothing here passes or fails.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>

#include "app/device_connect_model.h"
#include "link/device_list.h"
#include "platform/serial_adapter_bus.h"
#include "sim/demo_detectors.h"
#include "sim/pty_server.h"

namespace {

constexpr int kDetectors = 8;
constexpr int kRounds = 5;
constexpr double kTarget = 1.15;
constexpr auto kBound = std::chrono::seconds(30);

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One detector on its own terminal and its own serving thread, so the test equipment does not
// serialise what it measures.
class Station
{
public:
    explicit Station(const char *preset)
    {
        sim::DetectorConfig config;
        config.startMs = sim::PtyServer::nowMs();
        config.clock = QDateTime::currentDateTime();
        auto handler = std::make_unique<sim::FrameHandler>(config);
        sim::applyPreset(handler->detector(), *sim::findPreset(preset));
        handler->setLogLimit(1000);
        m_server.addDetector(std::move(handler));
        m_thread = std::thread([this] { m_server.serve(); });
    }
    ~Station()
    {
        m_server.stop();
        m_thread.join();
    }
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    const std::string &path() const { return m_server.path(0); }

private:
    sim::PtyServer m_server{sim::PtyServer::Options{true, false}};
    std::thread m_thread;
};

bool waitIdle(const std::vector<TDevicePair> &pairs)
{
    const auto bound = std::chrono::steady_clock::now() + kBound;
    for (;;) {
        bool idle = true;
        for (const TDevicePair &p : pairs)
            idle = idle && ListDevice->GetFreeThereadAD(p);
        if (idle)
            return true;
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The synchronisation batch on every pair at once; its wall time in ms, or a negative value
// when a batch failed or never ended.
double synchronise(const std::vector<TDevicePair> &pairs, std::string &error)
{
    std::vector<TBatchId> batches;
    for (const TDevicePair &p : pairs)
        for (TTypeCommand command : C_Sync_Commands)
            if (!ListDevice->StartCommada_ThereaD(p, command)) {
                error = "a command of the batch was not queued";
                return -1;
            }
    const double start = steadyMs();
    for (const TDevicePair &p : pairs)
        batches.push_back(ListDevice->StartCommada_ThereaD_exe(p));
    if (!waitIdle(pairs)) {
        error = "a batch never ended";
        return -1;
    }
    const double took = steadyMs() - start;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto outcome = ListDevice->TakeBatchOutcome(pairs[i], batches[i]);
        if (!outcome || outcome->failed()) {
            error = "detector " + std::to_string(i) + ": " +
                    (outcome ? outcome->describe() : std::string("no outcome"));
            return -1;
        }
    }
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<Station>> stations;
    std::string paths;
    const char *presets[] = {"four-gas", "infrared", "double"};
    try {
        for (int i = 0; i < kDetectors; ++i) {
            stations.push_back(std::make_unique<Station>(presets[i % 3]));
            paths += (i ? "," : "") + stations.back()->path();
        }
    } catch (const std::exception &e) {
        std::printf("no pseudo-terminals: %s\n", e.what());
        return 1;
    }
    ::setenv("SELVOR_PORTS", paths.c_str(), 1);
    platform::setAdapterBus(std::make_shared<platform::SerialAdapterBus>());
    StartClass();
    ListDevice->SetMessageSink(
        [](const QString &text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); });
    Ftdi->ScanListingDevise();
    for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
        ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
    std::vector<TDevicePair> all;
    for (int i = 0; i < ListDevice->Count(); ++i)
        all.push_back(ListDevice->GetPair(i));
    int code = 0;
    std::string error;
    if (int(all.size()) != kDetectors) {
        std::printf("listed %zu adapters, not %d\n", all.size(), kDetectors);
        code = 1;
    } else if (!waitIdle(all)) {
        std::printf("the identification never ended\n");
        code = 1;
    }
    double one = 0, eight = 0;
    for (int round = 0; round < kRounds && code == 0; ++round) {
        const double t1 = synchronise({all[std::size_t(round % kDetectors)]}, error);
        const double t8 = t1 < 0 ? -1 : synchronise(all, error);
        if (t8 < 0) {
            std::printf("%s\n", error.c_str());
            code = 1;
            break;
        }
        std::printf("round %d: one detector %.1f ms, eight at once %.1f ms\n", round + 1, t1, t8);
        one += t1;
        eight += t8;
    }
    DestroyClass();
    platform::setAdapterBus(nullptr);
    ::unsetenv("SELVOR_PORTS");
    stations.clear();
    if (code != 0)
        return code;
    const double ratio = eight / one;
    std::printf("eight detectors synchronised at once: %.1f ms over one alone %.1f ms = ratio %.3f "
                "(target at most %.2f%s)\n",
                eight / kRounds, one / kRounds, ratio, kTarget,
                ratio <= kTarget ? "" : ", above it");
    return 0;
}
