/*
 * Simulates one detector answering framed requests. answer() first advances the mode through
 * mode(), which resolves timed transitions lazily. It sends loader frames to answerLoader and
 * Modbus frames for address 0x01 to answerModbus, which dispatches by function code to the
 * register, memory and archive handlers. Those share the wire blocks (version, system,
 * supplementary, channels, live, direct, decoy), the characteristic slots, the settings memory,
 * the flash image, the write bracket, the mode deadlines and the behaviour switches. Live values,
 * the external ring and the archives are not stored as they change: they are computed from the
 * seed and from time since start, on read or on the first archive request.
 */
#include "sim/detector_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "link/frame_codec.h"
#include "sim/frame_handler.h"

namespace sim {

namespace {

// A small deterministic hash, so that archive and memory contents follow from the seed.
uint32_t mix(uint32_t a, uint32_t b)
{
    // The same pair always gives the same word. Callers XOR the seed with a different constant for
    // each archive kind, so the kinds draw separate streams.
    uint32_t x = a * 0x9E3779B9u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// The year is stored as an offset from 2000.
void putDate(const BlockLayout &layout, std::span<uint8_t> rec, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    setField(layout, rec, "Year", d.year() - 2000);
    setField(layout, rec, "Month", d.month());
    setField(layout, rec, "Day", d.day());
    setField(layout, rec, "Hour", tm.hour());
    setField(layout, rec, "Min", tm.minute());
    setField(layout, rec, "Sec", tm.second());
}

std::vector<uint8_t> header(const Request &r, std::size_t n)
{
    // The reply starts as the first n request bytes, or the whole frame when it is shorter.
    return std::vector<uint8_t>(r.frame.begin(), r.frame.begin() + std::min(n, r.frame.size()));
}

bool within(uint32_t start, uint32_t count, uint32_t base, uint32_t size)
{
    // Compares offsets by subtraction, so start + count can never overflow. Example with base
    // 0x1000 and size 0x100: start 0x10F0 with count 0x10 passes, count 0x11 fails, and start
    // 0xFFFFFFF0 fails because start - base exceeds size. An empty range at base + size passes.
    return start >= base && start - base <= size && count <= size - (start - base);
}

// Each live value moves on its own: its waves are salted with its field name.
uint32_t waveSalt(const std::string &field)
{
    // XOR each byte in, then multiply. The salt depends only on the field name, so with the same
    // seed a field's wave is the same in every model.
    uint32_t salt = 0x811C9DC5u;
    for (char ch : field)
        salt = (salt ^ static_cast<uint8_t>(ch)) * 0x01000193u;
    return salt;
}

} // namespace

DetectorModel::DetectorModel(const DetectorConfig &config)
    : m_startMs(config.startMs), m_settings(kSettingsSize), m_flash(kFlashSize, 0xFF),
      m_seed(config.seed)
{
    // Identity words live in the version block; register reads and system writes mirror them into
    // the system block.
    m_version.setWord("VersionPO", config.versionPO);
    m_version.setWord("TypeDev", config.typeDev);
    m_version.setWord("DataMake", config.dataMake);
    m_version.setWord("SerialMake", config.serialMake);
    m_version.setWord("UID0", config.uid[0]);
    m_version.setWord("UID1", config.uid[1]);
    m_version.setWord("UID2", config.uid[2]);

    QDateTime clock = config.clock;
    if (!clock.isValid())
        clock = QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9));
    // The detector clock is anchored at startMs, so clockAt and the ring epoch below are measured
    // from the same moment.
    setClock(clock, config.startMs);

    WireBlock &s = m_system;
    s.set("TimeOledOff", 30);
    s.set("SoundHz", 2000);
    s.set("Contrast", 7);
    s.set("AKBType", 3);
    s.set("SourceTemp", 1);
    s.set("Calibr_temp_value", 21.5);
    s.set("Calibr_temp_coff", 1.0);
    s.set("Calibr_press_value", 101.3);
    s.set("Calibr_press_coff", 1.0);
    s.set("NumberPSB", 25);
    s.set("FaindRadio", 1);
    s.set("FaindPress", 1);
    s.set("passw0", 0x34333231); // "12345"
    s.set("passw1", 0x35);
    s.set("TimeOffBreak", 90);
    s.set("StepStop", 600);
    s.set("RadioType", 2);
    s.set("Radio_power", 4);

    m_supplementary.set("TimeStepStop", 120);
    m_supplementary.set("CorretPeriod", 30);

    // Must run before the archives or external records read gas and Unitp from the channels.
    fillChannels();

    // Byte i is byte i % 4 of one hash per group of four, lowest first, so the settings area
    // follows from the seed alone. The flash starts filled with 0xFF instead.
    for (uint32_t i = 0; i < kSettingsSize; ++i)
        m_settings[i] =
            static_cast<uint8_t>(mix(config.seed ^ 0x5E771165u, i / 4) >> (8 * (i % 4)));

    m_ringStartMs = m_clockBaseMs;
    m_ringWritten = kExternalRing + 1000; // full and wrapped once: HistoryAddr 1000
    // The newest ring record, number m_ringWritten - 1, carries this time; externalRecord counts
    // earlier records back from it one period each.
    m_ringEpoch = clockAt(m_clockBaseMs);
}

