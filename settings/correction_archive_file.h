#pragma once
// Correction archives (".tmp" in the "archives" folder): for one detector, the characteristics
// of all five channels before a temperature correction (OLD), the recalculated ones (NEW) and
// the entries they were computed from, as ini text whose values are the records' bytes in
// upper-case hexadecimal.
//
// Readers trust nothing in the file: every size is checked against the bytes present and the
// bounds of a slot, and a file that fails any check is refused as a whole, so a damaged archive
// never becomes a characteristic that the window would send to a detector.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "settings/temperature_recalculation.h"

inline constexpr std::string_view C_CorrectionArchive_Folder = "archives";
inline constexpr std::string_view C_CorrectionArchive_Extension = ".tmp";

// A characteristic blob: kind byte, 3 zero bytes, rows and columns (signed 32-bit), then the
// values as singles row by row, all little-endian. No more values than fit the original 1024-byte
// buffer's share (201); no slot of a detector holds more than 62.
inline constexpr int C_Blob_HeaderBytes = 12;
inline constexpr int C_Blob_MaxValues = 201;
inline constexpr std::size_t C_Blob_MaxBytes = 1024;
// The entries: five channels of 144 bytes; in each, five points of 28 bytes (temp, three
// mixtures, three readings) and the mark at offset 140.
inline constexpr std::size_t C_Entries_ChannelBytes = 144;
inline constexpr std::size_t C_Entries_Bytes = C_Channel_Count * C_Entries_ChannelBytes;
inline constexpr std::size_t C_Entries_MarkOffset = 140;
// Forty values of at most 1024 bytes and the entries, written as hexadecimal text, take under
// 90 KB; a larger file is no archive of this kind and is not read.
inline constexpr std::size_t C_CorrectionArchive_MaxBytes = 256 * 1024;

std::string toHexText(const std::vector<uint8_t> &bytes);
// nullopt for text of odd length or with a character that is not a hexadecimal digit.
std::optional<std::vector<uint8_t>> fromHexText(std::string_view text);

// Packs a characteristic (WriteToMemBuffer). Kinds other than 1..4 give the 12-byte empty
// blob. Only the rows and columns both announced and present are packed, and at most 201
// values; `truncated` tells when fewer than announced went in.
std::vector<uint8_t> WriteToMemBuffer(const TFeaturesData &feature, bool *truncated = nullptr);
// Unpacks a characteristic (ReadToMemFeatOld) from at most the first 1024 bytes. An empty
// value, kind 0 or a kind of 5 and above is an empty characteristic. nullopt, with the reason
// in `problem`, for a size outside the bounds or longer than the bytes present.
std::optional<TFeaturesData> ReadToMemFeatOld(const std::vector<uint8_t> &bytes,
                                              std::string *problem);

std::vector<uint8_t> encodeEntries(const TEnterTempMeasureAllCell &entries);
// From the first 720 bytes; nullopt when fewer are present.
std::optional<TEnterTempMeasureAllCell> decodeEntries(const std::vector<uint8_t> &bytes);

struct TCorrectionArchiveResult
{
    bool ok = false;
    std::string message;            // why the file was refused or not written; empty when ok
    std::vector<std::string> notes; // what was written short (ok stays true)
};

// Writes OLD, NEW and the entries, in that order, and saves the file in one piece.
TCorrectionArchiveResult WriteFile(const std::string &nFile, const TFeaturesDataCellAll &FeatNew,
                                   const TFeaturesDataCellGA &FeatOld,
                                   const TEnterTempMeasureAllCell &EnTemp);
// Reads a whole archive; the three outputs change only when every part of it is valid. A
// missing NEW key is an empty new characteristic; a NEW value that is not a finite number is
// refused, since it would be written into a detector.
TCorrectionArchiveResult ReadFile(const std::string &nFile, TFeaturesDataCellAll &FeatNew,
                                  TFeaturesDataCellGA &FeatOld, TEnterTempMeasureAllCell &EnTemp);

// archives/<nameGA>_<UID_str>_<yyyymmddHHMMSS>.tmp in the program folder; the name parts are
// made safe for a file name (nameGA keeps its "№", file names being UTF-8).
std::string correctionArchivePath(const TTypeDevaseStructure &record, const QDateTime &localTime);
