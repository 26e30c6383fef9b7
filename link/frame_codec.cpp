/*
 * Computes the Modbus CRC-16 from tables built at compile time, reads and writes fixed-width
 * fields at byte offsets in either byte order, and converts numbers to and from the detector's
 * packed-decimal word. crc16 runs every byte through crcStep; appendCrc and replyCrcOk build on it
 * and differ in which CRC byte comes first. Each offset accessor first asks fits() whether the
 * field lies inside the span, so a misplaced field reads as 0 and a misplaced write is dropped.
 * The packed-decimal helpers pair bcdEncode and bcdDecode with the big-endian 32-bit accessors.
 */
#include "link/frame_codec.h"

#include <array>
#include <bit>
#include <cmath>

namespace modbus {
namespace {

// The reflected CRC-16 table (polynomial 0xA001), split into the classic Modbus byte pair:
// auchCRCHi holds the low byte of each entry and auchCRCLo its high byte, as the register step
// below combines them.
struct CrcTables
{
    std::array<uint8_t, 256> hi{};
    std::array<uint8_t, 256> lo{};
};

// Each entry is the byte i shifted right eight times, with the polynomial XORed in whenever a 1
// bit drops out. Being constexpr, both tables exist before the program runs.
constexpr CrcTables makeCrcTables()
{
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) ? (entry >> 1) ^ 0xA001u : entry >> 1;
        t.hi[i] = static_cast<uint8_t>(entry & 0xFF);
        t.lo[i] = static_cast<uint8_t>(entry >> 8);
    }
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();
constexpr const std::array<uint8_t, 256> &auchCRCHi = kCrc.hi;
constexpr const std::array<uint8_t, 256> &auchCRCLo = kCrc.lo;

// A swapped pair of tables or a wrong polynomial stops the build here instead of producing bad
// frames.
static_assert(auchCRCHi[1] == 0xC1 && auchCRCLo[1] == 0xC0 && auchCRCHi[255] == 0x40 &&
              auchCRCLo[255] == 0x40);

// Equivalent to (reg >> 8) ^ table[(reg ^ symb) & 0xFF] on the whole 16-bit entry; the entry is
// only rebuilt from its two stored halves.
constexpr uint16_t crcStep(uint16_t reg, uint8_t symb)
{
    const uint8_t index = static_cast<uint8_t>((reg & 0xFF) ^ symb);
    const uint8_t newLo = static_cast<uint8_t>((reg >> 8) ^ auchCRCHi[index]);
    const uint8_t newHi = auchCRCLo[index];
    return static_cast<uint16_t>((newHi << 8) | newLo);
}

// The subtraction runs only once at <= size is known, so no at + width sum can wrap. Example: size
// 5, at 3, width 4 leaves 2 < 4, so the field does not fit.
bool fits(std::size_t size, std::size_t at, std::size_t width)
{
    return at <= size && size - at >= width;
}

constexpr uint32_t kSignBit = 0x80000000u;
constexpr double kMaxMantissa = 999999.0;

} // namespace

uint16_t crc16(std::span<const uint8_t> bytes)
{
    // An empty span returns this starting value unchanged.
    uint16_t reg = 0xFFFF;
    for (const uint8_t b : bytes)
        reg = crcStep(reg, b);
    return reg;
}