void DetectorModel::fillChannels()
{
    // Made-up channels that only have to differ from one another, as tests read them back; they
    // belong to no real detector (sim/demo_detectors.h sets up those). By the detector's codes:
    // thermocatalytic, infrared, photo-ionisation, thermocatalytic, serial infrared module.
    static const uint32_t sensor[5] = {1, 2, 3, 1, 5};
    static const uint32_t gas[5] = {3, 1, 2, 4, 5};
    for (int c = 0; c < 5; ++c) {
        WireBlock &b = m_channels[c];
        // Even channels get unit 7 and odd channels unit 3.
        b.set("Unitp", c % 2 ? 3 : 7); // ppm and %vol, which the program converts
        b.set("Unitp_scrin", c % 2 ? 3 : 7);
        b.set("gas", gas[c]);
        b.set("gas_scrin", gas[c]);
        b.set("startRange", 0);
        // EndRange runs 100, 200 … 500, and EndMeasure half of that.
        b.set("EndRange", 100 * (c + 1));
        b.set("startMeasure", 0);
        b.set("EndMeasure", 50 * (c + 1));
        b.set("PGS0", 10.5 + c);
        b.set("PGS1", 40.25 + c);
        // An oxygen channel alarms on a falling value: its second threshold lies below its first.
        for (int p = 0; p < 4; ++p)
            b.set("Porog" + std::to_string(p),
                  gas[c] == 1 ? 20.0 - 5.0 * p + c : 5.0 * (p + 1) + c);
        b.set("Upgs0", 0.125);
        b.set("Upgs1", 1.5);
        b.set("temp0", 20);
        b.set("temp1", 21.5);
        b.set("kys_csh", 200);
        b.set("kys_PGA", 1);
        b.set("kys_PGA_enable", 1);
        b.set("porog_enable", 0x0F);
        b.set("data_correct", (12u << 24) | (2u << 16) | 2023u);
        b.set("sensor_type", sensor[c]);
        b.set("press0", 101.3);
        b.set("press1", 100.9);
        b.set("autoCalibrovka", 1);
        b.set("U_offset", 0.01);
        b.set("porog_blok_enable", 1);
        b.set("extra_param", 0);

        // Only slot 0 is filled: kind 1, five points at -20, -5, 10, 25 and 40, with values 1 +
        // 0.05·i·(c+1).
        Slot &slot = m_slots[c][0];
        slot.kind = 1;
        for (int i = 0; i < 5; ++i)
            slot.points.push_back({-20.0f + 15.0f * i, 1.0f + 0.05f * i * (c + 1)});
    }
    // Recognisably different from any channel: what sits at 0x5000 when channel 5 has moved.
    for (const FieldRow &r : kChannelBlock.rows)
        m_decoy.setWord(r.name, 0xDEC0DEC0);
}

void DetectorModel::ensureArchives()
{
    // Runs once per model. The records are built from m_ringEpoch and the seed, so they do not
    // depend on when the first archive request arrives. They do take gas and unit from the
    // channels as they stand at that first request, and later channel writes leave them unchanged.
    if (m_archivesReady)
        return;
    m_archivesReady = true;
    const uint32_t seed = m_seed;
    const QDateTime now = m_ringEpoch;
    // Rows looked up once: the lists hold 20000 records.
    auto rows = [](const BlockLayout &layout, std::initializer_list<const char *> names) {
        std::vector<const FieldRow *> out;
        for (const char *n : names)
            out.push_back(layout.find(n));
        return out;
    };
    const auto ev =
        rows(kEventRecord, {"Year", "Month", "Day", "Hour", "Min", "Sec", "TypeRecord", "number",
                            "dd1", "dd2", "value", "Gas", "Un", "level", "status"});
    auto date = [](const std::vector<const FieldRow *> &r, std::span<uint8_t> rec,
                   const QDateTime &t) {
        const QDate d = t.date();
        const QTime tm = t.time();
        setField(*r[0], rec, d.year() - 2000);
        setField(*r[1], rec, d.month());
        setField(*r[2], rec, d.day());
        setField(*r[3], rec, tm.hour());
        setField(*r[4], rec, tm.minute());
        setField(*r[5], rec, tm.second());
    };

    // 8000 events, newest at index 0, each 300..1799 s before the previous one. Bits 12 and up of
    // the hash pick the kind, bits 20 and up the channel.
    m_events.assign(8000, {});
    static const uint8_t kinds[] = {3, 4, 6, 7, 8, 9, 10, 11, 12};
    QDateTime t = now;
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        const uint32_t h = mix(seed, static_cast<uint32_t>(i));
        t = t.addSecs(-(300 + static_cast<int>(h % 1500)));
        std::span<uint8_t> rec = m_events[i];
        date(ev, rec, t);
        const uint8_t kind = kinds[(h >> 12) % sizeof kinds];
        const int ch = static_cast<int>((h >> 20) % 5);
        setField(*ev[6], rec, kind);
        setField(*ev[7], rec, ch);
        // Kind 11 carries dd1 (1..6) and dd2 (one hash byte). Every other kind carries a value
        // 0..99.9, the channel's gas and unit, a level 1..3, and status 1 when the low five hash
        // bits are zero, about one record in 32.
        if (kind == 11) {
            setField(*ev[8], rec, 1 + (h >> 24) % 6);
            setField(*ev[9], rec, (h >> 8) & 0xFF);
        } else {
            setField(*ev[10], rec, static_cast<double>(h % 1000) / 10.0);
            setField(*ev[11], rec, m_channels[ch].word("gas"));
            setField(*ev[12], rec, m_channels[ch].word("Unitp"));
            setField(*ev[13], rec, 1 + (h >> 28) % 3);
            setField(*ev[14], rec, (h & 0x1F) == 0 ? 1 : 0);
        }
    }

    std::vector<const FieldRow *> me =
        rows(kMeasureRecord, {"Year", "Month", "Day", "Hour", "Min", "Sec", "TypeRecord", "addr"});
    std::array<std::vector<const FieldRow *>, 5> chan;
    uint32_t gas[5], unit[5];
    for (int j = 0; j < 5; ++j) {
        const std::string n = std::to_string(j);
        // Starts empty; the four per-channel rows are then found by suffix, for example "value2"
        // and "porog2".
        chan[j] = rows(kMeasureRecord, {});
        for (const char *f : {"value", "Gas", "Un", "porog"})
            chan[j].push_back(kMeasureRecord.find(f + n));
        gas[j] = m_channels[j].word("gas");
        unit[j] = m_channels[j].word("Unitp");
    }
    // 12000 records, record i stamped 300·(i+1) s before the epoch, with TypeRecord cycling 0, 1,
    // 2 and addr equal to the index.
    m_measures.assign(12000, {});
    for (std::size_t i = 0; i < m_measures.size(); ++i) {
        const uint32_t h = mix(seed ^ 0xABCDu, static_cast<uint32_t>(i));
        std::span<uint8_t> rec = m_measures[i];
        date(me, rec, now.addSecs(-300 * static_cast<qint64>(i + 1)));
        setField(*me[6], rec, i % 3);
        for (int j = 0; j < 5; ++j) {
            // The value comes from the channel's live wave at the matching moment, so archives
            // agree with channelValueAt. A channel without a wave falls back to a hashed 0..49.9.
            // The porog flag is set in about one record in 17.
            setField(*chan[j][0], rec,
                     channelValueAt(j, m_ringStartMs - 300000 * static_cast<int64_t>(i + 1),
                                    static_cast<double>(mix(h, j) % 500) / 10.0));
            setField(*chan[j][1], rec, gas[j]);
            setField(*chan[j][2], rec, unit[j]);
            setField(*chan[j][3], rec, (mix(h, j + 9) % 17) == 0 ? 1 : 0);
        }
        setField(*me[7], rec, static_cast<double>(i));
    }
}

