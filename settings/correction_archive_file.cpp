/*
 * Stores a correction archive as an ini file. Each channel has an old and a new section with one
 * key per characteristic slot, and one means section holds every channel's measurement entries.
 * Each value is hexadecimal text of little-endian binary: either a characteristic blob of a type
 * byte, row and column counts and floats, or the fixed-size entries block. ReadFile decodes into
 * temporaries and touches its outputs only when every slot and the entries decode, so a refused
 * file leaves the caller's data as it was.
 */
#include "settings/correction_archive_file.h"

#include <array>
#include <bit>
#include <cmath>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/text_format.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace {

// The names the original writes carry a trailing blank ("MEANS FEATURES ", "Feat "); ini names
// are trimmed on write and on read alike, so files of ours carry them without it and files
// with it read as well.
std::string oldSection(std::size_t channel)
{
    return "OLD FEATURES " + std::to_string(channel);
}
std::string newSection(std::size_t channel)
{
    return "NEW FEATURES " + std::to_string(channel);
}
const std::string C_MeansSection = "MEANS FEATURES ";
const std::string C_MeansKey = "Feat ";
std::string slotKey(std::size_t slot)
{
    return "Feat " + std::to_string(slot);
}

// The little-endian words of a blob and of the entries, written into a buffer sized first.
uint8_t *putU32(uint8_t *out, uint32_t v)
{
    // Little-endian on any host: 0x01020304 is stored as 04 03 02 01.
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
    return out + 4;
}
uint8_t *putFloat(uint8_t *out, float v)
{
    // The float's bits are stored as they are, so NaN and infinities round-trip.
    return putU32(out, std::bit_cast<uint32_t>(v));
}
uint32_t getU32(const std::vector<uint8_t> &in, std::size_t at)
{
    // Reads four bytes at `at` without checking the size. ReadToMemFeatOld and decodeEntries check
    // the length before reading.
    const uint8_t *p = in.data() + at;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
float getFloat(const std::vector<uint8_t> &in, std::size_t at)
{
    return std::bit_cast<float>(getU32(in, at));
}

// The value of each character as a hexadecimal digit, -1 for any other.
constexpr std::array<int8_t, 256> makeHexDigits()
{
    // Built at compile time, so fromHexText decodes each character with one lookup. Upper and
    // lower case A to F both count.
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] =
            static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : -1);
    return table;
}
constexpr std::array<int8_t, 256> kHexDigits = makeHexDigits();

std::string slotName(const std::string &section, std::size_t slot)
{
    return "[" + section + "] Feat " + std::to_string(slot);
}

} // namespace

std::string toHexText(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    // Two uppercase digits per byte, high nibble first: the bytes 0x0A 0xFF become "0AFF".
    std::string text(bytes.size() * 2, '\0');
    char *out = text.data();
    for (const uint8_t b : bytes) {
        *out++ = digits[b >> 4];
        *out++ = digits[b & 15];
    }
    return text;
}

std::optional<std::vector<uint8_t>> fromHexText(std::string_view text)
{
    // Empty text gives an empty vector, which ReadToMemFeatOld reads as an empty slot.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(text.size() / 2);
    const auto *in = reinterpret_cast<const uint8_t *>(text.data());
    for (uint8_t &b : bytes) {
        const int hi = kHexDigits[*in++];
        const int lo = kHexDigits[*in++];
        if (hi < 0 || lo < 0)
            return std::nullopt;
        b = static_cast<uint8_t>(hi * 16 + lo);
    }
    return bytes;
}

