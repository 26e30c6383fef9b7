#pragma once
// Simulated detectors on pseudo-terminals: each detector gets its own terminal, whose path a
// client (the program through SELVOR_PORTS, or any serial tool) opens like an adapter. Frames are
// taken apart from the byte stream by their announced length, by their CRC, or by the pause
// after them; replies go back at once or paced at the wire rate.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/frame_handler.h"

namespace sim {

class PtyServer
{
public:
    struct Options
    {
        bool pacing = false;  // 921600 baud, 10 bits a byte
        bool verbose = false; // every frame and reply on standard error
    };

    explicit PtyServer(Options options);
    PtyServer() : PtyServer(Options{}) {}
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    // Monotonic milliseconds, the time the detectors are given with each frame.
    static int64_t nowMs();

    // Opens a pseudo-terminal for the detector; throws std::runtime_error when none can be had.
    int addDetector(std::unique_ptr<FrameHandler> handler);
    std::size_t size() const { return m_stations.size(); }
    const std::string &path(int index) const { return m_stations.at(index)->path; }
    // All paths, comma-separated, as SELVOR_PORTS takes them.
    std::string paths() const;
    FrameHandler &handler(int index) { return *m_stations.at(index)->handler; }

    // The detector's terminal goes away when the frame after the next `frames` arrives, as an
    // adapter pulled out mid-batch: the client's calls fail and its path can no longer be opened.
    // Safe from any thread.
    void unplugAfterFrames(int index, int frames) { m_stations.at(index)->unplugAfter = frames; }
    bool unplugged(int index) const { return m_stations.at(index)->gone; }

    // Serves for about `ms` milliseconds; returns false when the terminals failed.
    bool serveFor(int64_t ms);
    // Serves until stop() (safe from any thread or a signal handler).
    bool serve();
    void stop() { m_stop = true; }

private:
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
        std::unique_ptr<FrameHandler> handler;
        std::vector<uint8_t> in;
        int64_t lastByteMs = 0;
        std::deque<Pending> pending;      // replies not yet due
        std::deque<uint8_t> out;          // due, waiting for room in the terminal
        double nextByteMs = 0;            // pacing: when the next byte may go
        std::atomic<int> unplugAfter{-1}; // frames still answered before the unplug; -1: never
        std::atomic<bool> gone{false};    // the terminal was closed by an unplug
    };

    bool step(int64_t maxWaitMs);
    void takeFrames(Station &s, int64_t now, int index);
    void sendDue(Station &s, int64_t now);
    static void closeTerminal(Station &s);

    Options m_options;
    std::vector<std::unique_ptr<Station>> m_stations;
    std::atomic<bool> m_stop{false};
};

} // namespace sim
