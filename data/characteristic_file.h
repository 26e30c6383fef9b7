#pragma once
// Characteristic files (".feature"): one characteristic per ini file in the "features" folder
// of the program and its subfolders. Readers refuse a file that announces more values than it
// holds or more than a detector slot can take, so a damaged file never becomes a table of zeros
// written into a detector.

#include <string>
#include <string_view>
#include <vector>

#include "data/detector_record.h"

inline constexpr std::string_view nameFilefeaturespoibt = ".feature";
inline constexpr std::string_view C_Features_Folder = "features";

// Section and key names.
inline constexpr std::string_view section_description = "Description";
inline constexpr std::string_view section_data = "Data";
inline constexpr std::string_view name_gas = "GAS";
inline constexpr std::string_view name_Range = "Range";
inline constexpr std::string_view name_Unit = "Unit";
inline constexpr std::string_view name_UNote = "Note";
inline constexpr std::string_view name_type = "typeFeature";
inline constexpr std::string_view name_length = "Length";   // rows
inline constexpr std::string_view name_Array = "LengthRow"; // columns
inline constexpr std::string_view name_row = "Row";

// Bounds of a characteristic as files and detector slots carry it.
inline constexpr int C_Feature_MaxRows = 31;
inline constexpr int C_Feature_MaxColumns = 2;
inline constexpr std::size_t C_Feature_MaxText = 2047;
// A characteristic file: four texts and the rows take some 11 KB at most, with room left for
// the old rows a rewrite keeps. An empty file holds no characteristic at all.
inline constexpr std::size_t C_FeatureFile_MaxBytes = 64 * 1024;
inline constexpr std::size_t C_FeatureFile_MinBytes = 1;

struct TFeatureFileResult
{
    bool ok = false;
    std::string message; // why the file was refused or not written; empty when ok
};

// The file name without folder and its trailing extension.
std::string ExtractOnlyFileName(std::string_view fileName);
// A gas text turned into a file-name part: no folder separators, no "..", no control characters.
std::string safeFileNamePart(std::string_view text);

// Writes the characteristic to its nameFile (a full path), replacing the keys it writes and
// keeping others; the whole file is written at once, so a failure leaves the old file intact.
TFeatureFileResult WriteFeaturesToFile(const TFeaturesData &feature);
// Writes a copy into a new file of the features folder: base name + first free index +
// extension. The folder is created when missing. `writtenPath` receives the new file's path.
TFeatureFileResult WriteFeaturesToNewFile(const TFeaturesData &feature,
                                          std::string *writtenPath = nullptr);
// Fills the characteristic from the file named by its nameFile. A missing file, or a text file
// without a [Description] section, reads as an empty characteristic (ok). A malformed file, or
// one that is no text (UTF-16, binary), leaves the characteristic empty (only nameFile kept) and
// gives ok = false with the reason.
TFeatureFileResult ReadFeaturesFromFile(TFeaturesData &feature);

// Why a characteristic as read from its file is none a channel slot could take: no kind, or
// fewer rows or columns than its kind needs (two columns for the tables, three coefficients for
// the linearisation). The reason names the file; empty when it is a characteristic. The editor
// still opens such a file, so that it can be completed.
std::string featureContentProblem(const TFeaturesData &feature);

// Appends the paths of files under startDir whose names match the mask (case-insensitive, "*"
// and "?"), descending into every subfolder; entries in name order, depth first.
void workFile_ScanDir(const std::string &startDir, std::string_view mask,
                      std::vector<std::string> &list);

// Every characteristic file of the features folder, read whole, in scan order. Files that could
// not be read, and files that read as no characteristic (featureContentProblem), are left out
// and their reasons appended to `problems` when given.
void FaindListFeatures(TArrayTFeaturesData &list, std::vector<std::string> *problems = nullptr);
