/*
 * Holds the characteristic editor's logic apart from any widget. The grid is a TEditFeaturesSheet
 * of texts whose row 0 and column 0 are headers. It either lists the characteristic files
 * (ListFeaturesActive) or holds the value table of fData. CreateStringGridForSelectFile,
 * CreateStringGrig and leaveFileList switch between the two. Each step reads the panel texts the
 * window copied in, changes fData, panel and sheet, and reports refusals through a message box.
 * Saving builds a new TFeaturesData from panel and sheet, and writes it only when every value cell
 * parses.
 */
#include "settings/characteristic_editor_model.h"

#include <algorithm>

#include <QString>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/text_format.h"
#include "platform/decimal.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"

namespace {

// All refusals and file errors reach the user through this one message box.
void editorSays(const std::string &text)
{
    platform::showMessage(QString::fromStdString(text));
}

// The value table normally has a number column and two value columns; the list always has seven
// columns, with the fixed widths below.
constexpr int kEditCols = 3;
constexpr int kListCols = 7;
const std::vector<int> kListWidths = {40, 80, 80, 80, 300, 300, 300};

bool isTemperatureKind(int kind)
{
    return kind == eC_Feat_temp_Kus || kind == eC_Feat_temp_Ifon;
}

} // namespace

std::string editFeaturesRowsOutOfRange(const std::string &typed)
{
    return "Длина характеристики " + typed + " недопустима: должно быть от 1 до " +
           std::to_string(C_Feature_MaxRows) + " строк.";
}

std::string editFeaturesRowsNotApplied(const std::string &typed, int tableRows)
{
    return "Длина характеристики " + typed + " не применена: в таблице " +
           std::to_string(tableRows) +
           " строк. Нажмите Enter в поле длины или верните прежнюю длину. Характеристика не "
           "сохранена.";
}

std::string editFeaturesCellNotNumber(const std::string &text, int col, int row)
{
    return "Значение \"" + text + "\" (строка " + std::to_string(row) + ", столбец " +
           std::to_string(col) + ") не является числом. Характеристика не сохранена.";
}

// Cells outside the sheet read as empty text, so callers may probe past its edges without checking
// first.
std::string TEditFeaturesSheet::cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return {};
    return cells[std::size_t(row)][std::size_t(col)];
}

void TEditFeaturesSheet::setCell(int col, int row, const std::string &text)
{
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return;
    cells[std::size_t(row)][std::size_t(col)] = text;
}

// Negative sizes become zero, and every row is resized as well, so cells always stays rows by
// cols.
void TEditFeaturesSheet::resize(int newCols, int newRows)
{
    cols = std::max(0, newCols);
    rows = std::max(0, newRows);
    cells.resize(std::size_t(rows));
    for (auto &row : cells)
        row.resize(std::size_t(cols));
}

void TEditFeaturesSheet::clear()
{
    cols = rows = 0;
    cells.clear();
}

TEditFeaturesModel::TEditFeaturesModel()
{
    FormCreate();
}

std::vector<std::string> TEditFeaturesModel::kindItems()
{
    std::vector<std::string> items;
    for (int kind = 0; kind < C_EditFeatures_KindItems; ++kind)
        items.emplace_back(featureName(kind));
    return items;
}

std::vector<std::string> TEditFeaturesModel::unitItems()
{
    return {"мг/м3", "%об.дол.", "%НКПР", "ppm"};
}

void TEditFeaturesModel::FormCreate()
{
    AcolS = 1;
    ARowS = 1;
    panel.kindIndex = 0;
    panel.kindText = std::string(featureName(eC_Feat_none));
    ListFeaturesActive = false;
}

void TEditFeaturesModel::SpeedButton1Click()
{
    // The file name is cleared so that the next save creates a new file instead of overwriting the
    // one last opened.
    fData.nameFile.clear();
    // The drop-down goes back to "не выбран", and so does the kind saved: a new characteristic
    // is never named and typed by a kind the window no longer shows.
    fData.mtype = eC_Feat_none;
    // This must be read before FormCreate, which clears the flag.
    const bool fromList = ListFeaturesActive;
    FormCreate();
    // The list is no value table: a new characteristic starts from an empty one.
    if (fromList) {
        sheet.clear();
        CreateStringGrig();
    }
}

