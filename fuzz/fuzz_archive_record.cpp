// Decodes arbitrary bytes as archive records of both layouts. For the 72-byte record: every
// member read and written back leaves the image as it was, writing a member onto another record
// changes exactly that member's bytes, the overlaid members agree where they share bytes, and
// the date correction brings only the date into range. For the older 52-byte layout: decoding
// and encoding keep every byte but the two gap bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "data/archive_record.h"

namespace {

using Image = TTypeHistoryR4::Image;
using Mask = std::array<bool, C_Length_TTypeHistoryR4>;

// Sets true each index in the half-open ranges [from, to); for example {{0, 2}, {5, 7}} marks
// indices 0, 1, 5 and 6.
Mask bytes(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges)
{
    Mask mask{};
    for (const auto &[from, to] : ranges)
        for (std::size_t i = from; i < to; ++i)
            mask[i] = true;
    return mask;
}

// One view of the record: the bytes its setter may write, and a copy that reads the view from one
// record and writes it onto another.
struct Member
{
    Mask mask;
    std::function<void(TTypeHistoryR4 &to, const TTypeHistoryR4 &from)> copy;
};

// Every mask starts at byte 0, so each view also carries the head bytes. The measure view skips
// the bytes between its error field and its channels, and the correction view skips those between
// its number and its value.
const std::array<Member, 5> &members()
{
    static const std::array<Member, 5> list = {{
        {bytes({{0, hr4::HeadEnd}}),
         [](TTypeHistoryR4 &to, const TTypeHistoryR4 &from) {
             to.setEv_Sys(from.Ev_Sys());
         }},
        {bytes({{0, hr4::MeasError + 1}, {hr4::MeasCh, C_Length_TTypeHistoryR4}}),
         [](TTypeHistoryR4 &to, const TTypeHistoryR4 &from) {
             to.setMeas(from.Meas());
         }},
        {bytes({{0, hr4::CorrNumber + 1}, {hr4::CorrValue, hr4::CorrStatus + 1}}),
         [](TTypeHistoryR4 &to, const TTypeHistoryR4 &from) {
             to.setEv_Corr(from.Ev_Corr());
         }},
        {bytes({{0, hr4::ErrDd + hr4::ErrDdCount}}),
         [](TTypeHistoryR4 &to, const TTypeHistoryR4 &from) {
             to.setEv_Err(from.Ev_Err());
         }},
        {bytes({{0, 4 * hr4::ArrayCount}}),
         [](TTypeHistoryR4 &to, const TTypeHistoryR4 &from) {
             to.setMassiv(from.Massiv());
         }},
    }};
    return list;
}

// Floats are compared by their bits, so a NaN read twice from the same bytes counts as equal,
// while 0.0 and -0.0 stay apart.
uint32_t bitsOf(float value)
{
    return std::bit_cast<uint32_t>(value);
}

void checkRecord(const Image &image)
{
    const TTypeHistoryR4 record(image);
    // The complement differs from the image in every byte, so any byte a setter writes outside its
    // mask shows up as a mismatch.
    Image other = image;
    for (uint8_t &b : other)
        b = static_cast<uint8_t>(~b);
    const TTypeHistoryR4 background(other);

    for (const Member &member : members()) {
        // Writing back a view read from the same record must leave its image untouched.
        TTypeHistoryR4 same = record;
        member.copy(same, record);
        if (same.image() != image)
            __builtin_trap();
        // On the complement, bytes inside the mask must come from the image and every other byte
        // must keep the complement.
        TTypeHistoryR4 onto = background;
        member.copy(onto, record);
        for (std::size_t i = 0; i < image.size(); ++i)
            if (onto.image()[i] != (member.mask[i] ? image[i] : other[i]))
                __builtin_trap();
    }

    const TTypeHistoryR4_Measure meas = record.Meas();
    const TTypeHistoryR4_Event_Corr corr = record.Ev_Corr();
    const TTypeHistoryR4_Event_Error err = record.Ev_Err();
    const TTypeHistoryR4_array dd = record.Massiv();
    // The views overlay the same bytes: the measure's error, the correction's number and the first
    // error entry must agree; so must the first channel and the correction's value, gas, unit,
    // level and status. Array word 2 and the head's year must equal Year(), and Data() must be
    // array words 0 and 1, low word first.
    if (meas.error != corr.number || corr.number != err.dd[0] ||
        bitsOf(meas.ch[0].value) != bitsOf(corr.value) || meas.ch[0].Gas != corr.Gas ||
        meas.ch[0].Un != corr.Un || meas.ch[0].porog != corr.level ||
        meas.ch[0].status != corr.status || dd[2] != record.Year() ||
        meas.head.Year != record.Year() || meas.head.TypeRecord != record.TypeRecord() ||
        std::bit_cast<uint64_t>(record.Data()) !=
            (uint64_t(uint32_t(dd[1])) << 32 | uint32_t(dd[0])))
        __builtin_trap();
}

// Each date field out of range must fall to its floor (year 2000, month and day 1, time fields 0),
// so Month 13 and Hour 24 become 1 and 0. In-range fields stay as they are.
void checkDateCorrection(const Image &image)
{
    TTypeHistoryR4 record(image);
    correctHistoryDate(record);
    const TTypeHistoryR4_Head before = TTypeHistoryR4(image).head();
    const TTypeHistoryR4_Head after = record.head();
    const bool yearOk = before.Year >= 2000 && before.Year <= 2200;
    const bool monthOk = before.Month >= 1 && before.Month <= 12;
    const bool dayOk = before.Day >= 1 && before.Day <= 31;
    if (after.Year != (yearOk ? before.Year : 2000) ||
        after.Month != (monthOk ? before.Month : 1) || after.Day != (dayOk ? before.Day : 1) ||
        after.Hour != (before.Hour <= 23 ? before.Hour : 0) ||
        after.Min != (before.Min <= 59 ? before.Min : 0) ||
        after.Sec != (before.Sec <= 59 ? before.Sec : 0))
        __builtin_trap();
    // Only the bytes from Year to Sec may change.
    for (std::size_t i = 0; i < image.size(); ++i)
        if ((i < hr4::Year || i > hr4::Sec) && record.image()[i] != image[i])
            __builtin_trap();
    // Correcting a second time must change nothing.
    TTypeHistoryR4 again = record;
    correctHistoryDate(again);
    if (again != record)
        __builtin_trap();
}

void checkOldRecord(const THistoryImage &image)
{
    // Byte 15 and the last byte are left out of the comparison.
    constexpr std::size_t kGaps[] = {15, C_Length_TTypeHistory - 1};
    const TTypeHistory record = decodeHistory(image);
    const THistoryImage encoded = encodeHistory(record);
    for (std::size_t i = 0; i < image.size(); ++i)
        if (std::find(std::begin(kGaps), std::end(kGaps), i) == std::end(kGaps) &&
            encoded[i] != image[i])
            __builtin_trap();
    // After one round trip, the gap bytes must also stay stable.
    if (encodeHistory(decodeHistory(encoded)) != encoded)
        __builtin_trap();

    // The places the layout gives, read straight from the bytes.
    for (std::size_t j = 0; j < record.ValueChannal.size(); ++j) {
        // Little-endian: channel j's float starts at byte 16 + 4j, so channel 1 occupies bytes 20
        // to 23.
        uint32_t bits = 0;
        for (std::size_t k = 0; k < 4; ++k)
            bits |= uint32_t(image[16 + 4 * j + k]) << (8 * k);
        if (bitsOf(record.ValueChannal[j]) != bits || record.Porog[j] != image[36 + j] ||
            record.TypeGas[j] != image[41 + j] || record.TypeUnit[j] != image[46 + j])
            __builtin_trap();
    }
    if (record.Month != image[4] || record.Temperature != image[11] ||
        record.statusGasalert[2] != image[14])
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    // Short inputs are zero-padded to a full image; longer ones are cut to the record's length.
    Image image{};
    std::memcpy(image.data(), data, std::min(size, image.size()));
    checkRecord(image);
    checkDateCorrection(image);

    // The older layout from the same bytes, so one input exercises both.
    THistoryImage old{};
    std::memcpy(old.data(), data, std::min(size, old.size()));
    checkOldRecord(old);
    return 0;
}
