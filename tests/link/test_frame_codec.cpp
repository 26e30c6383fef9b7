/*
 * Tests the modbus frame codec. crc16 is checked against the standard check value, fixed request
 * frames and a bitwise reference. appendCrc closes a request low byte first, while replyCrcOk
 * reads a reply's CRC high byte first. Big- and little-endian field access is covered, including
 * fields that do not fit the buffer. The BCD word packs a sign bit, a count of decimal places and
 * six digits, and the tests cover how its encoder clamps and rounds.
 */
#include "link/frame_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

using namespace modbus;

namespace {

std::vector<uint8_t> bytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Bit-by-bit CRC-16/MODBUS, to check the table-driven one against.
uint16_t referenceCrc(std::span<const uint8_t> bytes)
{
    // Starts at 0xFFFF and xors each byte into the low end. It then shifts right eight times,
    // folding in the reflected polynomial 0xA001 whenever a 1 drops out, and applies no final xor.
    uint16_t reg = 0xFFFF;
    for (const uint8_t b : bytes) {
        reg ^= b;
        for (int i = 0; i < 8; ++i)
            reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0xA001) : reg >> 1;
    }
    return reg;
}

} // namespace

TEST(FrameCodecCrc, CheckValueAndByteOrders)
{
    std::vector<uint8_t> frame = bytesOf("123456789");
    // 0x4B37 is the standard CRC-16/MODBUS check value for the ASCII string "123456789".
    EXPECT_EQ(crc16(frame), 0x4B37);

    appendCrc(frame); // requests: low byte first
    ASSERT_EQ(frame.size(), 11u);
    EXPECT_EQ(frame[9], 0x37);
    EXPECT_EQ(frame[10], 0x4B);
    // replyCrcOk takes the last two bytes high first, so these bytes read as 0x374B and do not
    // match.
    EXPECT_FALSE(replyCrcOk(frame)) << "a reply with its CRC low byte first must fail";

    std::vector<uint8_t> reply = bytesOf("123456789");
    reply.push_back(0x4B); // replies: high byte first
    reply.push_back(0x37);
    EXPECT_TRUE(replyCrcOk(reply));

    reply[3] ^= 0x10;
    EXPECT_FALSE(replyCrcOk(reply));
}

TEST(FrameCodecCrc, GoldenRequestFrames)
{
    struct Case
    {
        std::vector<uint8_t> body;
        uint8_t crcLo, crcHi;
    };
    const Case cases[] = {
        {{0x01, 0x03, 0x00, 0xE0, 0x00, 0x10}, 0x45, 0xF0}, // version read
        {{0x01, 0x03, 0xB0, 0x00, 0x00, 0x42}, 0xE3, 0x3B},
        {{0x01, 0x03, 0x10, 0x00, 0x00, 0x3C}, 0x41, 0x1B},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> frame = c.body;
        appendCrc(frame);
        ASSERT_EQ(frame.size(), c.body.size() + 2);
        EXPECT_EQ(frame[frame.size() - 2], c.crcLo);
        EXPECT_EQ(frame[frame.size() - 1], c.crcHi);
    }
}

TEST(FrameCodecCrc, TableAgreesWithBitwiseComputation)
{
    std::mt19937 gen(2120);
    std::uniform_int_distribution<int> byte(0, 255);
    // Covers every length from 0 to 299 with a fixed seed, so any failure repeats. Length 0
    // compares the two starting values, both 0xFFFF.
    for (std::size_t len = 0; len < 300; ++len) {
        std::vector<uint8_t> data(len);
        for (uint8_t &b : data)
            b = static_cast<uint8_t>(byte(gen));
        ASSERT_EQ(crc16(data), referenceCrc(data)) << "length " << len;
    }
}

TEST(FrameCodecCrc, ShortRepliesNeverPass)
{
    // An empty body has the CRC 0xFFFF: two bytes FF FF would pass if length went unchecked.
    const std::vector<uint8_t> twoBytes = {0xFF, 0xFF};
    EXPECT_FALSE(replyCrcOk(twoBytes));
    EXPECT_FALSE(replyCrcOk(std::span<const uint8_t>(twoBytes).first(1)));
    EXPECT_FALSE(replyCrcOk({}));
    // The smallest reply that can pass: one byte and its CRC.
    std::vector<uint8_t> one = {0x01};
    const uint16_t crc = crc16(one);
    one.push_back(static_cast<uint8_t>(crc >> 8));
    one.push_back(static_cast<uint8_t>(crc));
    EXPECT_TRUE(replyCrcOk(one));
}

TEST(FrameCodecBytes, BigAndLittleEndianFields)
{
    std::vector<uint8_t> out;
    putBe16(out, 0x1234);
    putBe32(out, 0xA1B2C3D4);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(getBe16(out, 0), 0x1234);
    EXPECT_EQ(getBe32(out, 2), 0xA1B2C3D4u);
    EXPECT_EQ(getLe16(out, 0), 0x3412);
    EXPECT_EQ(getLe32(out, 2), 0xD4C3B2A1u);

    std::vector<uint8_t> buf(8, 0);
    setBe32(buf, 0, 0x01020304);
    setLe32(buf, 4, 0x01020304);
    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3, 4, 4, 3, 2, 1}));
    setLe16(buf, 1, 0xBEEF);
    EXPECT_EQ(buf[1], 0xEF);
    EXPECT_EQ(buf[2], 0xBE);

    setLeFloat(buf, 0, -2.5f);
    EXPECT_EQ(buf[0], 0x00); // -2.5f is 0xC0200000
    EXPECT_EQ(buf[1], 0x00);
    EXPECT_EQ(buf[2], 0x20);
    EXPECT_EQ(buf[3], 0xC0);
    EXPECT_EQ(getLeFloat(buf, 0), -2.5f);

    EXPECT_EQ(reverseBytes32(0x12345678), 0x78563412u);
    EXPECT_EQ(reverseBytes32(reverseBytes32(0xDEADBEEF)), 0xDEADBEEFu);

    std::vector<uint8_t> words = {1, 2, 3, 4, 5};
    // Bytes swap within each pair; the odd trailing byte has no partner and stays put.
    swapWordBytes(words);
    EXPECT_EQ(words, (std::vector<uint8_t>{2, 1, 4, 3, 5}));
}

