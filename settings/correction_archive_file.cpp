#include "settings/correction_archive_file.h"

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

void putU32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t> &out, float v)
{
    putU32(out, std::bit_cast<uint32_t>(v));
}
uint32_t getU32(const std::vector<uint8_t> &in, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}
float getFloat(const std::vector<uint8_t> &in, std::size_t at)
{
    return std::bit_cast<float>(getU32(in, at));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string slotName(const std::string &section, std::size_t slot)
{
    return "[" + section + "] Feat " + std::to_string(slot);
}

} // namespace

std::string toHexText(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::optional<std::vector<uint8_t>> fromHexText(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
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
    int columns = kept ? std::min({feature.arrayCount, feature.columns(), 2}) : 0;
    int rows = columns > 0 ? std::min(feature.mleng, feature.rows()) : 0;
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (columns > 0 && rows * columns > C_Blob_MaxValues)
        rows = C_Blob_MaxValues / columns;
    if (truncated && kept &&
        (rows != std::max(feature.mleng, 0) || columns != std::max(feature.arrayCount, 0)))
        *truncated = true;

    out.push_back(kept ? feature.mtype : 0);
    out.insert(out.end(), 3, 0);
    putU32(out, static_cast<uint32_t>(rows));
    putU32(out, static_cast<uint32_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            putFloat(out, feature.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
    return out;
}

std::optional<TFeaturesData> ReadToMemFeatOld(const std::vector<uint8_t> &allBytes,
                                              std::string *problem)
{
    TFeaturesData feature;
    const std::size_t length = std::min(allBytes.size(), C_Blob_MaxBytes);
    if (length == 0 || allBytes[0] == eC_Feat_none || allBytes[0] >= eC_Feat_End)
        return feature;
    if (length < static_cast<std::size_t>(C_Blob_HeaderBytes)) {
        *problem = "запись короче заголовка";
        return std::nullopt;
    }
    const auto rows = static_cast<int32_t>(getU32(allBytes, 4));
    const auto columns = static_cast<int32_t>(getU32(allBytes, 8));
    // Rows with no column hold no value, but a row count is a size all the same: bounded alike.
    if (rows < 0 || columns < 0 || columns > 2 || rows > C_Blob_MaxValues ||
        static_cast<int64_t>(rows) * columns > C_Blob_MaxValues) {
        *problem = "недопустимый размер " + std::to_string(rows) + "x" + std::to_string(columns);
        return std::nullopt;
    }
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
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
    std::vector<uint8_t> out;
    out.reserve(C_Entries_Bytes);
    for (const TEnterTempMeasure &channel : entries) {
        for (const TEnterMeasure &m : channel.TempMeasure) {
            putFloat(out, m.temp);
            for (float v : m.PGS)
                putFloat(out, v);
            for (float v : m.MeasValue)
                putFloat(out, v);
        }
        out.push_back(channel.bCorrect ? 1 : 0);
        out.insert(out.end(), 3, 0);
    }
    return out;
}

std::optional<TEnterTempMeasureAllCell> decodeEntries(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() < C_Entries_Bytes)
        return std::nullopt;
    TEnterTempMeasureAllCell entries;
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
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
    if (!ini.save()) {
        result.message = "Unable to write to " + nFile;
        return result;
    }
    result.ok = true;
    return result;
}

TCorrectionArchiveResult ReadFile(const std::string &nFile, TFeaturesDataCellAll &FeatNew,
                                  TFeaturesDataCellGA &FeatOld, TEnterTempMeasureAllCell &EnTemp)
{
    TCorrectionArchiveResult result;
    const platform::IniFile ini(nFile);
    auto refuse = [&](const std::string &why) {
        result.message = "Файл " + nFile + " не является архивом коррекции: " + why;
        return result;
    };
    if (!ini.existed())
        return refuse("файл не найден.");

    TFeaturesDataCellGA olds;
    TFeaturesDataCellAll news;
    auto readSlots = [&](auto &all, auto sectionOf, bool forDetector) -> std::string {
        for (std::size_t i = 0; i < C_Channel_Count; ++i)
            for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
                const std::string section = sectionOf(i);
                const auto bytes = fromHexText(ini.readString(section, slotKey(k)));
                if (!bytes)
                    return slotName(section, k) + ": значение не является шестнадцатеричным.";
                std::string problem;
                auto feature = ReadToMemFeatOld(*bytes, &problem);
                if (!feature)
                    return slotName(section, k) + ": " + problem + ".";
                if (forDetector && !featureValuesFinite(*feature))
                    return slotName(section, k) + ": значение не является числом.";
                all[i][k] = std::move(*feature);
            }
        return {};
    };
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
    const std::string uid = record.UID_str.empty() ? makeUidString(record) : record.UID_str;
    return platform::programSubfolder(std::string(C_CorrectionArchive_Folder)) + "/" +
           safeFileNamePart(record.nameGA) + "_" + safeFileNamePart(uid) + "_" +
           all_GetTimeDataFile(localTime) + std::string(C_CorrectionArchive_Extension);
}
