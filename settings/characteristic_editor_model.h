#pragma once
// The characteristic editor's state and steps without widgets: the description panel as texts,
// the grid as a sheet of texts, and the two things the grid shows (the list of characteristic
// files, or the value table of the characteristic being edited). The window copies its controls
// into the model before a step and shows the model again after it.
//
// What the steps hold to:
// - the grid in file-list mode is never read as values, so saving there cannot write the list
//   over the file last opened from it;
// - the value table always has the rows the characteristic announces, and values are taken only
//   from the characteristic's real table, never past it;
// - the row count is 1 to C_Feature_MaxRows; a cell is saved only when it parses as a finite
//   Single; nothing is written unless every cell does;
// - files are written by the characteristic file routines (whole file at once; new names built
//   from typed text stay inside the features folder).

#include <string>
#include <vector>

#include "data/detector_record.h"

// The texts the grid shows, cells[row][col].
struct TEditFeaturesSheet
{
    int cols = 0;
    int rows = 0;
    std::vector<std::vector<std::string>> cells;

    std::string cell(int col, int row) const;
    void setCell(int col, int row, const std::string &text); // ignored outside the sheet
    // New dimensions; the texts of cells that stay are kept, as a string grid keeps them.
    void resize(int newCols, int newRows);
    void clear(); // no cells at all
};

// The left panel as texts.
struct TEditFeaturesPanel
{
    // The kind drop-down's item; -1 when the characteristic's kind is not among the items (it
    // then shows kindText).
    int kindIndex = 0;
    std::string kindText;
    std::string note = "нет";
    std::string rows = "0";
    std::string gas = "нет";
    std::string range = "0 - 0";
    std::string unit = "нет";
};

inline constexpr int C_EditFeatures_FirstColWidth = 40;
inline constexpr const char *C_Msg_EditFeatures_NotEditing =
    "Характеристика не открыта для редактирования: нажмите \"Редакт.\" или \"Копия\".";
// The messages of refused edits.
std::string editFeaturesRowsOutOfRange(const std::string &typed);
std::string editFeaturesRowsNotApplied(const std::string &typed, int tableRows);
std::string editFeaturesCellNotNumber(const std::string &text, int col, int row);
// Kinds the drop-down offers: rows 0 to 4 of the kind catalogue.
inline constexpr int C_EditFeatures_KindItems = 5;

class TEditFeaturesModel
{
public:
    TEditFeaturesModel();

    static std::vector<std::string> kindItems();
    static std::vector<std::string> unitItems();

    // Creation and "Новая".
    void FormCreate();
    void SpeedButton1Click();
    // A kind chosen in the drop-down. False when nothing changed (no such item, or a row count
    // that is not a whole number, after its message).
    bool ComboBox1Select(int index);
    // Enter in the row-count edit.
    void Edit2Enter();
    // "Список", a cell selected, "Редакт.", "Копия", Enter in the grid, "Сохранить".
    void SpeedButton3Click();
    void StringGrid1SelectCell(int col, int row);
    void SpeedButton5Click();
    void SpeedButton4Click();
    void StringGrid1Enter();
    // True when the characteristic was written; otherwise a message has said why.
    bool SpeedButton2Click();

    // "Сохранить" works only on the value table.
    bool canSave() const { return !ListFeaturesActive; }
    // Column widths for a grid of the given client width.
    std::vector<int> columnWidths(int clientWidth) const;
    // The path of the file shown in a list row (from 1); empty outside the list.
    std::string listedFile(int row) const;

    int AcolS = 1;
    int ARowS = 1;
    TFeaturesData fData;
    bool ListFeaturesActive = false;
    TEditFeaturesPanel panel;
    TEditFeaturesSheet sheet;

private:
    void CreateStringGrig();
    void CreateAutoStartxar();
    void CreateAutoReadxar();
    void CreateDataPanel();
    void CreateStringGridForSelectFile();
    void showKind();
    void leaveFileList();

    std::vector<std::string> m_listedFiles;
};
