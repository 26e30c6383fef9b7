/*
 * Turns raw request frames into classified requests, lets the detector model answer them and bends
 * the answers by the switched-on faults, logging every frame. The path runs through handle():
 * parseRequest() classifies the frame, requestCrcOk() checks its CRC, takeLostRequest() may
 * swallow it, the model answers, and each active fault in the order added is matched by applies()
 * and carried out by applyFault(). Faults that edit bytes inside a reply rebuild its CRC with
 * recrc(), so only BadCrc and CrcStandardOrder break the check. Every public method takes m_mutex,
 * so the faults, the log and the model are touched by one thread at a time.
 */
#include "sim/frame_handler.h"

#include <algorithm>

#include "link/frame_codec.h"

namespace sim {

namespace {

// Channel register bases sit every 0x800 from 0x1000 up to 0x5800: 0x2800 has low bits 0x800 and
// matches, 0x2900 does not.
bool isChannelBase(uint32_t reg)
{
    return reg >= 0x1000 && reg < 0x6000 && ((reg & 0x0FFF) == 0 || (reg & 0x0FFF) == 0x800);
}

// Slot starts lie 0x100, 0x200, 0x300 or 0x400 above a channel base, judged on the low 11 bits:
// 0x2B00 gives 0x300 and matches, 0x2850 gives 0x050 and does not.
bool isSlot(uint32_t reg)
{
    const uint32_t low = reg & 0x7FF;
    return reg >= 0x1000 && reg < 0x6000 && low >= 0x100 && low <= 0x400 && (low & 0xFF) == 0;
}

// Requests carry the CRC low byte first, the reverse of replies; at least one byte must precede
// the two CRC bytes.
bool requestCrcOk(std::span<const uint8_t> frame)
{
    if (frame.size() < 3)
        return false;
    const uint16_t crc = modbus::crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// For faults that edit a reply after it was closed: the last two bytes are dropped and a fresh CRC
// is appended; a reply shorter than two bytes is left alone.
void recrc(std::vector<uint8_t> &reply)
{
    if (reply.size() < 2)
        return;
    reply.resize(reply.size() - 2);
    closeReply(reply);
}

bool isArchive(CommandClass c)
{
    return c == CommandClass::ArchiveEvent || c == CommandClass::ArchiveMeasure ||
           c == CommandClass::ArchiveExternal;
}

// Event and measurement records have fixed sizes; the external size is derived from the reply,
// less 6 bytes of header and CRC, divided by the requested records: 10 records in a 486-byte reply
// give 48. With no records it falls back to 48.
std::size_t recordSize(const Request &r, std::size_t replyBytes, uint32_t records)
{
    if (r.cls == CommandClass::ArchiveEvent)
        return 16;
    if (r.cls == CommandClass::ArchiveMeasure)
        return 52;
    return records ? (replyBytes - 6) / records : 48;
}

} // namespace

// Indexed by the enumerator's value, so this list must follow CommandClass's order; a value past
// its end gives "?".
const char *className(CommandClass c)
{
    static const char *const names[] = {
        "Identity",          "SystemRead",  "ChannelRead",  "SlotRead",           "LiveRead",
        "SupplementaryRead", "OtherRead",   "WriteKey",     "ChannelWrite",       "SlotWrite",
        "WholeChannelWrite", "SystemWrite", "DirectWrite",  "SupplementaryWrite", "TimeWrite",
        "Correction",        "BoardTest",   "SettingsCopy", "GotoLoader",         "Restart",
        "OtherWrite",        "MemoryRead",  "MemoryWrite",  "ArchiveExternal",    "ArchiveEvent",
        "ArchiveMeasure",    "LoaderWrite", "LoaderRead",   "LoaderReset",        "LoaderStatus",
        "Unknown",
    };
    const auto i = static_cast<std::size_t>(c);
    return i < std::size(names) ? names[i] : "?";
}

// The CRC covers every byte already in the reply, so anything appended later needs recrc().
void closeReply(std::vector<uint8_t> &reply)
{
    const uint16_t crc = modbus::crc16(reply);
    reply.push_back(static_cast<uint8_t>(crc >> 8));
    reply.push_back(static_cast<uint8_t>(crc & 0xFF));
}

// A frame too short or of an unknown shape comes back with its class left at the Request default.
Request parseRequest(std::span<const uint8_t> frame)
{
    Request r;
    r.frame = frame;
    if (frame.size() < 4)
        return r;
    const std::size_t body = frame.size() - 2; // CRC excluded
    const uint8_t first = frame[0];
    // A frame not addressed to 1 is a loader frame only when its first byte is one of the four
    // loader commands.
    if (first != 0x01) {
        if (first != 0x66 && first != 0x55 && first != 0xDD && first != 0xD0)
            return r;
        r.loaderFrame = true;
        r.function = first;
        // Loader frames hold the command byte, a length word at 1 (read by the pty server), a
        // little-endian address at 5 and count at 9, then data from 13 up to the CRC.
        if (frame.size() < 15)
            return r;
        r.address = modbus::getLe32(frame, 5);
        r.count = modbus::getLe32(frame, 9);
        r.data = frame.subspan(13, body - 13);
        r.cls = first == 0x66   ? CommandClass::LoaderWrite
                : first == 0x55 ? CommandClass::LoaderRead
                : first == 0xDD ? CommandClass::LoaderReset
                                : CommandClass::LoaderStatus;
        return r;
    }
    r.function = frame[1];
    switch (r.function) {
    // Reads are classed by their start address alone; the register count plays no part.
    case 0x03: {
        if (frame.size() < 8)
            return r;
        r.address = modbus::getBe16(frame, 2);
        r.count = modbus::getBe16(frame, 4);
        const uint32_t a = r.address;
        r.cls = a == 0x00E0                 ? CommandClass::Identity
                : a >= 0xB000 && a < 0xB042 ? CommandClass::SystemRead
                : a == 0xA000               ? CommandClass::LiveRead
                : a == 0xB400               ? CommandClass::SupplementaryRead
                : isChannelBase(a)          ? CommandClass::ChannelRead
                : isSlot(a)                 ? CommandClass::SlotRead
                                            : CommandClass::OtherRead;
        return r;
    }
    // Address at 2, count at 4, data from 7; a channel-base write with more than 120 data bytes
    // counts as a whole-channel write.
    case 0x16: {
        if (frame.size() < 9)
            return r;
        r.address = modbus::getBe16(frame, 2);
        r.count = modbus::getBe16(frame, 4);
        r.data = frame.subspan(7, body - 7);
        const uint32_t a = r.address;
        if (a == 0xFF00)
            r.cls = CommandClass::WriteKey;
        else if (isChannelBase(a))
            r.cls =
                r.data.size() > 120 ? CommandClass::WholeChannelWrite : CommandClass::ChannelWrite;
        else if (isSlot(a))
            r.cls = CommandClass::SlotWrite;
        else if (a >= 0xB000 && a < 0xB042)
            r.cls = CommandClass::SystemWrite;
        else if (a == 0xB500)
            r.cls = CommandClass::DirectWrite;
        else if (a == 0xB400)
            r.cls = CommandClass::SupplementaryWrite;
        else if (a == 0xCC00)
            r.cls = CommandClass::TimeWrite;
        else if (a == 0xC000 || a == 0xC010)
            r.cls = CommandClass::Correction;
        else if (a == 0xC020)
            r.cls = CommandClass::BoardTest;
        else if (a == 0xC100)
            r.cls = CommandClass::SettingsCopy;
        else if (a == 0xCD00)
            r.cls = CommandClass::GotoLoader;
        else if (a == 0xCE00)
            r.cls = CommandClass::Restart;
        else
            r.cls = CommandClass::OtherWrite;
        return r;
    }
    // Memory frames carry 0x06 at byte 2, a 32-bit address at 3 and a 16-bit count at 7; data,
    // empty for a read, follows from 9.
    case 0x84:
    case 0x85:
        if (frame.size() < 11 || frame[2] != 0x06)
            return r;
        r.address = modbus::getBe32(frame, 3);
        r.count = modbus::getBe16(frame, 7);
        r.data = frame.subspan(9, body - 9);
        r.cls = r.function == 0x84 ? CommandClass::MemoryRead : CommandClass::MemoryWrite;
        return r;
    // Told apart by length: a 19-byte 0x66 frame carries a 32-bit address, a 17-byte frame of any
    // of the three a 16-bit one; any other length stays unclassified.
    case 0x66:
    case 0x67:
    case 0x68:
        if (frame.size() == 19 && r.function == 0x66) {
            r.address = modbus::getBe32(frame, 2);
            r.count = modbus::getBe16(frame, 6);
        } else if (frame.size() == 17) {
            r.address = modbus::getBe16(frame, 2);
            r.count = modbus::getBe16(frame, 4);
        } else {
            return r;
        }
        r.cls = r.function == 0x66   ? CommandClass::ArchiveExternal
                : r.function == 0x67 ? CommandClass::ArchiveEvent
                                     : CommandClass::ArchiveMeasure;
        return r;
    default:
        return r;
    }
}

FrameHandler::FrameHandler(const DetectorConfig &config) : m_detector(config) {}

// A new fault starts with no frames seen or applied.
void FrameHandler::addFault(const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back({fault});
}

void FrameHandler::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// A copy taken under the lock, so the caller can read it while frames keep arriving.
std::vector<LogEntry> FrameHandler::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void FrameHandler::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void FrameHandler::setLogLimit(std::size_t entries)
{
    std::lock_guard lock(m_mutex);
    m_logLimit = entries;
}

// Only entries still kept count, so a log limit lowers the result.
int FrameHandler::count(CommandClass cls) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_log.begin(), m_log.end(),
                                          [cls](const LogEntry &e) { return e.cls == cls; }));
}