// t is milliseconds since model start. Seed and salt fix the phase and the bump placement, so
// repeated calls with the same t give the same value.
double LiveWave::at(int64_t t, uint32_t seed, uint32_t salt) const
{
    // Ramp is per minute.
    double v = base + ramp * static_cast<double>(t) / 60000.0;
    if (periodMs > 0) {
        // The phase takes one of 10000 steps around the circle.
        const double phase = 2 * std::numbers::pi * (mix(seed, salt) % 10000) / 10000.0;
        v += amplitude *
             std::sin(2 * std::numbers::pi * static_cast<double>(t % periodMs) / periodMs + phase);
    }
    if (bump != 0 && bumpEveryMs > 0 && bumpLengthMs > 0 && bumpLengthMs <= bumpEveryMs) {
        // The window t falls in and the one before, since a bump may run past its window's end.
        const int64_t k = t >= 0 ? t / bumpEveryMs : (t + 1) / bumpEveryMs - 1;
        for (int64_t w = k - 1; w <= k; ++w) {
            const uint32_t h = mix(seed ^ salt, static_cast<uint32_t>(w));
            if (h % 3 != 0) // about one window in three has a bump
                continue;
            // The bump start is offset by 0..every-length within its window, so it ends at or
            // before the window's end. Its height is 0.5 to almost 1 times bump, shaped as a
            // raised cosine that is 0 at both ends and full in the middle.
            const int64_t room = bumpEveryMs - bumpLengthMs + 1;
            const int64_t from = w * bumpEveryMs + static_cast<int64_t>((h >> 2) % room);
            const double x = static_cast<double>(t - from) / bumpLengthMs;
            if (x < 0 || x > 1)
                continue;
            const double height = bump * (0.5 + 0.5 * ((h >> 20) % 1000) / 1000.0);
            v += height * 0.5 * (1 - std::cos(2 * std::numbers::pi * x));
        }
    }
    // Limits apply only when min ≤ max, so setting min above max turns clamping off. Rounding to
    // step comes after the clamp.
    if (min <= max)
        v = std::clamp(v, min, max);
    if (step > 0)
        v = std::round(v / step) * step;
    return v;
}

const char *channelLiveField(int c)
{
    // Channel 4's value is v27, since v4..v11 carry the converter inputs. An out-of-range channel
    // is clamped to 0..4.
    static const char *const fields[5] = {"v0", "v1", "v2", "v3", "v27"};
    return fields[std::clamp(c, 0, 4)];
}

// Uses the same time base and salt as liveAt, so a value recorded for a moment equals what the
// live block showed then. otherwise covers a channel with no wave.
double DetectorModel::channelValueAt(int c, int64_t atMs, double otherwise) const
{
    const auto it = m_waves.find(channelLiveField(c));
    if (it == m_waves.end())
        return otherwise;
    return it->second.at(atMs - m_startMs, m_seed, waveSalt(it->first));
}

// clock and date are refused because liveAt rebuilds them after applying the waves and would
// overwrite any wave put on them.
void DetectorModel::setLiveWave(const std::string &field, const LiveWave &wave)
{
    const FieldRow *row = kLiveBlock.find(field);
    if (!row || field == "clock" || field == "date")
        throw std::invalid_argument("no live value " + field);
    m_waves[field] = wave;
}