TEST(FrameCodecBytes, FieldsOutsideTheSpanAreNotTouched)
{
    std::vector<uint8_t> buf = {1, 2, 3};
    // Getters return 0 when a field does not fit, including at offset SIZE_MAX, where offset plus
    // width would wrap round to a small number.
    EXPECT_EQ(getBe32(buf, 0), 0u);
    EXPECT_EQ(getLe32(buf, 0), 0u);
    EXPECT_EQ(getBe16(buf, 2), 0);
    EXPECT_EQ(getLe16(buf, std::numeric_limits<std::size_t>::max()), 0);
    // Every setter here reaches past the 3-byte buffer, so none of them writes anything, not even
    // the bytes that would fit.
    setBe32(buf, 0, 0xFFFFFFFF);
    setLe32(buf, 1, 0xFFFFFFFF);
    setLe16(buf, 2, 0xFFFF);
    setBcd(buf, 0, 1.0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(getBe16(buf, 1), 0x0203); // a field ending exactly at the end still fits
}

TEST(FrameCodecBcd, EncodeTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        uint32_t word;
    };
    // The encoder takes the most decimal places, up to 7, that keep the scaled value below
    // 1000000: 12.34 takes 4 places, as 123400 × 10^-4. Values of a million or more, NaN and the
    // infinities clamp to 999999 with no places, and only minus infinity keeps its sign.
    const Case cases[] = {
        {12.34, 0x04123400},     {-2.5, 0x85250000},
        {0.0, 0x07000000},       {-0.0, 0x07000000}, // minus zero goes out as plus zero
        {1500000, 0x00999999},   {std::nan(""), 0x00999999},
        {inf, 0x00999999},       {-inf, 0x80999999},
        {999999, 0x00999999},    {999999.95, 0x00999999},
        {99999.996, 0x01999999}, // rounds to 1000000 after scaling: held, e untouched
        {99999.94, 0x01999999},  {100000, 0x00100000},
        {123456.85, 0x00123456}, // truncation: the sixth digit rounds up only from 0.9
        {123456.95, 0x00123457}, {0.01, 0x07100000},
        {0.00001, 0x07000100},   {1e-9, 0x07000000},
        {-1e-9, 0x87000000}, // a tiny negative keeps its sign bit
        {-4e-8, 0x87000000},     {0.8f, 0x06800000},
        {1.15f, 0x05115000}, // 114999.9976 after scaling: needs the scaling done in double
        {-123.456, 0x83123456},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bcdEncode(c.value), c.word) << c.value;
}

TEST(FrameCodecBcd, DecodeTable)
{
    struct Case
    {
        uint32_t word;
        float value;
    };
    const Case cases[] = {
        {0x04123400, 12.34f},     {0x85250000, -2.5f},      {0x07000000, 0.0f},
        {0x7C123400, 12.34f}, // bits 27-30 play no part
        {0x000000AF, 115.0f}, // nibbles above 9 count at face value
        {0x00FFFFFF, 1666665.0f}, {0x00999999, 999999.0f},  {0x07000100, 0.00001f},
        {0x83123456, -123.456f},  {0x07999999, 0.0999999f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bcdDecode(c.word), c.value) << std::hex << c.word;
    EXPECT_TRUE(std::signbit(bcdDecode(0x80000000)));
}

TEST(FrameCodecBcd, RoundTripLosesLessThanOneUnitOfTheSixthDigit)
{
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> exponent(-2.0, 6.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::pow(10.0, exponent(gen));
        // Values above 999999 clamp instead of rounding, so the bounds below do not hold for them.
        if (x > 999999.0)
            continue;
        // unit is one step of the sixth significant digit. For x = 12.34, floor(log10 x) is 1 and
        // unit is 10^-4, the last place of 12.3400.
        const double unit = std::pow(10.0, std::floor(std::log10(x)) - 5);
        const double back = bcdDecode(bcdEncode(x));
        const double slack = x * 1e-7; // the decoded value is a float
        // The encoder may lose up to nine tenths of that step and gain up to one tenth. So back
        // lies between x − 0.9 unit and x + 0.1 unit, widened by float precision.
        ASSERT_LT(x - back, 0.9 * unit + slack) << x;
        ASSERT_GT(x - back, -0.1 * unit - slack) << x;
        ASSERT_EQ(bcdDecode(bcdEncode(-x)), -back) << x;
    }
}

TEST(FrameCodecBcd, BigEndianFields)
{
    std::vector<uint8_t> out = {0xAA};
    putBcd(out, 12.34);
    // putBcd appends the word high byte first after what the vector already holds; setBcd
    // overwrites the same four bytes in place.
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x04, 0x12, 0x34, 0x00}));
    EXPECT_EQ(getBcd(out, 1), 12.34f);
    setBcd(out, 1, -2.5);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x85, 0x25, 0x00, 0x00}));
}
