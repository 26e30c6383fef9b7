// The archive record's byte image: where each member's fields lie, which bytes the members share,
// and that writing one member leaves the others' bytes alone.

#include <gtest/gtest.h>

#include <cstring>

#include "data/archive_record.h"

namespace {

// Fills byte i with i + 1, so any byte a setter leaves alone can be checked later against its own
// index plus one: byte 19 holds 20, byte 28 holds 29.
TTypeHistoryR4 patterned()
{
    TTypeHistoryR4 r;
    for (std::size_t i = 0; i < C_Length_TTypeHistoryR4; ++i)
        r.setByteAt(i, uint8_t(i + 1));
    return r;
}

TEST(ArchiveRecord, MeasurementFieldsLieAtTheirOffsets)
{
    TTypeHistoryR4_Measure m;
    m.head.Data = 45000.5;
    m.head.Year = 2024;
    m.head.Month = 3;
    m.head.Day = 7;
    m.head.Hour = 14;
    m.head.Min = 5;
    m.head.Sec = 9;
    m.head.TypeRecord = 2;
    m.error = 0x5A;
    for (std::size_t j = 0; j < 6; ++j)
        m.ch[j] = {float(j) + 0.5f, uint8_t(10 + j), uint8_t(20 + j), uint8_t(j), uint8_t(j + 1)};
    m.addr = 0x01020304;

    // Starting from the pattern rather than from zeros is what lets the checks below tell bytes
    // setMeas writes from bytes it skips.
    TTypeHistoryR4 r = patterned();
    r.setMeas(m);
    const auto &img = r.image();
    double data;
    std::memcpy(&data, img.data(), 8);
    EXPECT_EQ(data, 45000.5);
    EXPECT_EQ(img[8], 0xE8); // 2024 little-endian
    EXPECT_EQ(img[9], 0x07);
    EXPECT_EQ(img[12], 3);
    EXPECT_EQ(img[17], 2);
    EXPECT_EQ(img[18], 0x5A);
    EXPECT_EQ(img[19], 20); // the gap byte keeps what it held
    float v;
    // Channels begin at byte 20 and take 8 bytes each. Channel 5 starts at 60 with its float, its
    // next byte (64) holds 10 + 5 = 15, and channel 2's last byte (20 + 16 + 7 = 43) holds j + 1 =
    // 3.
    std::memcpy(&v, &img[20 + 8 * 5], 4);
    EXPECT_EQ(v, 5.5f);
    EXPECT_EQ(img[20 + 8 * 5 + 4], 15);
    EXPECT_EQ(img[20 + 8 * 2 + 7], 3);
    // The address fills bytes 68 to 71 little-endian, so 0x01020304 puts 0x04 first and 0x01 last.
    EXPECT_EQ(img[68], 0x04);
    EXPECT_EQ(img[71], 0x01);

    const TTypeHistoryR4_Measure back = r.Meas();
    EXPECT_EQ(back.head.Year, 2024);
    EXPECT_EQ(back.ch[5].Un, 25);
    EXPECT_EQ(back.addr, 0x01020304);
    EXPECT_EQ(r.Data(), 45000.5);
}

TEST(ArchiveRecord, MembersShareTheirBytes)
{
    TTypeHistoryR4 r = patterned();
    // Reading the current member and changing three fields keeps every other field at its
    // patterned value, so only the bytes of those three may differ.
    TTypeHistoryR4_Event_Corr e = r.Ev_Corr();
    e.number = 4;
    e.status = 8;
    e.value = 2.5f;
    r.setEv_Corr(e);
    // The correction's channel number is the error event's dd[0]; its status is the status of
    // the measurement's channel slot 0.
    EXPECT_EQ(r.Ev_Err().dd[0], 4);
    EXPECT_EQ(r.Meas().ch[0].status, 8);
    EXPECT_EQ(r.Meas().ch[0].value, 2.5f);
    // Bytes 28 onward and byte 19 must still hold i + 1, so the correction event writes nothing
    // past byte 27 and skips the gap byte.
    for (std::size_t i = 28; i < C_Length_TTypeHistoryR4; ++i) {
        EXPECT_EQ(r.byteAt(i), uint8_t(i + 1)) << i;
    }
    EXPECT_EQ(r.byteAt(19), 20);

    TTypeHistoryR4 s = patterned();
    TTypeHistoryR4_Event_Error err = s.Ev_Err();
    err.dd[9] = 0xEE;
    s.setEv_Err(err);
    // dd[9] lies at byte 27 while byte 28 keeps 29, so the error event ends where channel slot 0
    // ends.
    EXPECT_EQ(s.byteAt(27), 0xEE);
    EXPECT_EQ(s.byteAt(28), 29);

    TTypeHistoryR4 t = patterned();
    // Writing back what was just read must leave the whole record equal to a fresh pattern.
    t.setEv_Sys(t.Ev_Sys());
    EXPECT_EQ(t, patterned());
    TTypeHistoryR4_array raw = t.Massiv();
    // Bytes 1, 2, 3, 4 read as one little-endian int32 give 0x04030201; element 15 spans bytes 60
    // to 63, so -1 turns them all to 0xFF while byte 64 keeps 65.
    EXPECT_EQ(raw[0], 0x04030201);
    raw[15] = -1;
    t.setMassiv(raw);
    EXPECT_EQ(t.byteAt(63), 0xFF);
    EXPECT_EQ(t.byteAt(64), 65);
}

TEST(ArchiveRecord, DateCorrection)
{
    struct Case
    {
        int32_t year;
        uint8_t month, day, hour, min, sec;
        int32_t y;
        uint8_t mo, d, h, mi, s;
    };
    // Each field is judged on its own: in the third case year, month and day become 2000-01-01
    // while the valid time is kept, and the last case shows 2200-12-31 stays as it is.
    const Case cases[] = {
        {2024, 3, 7, 14, 5, 9, 2024, 3, 7, 14, 5, 9},
        {2255, 0, 0, 24, 60, 60, 2000, 1, 1, 0, 0, 0},
        {1999, 13, 32, 23, 59, 59, 2000, 1, 1, 23, 59, 59},
        {2200, 12, 31, 0, 0, 0, 2200, 12, 31, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        TTypeHistoryR4 r = patterned();
        TTypeHistoryR4_Head h = r.head();
        h.Year = c.year;
        h.Month = c.month;
        h.Day = c.day;
        h.Hour = c.hour;
        h.Min = c.min;
        h.Sec = c.sec;
        r.setHead(h);
        correctHistoryDate(r);
        const TTypeHistoryR4_Head got = r.head();
        EXPECT_EQ(got.Year, c.y);
        EXPECT_EQ(got.Month, c.mo);
        EXPECT_EQ(got.Day, c.d);
        EXPECT_EQ(got.Hour, c.h);
        EXPECT_EQ(got.Min, c.mi);
        EXPECT_EQ(got.Sec, c.s);
        // TypeRecord sits at byte 17, which the pattern sets to 18, so this shows the correction
        // leaves it alone.
        EXPECT_EQ(got.TypeRecord, 18);
    }
}

TEST(ArchiveRecord, OlderLayoutImage)
{
    TTypeHistory h;
    h.Year = 2019;
    h.Month = 5;
    h.Temperature = 0xF6;
    h.statusGasalert = {1, 2, 3};
    h.ValueChannal = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    h.Porog = {1, 0, 2, 0, 3};
    h.TypeGas = {7, 8, 9, 10, 11};
    h.TypeUnit = {1, 1, 2, 2, 3};
    // The older layout has its own image: year at byte 0 (2019 is 0x07E3), month at 4, temperature
    // at 11, five floats from 16 to 35, then five-byte runs for Porog at 36, TypeGas at 41 and
    // TypeUnit at 46, with byte 51 left zero.
    const THistoryImage img = encodeHistory(h);
    EXPECT_EQ(img[0], 0xE3);
    EXPECT_EQ(img[4], 5);
    EXPECT_EQ(img[11], 0xF6);
    EXPECT_EQ(img[14], 3);
    EXPECT_EQ(img[15], 0);
    float v;
    std::memcpy(&v, &img[16 + 4 * 4], 4);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(img[36 + 4], 3);
    EXPECT_EQ(img[41], 7);
    EXPECT_EQ(img[46 + 4], 3);
    EXPECT_EQ(img[51], 0);
    EXPECT_EQ(decodeHistory(img), h);
}

} // namespace