std::vector<uint8_t> WriteToMemBuffer(const TFeaturesData &feature, bool *truncated)
{
    std::vector<uint8_t> out;
    if (truncated)
        *truncated = false;
    const bool kept =
        feature.mtype >= eC_Feat_temp_Kus && feature.mtype <= eC_Feat_LinInterpolation;
    // Only types from eC_Feat_temp_Kus to eC_Feat_LinInterpolation keep their values. Any other
    // type writes a header of type 0 with no values. At most two columns are written.
    int columns = kept ? std::min({feature.arrayCount, feature.columns(), 2}) : 0;
    int rows = columns > 0 ? std::min(feature.mleng, feature.rows()) : 0;
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    // Keeps the blob within C_Blob_MaxValues floats by dropping whole rows from the end.
    if (columns > 0 && rows * columns > C_Blob_MaxValues)
        rows = C_Blob_MaxValues / columns;
    // Measured against mleng and arrayCount: a feature of three columns and ten rows writes two
    // columns and sets the flag.
    if (truncated && kept &&
        (rows != std::max(feature.mleng, 0) || columns != std::max(feature.arrayCount, 0)))
        *truncated = true;

    // Bytes 1 to 3 stay zero. The row count goes at offset 4 and the column count at 8. The values
    // follow the header row by row, each row's columns side by side.
    out.assign(C_Blob_HeaderBytes + 4 * static_cast<std::size_t>(rows * columns), 0);
    out[0] = kept ? feature.mtype : 0;
    uint8_t *at = putU32(out.data() + 4, static_cast<uint32_t>(rows));
    at = putU32(at, static_cast<uint32_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            at = putFloat(at,
                          feature.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
    return out;
}

std::optional<TFeaturesData> ReadToMemFeatOld(const std::vector<uint8_t> &allBytes,
                                              std::string *problem)
{
    TFeaturesData feature;
    const std::size_t length = std::min(allBytes.size(), C_Blob_MaxBytes);
    // No data, type none, or a type past the known ones all read as an empty characteristic rather
    // than a failure, so unused slots round-trip. Bytes past C_Blob_MaxBytes are ignored.
    if (length == 0 || allBytes[0] == eC_Feat_none || allBytes[0] >= eC_Feat_End)
        return feature;
    // From here a failure writes its reason through problem, which must then be non-null.
    if (length < static_cast<std::size_t>(C_Blob_HeaderBytes)) {
        *problem = "запись короче заголовка";
        return std::nullopt;
    }
    // Read as signed, so a stored count with the top bit set comes out negative and is refused
    // below.
    const auto rows = static_cast<int32_t>(getU32(allBytes, 4));
    const auto columns = static_cast<int32_t>(getU32(allBytes, 8));
    // Rows with no column hold no value, but a row count is a size all the same: bounded alike.
    if (rows < 0 || columns < 0 || columns > 2 || rows > C_Blob_MaxValues ||
        static_cast<int64_t>(rows) * columns > C_Blob_MaxValues) {
        *problem = "недопустимый размер " + std::to_string(rows) + "x" + std::to_string(columns);
        return std::nullopt;
    }
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    // Three rows of two columns need the header plus 24 bytes.
    if (length < C_Blob_HeaderBytes + 4 * values) {
        *problem = "запись короче своего размера";
        return std::nullopt;
    }
    feature.mtype = allBytes[0];
    feature.mleng = rows;
    feature.arrayCount = columns;
    feature.data.assign(static_cast<std::size_t>(columns),
                        std::vector<float>(static_cast<std::size_t>(rows)));
    std::size_t at = C_Blob_HeaderBytes;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c, at += 4)
            feature.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] =
                getFloat(allBytes, at);
    return feature;
}

std::vector<uint8_t> encodeEntries(const TEnterTempMeasureAllCell &entries)
{
    // Sized once and filled in place, so C_Entries_Bytes, C_Entries_ChannelBytes and
    // C_Entries_MarkOffset must match the layout this loop writes.
    std::vector<uint8_t> out(C_Entries_Bytes, 0);
    uint8_t *at = out.data();
    for (const TEnterTempMeasure &channel : entries) {
        for (const TEnterMeasure &m : channel.TempMeasure) {
            at = putFloat(at, m.temp);
            for (float v : m.PGS)
                at = putFloat(at, v);
            for (float v : m.MeasValue)
                at = putFloat(at, v);
        }
        *at = channel.bCorrect ? 1 : 0;
        at += 4;
    }
    return out;
}

std::optional<TEnterTempMeasureAllCell> decodeEntries(const std::vector<uint8_t> &bytes)
{
    // Bytes past C_Entries_Bytes are ignored.
    if (bytes.size() < C_Entries_Bytes)
        return std::nullopt;
    TEnterTempMeasureAllCell entries;
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        // Each channel starts at a fixed offset instead of where the previous one ended.
        std::size_t at = i * C_Entries_ChannelBytes;
        for (TEnterMeasure &m : entries[i].TempMeasure) {
            m.temp = getFloat(bytes, at);
            at += 4;
            for (float &v : m.PGS) {
                v = getFloat(bytes, at);
                at += 4;
            }
            for (float &v : m.MeasValue) {
                v = getFloat(bytes, at);
                at += 4;
            }
        }
        entries[i].bCorrect = bytes[i * C_Entries_ChannelBytes + C_Entries_MarkOffset] != 0;
    }
    return entries;
}