WireBlock DetectorModel::liveAt(int64_t nowMs) const
{
    WireBlock shown = m_live;
    for (const auto &[field, wave] : m_waves)
        shown.set(field, wave.at(nowMs - m_startMs, m_seed, waveSalt(field)));
    const QDateTime t = clockAt(nowMs);
    // Packed as hour<<16 | minute<<8 | second, and the date as full year<<16 | month<<8 | day.
    shown.setWord("clock", static_cast<uint32_t>(t.time().hour() << 16 | t.time().minute() << 8 |
                                                 t.time().second()));
    shown.setWord("date", static_cast<uint32_t>(t.date().year() << 16 | t.date().month() << 8 |
                                                t.date().day()));
    return shown;
}

// Channels 0..3 sit at (c+1) strides. Channel 4 moves to half a stride past the first channel
// (0..4) whose sensor_type low byte is 4. With channel 2 of that kind, it moves to 3·stride +
// half. Otherwise it stays at 5 strides.
uint16_t DetectorModel::channelBase(int c) const
{
    if (c < 4)
        return static_cast<uint16_t>((c + 1) * kChannelStride);
    for (int i = 0; i < 5; ++i)
        if ((m_channels[i].word("sensor_type") & 0xFF) == 4)
            return static_cast<uint16_t>((i + 1) * kChannelStride + kChannelHalf);
    return 5 * kChannelStride;
}

void DetectorModel::setClock(const QDateTime &detectorTime, int64_t atMs)
{
    m_clockBase = detectorTime;
    m_clockBaseMs = atMs;
}

QDateTime DetectorModel::clockAt(int64_t ms) const
{
    return m_clockBase.addMSecs(ms - m_clockBaseMs);
}

Mode DetectorModel::mode(int64_t nowMs)
{
    // Transitions are resolved only when the mode is queried past its deadline. Leaving the loader
    // and restarting both end in firmware with the write bracket closed.
    const bool passing = m_mode == Mode::EnteringLoader || m_mode == Mode::LeavingLoader ||
                         m_mode == Mode::Restarting;
    if (passing && nowMs >= m_modeUntilMs) {
        if (m_mode == Mode::EnteringLoader) {
            m_mode = Mode::Loader;
        } else {
            m_mode = Mode::Firmware;
            m_writeEnabled = false;
        }
    }
    return m_mode;
}

int64_t DetectorModel::ringWrites(int64_t nowMs) const
{
    const int64_t period = m_behaviour.externalPeriodMs;
    // A period ≤ 0 freezes the ring at its starting count. With a 60000 ms period, 150000 ms after
    // the start it has advanced by 2.
    if (period <= 0 || nowMs <= m_ringStartMs)
        return m_ringWritten;
    return m_ringWritten + (nowMs - m_ringStartMs) / period;
}

uint32_t DetectorModel::historyAddr(int64_t nowMs) const
{
    return static_cast<uint32_t>(ringWrites(nowMs) % kExternalRing);
}

void DetectorModel::setExternalRecord(uint32_t position, std::vector<uint8_t> bytes)
{
    // The position is wrapped into the ring. The override is returned as stored whatever the ring
    // later writes, padded with 0xFF or cut to the record size.
    m_externalOverrides[position % kExternalRing] = std::move(bytes);
}

std::vector<uint8_t> DetectorModel::externalRecord(uint32_t position, int64_t nowMs) const
{
    const std::size_t size = static_cast<std::size_t>(externalRecordSize());
    if (auto it = m_externalOverrides.find(position); it != m_externalOverrides.end()) {
        std::vector<uint8_t> rec = it->second;
        rec.resize(size, 0xFF);
        return rec;
    }
    const int64_t written = ringWrites(nowMs);
    const int64_t ring = kExternalRing;
    // back counts how many writes ago this position was last written, and seq is that write's
    // absolute number. At start, with m_ringWritten = ring + 1000, position 999 gives back 0, the
    // newest record, and position 1000 gives back ring - 1, seq 1000, the oldest.
    const int64_t back = ((written - 1 - position) % ring + ring) % ring;
    const int64_t seq = written - 1 - back;
    std::vector<uint8_t> rec(size, 0xFF);
    // A position never yet written reads as all 0xFF.
    if (seq < 0)
        return rec;
    // Without periodic writing, timestamps are still spaced one minute apart.
    const int64_t period = m_behaviour.externalPeriodMs > 0 ? m_behaviour.externalPeriodMs : 60000;
    const QDateTime t = m_ringEpoch.addMSecs((seq - (m_ringWritten - 1)) * period);
    const int64_t atMs = m_ringStartMs + (seq - (m_ringWritten - 1)) * period;
    const uint32_t h = mix(m_seed ^ 0xE7u, static_cast<uint32_t>(seq));
    std::fill(rec.begin(), rec.end(), 0);
    // A 48-byte record uses the layout with five channels. The older layout has four channels plus
    // a charge of 80..99 and a temperature of 20..24.
    if (size == 48) {
        putDate(kExternalRecord, rec, t);
        setField(kExternalRecord, rec, "TypeRecord", seq % 3);
        for (int j = 0; j < 5; ++j) {
            const std::string n = std::to_string(j);
            setField(kExternalRecord, rec, "value" + n,
                     channelValueAt(j, atMs, static_cast<double>(mix(h, j) % 800) / 8.0));
            setField(kExternalRecord, rec, "Gas" + n, m_channels[j].word("gas"));
            setField(kExternalRecord, rec, "Un" + n, m_channels[j].word("Unitp"));
        }
    } else {
        putDate(kExternalRecordOld, rec, t);
        setField(kExternalRecordOld, rec, "TypeRecord", seq % 3);
        setField(kExternalRecordOld, rec, "ChargeAKB", 80 + h % 20);
        setField(kExternalRecordOld, rec, "Temperature", 20 + h % 5);
        for (int j = 0; j < 4; ++j) {
            const std::string n = std::to_string(j);
            setField(kExternalRecordOld, rec, "Value" + n,
                     channelValueAt(j, atMs, static_cast<double>(mix(h, j) % 800) / 8.0));
            setField(kExternalRecordOld, rec, "TypeGas" + n, m_channels[j].word("gas"));
            setField(kExternalRecordOld, rec, "TypeUnit" + n, m_channels[j].word("Unitp"));
        }
    }
    return rec;
}