// Scope and start time come first; kinds that edit a particular reply layout also need a reply
// long enough for the bytes they touch. FlashReadBack needs its target inside this read's data:
// address 0x1000 with a 271-byte reply (256 data bytes) matches targets 0x1000 to 0x10FF.
bool FrameHandler::applies(const ActiveFault &f, const Request &r, int64_t nowMs,
                           const std::vector<uint8_t> &reply) const
{
    const Fault &fault = f.fault;
    if (nowMs < fault.fromMs)
        return false;
    if (fault.scope.cls && *fault.scope.cls != r.cls)
        return false;
    if (fault.scope.address && *fault.scope.address != r.address)
        return false;
    switch (fault.kind) {
    case FaultKind::ArchiveCount:
    case FaultKind::InvalidDates:
        // Archive kinds need at least the four header bytes and the CRC.
        return isArchive(r.cls) && reply.size() >= 6;
    case FaultKind::LoaderStatus:
        // Only a reply of exactly 8 bytes, the shape whose status word sits at byte 2.
        return r.cls == CommandClass::LoaderStatus && reply.size() == 8;
    case FaultKind::LoaderLength:
        return r.cls == CommandClass::LoaderRead && reply.size() >= 15;
    case FaultKind::FlashReadBack:
        return r.cls == CommandClass::LoaderRead && reply.size() >= 15 &&
               fault.target >= r.address && fault.target - r.address < reply.size() - 15;
    default:
        return true;
    }
}

