#pragma once
// What the characteristic picker lists and hands back, without a widget: the loaded
// characteristics that fit one slot (gas and kind), the grid's column widths, and which row a
// double click may answer with.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "data/detector_record.h"

// A window's loaded characteristic files. The entries are shared, so a slot that chose one
// (FeatyreVect) holds the very entry, and "points into this list" is a pointer comparison.
using TFeatureList = std::vector<std::shared_ptr<const TFeaturesData>>;
TFeatureList shareFeatures(TArrayTFeaturesData list);
// Every characteristic file of the features folder (FaindListFeatures), shared. Files that
// cannot be read, or read as no characteristic, are left out and named in one message
// (featureLibraryReport). The same files with the same reasons are reported once: the next
// window that loads the library stays silent until the report changes.
TFeatureList loadFeatureLibrary();

// How many unreadable files the report names with their reasons; the rest are counted.
inline constexpr std::size_t C_Report_NamedFiles = 10;
// The report of unreadable files of `folder`, sized for any screen: the first
// C_Report_NamedFiles reasons, each on one line with paths inside the folder shortened and cut
// to a bounded length, then "… и ещё N файлов". Empty when there are no problems.
QString featureLibraryReport(const std::vector<std::string> &problems, const std::string &folder);
// "файл", "файла" or "файлов", as Russian counts them.
std::string filesWord(std::size_t count);

// Gas names of characteristic files and of channels are compared as Windows-1251 text, the way
// the files store them: a name the code page cannot hold (the sigma of "ΣCH") was written as
// "?" by older programs and still matches. Exact and case-sensitive otherwise.
bool sameGasName(std::string_view a, std::string_view b);

// The gas name a channel's characteristics are filed under: the general gas list for codes
// 0 to 22, the catalogue name (bounded, "неопределен" when none) for every other code.
std::string featureGasName(int gasScrin);

// One listed entry: its position in the caller's list and the texts shown.
struct TPickerRow
{
    int index = -1;
    std::string gas;
    std::string range;
    std::string note;
};

// Whether an entry holds what a slot write sends: points, two columns, no more points than a
// slot takes. The picker offers no other.
bool writableToSlot(const TFeaturesData &feature);

// The entries whose gas name and kind equal the slot's and that can be written to it, in list
// order.
std::vector<TPickerRow> CreateFullListFeatures(const TFeatureList &list, std::string_view gas,
                                               int kind);

// Column widths for a grid `width` pixels wide: 50, then w = (width - 50) / 10 (80 when below
// 160) for gas and range, the rest less 5 for the note (never negative), and 0 for the hidden
// index column.
std::array<int, 5> pickerColumnWidths(int width);

// What the picker answers: the entry, its index in the caller's list, and the channel and slot
// the caller asked for, handed back unchanged.
struct TPickedFeature
{
    int index = -1;
    int channel = 0;
    int slot = 0;
    std::shared_ptr<const TFeaturesData> feature;
};

class TListFeaturesModel
{
public:
    // Replaces the list; the selection goes back to none.
    void fill(const TFeatureList &list, std::string_view gas, int kind, int channel, int slot);
    const std::vector<TPickerRow> &rows() const { return m_rows; }
    int channel() const { return m_channel; }
    int slot() const { return m_slot; }

    // The grid row chosen (1 for the first entry; 0 is the header); -1 for none.
    void select(int gridRow);
    int selectedRow() const { return m_selected; }
    // The answer for the chosen row; nullopt when no entry row is chosen.
    std::optional<TPickedFeature> choice() const;

private:
    TFeatureList m_list;
    std::vector<TPickerRow> m_rows;
    int m_channel = 0;
    int m_slot = 0;
    int m_selected = -1;
};