void appendCrc(std::vector<uint8_t> &frame)
{
    const uint16_t crc = crc16(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool replyCrcOk(std::span<const uint8_t> frame)
{
    if (frame.size() < 3)
        return false;
    const std::size_t n = frame.size();
    // Reads the last two bytes high byte first, which is the reverse of the order appendCrc
    // writes.
    const uint16_t sent = static_cast<uint16_t>((frame[n - 2] << 8) | frame[n - 1]);
    return crc16(frame.first(n - 2)) == sent;
}

void putBe16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putBe32(std::vector<uint8_t> &out, uint32_t v)
{
    putBe16(out, static_cast<uint16_t>(v >> 16));
    putBe16(out, static_cast<uint16_t>(v));
}

uint16_t getBe16(std::span<const uint8_t> bytes, std::size_t at)
{
    if (!fits(bytes.size(), at, 2))
        return 0;
    return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

uint32_t getBe32(std::span<const uint8_t> bytes, std::size_t at)
{
    if (!fits(bytes.size(), at, 4))
        return 0;
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
           (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}

void setBe32(std::span<uint8_t> bytes, std::size_t at, uint32_t v)
{
    if (!fits(bytes.size(), at, 4))
        return;
    bytes[at] = static_cast<uint8_t>(v >> 24);
    bytes[at + 1] = static_cast<uint8_t>(v >> 16);
    bytes[at + 2] = static_cast<uint8_t>(v >> 8);
    bytes[at + 3] = static_cast<uint8_t>(v);
}

uint16_t getLe16(std::span<const uint8_t> bytes, std::size_t at)
{
    if (!fits(bytes.size(), at, 2))
        return 0;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t getLe32(std::span<const uint8_t> bytes, std::size_t at)
{
    if (!fits(bytes.size(), at, 4))
        return 0;
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

void setLe16(std::span<uint8_t> bytes, std::size_t at, uint16_t v)
{
    if (!fits(bytes.size(), at, 2))
        return;
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

void setLe32(std::span<uint8_t> bytes, std::size_t at, uint32_t v)
{
    if (!fits(bytes.size(), at, 4))
        return;
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    bytes[at + 2] = static_cast<uint8_t>(v >> 16);
    bytes[at + 3] = static_cast<uint8_t>(v >> 24);
}

// The four bytes are taken as raw IEEE bits; when they don't fit, the 0 from getLe32 becomes
// +0.0f.
float getLeFloat(std::span<const uint8_t> bytes, std::size_t at)
{
    return std::bit_cast<float>(getLe32(bytes, at));
}

void setLeFloat(std::span<uint8_t> bytes, std::size_t at, float v)
{
    setLe32(bytes, at, std::bit_cast<uint32_t>(v));
}

uint32_t reverseBytes32(uint32_t v)
{
    // Example: 0x11223344 becomes 0x44332211. Applying it twice restores the input.
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Example: {1, 2, 3} becomes {2, 1, 3}.
void swapWordBytes(std::span<uint8_t> bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

uint32_t bcdEncode(double value)
{
    uint32_t sign = 0;
    double a = value;
    // Minus zero does not compare below 0, so it goes out as plus zero.
    if (a < 0) {
        sign = kSignBit;
        a = -a;
    }
    // Written so that not-a-number fails the comparison and is clamped too.
    if (!(a <= kMaxMantissa))
        a = kMaxMantissa;
    uint32_t e = 0;
    // Scales until six digits are in use, at most seven times because the exponent has three bits.
    // Example: 12.34 becomes 123400 with e = 4. Zero runs all seven steps, so it encodes as
    // 0x07000000.
    while (a < 100000.0 && e < 7) {
        a *= 10.0;
        ++e;
    }
    // The detector's format truncates after this nudge, which absorbs the representation error
    // of the scaling; the sixth digit is rounded up only from 0.9 of a unit.
    if (a != 0)
        a += 0.1;
    uint32_t mantissa = static_cast<uint32_t>(a);
    // Reached when the nudge carries past six digits. Example: 99999.99 scales to 999999.9, the
    // nudge makes 1000000, and the clamp brings it back to 999999.
    if (mantissa > 999999)
        mantissa = 999999;
    uint32_t digits = 0;
    // The lowest decimal digit goes to bits 0-3. For 123400 the digits field is 0x123400, so 12.34
    // encodes as 0x04123400.
    for (int shift = 0; shift < 24; shift += 4) {
        digits |= (mantissa % 10) << shift;
        mantissa /= 10;
    }
    return digits | (e << 24) | sign;
}

float bcdDecode(uint32_t word)
{
    double m = 0;
    double weight = 1;
    for (int shift = 0; shift < 24; shift += 4) {
        // A nibble above 9 counts at face value.
        m += double((word >> shift) & 0xF) * weight;
        weight *= 10;
    }
    // One division by an exact power of ten keeps the result correctly rounded.
    constexpr double kPowers[8] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
    // Masking with 0x7 keeps the index within kPowers. Example: 0x04123400 gives 123400 / 1e4 =
    // 12.34.
    double result = m / kPowers[(word >> 24) & 0x7];
    if (word & kSignBit)
        result = -result;
    return static_cast<float>(result);
}

// A field past the span's end reads as 0, which decodes to 0.0f.
float getBcd(std::span<const uint8_t> bytes, std::size_t at)
{
    return bcdDecode(getBe32(bytes, at));
}

void putBcd(std::vector<uint8_t> &out, double value)
{
    putBe32(out, bcdEncode(value));
}

void setBcd(std::span<uint8_t> bytes, std::size_t at, double value)
{
    setBe32(bytes, at, bcdEncode(value));
}

} // namespace modbus