bool TEditFeaturesModel::ComboBox1Select(int index)
{
    if (index < 0 || index >= C_EditFeatures_KindItems)
        return false;
    // A row count that is not a whole number refuses the choice before the kind changes.
    const auto typed = Convert_StringToNumberInt(panel.rows);
    if (!typed)
        return false;
    fData.mtype = static_cast<uint8_t>(index);
    showKind();
    // A zero count, as on a fresh form, becomes 5, so the newly chosen kind gets rows to fill.
    if (*typed == 0) {
        panel.rows = "5";
        fData.mleng = 5;
    }
    // CreateStringGrig may still override the columns, and for eC_Feat_lianer also the row count.
    CreateStringGrig();
    return true;
}

void TEditFeaturesModel::Edit2Enter()
{
    const auto typed = Convert_StringToNumberInt(panel.rows);
    const std::string current = std::to_string(fData.mleng);
    // A non-number or zero only restores the count in force; eC_Feat_lianer keeps its fixed three
    // rows.
    if (!typed || *typed == 0 || fData.mtype == eC_Feat_lianer) {
        panel.rows = current;
        return;
    }
    // Example: "-2" passes the check above as a number, is reported here, and the count in force
    // is shown again.
    if (*typed < 1 || *typed > C_Feature_MaxRows) {
        editorSays(editFeaturesRowsOutOfRange(panel.rows));
        panel.rows = current;
        return;
    }
    fData.mleng = *typed;
    panel.rows = std::to_string(*typed);
    // The table is rebuilt at the new size and start values are written into every row; for the
    // temperature kinds and eC_Feat_lianer this replaces values typed before, while other kinds
    // keep the texts of cells that remain.
    CreateStringGrig();
    CreateAutoStartxar();
}

void TEditFeaturesModel::SpeedButton3Click()
{
    CreateStringGridForSelectFile();
}

// The cell is remembered in both modes; in list mode the row also opens its file.
void TEditFeaturesModel::StringGrid1SelectCell(int col, int row)
{
    AcolS = col;
    ARowS = row;
    if (!ListFeaturesActive)
        return;
    const std::string path = listedFile(row);
    if (path.empty())
        return;
    TFeaturesData read;
    read.nameFile = path;
    // The file is read into a separate record, so a failed read leaves the current characteristic
    // and panel as they were.
    const TFeatureFileResult result = ReadFeaturesFromFile(read);
    if (!result.ok) {
        editorSays(result.message);
        return;
    }
    fData = std::move(read);
    // Only the panel changes; the grid keeps showing the list until "Редакт." or "Копия".
    CreateDataPanel();
}

void TEditFeaturesModel::SpeedButton5Click()
{
    // Builds the value table for fData and fills it only with the values the characteristic holds.
    leaveFileList();
    CreateStringGrig();
    CreateAutoReadxar();
}

void TEditFeaturesModel::SpeedButton4Click()
{
    // The copy keeps everything but the file name, so saving it creates a new file.
    fData.nameFile.clear();
    SpeedButton5Click();
}

void TEditFeaturesModel::StringGrid1Enter()
{
    // The list's texts are not values.
    if (ListFeaturesActive || AcolS < 1 || ARowS < 1)
        return;
    const std::string text = sheet.cell(AcolS, ARowS);
    // Empty and zero cells are left as typed.
    if (text.empty() || text == "0")
        return;
    // Single, not double: a value the file cannot hold is refused here rather than on saving.
    const auto value = Convert_StringToNumberSingle(text);
    // Text that does not parse as a Single, or parses to zero, is replaced by "0"; for example,
    // "abc" becomes "0".
    if (!value || *value == 0)
        sheet.setCell(AcolS, ARowS, "0");
}

