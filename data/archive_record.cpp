/*
 * Converts history records to and from fixed little-endian byte images. TTypeHistoryR4 keeps one
 * byte image, m_image, and each getter/setter pair reads or writes its fields at hr4 offsets, so
 * Meas, Ev_Corr and Ev_Err read the same bytes through different layouts, each starting from the
 * head. Massiv views the same image as plain int32 words. correctHistoryDate repairs out-of-range
 * date fields in place. encodeHistory and decodeHistory map the older TTypeHistory to and from its
 * own fixed image.
 */
#include "data/archive_record.h"

#include <bit>
#include <cstring>

namespace {

// Assembles the four bytes least significant first, whatever the host byte order: bytes 01 02 00
// 00 give 0x0201, which is 513.
uint32_t getLe32(std::span<const uint8_t> b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The inverse of getLe32: the low byte goes to `at`, the high byte to `at + 3`.
void setLe32(std::span<uint8_t> b, std::size_t at, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The low word is read at `at` and the high word at `at + 4`.
uint64_t getLe64(std::span<const uint8_t> b, std::size_t at)
{
    return uint64_t(getLe32(b, at)) | uint64_t(getLe32(b, at + 4)) << 32;
}

void setLe64(std::span<uint8_t> b, std::size_t at, uint64_t v)
{
    setLe32(b, at, uint32_t(v));
    setLe32(b, at + 4, uint32_t(v >> 32));
}

} // namespace

// The stored 64 bits are reinterpreted, not converted, so a value written by setData reads back
// bit for bit.
double TTypeHistoryR4::Data() const
{
    return std::bit_cast<double>(getLe64(m_image, hr4::Data));
}

void TTypeHistoryR4::setData(double value)
{
    setLe64(m_image, hr4::Data, std::bit_cast<uint64_t>(value));
}

int32_t TTypeHistoryR4::Year() const
{
    return int32At(hr4::Year);
}

// The four bytes at `offset` are read as a two's-complement little-endian integer, so FF FF FF FF
// gives -1.
int32_t TTypeHistoryR4::int32At(std::size_t offset) const
{
    return static_cast<int32_t>(getLe32(std::span(m_image).subspan(offset, 4), 0));
}

void TTypeHistoryR4::setInt32At(std::size_t offset, int32_t value)
{
    setLe32(std::span(m_image).subspan(offset, 4), 0, static_cast<uint32_t>(value));
}

float TTypeHistoryR4::floatAt(std::size_t offset) const
{
    return std::bit_cast<float>(getLe32(std::span(m_image).subspan(offset, 4), 0));
}

void TTypeHistoryR4::setFloatAt(std::size_t offset, float value)
{
    setLe32(std::span(m_image).subspan(offset, 4), 0, std::bit_cast<uint32_t>(value));
}

// Year is a four-byte field; every other head field is a single byte.
TTypeHistoryR4_Head TTypeHistoryR4::head() const
{
    TTypeHistoryR4_Head h;
    h.Data = Data();
    h.Year = Year();
    h.Month = m_image[hr4::Month];
    h.Day = m_image[hr4::Day];
    h.Hour = m_image[hr4::Hour];
    h.Min = m_image[hr4::Min];
    h.Sec = m_image[hr4::Sec];
    h.TypeRecord = m_image[hr4::TypeRecord];
    return h;
}

// Only head offsets are written; every other byte of the image keeps its earlier value.
void TTypeHistoryR4::setHead(const TTypeHistoryR4_Head &h)
{
    setData(h.Data);
    setInt32At(hr4::Year, h.Year);
    m_image[hr4::Month] = h.Month;
    m_image[hr4::Day] = h.Day;
    m_image[hr4::Hour] = h.Hour;
    m_image[hr4::Min] = h.Min;
    m_image[hr4::Sec] = h.Sec;
    m_image[hr4::TypeRecord] = h.TypeRecord;
}

TTypeHistoryR4_Measure TTypeHistoryR4::Meas() const
{
    TTypeHistoryR4_Measure m;
    m.head = head();
    m.error = m_image[hr4::MeasError];
    // Channel j starts at MeasCh + ChannelSize * j. Its first four bytes hold the float value,
    // followed by one byte each for Gas, Un, porog and status.
    for (std::size_t j = 0; j < C_HistoryR4_Channels; ++j) {
        const std::size_t at = hr4::MeasCh + hr4::ChannelSize * j;
        m.ch[j].value = floatAt(at);
        m.ch[j].Gas = m_image[at + 4];
        m.ch[j].Un = m_image[at + 5];
        m.ch[j].porog = m_image[at + 6];
        m.ch[j].status = m_image[at + 7];
    }
    m.addr = int32At(hr4::MeasAddr);
    return m;
}

void TTypeHistoryR4::setMeas(const TTypeHistoryR4_Measure &m)
{
    setHead(m.head);
    m_image[hr4::MeasError] = m.error;
    for (std::size_t j = 0; j < C_HistoryR4_Channels; ++j) {
        const std::size_t at = hr4::MeasCh + hr4::ChannelSize * j;
        setFloatAt(at, m.ch[j].value);
        m_image[at + 4] = m.ch[j].Gas;
        m_image[at + 5] = m.ch[j].Un;
        m_image[at + 6] = m.ch[j].porog;
        m_image[at + 7] = m.ch[j].status;
    }
    setInt32At(hr4::MeasAddr, m.addr);
}

TTypeHistoryR4_Event_Corr TTypeHistoryR4::Ev_Corr() const
{
    TTypeHistoryR4_Event_Corr e;
    e.head = head();
    e.number = m_image[hr4::CorrNumber];
    e.value = floatAt(hr4::CorrValue);
    e.Gas = m_image[hr4::CorrGas];
    e.Un = m_image[hr4::CorrUn];
    e.level = m_image[hr4::CorrLevel];
    e.status = m_image[hr4::CorrStatus];
    return e;
}

// Like setHead, this leaves every byte outside the head and the correction fields as it was.
void TTypeHistoryR4::setEv_Corr(const TTypeHistoryR4_Event_Corr &e)
{
    setHead(e.head);
    m_image[hr4::CorrNumber] = e.number;
    setFloatAt(hr4::CorrValue, e.value);
    m_image[hr4::CorrGas] = e.Gas;
    m_image[hr4::CorrUn] = e.Un;
    m_image[hr4::CorrLevel] = e.level;
    m_image[hr4::CorrStatus] = e.status;
}

TTypeHistoryR4_Event_Error TTypeHistoryR4::Ev_Err() const
{
    TTypeHistoryR4_Event_Error e;
    e.head = head();
    for (std::size_t i = 0; i < hr4::ErrDdCount; ++i)
        e.dd[i] = m_image[hr4::ErrDd + i];
    return e;
}

void TTypeHistoryR4::setEv_Err(const TTypeHistoryR4_Event_Error &e)
{
    setHead(e.head);
    for (std::size_t i = 0; i < hr4::ErrDdCount; ++i)
        m_image[hr4::ErrDd + i] = e.dd[i];
}

// The image is read from offset 0 as ArrayCount consecutive int32 words, so the first words
// overlap the head fields.
TTypeHistoryR4_array TTypeHistoryR4::Massiv() const
{
    TTypeHistoryR4_array dd{};
    for (std::size_t i = 0; i < hr4::ArrayCount; ++i)
        dd[i] = int32At(4 * i);
    return dd;
}

void TTypeHistoryR4::setMassiv(const TTypeHistoryR4_array &dd)
{
    for (std::size_t i = 0; i < hr4::ArrayCount; ++i)
        setInt32At(4 * i, dd[i]);
}

// Each field is clamped on its own: year 1999 becomes 2000, month 13 becomes 1, day 0 becomes 1
// and hour 24 becomes 0. The day is checked only against 1..31, so 31 is kept in any month.
void correctHistoryDate(TTypeHistoryR4 &r)
{
    const int32_t year = r.Year();
    if (year < 2000 || year > 2200)
        r.setInt32At(hr4::Year, 2000);
    const uint8_t month = r.byteAt(hr4::Month);
    if (month == 0 || month > 12)
        r.setByteAt(hr4::Month, 1);
    const uint8_t day = r.byteAt(hr4::Day);
    if (day == 0 || day > 31)
        r.setByteAt(hr4::Day, 1);
    if (r.byteAt(hr4::Hour) > 23)
        r.setByteAt(hr4::Hour, 0);
    if (r.byteAt(hr4::Min) > 59)
        r.setByteAt(hr4::Min, 0);
    if (r.byteAt(hr4::Sec) > 59)
        r.setByteAt(hr4::Sec, 0);
}

namespace {
// These are offsets in the older layout: year at 0..3, eight single bytes at 4..11, three status
// bytes at 12..14, five floats at 16..35, then five bytes each of porog, gas and unit at 36, 41
// and 46, ending at byte 50.
constexpr std::size_t kOldBytes = 4;   // Month .. Temperature
constexpr std::size_t kOldStatus = 12; // statusGasalert[0..2]
constexpr std::size_t kOldValues = 16; // ValueChannal[0..4]
constexpr std::size_t kOldPorog = 36;
constexpr std::size_t kOldGas = 41;
constexpr std::size_t kOldUnit = 46;
} // namespace

THistoryImage encodeHistory(const TTypeHistory &r)
{
    // The image is zero-initialised, so byte 15 and every byte past 50 come out as zero.
    THistoryImage img{};
    setLe32(img, 0, static_cast<uint32_t>(r.Year));
    const uint8_t bytes[8] = {r.Month, r.Day,        r.Hour,      r.Min,
                              r.Sec,   r.TypeRecord, r.ChargeAKB, r.Temperature};
    std::memcpy(img.data() + kOldBytes, bytes, sizeof bytes);
    for (std::size_t i = 0; i < 3; ++i)
        img[kOldStatus + i] = r.statusGasalert[i];
    for (std::size_t j = 0; j < 5; ++j) {
        setLe32(img, kOldValues + 4 * j, std::bit_cast<uint32_t>(r.ValueChannal[j]));
        img[kOldPorog + j] = r.Porog[j];
        img[kOldGas + j] = r.TypeGas[j];
        img[kOldUnit + j] = r.TypeUnit[j];
    }
    return img;
}

// The span's static extent makes callers pass exactly C_Length_TTypeHistory bytes. Decoding reads
// the same offsets encodeHistory writes, so decoding an encoded record gives back its fields.
TTypeHistory decodeHistory(std::span<const uint8_t, C_Length_TTypeHistory> img)
{
    TTypeHistory r;
    r.Year = static_cast<int32_t>(getLe32(img, 0));
    r.Month = img[4];
    r.Day = img[5];
    r.Hour = img[6];
    r.Min = img[7];
    r.Sec = img[8];
    r.TypeRecord = img[9];
    r.ChargeAKB = img[10];
    r.Temperature = img[11];
    for (std::size_t i = 0; i < 3; ++i)
        r.statusGasalert[i] = img[kOldStatus + i];
    for (std::size_t j = 0; j < 5; ++j) {
        r.ValueChannal[j] = std::bit_cast<float>(getLe32(img, kOldValues + 4 * j));
        r.Porog[j] = img[kOldPorog + j];
        r.TypeGas[j] = img[kOldGas + j];
        r.TypeUnit[j] = img[kOldUnit + j];
    }
    return r;
}
