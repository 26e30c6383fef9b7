#pragma once
// The simulated detector's state and its answers: identity, system block, five channels with
// four characteristic slots each, live values with the detector's own clock, supplementary block
// behind the firmware gate, direct outputs, write bracket, corrections and board test, settings
// copy, the 128 KiB settings memory, the three archives and the loader with its 1 MiB flash.
// Time is given with every request (milliseconds of the clock in force), so the model runs on
// virtual time as well as on the wall clock.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>

#include "sim/request.h"
#include "sim/wire_layouts.h"

namespace sim {

struct DetectorConfig
{
    uint32_t versionPO = 0x02000103; // 2.00.01.03: above the supplementary block's gate
    uint32_t typeDev = 0x30000019;   // second family, execution 25
    uint32_t dataMake = (5u << 24) | (3u << 16) | 2021u; // 5 March 2021
    uint32_t serialMake = 0x0457;
    std::array<uint32_t, 3> uid{0x0012AB34, 0x00000001, 0xFFFFFFFF};
    uint32_t seed = 1; // archive and memory contents
    // The detector's clock at startMs; invalid means 2024-03-07 14:05:09.
    QDateTime clock;
    int64_t startMs = 0;
};

// One characteristic slot: keeps up to 31 points, a read returns at most 19 of them.
struct Slot
{
    uint16_t kind = 0;
    std::vector<std::pair<float, float>> points;
};

enum class Mode : uint8_t
{
    Firmware,
    EnteringLoader,
    Loader,
    LeavingLoader,
    Restarting
};

// A live value that moves with the simulated time t (milliseconds since the detector's startMs):
// base + amplitude * sin(2 pi t / period + phase) + ramp * t / 60000, plus now and then a smooth
// bump (a raised cosine of `bumpLength`) that starts somewhere in some of the windows of
// `bumpEvery`. The phase, which windows get a bump, where in the window it starts and its height
// (half to all of `bump`) follow from the detector's seed and the field, so a run repeats for the
// same seed and detectors of different seeds do not move in step. The result is held within
// [min, max] and rounded to `step`, as the detector's own readings are.
struct LiveWave
{
    double base = 0;
    double amplitude = 0;
    int64_t periodMs = 0; // 0: no sine
    double ramp = 0;      // per minute
    double bump = 0;      // largest bump height (negative: a dip)
    int64_t bumpEveryMs = 0;
    int64_t bumpLengthMs = 0;
    double min = -1e9;
    double max = 1e9;
    double step = 0; // 0: not rounded

    double at(int64_t t, uint32_t seed, uint32_t salt) const;
};

// The live value field of channel c (0 to 4): v0 to v3, and v27 for the fifth channel.
const char *channelLiveField(int c);

// How the detector behaves where the protocol leaves it open; tests change these freely.
struct Behaviour
{
    // Write-enable and write-disable texts: a phrase, a blank and a six-digit code.
    std::string enableText = "SERVICE MODE 190410";
    std::string disableText = "SERVICE MODE 000000";
    // Refuse writes outside the write bracket (the time write is exempt).
    bool strictBracket = false;
    bool refuseWithException = false; // else refused writes get no reply
    // Result code of a correction by the channel number it carries (0 to 7), and of the board test.
    std::array<uint8_t, 8> correctionResult{};
    uint8_t boardTestResult = 0;
    int64_t loaderEnterMs = 500; // go-to-loader until the loader answers
    int64_t loaderLeaveMs = 500; // loader reset until the firmware answers
    int64_t restartMs = 1000;    // restart: silent this long
    uint32_t loaderReadyStatus = 1;
    // A block running past the end of the external ring wraps to position 0; otherwise it stops
    // there: its byte count covers the records up to the end and the rest of the reply is 0xFF.
    bool ringWraps = true;
    int64_t externalPeriodMs = 60000; // one external record per period; 0 stops the ring
    bool memoryWriteRefused = false;  // memory writes answered with status 1 and not stored
    bool outsideAreaSilent = false;   // memory outside the settings area: silence, else refusal
    // The archive vector the system block reports; none: external flag and ring write position.
    std::optional<uint32_t> archiveVector;
};

class DetectorModel
{
public:
    explicit DetectorModel(const DetectorConfig &config = {});

    Behaviour &behaviour() { return m_behaviour; }

    // Identity, stored once: the version block and the system block share these words.
    WireBlock &version() { return m_version; }
    void setVersionPO(uint32_t v) { m_version.setWord("VersionPO", v); }
    void setTypeDev(uint32_t v) { m_version.setWord("TypeDev", v); }
    uint32_t typeDev() const { return m_version.word("TypeDev"); }
    int execution() const { return static_cast<int>(typeDev() & 0xFF); }

    WireBlock &system() { return m_system; }
    WireBlock &channel(int c) { return m_channels.at(c); }
    Slot &slot(int c, int f) { return m_slots.at(c).at(f); }
    // What the registers at 0x5000 hold while channel 5 lives behind a double sensor.
    WireBlock &channel5Decoy() { return m_decoy; }
    // The live values as stored; a value with a wave (setLiveWave) is replaced by the wave's value
    // at the moment of each read.
    WireBlock &live() { return m_live; }
    void setLiveWave(const std::string &field, const LiveWave &wave);
    void clearLiveWaves() { m_waves.clear(); }
    const std::map<std::string, LiveWave> &liveWaves() const { return m_waves; }
    // The live values block as a read at nowMs delivers it: waves applied, the clock words set.
    WireBlock liveAt(int64_t nowMs) const;
    // What channel c's live value was at atMs by its wave; `otherwise` when it has none. The
    // archives record what the live values showed, so the two agree.
    double channelValueAt(int c, int64_t atMs, double otherwise) const;
    WireBlock &supplementary() { return m_supplementary; }
    WireBlock &direct() { return m_direct; }

