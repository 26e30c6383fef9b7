#pragma once
// One simulated detector on the wire: takes a request frame (one write is one frame), checks its
// CRC (low byte first, as requests carry it), lets the detector model answer, applies the faults
// that are switched on, and logs request and reply. A frame with a bad CRC gets no reply.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/detector_model.h"
#include "sim/faults.h"

namespace sim {

struct LogEntry
{
    int64_t timeMs = 0;
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply; // as sent, after faults; empty for silence
    CommandClass cls = CommandClass::Unknown;
    uint32_t address = 0;
    uint32_t count = 0;
    bool crcOk = false;
    int64_t delayMs = 0;
};

// What goes back on the wire and when.
struct Delivery
{
    std::vector<uint8_t> bytes;
    int64_t delayMs = 0;  // until the first byte
    int64_t spreadMs = 0; // over which the bytes arrive, beyond their wire time
};

// Parses a frame into its kind, address and data (no CRC check). Modbus frames start with the
// address byte 1; the loader's frames start with their command byte (0x66, 0x55, 0xDD, 0xD0).
Request parseRequest(std::span<const uint8_t> frame);

// Closes a reply with its CRC, high byte first.
void closeReply(std::vector<uint8_t> &reply);

class FrameHandler
{
public:
    explicit FrameHandler(const DetectorConfig &config = {});

    // The detector; configure it while no exchange runs, or through withDetector() while one
    // may be running on another thread.
    DetectorModel &detector() { return m_detector; }
    template <class F> void withDetector(F &&f)
    {
        std::lock_guard guard(m_mutex);
        f(m_detector);
    }

    // Faults apply in the order added; the first one that stops the reply ends the list.
    void addFault(const Fault &fault);
    void clearFaults();

    std::optional<Delivery> handle(std::span<const uint8_t> frame, int64_t nowMs);

    std::vector<LogEntry> log() const;
    void clearLog();
    // Keeps about the last `entries` frames only (0: all), for a detector served for hours;
    // log() and count() then see only what is kept.
    void setLogLimit(std::size_t entries);
    // Frames of one class received so far (valid CRC or not).
    int count(CommandClass cls) const;

private:
    struct ActiveFault
    {
        Fault fault;
        int seen = 0;
        int applied = 0;
    };
    bool applies(const ActiveFault &f, const Request &r, int64_t nowMs,
                 const std::vector<uint8_t> &reply) const;
    bool applyFault(const Fault &f, const Request &r, Delivery &d);
    // Whether a LostRequest fault takes the frame before the detector sees it.
    bool takeLostRequest(const Request &r, int64_t nowMs);

    mutable std::mutex m_mutex;
    DetectorModel m_detector;
    std::vector<ActiveFault> m_faults;
    std::vector<LogEntry> m_log;
    std::size_t m_logLimit = 0;
};

} // namespace sim