std::optional<std::vector<uint8_t>> DetectorModel::answer(const Request &request, int64_t nowMs)
{
    const Mode m = mode(nowMs);
    if (request.loaderFrame) {
        // In firmware, and while entering the loader, a loader status query gets status 0. While
        // restarting or leaving the loader it gets no answer.
        if (request.cls == CommandClass::LoaderStatus && m != Mode::Loader) {
            // The firmware answers the loader's status query too: no loader running.
            if (m != Mode::Firmware && m != Mode::EnteringLoader)
                return std::nullopt;
            std::vector<uint8_t> reply{0xD0, 0x00};
            modbus::putBe32(reply, 0);
            closeReply(reply);
            return reply;
        }
        if (m != Mode::Loader)
            return std::nullopt;
        return answerLoader(request, nowMs);
    }
    // A frame for another address (or broadcast) is not this detector's to answer.
    if (m != Mode::Firmware || request.frame.empty() || request.frame[0] != 0x01)
        return std::nullopt;
    return answerModbus(request, nowMs);
}

std::optional<std::vector<uint8_t>> DetectorModel::refuse(const Request &request,
                                                          uint8_t code) const
{
    // A Modbus exception reply: the function with its high bit set, then the code. Here 1 means
    // unknown function, 2 address, 3 value and 4 a refused state.
    std::vector<uint8_t> reply{0x01, static_cast<uint8_t>(request.function | 0x80), code};
    closeReply(reply);
    return reply;
}

std::optional<std::vector<uint8_t>> DetectorModel::answerModbus(const Request &request,
                                                                int64_t nowMs)
{
    switch (request.function) {
    case 0x03:
        return readRegisters(request, nowMs);
    case 0x16:
        return writeRegisters(request, nowMs);
    case 0x84:
    case 0x85:
        return memory(request);
    case 0x66:
    case 0x67:
    case 0x68:
        // An archive request of neither length has no index or count to go by.
        if (request.cls == CommandClass::Unknown)
            return refuse(request, 0x03);
        return archive(request, nowMs);
    default:
        return refuse(request, 0x01);
    }
}

std::vector<uint8_t> DetectorModel::slotBytes(const Slot &slot) const
{
    std::vector<uint8_t> bytes(kSlotRegisters * 2u, 0);
    const uint32_t count = static_cast<uint32_t>(slot.points.size());
    // The header word is count<<16 | kind and reports every point, even when only kSlotPointsRead
    // are sent. Five points of kind 1 give 0x00050001. Point i's two floats sit at 4 + 8i and 8 +
    // 8i.
    modbus::setLe32(bytes, 0, (count << 16) | slot.kind);
    const std::size_t shown = std::min<std::size_t>(slot.points.size(), kSlotPointsRead);
    for (std::size_t i = 0; i < shown; ++i) {
        modbus::setLeFloat(bytes, 4 + 8 * i, slot.points[i].first);
        modbus::setLeFloat(bytes, 8 + 8 * i, slot.points[i].second);
    }
    return bytes;
}

void DetectorModel::storeSlot(Slot &slot, std::span<const uint8_t> data, std::size_t room)
{
    // Data beyond room is ignored, and fewer than 4 bytes leave the slot unchanged. The point
    // count is the smallest of the header's count, the whole pairs present and kSlotPointsStored.
    // A header 0x00080004 with 36 bytes keeps 4 points.
    data = data.first(std::min(data.size(), room));
    if (data.size() < 4)
        return;
    const uint32_t head = modbus::getLe32(data, 0);
    std::size_t n = head >> 16;
    n = std::min({n, (data.size() - 4) / 8, static_cast<std::size_t>(kSlotPointsStored)});
    slot.kind = static_cast<uint16_t>(head & 0xFFFF);
    slot.points.clear();
    for (std::size_t i = 0; i < n; ++i)
        slot.points.push_back(
            {modbus::getLeFloat(data, 4 + 8 * i), modbus::getLeFloat(data, 8 + 8 * i)});
}