bool TEditFeaturesModel::SpeedButton2Click()
{
    if (ListFeaturesActive) {
        editorSays(C_Msg_EditFeatures_NotEditing);
        return false;
    }
    const auto typed = Convert_StringToNumberInt(panel.rows);
    if (!typed)
        return false;
    // The table is what gets saved; a count typed without Enter would read rows it lacks.
    const int tableRows = std::max(0, sheet.rows - 1);
    if (*typed != tableRows) {
        editorSays(editFeaturesRowsNotApplied(panel.rows, tableRows));
        return false;
    }

    TFeaturesData edited = fData;
    edited.mGas = panel.gas;
    edited.mNote = panel.note;
    edited.mRange = panel.range;
    edited.nUnit = panel.unit;
    edited.mleng = tableRows;
    // arrayCount is held between 0 and the sheet's value columns, so a count larger than the table
    // never reads cells that are not there.
    edited.arrayCount = std::clamp(edited.arrayCount, 0, std::max(0, sheet.cols - 1));
    // Each column is zero-filled at full length before parsing; a refused cell returns before
    // fData changes.
    edited.data.assign(std::size_t(edited.arrayCount),
                       std::vector<float>(std::size_t(edited.mleng), 0.0f));
    for (int c = 0; c < edited.arrayCount; ++c) {
        for (int r = 0; r < edited.mleng; ++r) {
            const std::string text = sheet.cell(c + 1, r + 1);
            // The first cell that fails refuses the whole save and is reported by its sheet column
            // and row.
            const auto value = parseSingleText(text);
            if (!value) {
                editorSays(editFeaturesCellNotNumber(text, c + 1, r + 1));
                return false;
            }
            edited.data[std::size_t(c)][std::size_t(r)] = *value;
        }
    }

    TFeatureFileResult result;
    // A characteristic opened through "Редакт." keeps its name and is overwritten; "Новая" and
    // "Копия" leave the name empty, so a new file is made.
    if (!edited.nameFile.empty()) {
        result = WriteFeaturesToFile(edited);
    } else {
        // Built from the kind and the typed gas; the file routine adds the first free index.
        edited.nameFile = std::string(featureFileWord(edited.mtype)) + "_" +
                          safeFileNamePart(edited.mGas) + "_" + std::string(nameFilefeaturespoibt);
        std::string written;
        result = WriteFeaturesToNewFile(edited, &written);
        // The name actually written, index included, is kept, so the next save overwrites that
        // file.
        if (result.ok)
            edited.nameFile = written;
    }
    if (!result.ok) {
        editorSays(result.message);
        return false;
    }
    // fData takes the edited record only after a successful write.
    fData = std::move(edited);
    return true;
}

std::vector<int> TEditFeaturesModel::columnWidths(int clientWidth) const
{
    if (ListFeaturesActive)
        return kListWidths;
    // In the table the number column gets C_EditFeatures_FirstColWidth and the value columns share
    // the rest. Example: a client width of 402 with three columns gives (402 - 40 - 2) / 2 = 180
    // each.
    std::vector<int> widths(std::size_t(std::max(0, sheet.cols)), C_EditFeatures_FirstColWidth);
    if (sheet.cols > 1) {
        const int each =
            std::max(0, (clientWidth - C_EditFeatures_FirstColWidth - 2) / (sheet.cols - 1));
        std::fill(widths.begin() + 1, widths.end(), each);
    }
    return widths;
}

std::string TEditFeaturesModel::listedFile(int row) const
{
    // Row 0 is the header, so list row n maps to m_listedFiles[n - 1].
    if (!ListFeaturesActive || row < 1 || row > int(m_listedFiles.size()))
        return {};
    return m_listedFiles[std::size_t(row - 1)];
}

void TEditFeaturesModel::CreateStringGrig()
{
    // Building a value table always ends list mode first.
    leaveFileList();
    int cols = kEditCols;
    const int kind = fData.mtype;
    // The temperature kinds and linear interpolation get two value arrays, and eC_Feat_lianer gets
    // one column of three rows. Other kinds keep their arrayCount but still show two value
    // columns.
    if (isTemperatureKind(kind) || kind == eC_Feat_LinInterpolation) {
        // Linear interpolation is sent to a slot as arguments and values, like the temperature
        // kinds; a table of fewer columns could not be written into a detector.
        fData.arrayCount = 2;
    } else if (kind == eC_Feat_lianer) {
        cols = 2;
        fData.arrayCount = 1;
        fData.mleng = 3;
        panel.rows = "3";
    }
    // The clamp keeps a count from a file or from typing within C_Feature_MaxRows value rows; the
    // sheet has one more row for the headers.
    fData.mleng = std::clamp(fData.mleng, 0, C_Feature_MaxRows);
    sheet.resize(cols, fData.mleng + 1);
    sheet.setCell(0, 0, "№");
    // Kinds without headers of their own leave the header row blank.
    std::vector<std::string> headers(std::size_t(cols - 1));
    if (kind == eC_Feat_temp_Kus)
        headers = {"T,C", "Kyc,%"};
    else if (kind == eC_Feat_temp_Ifon)
        headers = {"T,C", "Iфон,%"};
    else if (kind == eC_Feat_lianer)
        headers = {"значение"};
    for (int c = 1; c < cols; ++c)
        sheet.setCell(c, 0, headers[std::size_t(c - 1)]);
    static const char *const kCoefficients[] = {"a", "b", "c"};
    // Rows are labelled with numbers for the temperature kinds and with a, b, c for
    // eC_Feat_lianer, whose mleng was just forced to 3 so kCoefficients is never read past its
    // end; other kinds get empty labels.
    for (int r = 1; r <= fData.mleng; ++r) {
        std::string label;
        if (isTemperatureKind(kind))
            label = std::to_string(r);
        else if (kind == eC_Feat_lianer)
            label = kCoefficients[r - 1];
        sheet.setCell(0, r, label);
    }
}