TCorrectionArchiveResult WriteFile(const std::string &nFile, const TFeaturesDataCellAll &FeatNew,
                                   const TFeaturesDataCellGA &FeatOld,
                                   const TEnterTempMeasureAllCell &EnTemp)
{
    TCorrectionArchiveResult result;
    platform::IniFile ini(nFile);
    // Writes every channel and slot, so a saved file carries all keys. A truncated slot adds a
    // note but does not stop the write.
    auto writeSlots = [&](const auto &all, auto sectionOf) {
        for (std::size_t i = 0; i < C_Channel_Count; ++i)
            for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
                bool truncated = false;
                const std::string section = sectionOf(i);
                ini.writeString(section, slotKey(k),
                                toHexText(WriteToMemBuffer(all[i][k], &truncated)));
                if (truncated)
                    result.notes.push_back(slotName(section, k) +
                                           ": записана только часть характеристики, которую "
                                           "хранит таблица.");
            }
    };
    writeSlots(FeatOld, oldSection);
    writeSlots(FeatNew, newSection);
    ini.writeString(C_MeansSection, C_MeansKey, toHexText(encodeEntries(EnTemp)));
    // Nothing reaches the disk before save. On failure ok stays false and the message carries the
    // ini's reason.
    if (!ini.save()) {
        result.message = "Unable to write to " + nFile + ": " + ini.saveProblem() + ".";
        return result;
    }
    result.ok = true;
    return result;
}

TCorrectionArchiveResult ReadFile(const std::string &nFile, TFeaturesDataCellAll &FeatNew,
                                  TFeaturesDataCellGA &FeatOld, TEnterTempMeasureAllCell &EnTemp)
{
    TCorrectionArchiveResult result;
    const platform::IniFile ini(nFile, C_CorrectionArchive_MaxBytes, 1);
    // A missing file and a file that exists but did not read get separate reasons.
    if (!ini.existed() || !ini.readProblem().empty()) {
        result.message = "Файл " + nFile +
                         " не прочитан: " + (ini.existed() ? ini.readProblem() : "файл не найден") +
                         ".";
        return result;
    }
    auto refuse = [&](const std::string &why) {
        result.message = "Файл " + nFile + " не является архивом коррекции: " + why;
        return result;
    };

    // Decoded into locals, so the outputs change only when everything below succeeds.
    TFeaturesDataCellGA olds;
    TFeaturesDataCellAll news;
    auto readSlots = [&](auto &all, auto sectionOf, bool forDetector) -> std::string {
        for (std::size_t i = 0; i < C_Channel_Count; ++i)
            for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
                const std::string section = sectionOf(i);
                const std::string *text = ini.value(section, slotKey(k));
                // A missing key gives empty text and so an empty slot, not a refusal.
                const auto bytes = fromHexText(text ? std::string_view(*text) : std::string_view());
                if (!bytes)
                    return slotName(section, k) + ": значение не является шестнадцатеричным.";
                std::string problem;
                auto feature = ReadToMemFeatOld(*bytes, &problem);
                if (!feature)
                    return slotName(section, k) + ": " + problem + ".";
                // Only the new slots must hold finite values; old slots are kept as they were
                // read.
                if (forDetector && !featureValuesFinite(*feature))
                    return slotName(section, k) + ": значение не является числом.";
                all[i][k] = std::move(*feature);
            }
        return {};
    };
    // The first bad slot stops reading, and its section and key name the reason.
    if (std::string why = readSlots(olds, oldSection, false); !why.empty())
        return refuse(why);
    if (std::string why = readSlots(news, newSection, true); !why.empty())
        return refuse(why);
    const auto entryBytes = fromHexText(ini.readString(C_MeansSection, C_MeansKey));
    if (!entryBytes)
        return refuse("данные измерений не являются шестнадцатеричными.");
    auto entries = decodeEntries(*entryBytes);
    if (!entries)
        return refuse("данных измерений меньше " + std::to_string(C_Entries_Bytes) + " байт.");

    FeatOld = std::move(olds);
    FeatNew = std::move(news);
    EnTemp = *entries;
    result.ok = true;
    return result;
}

std::string correctionArchivePath(const TTypeDevaseStructure &record, const QDateTime &localTime)
{
    // An empty stored UID is made from the record instead. The name is the folder, then name, UID
    // and time joined by "_", then the extension.
    const std::string uid = record.UID_str.empty() ? makeUidString(record) : record.UID_str;
    return platform::programSubfolder(std::string(C_CorrectionArchive_Folder)) + "/" +
           safeFileNamePart(record.nameGA) + "_" + safeFileNamePart(uid) + "_" +
           all_GetTimeDataFile(localTime) + std::string(C_CorrectionArchive_Extension);
}