std::optional<std::vector<uint8_t>> DetectorModel::readRegisters(const Request &request,
                                                                 int64_t nowMs)
{
    const uint32_t start = request.address;
    // The byte count of the reply is one byte.
    if (request.count > 127)
        return refuse(request, 0x03);
    const std::size_t want = request.count * 2u;
    std::vector<uint8_t> source;
    std::size_t offset = 0;
    auto take = [&](std::span<const uint8_t> block, uint32_t first) {
        source.assign(block.begin(), block.end());
        offset = (start - first) * 2u;
    };
    auto in = [&](uint32_t first, uint32_t registers) {
        return start >= first && start < first + registers;
    };

    // The first block containing the starting register is chosen, and the reply runs from there.
    // Bytes past that block's end are sent as 0.
    if (in(kRegVersion, 16)) {
        take(m_version.bytes(), kRegVersion);
    } else if (in(kRegSystem, kSystemBlock.size / 2)) {
        WireBlock shown = m_system;
        for (const char *f : {"TypeDev", "DataMake", "SerialMake"})
            shown.setWord(f, m_version.word(f));
        // A behaviour override wins. Otherwise the word is the history address, with the top bit
        // set when external flash is on.
        const uint32_t vector = m_behaviour.archiveVector.value_or(
            (m_externalFlash ? 0x80000000u : 0u) | historyAddr(nowMs));
        shown.setWord("archiveVector", vector);
        take(shown.bytes(), kRegSystem);
    } else if (in(kRegSupplementary, kSupplementaryBlock.size / 2)) {
        // Compared as signed: a VersionPO at or below 0x02000102 has no supplementary block and
        // refuses the read.
        if (static_cast<int32_t>(m_version.word("VersionPO")) <= 0x02000102)
            return refuse(request, 0x02);
        take(m_supplementary.bytes(), kRegSupplementary);
    } else if (in(kRegLive, kLiveBlock.size / 2)) {
        take(liveAt(nowMs).bytes(), kRegLive);
    } else {
        bool found = false;
        // For each channel its block is tried first, then its four slots at base + stride·(f+1).
        for (int c = 0; c < 5 && !found; ++c) {
            const uint32_t base = channelBase(c);
            if (in(base, kChannelBlock.size / 2)) {
                take(m_channels[c].bytes(), base);
                found = true;
            }
            for (int f = 0; f < 4 && !found; ++f) {
                const uint32_t at = base + kSlotStride * (f + 1u);
                if (in(at, kSlotRegisters)) {
                    take(slotBytes(m_slots[c][f]), at);
                    found = true;
                }
            }
        }
        // The decoy block and decoy slots (kind 0xDE, no points) answer at 5 strides only while
        // channel 4 has moved away from there.
        if (!found && channelBase(4) != 5 * kChannelStride) {
            if (in(5 * kChannelStride, kChannelBlock.size / 2)) {
                take(m_decoy.bytes(), 5 * kChannelStride);
                found = true;
            }
            for (int f = 0; f < 4 && !found; ++f) {
                const uint32_t at = 5 * kChannelStride + kSlotStride * (f + 1u);
                if (in(at, kSlotRegisters)) {
                    Slot decoy;
                    decoy.kind = 0xDE;
                    take(slotBytes(decoy), at);
                    found = true;
                }
            }
        }
        if (!found)
            return refuse(request, 0x02);
    }

    std::vector<uint8_t> reply{0x01, 0x03, static_cast<uint8_t>(want & 0xFF)};
    for (std::size_t i = 0; i < want; ++i)
        reply.push_back(offset + i < source.size() ? source[offset + i] : 0);
    closeReply(reply);
    return reply;
}

