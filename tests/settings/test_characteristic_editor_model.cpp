/*
 * Tests TEditFeaturesModel, the model behind the characteristic editor. Choosing a kind builds the
 * table, Enter checks a row count or a cell, and SpeedButton2Click checks everything, names a file
 * after the kind, the gas and the next free index in the features folder, and writes it through
 * WriteFeaturesToFile. SpeedButton3Click lists the folder's .feature files in the same sheet, and
 * a row click opens one. After that, SpeedButton5Click edits it for saving over the same file, and
 * SpeedButton4Click copies it under a new index. EditorModelTest points SELVOR_HOME at a temporary
 * folder, sets a point as separator and scripts the message dialogs, so each test must expect
 * every message it causes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QTemporaryDir>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/decimal.h"
#include "settings/characteristic_editor_model.h"
#include "tests/support/dialog_script.h"

namespace fs = std::filesystem;

namespace {

// A temporary program folder, the scripted dialogs and the point as decimal separator.
class EditorModelTest : public ::testing::Test
{
protected:
    // Keeps the previous SELVOR_HOME and separator so that TearDown can restore them; an unset
    // variable is stored as empty and unset again afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = std::getenv("SELVOR_HOME") ? std::getenv("SELVOR_HOME") : "";
        setenv("SELVOR_HOME", m_home.path().toStdString().c_str(), 1);
        m_separator = platform::decimalSeparator();
        // Values in the sheet are shown with this separator, so every test starts with a point
        // unless it sets a comma itself.
        platform::setDecimalSeparator('.');
    }
    void TearDown() override
    {
        platform::setDecimalSeparator(m_separator);
        if (m_oldHome.empty())
            unsetenv("SELVOR_HOME");
        else
            setenv("SELVOR_HOME", m_oldHome.c_str(), 1);
    }

    std::string features() const { return m_home.path().toStdString() + "/features"; }
    std::string featurePath(const std::string &name) const { return features() + "/" + name; }

    // Binary mode keeps line endings intact, so the byte comparisons see exactly what was written.
    static std::string bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // EXPECT rather than ASSERT lets a failed read report its path and still return the partly
    // filled data.
    static TFeaturesData readBack(const std::string &path)
    {
        TFeaturesData f;
        f.nameFile = path;
        EXPECT_TRUE(ReadFeaturesFromFile(f).ok) << path;
        return f;
    }
    std::vector<std::string> featureFiles() const
    {
        std::vector<std::string> list;
        workFile_ScanDir(features(), "*.feature", list);
        return list;
    }
    // A characteristic written straight through the file routine, as another program would.
    std::string writeFile(const std::string &name, TFeaturesData f)
    {
        fs::create_directories(features());
        f.nameFile = featurePath(name);
        EXPECT_TRUE(WriteFeaturesToFile(f).ok);
        return f.nameFile;
    }
    // Lists the folder and opens the listed file at `path` as a click on its row would.
    void openListed(TEditFeaturesModel &m, const std::string &path)
    {
        // Row 0 is the header, so the search starts at row 1; listedFile maps a list row back to
        // its path.
        m.SpeedButton3Click();
        for (int row = 1; row < m.sheet.rows; ++row) {
            if (m.listedFile(row) == path) {
                m.StringGrid1SelectCell(1, row);
                return;
            }
        }
        // A non-fatal failure, so the calling test carries on and reports its own checks too.
        ADD_FAILURE() << path << " is not listed";
    }

    testsupport::DialogScript dialogs;

private:
    QTemporaryDir m_home;
    std::string m_oldHome;
    char m_separator = '.';
};

// Three points in two arrays; these values reappear in the list, copy, edit and separator tests.
TFeaturesData kusCO()
{
    TFeaturesData f;
    f.mtype = eC_Feat_temp_Kus;
    f.mGas = "CO";
    f.mRange = "0-200";
    f.nUnit = "мг/м3";
    f.mNote = "датчик CO, партия 7";
    f.mleng = 3;
    f.arrayCount = 2;
    // 1.25 is exact as a float and shows as "1,25", while 0.8f shows as "0.800000011920929" with
    // every digit kept.
    f.data = {{-38.0f, 20.0f, 50.0f}, {0.8f, 1.0f, 1.25f}};
    return f;
}

// Includes header row 0, so the expected vectors start with the column title.
std::vector<std::string> column(const TEditFeaturesSheet &s, int col)
{
    std::vector<std::string> out;
    for (int r = 0; r < s.rows; ++r)
        out.push_back(s.cell(col, r));
    return out;
}

} // namespace

TEST_F(EditorModelTest, KindChoiceBuildsTheTableOfEachKind)
{
    // Each case gives the kind's column count, the number of value arrays saved, the header row,
    // column 0 and the default row count as text.
    struct Case
    {
        int kind;
        int cols;
        int arrayCount;
        std::vector<std::string> header; // row 0
        std::vector<std::string> labels; // column 0
        std::string rows;
    };
    const Case cases[] = {
        {eC_Feat_temp_Kus, 3, 2, {"№", "T,C", "Kyc,%"}, {"№", "1", "2", "3", "4", "5"}, "5"},
        {eC_Feat_temp_Ifon, 3, 2, {"№", "T,C", "Iфон,%"}, {"№", "1", "2", "3", "4", "5"}, "5"},
        {eC_Feat_lianer, 2, 1, {"№", "значение"}, {"№", "a", "b", "c"}, "3"},
        // Linear interpolation is written to a slot as two columns, so it gets two.
        {eC_Feat_LinInterpolation, 3, 2, {"№", "", ""}, {"№", "", "", "", "", ""}, "5"},
        {eC_Feat_none, 3, 0, {"№", "", ""}, {"№", "", "", "", "", ""}, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        TEditFeaturesModel m;
        EXPECT_EQ(m.panel.kindText, "не выбран");
        // A true return sets both fData.mtype and the panel's index to the chosen kind.
        ASSERT_TRUE(m.ComboBox1Select(c.kind));
        EXPECT_EQ(m.fData.mtype, c.kind);
        EXPECT_EQ(m.panel.kindIndex, c.kind);
        EXPECT_EQ(m.panel.rows, c.rows);
        EXPECT_EQ(m.fData.mleng, std::stoi(c.rows));
        EXPECT_EQ(m.fData.arrayCount, c.arrayCount);
        EXPECT_EQ(m.sheet.cols, c.cols);
        EXPECT_EQ(column(m.sheet, 0), c.labels);
        std::vector<std::string> header;
        for (int col = 0; col < m.sheet.cols; ++col)
            header.push_back(m.sheet.cell(col, 0));
        EXPECT_EQ(header, c.header);
    }
    // The Latin letters of the headers, byte for byte.
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Ifon);
    EXPECT_EQ(m.sheet.cell(2, 0), "I\xD1\x84\xD0\xBE\xD0\xBD,%");
    // Both indices are refused and leave the last chosen kind in place.
    EXPECT_FALSE(m.ComboBox1Select(-1)) << "nothing chosen is no kind";
    EXPECT_FALSE(m.ComboBox1Select(C_EditFeatures_KindItems));
    EXPECT_EQ(m.fData.mtype, eC_Feat_temp_Ifon);
}

TEST_F(EditorModelTest, RowCountEnterRebuildsWithStartValuesWithinBounds)
{
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Kus);
    // Assigning panel.rows only changes the text; Edit2Enter applies it, giving 7 data rows plus
    // the header, 8 rows in all.
    m.panel.rows = "7";
    m.Edit2Enter();
    ASSERT_EQ(m.sheet.rows, 8);
    for (int r = 1; r <= 7; ++r) {
        EXPECT_EQ(m.sheet.cell(0, r), std::to_string(r));
        // New rows take start values that depend on the kind: 20 and 100 here, and 0 in the Ifon
        // column below.
        EXPECT_EQ(m.sheet.cell(1, r), "20");
        EXPECT_EQ(m.sheet.cell(2, r), "100");
    }
    m.ComboBox1Select(eC_Feat_temp_Ifon);
    m.panel.rows = "2";
    m.Edit2Enter();
    EXPECT_EQ(column(m.sheet, 2), (std::vector<std::string>{"Iфон,%", "0", "0"}));

    // Counts that are refused put the current count back and leave the table as it is.
    struct Case
    {
        std::string typed;
        std::string message; // empty: restored without a word
    };
    // "2000000000" fits in an int and is refused by the range check, while "99999999999" exceeds
    // 2147483647 and already fails as an integer. "0" is put back without a message.
    const Case refused[] = {
        {"0", ""},
        {"abc", "'abc' is not a valid integer value"},
        {"2.5", "'2.5' is not a valid integer value"},
        {"-3", editFeaturesRowsOutOfRange("-3")},
        {"32", editFeaturesRowsOutOfRange("32")},
        {"2000000000", editFeaturesRowsOutOfRange("2000000000")},
        {"99999999999", "'99999999999' is not a valid integer value"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.typed);
        if (!c.message.empty())
            dialogs->expectMessage(QString::fromStdString(c.message));
        m.panel.rows = c.typed;
        m.Edit2Enter();
        // Every refusal restores "2", the count last applied, so mleng stays 2 and the sheet keeps
        // its three rows.
        EXPECT_EQ(m.panel.rows, "2");
        EXPECT_EQ(m.fData.mleng, 2);
        EXPECT_EQ(m.sheet.rows, 3);
        // Checked in each case, so every message is tied to the input that caused it.
        dialogs.expectUsedUp();
    }
    // C_Feature_MaxRows itself is accepted and gives one more sheet row for the header.
    m.panel.rows = std::to_string(C_Feature_MaxRows);
    m.Edit2Enter();
    EXPECT_EQ(m.sheet.rows, C_Feature_MaxRows + 1);

    // The coefficients of a linearisation are always three.
    m.ComboBox1Select(eC_Feat_lianer);
    EXPECT_EQ(m.panel.rows, "3");
    // The linearisation kind ignores a typed count: Enter turns "5" back into "3".
    m.panel.rows = "5";
    m.Edit2Enter();
    EXPECT_EQ(m.panel.rows, "3");
    EXPECT_EQ(m.sheet.rows, 4);
}

TEST_F(EditorModelTest, CellEnterTurnsNonNumbersIntoZero)
{
    struct Case
    {
        std::string typed;
        std::string shown;
        // True means a dialog quoting the typed text in single quotes.
        bool message;
    };
    // "0,0" and "0.000" become "0" without a word, "nan", "inf" and "1e60" become "0" with a
    // message, a valid "2,5" is kept as typed and an empty cell stays empty.
    const Case cases[] = {
        {"abc", "0", true}, {"0,0", "0", false}, {"0.000", "0", false}, {"nan", "0", true},
        {"inf", "0", true}, {"1e60", "0", true}, {"2,5", "2,5", false}, {"-38", "-38", false},
        {"", "", false},    {"0", "0", false},
    };
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Kus);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.message)
            dialogs->expectMessageContaining(QString::fromStdString("'" + c.typed + "'"));
        // The cell is filled directly, then Enter on the selected (2,3) checks that cell alone.
        m.sheet.setCell(2, 3, c.typed);
        m.StringGrid1SelectCell(2, 3);
        m.StringGrid1Enter();
        EXPECT_EQ(m.sheet.cell(2, 3), c.shown);
        dialogs.expectUsedUp();
    }
}

TEST_F(EditorModelTest, EachKindIsCreatedSavedAndReadBackEqual)
{
    struct Case
    {
        int kind;
        std::string gas;
        std::string file;
    };
    // Names are the kind's prefix, the gas as typed, non-ASCII included, and index 0 for the first
    // file.
    const Case cases[] = {
        {eC_Feat_temp_Kus, "CO", "temp_Kus_CO_0.feature"},
        {eC_Feat_temp_Ifon, "H2S", "temp_Ifon_H2S_0.feature"},
        {eC_Feat_lianer, "CH4", "linear_CH4_0.feature"},
        {eC_Feat_LinInterpolation, "ΣCH", "linInt_ΣCH_0.feature"},
        {eC_Feat_none, "O2", "none_O2_0.feature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        TEditFeaturesModel m;
        m.ComboBox1Select(c.kind);
        m.panel.gas = c.gas;
        m.panel.note = "примечание " + c.gas;
        m.panel.range = "0 - 100";
        m.panel.unit = "%НКПР";
        // Each value cell gets col*10+r followed by ",5": column 1, row 2 is "12,5", read back as
        // 12.5f in data[0][1]. Cell (1,1) is then set to "0.1" with a point, so a save parses both
        // separators.
        for (int col = 1; col < m.sheet.cols; ++col)
            for (int r = 1; r < m.sheet.rows; ++r)
                m.sheet.setCell(col, r, std::to_string(col * 10 + r) + ",5");
        m.sheet.setCell(1, 1, "0.1");
        ASSERT_TRUE(m.SpeedButton2Click());
        EXPECT_EQ(m.fData.nameFile, featurePath(c.file));

        const TFeaturesData back = readBack(featurePath(c.file));
        EXPECT_EQ(back.mtype, c.kind);
        EXPECT_EQ(back.mGas, c.gas);
        EXPECT_EQ(back.mNote, "примечание " + c.gas);
        EXPECT_EQ(back.mRange, "0 - 100");
        EXPECT_EQ(back.nUnit, "%НКПР");
        EXPECT_EQ(back.mleng, m.sheet.rows - 1);
        EXPECT_EQ(back.arrayCount, m.fData.arrayCount);
        EXPECT_EQ(back.data, m.fData.data);
        // Only kinds that save at least one array have data[0] to check.
        if (back.arrayCount > 0) {
            EXPECT_EQ(back.data[0][0], 0.1f);
            EXPECT_EQ(back.data[0][1], 12.5f);
        }

        // Opened again from the list and saved unchanged, the file keeps every byte.
        const std::string before = bytes(featurePath(c.file));
        TEditFeaturesModel again;
        openListed(again, featurePath(c.file));
        again.SpeedButton5Click();
        if (back.arrayCount > 0) {
            // 0.1f shown to 15 significant digits is "0.100000001490116", which parses back to the
            // same float, so the unchanged save below writes the same bytes.
            EXPECT_EQ(again.sheet.cell(1, 1), "0.100000001490116");
        }
        ASSERT_TRUE(again.SpeedButton2Click());
        EXPECT_EQ(bytes(featurePath(c.file)), before);
    }
    // One file per case: saving the reopened file again adds none.
    EXPECT_EQ(featureFiles().size(), std::size(cases));
}

TEST_F(EditorModelTest, NewCharacteristicSavedTwiceIsOneFileThenCopyIsTheNext)
{
    // An older file holds index 0 already.
    TFeaturesData old = kusCO();
    // Only the kind differs from kusCO, so the name it takes, temp_Ifon_CO_0, is the one the
    // editor below would want.
    old.mtype = eC_Feat_temp_Ifon;
    const std::string oldPath = writeFile("temp_Ifon_CO_0.feature", old);
    const std::string oldBytes = bytes(oldPath);

    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Ifon);
    m.panel.rows = "4";
    m.Edit2Enter();
    m.panel.gas = "CO";
    ASSERT_TRUE(m.SpeedButton2Click());
    // Index 0 is taken by the older file, so the new one gets index 1.
    const std::string first = featurePath("temp_Ifon_CO_1.feature");
    EXPECT_EQ(m.fData.nameFile, first);
    // Column 2 is the second array and row r is index r−1, so (2,4) lands in data[1][3].
    m.sheet.setCell(2, 4, "3.5");
    ASSERT_TRUE(m.SpeedButton2Click());
    EXPECT_EQ(m.fData.nameFile, first) << "the second save overwrites the file of the first";
    EXPECT_EQ(featureFiles().size(), 2u);
    EXPECT_EQ(readBack(first).data[1][3], 3.5f);
    EXPECT_EQ(bytes(oldPath), oldBytes);

    // "Копия" of the listed old file makes the next index and leaves the original alone.
    TEditFeaturesModel copy;
    openListed(copy, oldPath);
    EXPECT_EQ(copy.panel.note, old.mNote);
    EXPECT_EQ(copy.panel.rows, "3");
    EXPECT_EQ(copy.panel.kindIndex, eC_Feat_temp_Ifon);
    // Copy leaves the list and fills the table from the opened data, shown here with full float
    // digits.
    copy.SpeedButton4Click();
    EXPECT_FALSE(copy.ListFeaturesActive);
    EXPECT_EQ(copy.sheet.cell(2, 1), "0.800000011920929");
    copy.panel.note = "копия";
    ASSERT_TRUE(copy.SpeedButton2Click());
    // Indices 0 and 1 are taken, so the copy gets 2.
    const std::string copied = featurePath("temp_Ifon_CO_2.feature");
    EXPECT_EQ(copy.fData.nameFile, copied);
    EXPECT_EQ(bytes(oldPath), oldBytes);
    TFeaturesData expected = old;
    expected.mNote = "копия";
    const TFeaturesData back = readBack(copied);
    EXPECT_EQ(back.mNote, expected.mNote);
    EXPECT_EQ(back.data, expected.data);
    EXPECT_EQ(back.mleng, expected.mleng);

    // "Редакт." of a listed file then saves over that file.
    TEditFeaturesModel edit;
    openListed(edit, oldPath);
    edit.SpeedButton5Click();
    // Column 1, row 2 maps to data[0][1]; the save goes over oldPath, so the folder still holds
    // three files.
    edit.sheet.setCell(1, 2, "-10");
    ASSERT_TRUE(edit.SpeedButton2Click());
    EXPECT_EQ(readBack(oldPath).data[0][1], -10.0f);
    EXPECT_EQ(featureFiles().size(), 3u);
}

TEST_F(EditorModelTest, SavingWhileTheListIsShownNeverWritesTheList)
{
    const std::string path = writeFile("temp_Kus_CO_0.feature", kusCO());
    const std::string before = bytes(path);
    TEditFeaturesModel m;
    openListed(m, path);
    EXPECT_EQ(m.fData.nameFile, path);
    EXPECT_TRUE(m.ListFeaturesActive) << "the list stays shown after a file is opened";
    // canSave is false while the list is shown, and the save stops at
    // C_Msg_EditFeatures_NotEditing before any file is touched.
    EXPECT_FALSE(m.canSave());
    dialogs->expectMessage(C_Msg_EditFeatures_NotEditing);
    EXPECT_FALSE(m.SpeedButton2Click());
    EXPECT_EQ(bytes(path), before);
    EXPECT_EQ(featureFiles().size(), 1u);
    // Enter on a list cell is no value check.
    m.StringGrid1SelectCell(1, 1);
    m.StringGrid1Enter();
    // The list row's gas column keeps "CO", so Enter on it is not a number check.
    EXPECT_EQ(m.sheet.cell(1, 1), "CO");
}

TEST_F(EditorModelTest, EditAfterAKindChoiceReadsOnlyTheValuesThatExist)
{
    // A new editor, a kind chosen, "Редакт.": five rows announced, no values held.
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Kus);
    // The kind sets five rows but no values, so editing shows five blank rows instead of reading
    // data that does not exist.
    m.SpeedButton5Click();
    ASSERT_EQ(m.sheet.rows, 6);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(m.sheet.cell(1, r), "");
    // Blank cells are no values: nothing is written.
    m.panel.gas = "CO";
    // The check stops at the first blank cell, (1,1).
    dialogs->expectMessage(QString::fromStdString(editFeaturesCellNotNumber("", 1, 1)));
    EXPECT_FALSE(m.SpeedButton2Click());
    EXPECT_TRUE(featureFiles().empty());

    // An opened file of three rows grown to six: the three it holds, then blanks.
    const std::string path = writeFile("temp_Kus_CO_0.feature", kusCO());
    TEditFeaturesModel opened;
    openListed(opened, path);
    opened.SpeedButton5Click();
    opened.panel.rows = "6";
    opened.Edit2Enter();
    // After the table grows to six rows, copying shows the three loaded values and then blanks for
    // rows 4 to 6.
    opened.SpeedButton4Click();
    EXPECT_EQ(column(opened.sheet, 1),
              (std::vector<std::string>{"T,C", "-38", "20", "50", "", "", ""}));
}

TEST_F(EditorModelTest, HostileEditsAreRefusedAndWriteNothing)
{
    const std::string path = writeFile("temp_Kus_CO_0.feature", kusCO());
    const std::string before = bytes(path);
    struct Case
    {
        std::string cell; // typed into (2, 2)
        std::string rows; // typed into the row count without Enter
        std::string message;
    };
    // Each case breaks one thing. Either a cell is not a finite float (1e39 exceeds the largest
    // float, about 3.4e38), or the typed row count, left without Enter, differs from the three
    // applied. "40" and "2" get the not-applied message, and "x" fails as an integer.
    const Case cases[] = {
        {"abc", "3", editFeaturesCellNotNumber("abc", 2, 2)},
        {"nan", "3", editFeaturesCellNotNumber("nan", 2, 2)},
        {"-inf", "3", editFeaturesCellNotNumber("-inf", 2, 2)},
        {"1e39", "3", editFeaturesCellNotNumber("1e39", 2, 2)},
        {"1", "40", editFeaturesRowsNotApplied("40", 3)},
        {"1", "2", editFeaturesRowsNotApplied("2", 3)},
        {"1", "x", "'x' is not a valid integer value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell + " / " + c.rows);
        TEditFeaturesModel m;
        openListed(m, path);
        m.SpeedButton5Click();
        m.sheet.setCell(2, 2, c.cell);
        m.panel.rows = c.rows;
        dialogs->expectMessage(QString::fromStdString(c.message));
        EXPECT_FALSE(m.SpeedButton2Click());
        // A refused save leaves fData.data as loaded, with nothing from the sheet applied.
        EXPECT_EQ(m.fData.data, kusCO().data) << "nothing staged";
        dialogs.expectUsedUp();
    }
    EXPECT_EQ(bytes(path), before);
    EXPECT_EQ(featureFiles().size(), 1u);

    // A row count past the bound is refused at Enter and never reaches a save.
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Kus);
    dialogs->expectMessage(QString::fromStdString(editFeaturesRowsOutOfRange("1000000")));
    m.panel.rows = "1000000";
    // The range check runs at Enter, so the sheet stays at five rows plus the header.
    m.Edit2Enter();
    EXPECT_EQ(m.sheet.rows, 6);
}

TEST_F(EditorModelTest, TypedGasNamesStayInsideTheFeaturesFolder)
{
    // Gas names with separators, parent references, a drive prefix, nothing at all, and a line
    // break followed by key-like text.
    const std::string gases[] = {"a/b", "../../etc/x", "..", "C:\\x", "", "CO\r\nLength=99"};
    for (const std::string &gas : gases) {
        SCOPED_TRACE(gas);
        TEditFeaturesModel m;
        m.ComboBox1Select(eC_Feat_temp_Kus);
        m.panel.gas = gas;
        m.panel.rows = "1";
        m.Edit2Enter();
        ASSERT_TRUE(m.SpeedButton2Click());
        const fs::path written(m.fData.nameFile);
        EXPECT_EQ(written.parent_path(), fs::path(features()));
        const std::string name = written.filename().string();
        // rfind from position 0 tests for a prefix.
        EXPECT_EQ(name.rfind("temp_Kus_", 0), 0u) << name << ": the kind's prefix survives";
        EXPECT_TRUE(name.ends_with("_0.feature")) << name;
        EXPECT_EQ(readBack(m.fData.nameFile).mleng, 1) << "no key slipped in through the gas";
    }
    EXPECT_EQ(featureFiles().size(), std::size(gases));
    // The slash of "a/b" becomes an underscore in the file name.
    EXPECT_TRUE(fs::exists(featurePath("temp_Kus_a_b_0.feature")));
    // The program folder holds only "features" after all these saves.
    for (const auto &entry : fs::directory_iterator(fs::path(features()).parent_path()))
        EXPECT_EQ(entry.path().filename(), "features") << "nothing written beside the folder";
}

TEST_F(EditorModelTest, NewKeepsTheTableButStartsANewFileOfNoKind)
{
    const std::string path = writeFile("temp_Kus_CO_0.feature", kusCO());
    const std::string before = bytes(path);
    TEditFeaturesModel m;
    openListed(m, path);
    m.SpeedButton5Click();
    // New clears nameFile and resets the kind to the first entry but keeps the table and panel;
    // the save then takes the "none" prefix and index 0.
    m.SpeedButton1Click();
    EXPECT_TRUE(m.fData.nameFile.empty());
    EXPECT_EQ(m.panel.kindIndex, 0);
    EXPECT_EQ(m.panel.kindText, "не выбран");
    EXPECT_EQ(m.sheet.cell(1, 1), "-38") << "the table keeps its content";
    EXPECT_EQ(m.panel.gas, "CO");
    ASSERT_TRUE(m.SpeedButton2Click());
    EXPECT_EQ(m.fData.nameFile, featurePath("none_CO_0.feature"))
        << "named and typed by the kind shown, not the one opened";
    EXPECT_EQ(readBack(m.fData.nameFile).mtype, eC_Feat_none);
    EXPECT_EQ(bytes(path), before);

    // "Новая" while the list is shown: the list is no table to keep.
    TEditFeaturesModel listed;
    openListed(listed, path);
    // With the list shown, New builds an empty three-column table, and saving becomes possible.
    listed.SpeedButton1Click();
    EXPECT_FALSE(listed.ListFeaturesActive);
    EXPECT_TRUE(listed.canSave());
    EXPECT_EQ(listed.sheet.cols, 3);
    EXPECT_EQ(listed.sheet.cell(1, 1), "");
}

TEST_F(EditorModelTest, ListShowsEveryFileAndAnUnreadableOneWithItsReason)
{
    // Two readable files, one of them in a subfolder, a file that fails to read because of
    // typeFeature=9, and a .txt file that is not listed.
    writeFile("temp_Kus_CO_0.feature", kusCO());
    fs::create_directories(features() + "/old");
    TFeaturesData lin = kusCO();
    lin.mtype = eC_Feat_lianer;
    lin.arrayCount = 1;
    lin.data.resize(1);
    writeFile("old/linear_CH4_0.feature", lin);
    {
        std::ofstream bad(featurePath("bad.feature"), std::ios::binary);
        bad << "[Description]\r\ntypeFeature=9\r\n";
    }
    {
        std::ofstream other(featurePath("notes.txt"), std::ios::binary);
        other << "x";
    }
    TEditFeaturesModel m;
    m.SpeedButton3Click();
    ASSERT_EQ(m.sheet.cols, 7);
    // The header plus three .feature rows; notes.txt is absent.
    ASSERT_EQ(m.sheet.rows, 4);
    std::vector<std::string> header;
    for (int c = 0; c < 7; ++c)
        header.push_back(m.sheet.cell(c, 0));
    EXPECT_EQ(header, (std::vector<std::string>{"№", "Компанент", "Ед. изм.", "Диапазон",
                                                "Характер.", "Описание", "Файл"}));
    // The list columns keep fixed widths, which add up to 1180 here, more than the 1000 given.
    EXPECT_EQ(m.columnWidths(1000), (std::vector<int>{40, 80, 80, 80, 300, 300, 300}));
    // Name order, depth first.
    EXPECT_EQ(column(m.sheet, 6), (std::vector<std::string>{"Файл", featurePath("bad.feature"),
                                                            featurePath("old/linear_CH4_0.feature"),
                                                            featurePath("temp_Kus_CO_0.feature")}));
    EXPECT_EQ(column(m.sheet, 0), (std::vector<std::string>{"№", "1", "2", "3"}));
    EXPECT_EQ(m.sheet.cell(4, 2), "линеаризация а*х*х+в*х+с");
    EXPECT_EQ(m.sheet.cell(1, 3), "CO");
    EXPECT_EQ(m.sheet.cell(2, 3), "мг/м3");
    EXPECT_EQ(m.sheet.cell(3, 3), "0-200");
    EXPECT_EQ(m.sheet.cell(5, 3), kusCO().mNote);
    // The unreadable file's row carries the reason in its description column.
    EXPECT_NE(m.sheet.cell(5, 1).find("typeFeature=9"), std::string::npos);

    // Opening the unreadable one says why and keeps what was open.
    m.StringGrid1SelectCell(1, 3);
    dialogs->expectMessageContaining("typeFeature=9");
    m.StringGrid1SelectCell(1, 1);
    EXPECT_EQ(m.fData.nameFile, featurePath("temp_Kus_CO_0.feature"));
    EXPECT_EQ(m.panel.gas, "CO");
    // Rows past the list open nothing.
    m.StringGrid1SelectCell(1, 4);
    EXPECT_EQ(m.fData.nameFile, featurePath("temp_Kus_CO_0.feature"));

    // No folder at all: an empty list.
    fs::remove_all(features());
    m.SpeedButton3Click();
    // With no folder, only the header row is left.
    EXPECT_EQ(m.sheet.rows, 1);
}

TEST_F(EditorModelTest, ValuesShowWithTheLocaleSeparatorAndParseWithEither)
{
    const std::string path = writeFile("temp_Kus_CO_0.feature", kusCO());
    // Set after the file is written, so only showing and parsing use the comma.
    platform::setDecimalSeparator(',');
    TEditFeaturesModel m;
    openListed(m, path);
    m.SpeedButton5Click();
    EXPECT_EQ(m.sheet.cell(2, 1), "0,800000011920929");
    EXPECT_EQ(m.sheet.cell(2, 3), "1,25");
    m.sheet.setCell(2, 2, "1.5");
    ASSERT_TRUE(m.SpeedButton2Click());
    // data[1] is the second array: only its middle value, from row 2, changed.
    EXPECT_EQ(readBack(path).data[1], (std::vector<float>{0.8f, 1.5f, 1.25f}));
}

TEST_F(EditorModelTest, ValueColumnsShareTheGridWidth)
{
    TEditFeaturesModel m;
    m.ComboBox1Select(eC_Feat_temp_Kus);
    // The two value columns get 179 each, 358 together, the same as the single column of the
    // linearisation kind, so the shared width does not depend on how many columns share it; at 10
    // pixels nothing is left for them.
    EXPECT_EQ(m.columnWidths(400), (std::vector<int>{40, 179, 179}));
    m.ComboBox1Select(eC_Feat_lianer);
    EXPECT_EQ(m.columnWidths(400), (std::vector<int>{40, 358}));
    EXPECT_EQ(m.columnWidths(10), (std::vector<int>{40, 0}));
}