// Runs before the model answers, with an empty reply, so only scope and start time decide. `seen`
// grows only on matching frames: with skip 2 the first two matching frames get through. The first
// fault that takes the frame ends the search, and the model never sees it.
bool FrameHandler::takeLostRequest(const Request &r, int64_t nowMs)
{
    for (ActiveFault &f : m_faults) {
        if (f.fault.kind != FaultKind::LostRequest ||
            (f.fault.count >= 0 && f.applied >= f.fault.count) || !applies(f, r, nowMs, {}))
            continue;
        if (f.seen++ < f.fault.skip)
            continue;
        ++f.applied;
        return true;
    }
    return false;
}

// Returns false when nothing may be sent; every other kind edits d in place.
bool FrameHandler::applyFault(const Fault &f, const Request &r, Delivery &d)
{
    std::vector<uint8_t> &reply = d.bytes;
    switch (f.kind) {
    case FaultKind::Silence:
        return false;
    case FaultKind::BadCrc:
        // Flips bits in the last byte, which in a whole reply is the CRC's low byte.
        if (!reply.empty())
            reply.back() ^= 0x5A;
        break;
    case FaultKind::CrcStandardOrder:
        // Swapping the CRC bytes gives the low-byte-first order that requests use.
        if (reply.size() >= 2)
            std::swap(reply[reply.size() - 2], reply[reply.size() - 1]);
        break;
    case FaultKind::Truncate:
        // A negative value counts as 0 and empties the reply; a reply already short enough stays
        // whole.
        if (reply.size() > static_cast<std::size_t>(std::max(f.value, 0)))
            reply.resize(static_cast<std::size_t>(std::max(f.value, 0)));
        break;
    case FaultKind::ExtraBytes:
        reply.insert(reply.end(), static_cast<std::size_t>(std::max(f.value, 0)), 0x00);
        break;
    case FaultKind::LateReply:
        // Delays and spreads of several matching faults add up.
        d.delayMs += f.value;
        break;
    case FaultKind::SlowReply:
        d.spreadMs += f.value;
        break;
    case FaultKind::Exception:
        // A loader frame has no address byte, so its refusal starts with the command byte.
        if (r.loaderFrame)
            reply = {r.function, 0x80, static_cast<uint8_t>(f.value)};
        else
            reply = {0x01, static_cast<uint8_t>(r.function | 0x80), static_cast<uint8_t>(f.value)};
        closeReply(reply);
        break;
    // The byte count at 2 and 3 becomes (requested records + value) times the record size, never
    // below 0; the records themselves stay. E.g. 4 measurement records with value 2 announce 6 ×
    // 52 = 312, written as 0x01 0x38.
    case FaultKind::ArchiveCount: {
        const uint32_t records = r.count;
        const std::size_t size = recordSize(r, reply.size(), records);
        const int64_t announced = std::max<int64_t>(0, static_cast<int64_t>(records) + f.value) *
                                  static_cast<int64_t>(size);
        reply[2] = static_cast<uint8_t>(announced >> 8);
        reply[3] = static_cast<uint8_t>(announced);
        recrc(reply);
        break;
    }
    case FaultKind::InvalidDates: {
        const std::size_t size = recordSize(r, reply.size(), r.count);
        // Whole records from byte 4 up to the CRC; a partial last record is left as it is.
        for (std::size_t at = 4; size && at + size <= reply.size() - 2; at += size) {
            reply[at + 0] = 255; // year byte
            reply[at + 1] = 0;   // month
            reply[at + 2] = 0;   // day
            reply[at + 3] = 24;  // hour
        }
        recrc(reply);
        break;
    }
    case FaultKind::LoaderStatus:
        // The status word at byte 2, high byte first.
        modbus::setBe32(reply, 2, static_cast<uint32_t>(f.value));
        recrc(reply);
        break;
    case FaultKind::LoaderLength:
        // The length word at byte 9, low byte first.
        modbus::setLe32(reply, 9, static_cast<uint32_t>(f.value));
        recrc(reply);
        break;
    case FaultKind::FlashReadBack:
        // applies() has already placed the target inside the data, which starts at byte 13.
        reply[13 + (f.target - r.address)] ^= static_cast<uint8_t>(f.value ? f.value : 0x01);
        recrc(reply);
        break;
    case FaultKind::LostRequest:
        return false; // taken before the detector answers (takeLostRequest)
    }
    return true;
}