std::optional<std::vector<uint8_t>> DetectorModel::writeRegisters(const Request &request,
                                                                  int64_t nowMs)
{
    const uint32_t start = request.address;
    const std::span<const uint8_t> data = request.data;

    // The key text ends at the first zero byte. Only the configured enable and disable texts
    // change the bracket, and the reply's third byte reports the bracket's new state.
    if (request.cls == CommandClass::WriteKey) {
        std::string text;
        for (uint8_t b : data) {
            if (b == 0)
                break;
            text.push_back(static_cast<char>(b));
        }
        if (text == m_behaviour.enableText)
            m_writeEnabled = true;
        else if (text == m_behaviour.disableText)
            m_writeEnabled = false;
        else
            return refuse(request, 0x03);
        std::vector<uint8_t> reply{0x01, 0x16, static_cast<uint8_t>(m_writeEnabled ? 1 : 0)};
        closeReply(reply);
        return reply;
    }

    // A time write passes even with the bracket closed. The switch decides between a silent drop
    // and exception 4.
    if (m_behaviour.strictBracket && !m_writeEnabled && request.cls != CommandClass::TimeWrite) {
        if (m_behaviour.refuseWithException)
            return refuse(request, 0x04);
        return std::nullopt;
    }

    // The reply echoes the first six request bytes. Correction and board test then overwrite byte
    // 2 with their result.
    std::vector<uint8_t> reply = header(request, 6);
    auto oneByte = [&]() -> int {
        return data.empty() ? -1 : data[0];
    };

    switch (request.cls) {
    case CommandClass::SystemWrite: {
        // The identity words are copied in first, so a partial write leaves them as the version
        // block has them. Copying them back afterwards lets a system write change TypeDev,
        // DataMake and SerialMake.
        for (const char *f : {"TypeDev", "DataMake", "SerialMake"})
            m_system.setWord(f, m_version.word(f));
        m_system.writeFrom((start - kRegSystem) * 2u, data);
        for (const char *f : {"TypeDev", "DataMake", "SerialMake"})
            m_version.setWord(f, m_system.word(f));
        break;
    }
    case CommandClass::SupplementaryWrite:
        if (static_cast<int32_t>(m_version.word("VersionPO")) <= 0x02000102)
            return refuse(request, 0x02);
        // The block is written from its start, whatever the register address.
        m_supplementary.writeFrom(0, data);
        break;
    case CommandClass::DirectWrite:
        m_direct.writeFrom(0, data);
        // The detector keeps its sound, vibration and charge switches from the direct block and
        // reports them in its system block; the test outputs and the board test's charge mode
        // (4) last only for the test.
        for (const char *f : {"SoundOnOff", "VibroOnOff"})
            m_system.setWord(f, m_direct.word(f));
        if (m_direct.word("ChargeOnOff") != 4)
            m_system.setWord("ChargeOnOff", m_direct.word("ChargeOnOff"));
        break;
    case CommandClass::TimeWrite: {
        if (data.size() < kTimeBlock.size)
            return refuse(request, 0x03);
        // Big-endian words: hour<<16 | minute<<8 | second, and full year<<16 | month<<8 | day. An
        // impossible date or time is refused.
        const uint32_t hms = modbus::getBe32(data, 0);
        const uint32_t ymd = modbus::getBe32(data, 4);
        const QDate d(static_cast<int>(ymd >> 16), (ymd >> 8) & 0xFF, ymd & 0xFF);
        const QTime t((hms >> 16) & 0xFFFF, (hms >> 8) & 0xFF, hms & 0xFF);
        if (!d.isValid() || !t.isValid())
            return refuse(request, 0x03);
        // The clock is re-anchored at nowMs, so it runs on from the written time.
        setClock(QDateTime(d, t), nowMs);
        break;
    }
    case CommandClass::Correction: {
        if (data.size() < kCorrectionBlock.size)
            return refuse(request, 0x03);
        Correction c;
        c.reg = static_cast<uint16_t>(start);
        c.ch = modbus::getBe32(data, 0);
        c.concentration = modbus::getBcd(data, 4);
        m_lastCorrection = c;
        // The low three bits of the channel word pick the configured result.
        reply[2] = m_behaviour.correctionResult[c.ch & 7];
        break;
    }
    case CommandClass::BoardTest:
        ++m_boardTests;
        reply[2] = m_behaviour.boardTestResult;
        break;
    case CommandClass::SettingsCopy:
        // 0x55 snapshots the system block, channels and slots, then stamps DataCopy in the live
        // system block, so the snapshot keeps the earlier date. 0xAA restores the snapshot and,
        // without one, gives exception 4.
        if (oneByte() == 0x55) {
            SettingsCopy copy;
            copy.system.assign(m_system.bytes().begin(), m_system.bytes().end());
            for (int c = 0; c < 5; ++c)
                copy.channels[c].assign(m_channels[c].bytes().begin(), m_channels[c].bytes().end());
            copy.slotTable = m_slots;
            m_copy = std::move(copy);
            const QDate d = clockAt(nowMs).date();
            modbus::setBe32(m_system.bytes(), kSystemBlock.find("DataCopy")->offset,
                            static_cast<uint32_t>(d.year() << 16 | d.month() << 8 | d.day()));
        } else if (oneByte() == 0xAA) {
            if (!m_copy)
                return refuse(request, 0x04);
            m_system.writeFrom(0, m_copy->system);
            for (int c = 0; c < 5; ++c)
                std::copy(m_copy->channels[c].begin(), m_copy->channels[c].end(),
                          m_channels[c].bytes().begin());
            m_slots = m_copy->slotTable;
            // Like a restart, the restore closes the write bracket.
            m_writeEnabled = false;
        } else {
            return refuse(request, 0x03);
        }
        break;
    case CommandClass::GotoLoader:
        if (oneByte() != 0x01)
            return refuse(request, 0x03);
        // mode() moves on to the loader once loaderEnterMs has passed. Until then the model
        // answers only the loader status query.
        m_mode = Mode::EnteringLoader;
        m_modeUntilMs = nowMs + m_behaviour.loaderEnterMs;
        break;
    case CommandClass::Restart:
        if (oneByte() != 0x01)
            return refuse(request, 0x03);
        ++m_restarts;
        m_writeEnabled = false;
        m_mode = Mode::Restarting;
        m_modeUntilMs = nowMs + m_behaviour.restartMs;
        break;
    case CommandClass::ChannelWrite:
    case CommandClass::WholeChannelWrite:
    case CommandClass::SlotWrite: {
        bool found = false;
        // The address alone decides what is written. A channel base takes at most 120 bytes into
        // the block. A whole-channel write also fills slot f from offset
        // kWholeChannelSlotOffset·(f+1), at most that many bytes each, and skips slots whose
        // offset lies past the data.
        for (int c = 0; c < 5 && !found; ++c) {
            const uint32_t base = channelBase(c);
            if (start == base) {
                m_channels[c].writeFrom(0, data.first(std::min<std::size_t>(data.size(), 120)));
                if (request.cls == CommandClass::WholeChannelWrite) {
                    for (int f = 0; f < 4; ++f) {
                        const std::size_t at = kWholeChannelSlotOffset * (f + 1u);
                        if (at < data.size())
                            storeSlot(m_slots[c][f], data.subspan(at), kWholeChannelSlotOffset);
                    }
                }
                found = true;
            }
            for (int f = 0; f < 4 && !found; ++f) {
                if (start == base + kSlotStride * (f + 1u)) {
                    storeSlot(m_slots[c][f], data, data.size());
                    found = true;
                }
            }
        }
        // The decoy block accepts writes only while channel 4 has moved.
        if (!found && channelBase(4) != 5 * kChannelStride && start == 5 * kChannelStride) {
            m_decoy.writeFrom(0, data.first(std::min<std::size_t>(data.size(), 120)));
            found = true;
        }
        if (!found)
            return refuse(request, 0x02);
        break;
    }
    default:
        return refuse(request, 0x02);
    }
    closeReply(reply);
    return reply;
}

std::optional<std::vector<uint8_t>> DetectorModel::memory(const Request &request)
{
    const uint32_t addr = request.address;
    const uint32_t len = request.count;
    // Outside the settings area, the switch decides between silence and exception 2.
    if (!within(addr, len, kSettingsBase, kSettingsSize)) {
        if (m_behaviour.outsideAreaSilent)
            return std::nullopt;
        return refuse(request, 0x02);
    }
    std::vector<uint8_t> reply = header(request, 9);
    const std::size_t at = addr - kSettingsBase;
    // A read reply is the nine-byte request header followed by the bytes asked for.
    if (request.cls == CommandClass::MemoryRead) {
        reply.insert(reply.end(), m_settings.begin() + at, m_settings.begin() + at + len);
    } else {
        if (m_behaviour.strictBracket && !m_writeEnabled) {
            if (!m_behaviour.refuseWithException)
                return std::nullopt;
            return refuse(request, 0x04);
        }
        // The data must be exactly the length named. With memoryWriteRefused the status byte is 1
        // and memory stays unchanged.
        if (request.data.size() != len)
            return refuse(request, 0x03);
        uint8_t status = 0;
        if (m_behaviour.memoryWriteRefused)
            status = 1;
        else
            std::copy(request.data.begin(), request.data.end(), m_settings.begin() + at);
        reply.push_back(status);
    }
    closeReply(reply);
    return reply;
}