void TEditFeaturesModel::CreateAutoStartxar()
{
    // Start values are 20 for the temperature column, with 100 beside it for Kus and 0 for the
    // background current, and 0 for each coefficient; other kinds' cells are left untouched.
    const int kind = fData.mtype;
    for (int r = 1; r <= fData.mleng; ++r) {
        if (kind == eC_Feat_temp_Kus) {
            sheet.setCell(1, r, "20");
            sheet.setCell(2, r, "100");
        } else if (kind == eC_Feat_temp_Ifon) {
            sheet.setCell(1, r, "20");
            sheet.setCell(2, r, "0");
        } else if (kind == eC_Feat_lianer) {
            sheet.setCell(1, r, "0");
        }
    }
}

void TEditFeaturesModel::CreateAutoReadxar()
{
    // Only values the characteristic really holds; a row or column it lacks stays blank, so a
    // count changed before "Редакт." never reads past the table.
    const int cols = std::min(fData.arrayCount, sheet.cols - 1);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < fData.mleng; ++r) {
            const bool present = std::size_t(c) < fData.data.size() &&
                                 std::size_t(r) < fData.data[std::size_t(c)].size();
            sheet.setCell(c + 1, r + 1,
                          present ? formatGeneral(fData.data[std::size_t(c)][std::size_t(r)], 15)
                                  : std::string());
        }
    }
}

void TEditFeaturesModel::CreateDataPanel()
{
    showKind();
    panel.note = fData.mNote;
    panel.rows = std::to_string(fData.mleng);
    panel.gas = fData.mGas;
    panel.range = fData.mRange;
    panel.unit = fData.nUnit;
}

void TEditFeaturesModel::showKind()
{
    const int kind = fData.mtype;
    // A kind beyond the drop-down's items gives index -1, and the window then shows kindText in
    // its place.
    panel.kindIndex = kind < C_EditFeatures_KindItems ? kind : -1;
    panel.kindText = std::string(featureName(kind));
}

void TEditFeaturesModel::CreateStringGridForSelectFile()
{
    m_listedFiles.clear();
    // Collects the files in the program's features folder whose names end with
    // nameFilefeaturespoibt.
    workFile_ScanDir(platform::programSubfolder(std::string(C_Features_Folder)),
                     "*" + std::string(nameFilefeaturespoibt), m_listedFiles);
    ListFeaturesActive = true;
    sheet.clear();
    sheet.resize(kListCols, int(m_listedFiles.size()) + 1);
    const char *const headers[kListCols] = {"№",         "Компанент", "Ед. изм.", "Диапазон",
                                            "Характер.", "Описание",  "Файл"};
    for (int c = 0; c < kListCols; ++c)
        sheet.setCell(c, 0, headers[c]);
    for (int n = 1; n <= int(m_listedFiles.size()); ++n) {
        TFeaturesData f;
        f.nameFile = m_listedFiles[std::size_t(n - 1)];
        // Each file is read once here to fill its row; selecting the row later reads it again.
        const TFeatureFileResult result = ReadFeaturesFromFile(f);
        sheet.setCell(0, n, std::to_string(n));
        if (result.ok) {
            sheet.setCell(1, n, f.mGas);
            sheet.setCell(2, n, f.nUnit);
            sheet.setCell(3, n, f.mRange);
            sheet.setCell(4, n, std::string(featureName(f.mtype)));
            sheet.setCell(5, n, f.mNote);
        } else {
            // Listed all the same, with the reason, so the engineer sees why it cannot open.
            sheet.setCell(5, n, result.message);
        }
        sheet.setCell(6, n, f.nameFile);
    }
}

// Clears the list and its sheet; the caller builds whatever the grid shows next.
void TEditFeaturesModel::leaveFileList()
{
    if (!ListFeaturesActive)
        return;
    ListFeaturesActive = false;
    m_listedFiles.clear();
    sheet.clear();
}