// A frame with a bad CRC is logged but not answered and not counted by any fault. The faults then
// run in the order added: each matching one past its skip uses up one of its count, and a Silence
// ends the walk, so later faults neither see nor count that frame.
std::optional<Delivery> FrameHandler::handle(std::span<const uint8_t> frame, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    const Request request = parseRequest(frame);
    LogEntry entry;
    entry.timeMs = nowMs;
    entry.request.assign(frame.begin(), frame.end());
    entry.cls = request.cls;
    entry.address = request.address;
    entry.count = request.count;
    entry.crcOk = requestCrcOk(frame);

    std::optional<Delivery> out;
    if (entry.crcOk && !takeLostRequest(request, nowMs)) {
        std::optional<std::vector<uint8_t>> reply = m_detector.answer(request, nowMs);
        if (reply) {
            Delivery d{std::move(*reply), 0};
            bool silent = false;
            for (ActiveFault &f : m_faults) {
                // LostRequest faults were dealt with before the model answered; used-up faults are
                // passed over.
                if (f.fault.kind == FaultKind::LostRequest ||
                    (f.fault.count >= 0 && f.applied >= f.fault.count))
                    continue;
                if (!applies(f, request, nowMs, d.bytes))
                    continue;
                if (f.seen++ < f.fault.skip)
                    continue;
                ++f.applied;
                if (!applyFault(f.fault, request, d)) {
                    silent = true;
                    break;
                }
            }
            if (!silent)
                out = std::move(d);
        }
    }
    // A silent frame is logged with an empty reply and no delay.
    if (out) {
        entry.reply = out->bytes;
        entry.delayMs = out->delayMs;
    }
    m_log.push_back(std::move(entry));
    // Dropped in halves, so that a long run does not shift the whole log on every frame.
    if (m_logLimit > 0 && m_log.size() >= 2 * m_logLimit)
        m_log.erase(m_log.begin(), m_log.begin() + static_cast<long>(m_logLimit));
    return out;
}

} // namespace sim