    // Register base of channel c (0 to 4), with the double-sensor rule for channel 5.
    uint16_t channelBase(int c) const;

    // The detector's clock.
    void setClock(const QDateTime &detectorTime, int64_t atMs);
    QDateTime clockAt(int64_t ms) const;

    bool writeEnabled() const { return m_writeEnabled; }
    void setWriteEnabled(bool on) { m_writeEnabled = on; }
    Mode mode(int64_t nowMs);
    void setMode(Mode mode) { m_mode = mode; }

    // The settings area as raw bytes (backup and restore move it whole); it is a store of its
    // own and not kept in step with the register blocks.
    std::vector<uint8_t> &settingsMemory() { return m_settings; }
    std::vector<uint8_t> &flash() { return m_flash; }

    // Archives. Events and measurements: index 0 is the newest record. The external ring
    // advances by one record per period of simulated time.
    std::vector<std::array<uint8_t, 16>> &events()
    {
        ensureArchives();
        return m_events;
    }
    std::vector<std::array<uint8_t, 52>> &measurements()
    {
        ensureArchives();
        return m_measures;
    }
    void setExternalFlash(bool on) { m_externalFlash = on; }
    bool externalFlash() const { return m_externalFlash; }
    // Write position of the ring (HistoryAddr) and the record at a ring position, at a moment.
    uint32_t historyAddr(int64_t nowMs) const;
    std::vector<uint8_t> externalRecord(uint32_t position, int64_t nowMs) const;
    void setExternalRecord(uint32_t position, std::vector<uint8_t> bytes);
    int externalRecordSize() const { return execution() >= 20 ? 48 : 40; }

    // What the detector was last told.
    struct Correction
    {
        uint16_t reg = 0;
        uint32_t ch = 0;
        double concentration = 0;
    };
    std::optional<Correction> lastCorrection() const { return m_lastCorrection; }
    int boardTests() const { return m_boardTests; }
    int restarts() const { return m_restarts; }
    bool hasSettingsCopy() const { return m_copy.has_value(); }

    // The reply to a request (CRC included, high byte first), or nothing for silence.
    std::optional<std::vector<uint8_t>> answer(const Request &request, int64_t nowMs);

private:
    struct SettingsCopy
    {
        std::vector<uint8_t> system;
        std::array<std::vector<uint8_t>, 5> channels;
        std::array<std::array<Slot, 4>, 5> slotTable;
    };

    std::optional<std::vector<uint8_t>> answerModbus(const Request &request, int64_t nowMs);
    std::optional<std::vector<uint8_t>> answerLoader(const Request &request, int64_t nowMs);
    std::optional<std::vector<uint8_t>> readRegisters(const Request &request, int64_t nowMs);
    std::optional<std::vector<uint8_t>> writeRegisters(const Request &request, int64_t nowMs);
    std::optional<std::vector<uint8_t>> memory(const Request &request);
    std::optional<std::vector<uint8_t>> archive(const Request &request, int64_t nowMs);
    std::optional<std::vector<uint8_t>> refuse(const Request &request, uint8_t code) const;
    std::vector<uint8_t> slotBytes(const Slot &slot) const;
    static void storeSlot(Slot &slot, std::span<const uint8_t> data, std::size_t room);
    // The lists are made on first use: most tests never read an archive.
    void ensureArchives();
    void fillChannels();
    int64_t ringWrites(int64_t nowMs) const;

    Behaviour m_behaviour;
    WireBlock m_version{kVersionBlock};
    WireBlock m_system{kSystemBlock};
    std::array<WireBlock, 5> m_channels{WireBlock(kChannelBlock), WireBlock(kChannelBlock),
                                        WireBlock(kChannelBlock), WireBlock(kChannelBlock),
                                        WireBlock(kChannelBlock)};
    std::array<std::array<Slot, 4>, 5> m_slots;
    WireBlock m_decoy{kChannelBlock};
    WireBlock m_live{kLiveBlock};
    WireBlock m_supplementary{kSupplementaryBlock};
    WireBlock m_direct{kDirectBlock};

    QDateTime m_clockBase;
    int64_t m_clockBaseMs = 0;
    int64_t m_startMs = 0; // origin of the live waves' time
    std::map<std::string, LiveWave> m_waves;

    bool m_writeEnabled = false;
    Mode m_mode = Mode::Firmware;
    int64_t m_modeUntilMs = 0;

    std::vector<uint8_t> m_settings;
    std::vector<uint8_t> m_flash;
    std::optional<SettingsCopy> m_copy;
    std::optional<Correction> m_lastCorrection;
    int m_boardTests = 0;
    int m_restarts = 0;

    bool m_archivesReady = false;
    std::vector<std::array<uint8_t, 16>> m_events;
    std::vector<std::array<uint8_t, 52>> m_measures;
    bool m_externalFlash = true;
    uint32_t m_seed = 1;
    int64_t m_ringStartMs = 0; // moment at which m_ringWritten records had been written
    int64_t m_ringWritten = 0;
    QDateTime m_ringEpoch; // detector time of the record written at m_ringStartMs
    std::map<uint32_t, std::vector<uint8_t>> m_externalOverrides;
};

} // namespace sim