std::optional<std::vector<uint8_t>> DetectorModel::archive(const Request &request, int64_t nowMs)
{
    const uint32_t first = request.address;
    const uint32_t n = request.count;
    // Event records are 16 bytes, measure records 52, and ring records externalRecordSize().
    const uint32_t recordSize = request.cls == CommandClass::ArchiveEvent ? 16
                                : request.cls == CommandClass::ArchiveMeasure
                                    ? 52
                                    : externalRecordSize();
    // The byte count of the reply is 16 bits.
    if (n * recordSize > 0xFFFF)
        return refuse(request, 0x03);
    std::vector<uint8_t> body;
    uint32_t delivered = n;
    std::size_t size = 0;
    switch (request.cls) {
    case CommandClass::ArchiveEvent:
        ensureArchives();
        size = 16;
        for (uint32_t i = 0; i < n; ++i) {
            // Indices past the list still send a 0xFF record, counted in the byte count.
            if (first + i < m_events.size())
                body.insert(body.end(), m_events[first + i].begin(), m_events[first + i].end());
            else
                body.insert(body.end(), size, 0xFF);
        }
        break;
    case CommandClass::ArchiveMeasure:
        ensureArchives();
        size = 52;
        for (uint32_t i = 0; i < n; ++i) {
            if (first + i < m_measures.size())
                body.insert(body.end(), m_measures[first + i].begin(), m_measures[first + i].end());
            else
                body.insert(body.end(), size, 0xFF);
        }
        break;
    default: {
        size = static_cast<std::size_t>(externalRecordSize());
        // The start index is wrapped into the ring. A run crossing the end continues at position 0
        // when ringWraps is set. Otherwise every record past the end is 0xFF, and the byte count
        // stops at the first of them while the body still carries them all.
        const uint32_t start = first % kExternalRing;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t pos = start + i;
            if (pos >= kExternalRing) {
                if (!m_behaviour.ringWraps) {
                    if (delivered == n)
                        delivered = i;
                    body.insert(body.end(), size, 0xFF);
                    continue;
                }
                pos -= kExternalRing;
            }
            const std::vector<uint8_t> rec = externalRecord(pos, nowMs);
            body.insert(body.end(), rec.begin(), rec.end());
        }
        break;
    }
    }
    const uint32_t bytes = static_cast<uint32_t>(delivered * size);
    std::vector<uint8_t> reply{0x01, request.function};
    modbus::putBe16(reply, static_cast<uint16_t>(bytes));
    reply.insert(reply.end(), body.begin(), body.end());
    closeReply(reply);
    return reply;
}

std::optional<std::vector<uint8_t>> DetectorModel::answerLoader(const Request &request,
                                                                int64_t nowMs)
{
    const std::span<const uint8_t> f = request.frame;
    // A frame shorter than 15 bytes, or whose little-endian length at byte 1 is not its size minus
    // 2, gets no answer.
    if (f.size() < 15)
        return std::nullopt;
    const uint32_t length = modbus::getLe32(f, 1);
    const uint32_t addr = request.address;
    const uint32_t len = request.count;
    if (length != f.size() - 2)
        return std::nullopt;

    // The reply is the function byte and three little-endian words: 13 (plus n for a read), the
    // address and the length. The status reply is instead D0 00 and the configured ready status.
    std::vector<uint8_t> reply{request.function};
    auto putLe = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            reply.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    switch (request.cls) {
    case CommandClass::LoaderStatus:
        reply = {0xD0, 0x00};
        modbus::putBe32(reply, m_behaviour.loaderReadyStatus);
        break;
    case CommandClass::LoaderWrite:
        // A write must carry exactly len bytes inside the flash. A read may start anywhere in the
        // flash and is cut short at its end.
        if (request.data.size() != len || !within(addr, len, kFlashBase, kFlashSize))
            return std::nullopt;
        std::copy(request.data.begin(), request.data.end(), m_flash.begin() + (addr - kFlashBase));
        putLe(13);
        putLe(addr);
        putLe(len);
        break;
    case CommandClass::LoaderRead: {
        if (addr < kFlashBase || addr - kFlashBase >= kFlashSize)
            return std::nullopt;
        const uint32_t n = std::min(len, kFlashSize - (addr - kFlashBase));
        putLe(n + 13);
        putLe(addr);
        putLe(n);
        const auto from = m_flash.begin() + (addr - kFlashBase);
        reply.insert(reply.end(), from, from + n);
        break;
    }
    case CommandClass::LoaderReset:
        putLe(13);
        putLe(addr);
        putLe(len);
        // The model stays silent until loaderLeaveMs has passed, then mode() returns it to
        // firmware with the bracket closed.
        m_mode = Mode::LeavingLoader;
        m_modeUntilMs = nowMs + m_behaviour.loaderLeaveMs;
        break;
    default:
        return std::nullopt;
    }
    closeReply(reply);
    return reply;
}

} // namespace sim
