#pragma once
// Archive records as the program holds them. TTypeHistoryR4 is a 72-byte variant record whose
// members overlay each other from byte 0; its byte image is stored as is in archive files, so the
// record keeps that image and its members are read and written through explicit little-endian
// codecs. Writing a member touches only that member's bytes: the other bytes of a list position
// keep what they held, as the archive files expect. TTypeHistory is the older 52-byte layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t C_Length_TTypeHistoryR4 = 72;
constexpr std::size_t C_Length_TTypeHistory = 52;
constexpr std::size_t C_HistoryR4_Channels = 6;

// Byte offsets inside the 72-byte image.
namespace hr4 {
constexpr std::size_t Data = 0;   // Double: date-time, days since 1899-12-30
constexpr std::size_t Year = 8;   // Integer
constexpr std::size_t Month = 12; // then Day, Hour, Min, Sec, TypeRecord, one byte each
constexpr std::size_t Day = 13;
constexpr std::size_t Hour = 14;
constexpr std::size_t Min = 15;
constexpr std::size_t Sec = 16;
constexpr std::size_t TypeRecord = 17;
constexpr std::size_t HeadEnd = 18;    // the system event is the head alone (24 bytes with gap)
constexpr std::size_t MeasError = 18;  // measurement: error flags
constexpr std::size_t MeasCh = 20;     // measurement: ch[0..5], 8 bytes each
constexpr std::size_t ChannelSize = 8; // value Single at 0, Gas 4, Un 5, porog 6, status 7
constexpr std::size_t MeasAddr = 68;   // measurement: Integer
constexpr std::size_t CorrNumber = 18; // correction event: same byte as the error event's dd[0]
constexpr std::size_t CorrValue = 20;
constexpr std::size_t CorrGas = 24;
constexpr std::size_t CorrUn = 25;
constexpr std::size_t CorrLevel = 26;
constexpr std::size_t CorrStatus = 27;
constexpr std::size_t ErrDd = 18; // error event: dd[0..9]
constexpr std::size_t ErrDdCount = 10;
constexpr std::size_t ArrayCount = 16; // raw form: dd[0..15] Integer over the first 64 bytes
} // namespace hr4

struct TTypeHistoryR4_Head
{
    double Data = 0;
    int32_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t Hour = 0;
    uint8_t Min = 0;
    uint8_t Sec = 0;
    uint8_t TypeRecord = 0;
};

struct TTypeHistoryR4_Channal
{
    float value = 0;
    uint8_t Gas = 0;
    uint8_t Un = 0;
    uint8_t porog = 0;
    uint8_t status = 0;
};

struct TTypeHistoryR4_Measure
{
    TTypeHistoryR4_Head head;
    uint8_t error = 0;
    std::array<TTypeHistoryR4_Channal, C_HistoryR4_Channels> ch{};
    int32_t addr = 0;
};

using TTypeHistoryR4_Event_System = TTypeHistoryR4_Head;

struct TTypeHistoryR4_Event_Corr
{
    TTypeHistoryR4_Head head;
    uint8_t number = 0;
    float value = 0;
    uint8_t Gas = 0;
    uint8_t Un = 0;
    uint8_t level = 0;
    uint8_t status = 0;
};

struct TTypeHistoryR4_Event_Error
{
    TTypeHistoryR4_Head head;
    std::array<uint8_t, hr4::ErrDdCount> dd{};
};

using TTypeHistoryR4_array = std::array<int32_t, hr4::ArrayCount>;

class TTypeHistoryR4
{
public:
    using Image = std::array<uint8_t, C_Length_TTypeHistoryR4>;

    TTypeHistoryR4() = default;
    explicit TTypeHistoryR4(const Image &image) : m_image(image) {}

    const Image &image() const { return m_image; }
    Image &image() { return m_image; }

    // Members (the variant names of the stored layout). Each setter writes only its own bytes.
    TTypeHistoryR4_Head head() const;
    void setHead(const TTypeHistoryR4_Head &head);
    TTypeHistoryR4_Measure Meas() const;
    void setMeas(const TTypeHistoryR4_Measure &meas);
    TTypeHistoryR4_Event_System Ev_Sys() const { return head(); }
    void setEv_Sys(const TTypeHistoryR4_Event_System &ev) { setHead(ev); }
    TTypeHistoryR4_Event_Corr Ev_Corr() const;
    void setEv_Corr(const TTypeHistoryR4_Event_Corr &ev);
    TTypeHistoryR4_Event_Error Ev_Err() const;
    void setEv_Err(const TTypeHistoryR4_Event_Error &ev);
    TTypeHistoryR4_array Massiv() const;
    void setMassiv(const TTypeHistoryR4_array &dd);

    // The fields every consumer reads often.
    double Data() const;
    void setData(double value);
    int32_t Year() const;
    uint8_t TypeRecord() const { return m_image[hr4::TypeRecord]; }

    // Single bytes and words at an image offset (the archive decoders write field by field).
    uint8_t byteAt(std::size_t offset) const { return m_image.at(offset); }
    void setByteAt(std::size_t offset, uint8_t value) { m_image.at(offset) = value; }
    int32_t int32At(std::size_t offset) const;
    void setInt32At(std::size_t offset, int32_t value);
    float floatAt(std::size_t offset) const;
    void setFloatAt(std::size_t offset, float value);

    friend bool operator==(const TTypeHistoryR4 &, const TTypeHistoryR4 &) = default;

private:
    Image m_image{};
};

// Brings the date fields into range: a year outside 2000..2200 becomes 2000, a month of 0 or above
// 12 becomes 1, a day of 0 or above 31 becomes 1, an hour above 23, a minute or second above 59
// become 0. Nothing else of the record changes.
void correctHistoryDate(TTypeHistoryR4 &record);

// The older record layout, 52 bytes.
struct TTypeHistory
{
    int32_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t Hour = 0;
    uint8_t Min = 0;
    uint8_t Sec = 0;
    uint8_t TypeRecord = 0;
    uint8_t ChargeAKB = 0;
    uint8_t Temperature = 0;
    std::array<uint8_t, 3> statusGasalert{};
    std::array<float, 5> ValueChannal{};
    std::array<uint8_t, 5> Porog{};
    std::array<uint8_t, 5> TypeGas{};
    std::array<uint8_t, 5> TypeUnit{};

    friend bool operator==(const TTypeHistory &, const TTypeHistory &) = default;
};

using THistoryImage = std::array<uint8_t, C_Length_TTypeHistory>;
// The stored image: Year 0, the eight bytes 4 to 11, statusGasalert 12 to 14, a gap byte,
// ValueChannal 16 to 35, Porog 36, TypeGas 41, TypeUnit 46, a gap byte; little-endian.
THistoryImage encodeHistory(const TTypeHistory &record);
TTypeHistory decodeHistory(std::span<const uint8_t, C_Length_TTypeHistory> image);
