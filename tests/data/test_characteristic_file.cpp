/*
 * Tests the characteristic file: a Description section of texts and counts followed by one Data
 * section per column of RowN values, kept in Windows-1251 with CR LF or, when a text needs it,
 * UTF-8 with a byte order mark. The fixture points SELVOR_HOME at a temporary folder and
 * afterwards restores it and the decimal separator, so each test may write files and change the
 * separator. Files are written with WriteFeaturesToFile or WriteFeaturesToNewFile and read back
 * through readBack, which hands a name-only value to ReadFeaturesFromFile. The checks cover the
 * exact bytes written, refusals that give a reason and leave a file untouched or uncreated, and
 * the folder scan that lists, loads or reports each file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/codepage.h"
#include "platform/decimal.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes unchanged, so tests can lay down CR LF, NUL bytes or text that is no valid
// encoding; it also makes the plain file that later stands where a folder is needed.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A characteristic file in the original program's form: Windows-1251 with CR LF.
std::string iniText(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    // The joined text is converted in one step, so its bytes can be compared directly with what
    // the writer produced.
    return platform::toCp1251(text);
}

// Seven rows in two columns. The values mix a negative number, a tiny 1e-6, a large 123456.7 and
// 1/3, so the text form must keep every float exactly; the note holds Cyrillic and a comma to test
// the code page and the decimal separator.
TFeaturesData sample()
{
    TFeaturesData f;
    f.mtype = eC_Feat_temp_Kus;
    f.mGas = "CO";
    f.mRange = "0-200";
    f.nUnit = "mg/m3";
    f.mNote = "Датчик CO, партия 7";
    f.mleng = 7;
    f.arrayCount = 2;
    f.data = {{-38, -20, 0, 20, 40, 50, 60}, {0.8f, 1e-6f, -1.5f, 0, 123456.7f, -38, 1.0f / 3}};
    return f;
}

// Compares every field except nameFile, which callers check themselves where it matters.
void expectSameCharacteristic(const TFeaturesData &a, const TFeaturesData &b)
{
    EXPECT_EQ(a.mtype, b.mtype);
    EXPECT_EQ(a.mGas, b.mGas);
    EXPECT_EQ(a.mRange, b.mRange);
    EXPECT_EQ(a.nUnit, b.nUnit);
    EXPECT_EQ(a.mNote, b.mNote);
    EXPECT_EQ(a.mleng, b.mleng);
    EXPECT_EQ(a.arrayCount, b.arrayCount);
    EXPECT_EQ(a.data, b.data); // exact: every Single survives the 15-digit text
}

class CharacteristicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The old value is saved before it is replaced so TearDown can put it back; getenv returns
        // null for an unset variable, which is kept as an empty string.
        m_oldHome = std::getenv("SELVOR_HOME") ? std::getenv("SELVOR_HOME") : "";
        setenv("SELVOR_HOME", home().c_str(), 1);
        // The decimal separator is process-wide and tests change it, so it is saved here and
        // restored in TearDown.
        m_separator = platform::decimalSeparator();
    }
    void TearDown() override
    {
        platform::setDecimalSeparator(m_separator);
        if (m_oldHome.empty())
            unsetenv("SELVOR_HOME");
        else
            setenv("SELVOR_HOME", m_oldHome.c_str(), 1);
    }

    std::string home() const { return m_home.path().toStdString(); }
    std::string path(const std::string &name) const { return home() + "/" + name; }

    // Only the name is set on a fresh value, so every other field that comes back was filled by
    // the reader; the result is handed out only when a pointer is given.
    TFeaturesData readBack(const std::string &file, TFeatureFileResult *result = nullptr)
    {
        TFeaturesData f;
        f.nameFile = file;
        const auto r = ReadFeaturesFromFile(f);
        if (result)
            *result = r;
        return f;
    }

private:
    // Holds the temporary home; it is removed together with its files when the fixture is
    // destroyed.
    QTemporaryDir m_home;
    std::string m_oldHome;
    char m_separator = '.';
};

} // namespace

TEST_F(CharacteristicFileTest, RoundTripUnderEitherSeparatorAndAcross)
{
    // All four pairs of write and read separators are tried, each in its own file named after the
    // pair, such as rt_.,.feature, so the reader must accept a separator other than the current
    // one.
    for (char writeSep : {'.', ','}) {
        for (char readSep : {'.', ','}) {
            TFeaturesData f = sample();
            f.nameFile = path(std::string("rt_") + writeSep + readSep + ".feature");
            platform::setDecimalSeparator(writeSep);
            ASSERT_TRUE(WriteFeaturesToFile(f).ok);
            platform::setDecimalSeparator(readSep);
            TFeatureFileResult result;
            const auto back = readBack(f.nameFile, &result);
            EXPECT_TRUE(result.ok) << result.message;
            expectSameCharacteristic(back, f);
            EXPECT_EQ(back.nameFile, f.nameFile);
        }
    }
}

TEST_F(CharacteristicFileTest, WrittenFileHasTheKnownLayout)
{
    // With a comma as separator, the written values must carry a comma.
    platform::setDecimalSeparator(',');
    TFeaturesData f = sample();
    f.mGas = "Метан";
    f.nameFile = path("layout.feature");
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    const std::string bytes = readBytes(f.nameFile);
    // eC_Feat_temp_Kus is written as typeFeature=1, the row count as Length and the column count
    // as LengthRow; columns are numbered from Data0, rows from Row1.
    const std::string expectedHead = iniText(
        {"[Description]", "GAS=Метан", "Range=0-200", "Unit=mg/m3", "Note=Датчик CO, партия 7",
         "typeFeature=1", "Length=7", "LengthRow=2", "[Data0]", "Row1=-38"});
    EXPECT_EQ(bytes.substr(0, expectedHead.size()), expectedHead);
    // 0.8f comes out as 0,800000011920929, the float's exact value widened to double with 15
    // significant digits, and 1e-6f takes the exponent form.
    EXPECT_NE(bytes.find("\r\n[Data1]\r\nRow1=0,800000011920929\r\nRow2=9,99999997475243E-7\r\n"),
              std::string::npos);
}

TEST_F(CharacteristicFileTest, ReadsAFileOfTheOriginalProgram)
{
    TFeatureFileResult result;
    // SELVOR_TEST_DATA names the folder of stored test files.
    const auto f =
        readBack(std::string(SELVOR_TEST_DATA) + "/files/temp_Kus_CO_0.feature", &result);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(f.mNote, "Датчик CO, партия 7");
    EXPECT_EQ(f.mtype, eC_Feat_temp_Kus);
    ASSERT_EQ(f.data.size(), 2u);
    EXPECT_EQ(f.data[0], (std::vector<float>{-38, 20, 50}));
    // Values written with either separator are read.
    EXPECT_EQ(f.data[1], (std::vector<float>{0.8f, 1, 1.25f}));
}

TEST_F(CharacteristicFileTest, TextsCannotInjectKeys)
{
    TFeaturesData f = sample();
    // Each line-break character becomes one space (CR LF gives two), so neither text can start a
    // line of its own, and the counts keep their values of 7 and 2.
    f.mNote = "x\r\nLength=31";
    f.mGas = "CO\nLengthRow=0";
    f.nameFile = path("inject.feature");
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    TFeatureFileResult result;
    const auto back = readBack(f.nameFile, &result);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(back.mleng, 7);
    EXPECT_EQ(back.arrayCount, 2);
    EXPECT_EQ(back.mNote, "x  Length=31");
    EXPECT_EQ(back.mGas, "CO LengthRow=0");
}

TEST_F(CharacteristicFileTest, TextsOutsideTheCodePageAreKeptOrRefused)
{
    // "ΣCH" is a catalogue gas name; in Windows-1251 its sigma would become '?', and the file
    // would no longer match its gas. A new file holding such a text is kept in UTF-8.
    TFeaturesData f = sample();
    f.mGas = "ΣCH";
    f.mNote = "Сумма углеводородов";
    f.nameFile = path("sigma.feature");
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    // The new file begins with the UTF-8 byte order mark EF BB BF.
    EXPECT_EQ(readBytes(f.nameFile).substr(0, 3), "\xEF\xBB\xBF");
    expectSameCharacteristic(readBack(f.nameFile), f);
    f.mNote = "ещё раз";
    ASSERT_TRUE(WriteFeaturesToFile(f).ok); // an existing UTF-8 file stays UTF-8
    expectSameCharacteristic(readBack(f.nameFile), f);

    // An existing Windows-1251 file cannot hold it: refused, the file left as it was.
    TFeaturesData plain = sample();
    plain.nameFile = path("plain.feature");
    ASSERT_TRUE(WriteFeaturesToFile(plain).ok);
    const std::string before = readBytes(plain.nameFile);
    EXPECT_NE(before.substr(0, 3), "\xEF\xBB\xBF");
    plain.mGas = "ΣCH";
    const auto result = WriteFeaturesToFile(plain);
    EXPECT_FALSE(result.ok);
    // The refusal quotes the text the code page cannot hold, and the file keeps its earlier bytes.
    EXPECT_NE(result.message.find("ΣCH"), std::string::npos);
    EXPECT_EQ(readBytes(plain.nameFile), before);

    // A new file that could not be written leaves nothing behind.
    writeBytes(path("plainfile"), "x");
    // A plain file named plainfile stands where a folder would have to be, so this write fails.
    f.nameFile = path("plainfile/sigma.feature");
    EXPECT_FALSE(WriteFeaturesToFile(f).ok);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.nameFile)));
}

TEST_F(CharacteristicFileTest, RewriteWithFewerRowsReadsTheNewTable)
{
    TFeaturesData f = sample();
    f.nameFile = path("rewrite.feature");
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    // The header now announces three rows in one column, so the reader takes only Row1 to Row3 of
    // Data0 and ignores the keys left over from the longer table.
    f.mleng = 3;
    f.arrayCount = 1;
    f.data = {{1, 2, 3}};
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    const std::string bytes = readBytes(f.nameFile);
    EXPECT_NE(bytes.find("Row7="), std::string::npos); // the stale keys stay in the file
    const auto back = readBack(f.nameFile);
    expectSameCharacteristic(back, f);
}

TEST_F(CharacteristicFileTest, MissingFileAndFileWithoutDescriptionReadEmpty)
{
    // A missing file and a file without a Description section both read as success with empty
    // fields and the name kept; only the second is created here.
    for (const std::string name : {"absent.feature", "nodescription.feature"}) {
        if (name == "nodescription.feature")
            writeBytes(path(name), iniText({"[Other]", "Key=1"}));
        TFeatureFileResult result;
        const auto f = readBack(path(name), &result);
        EXPECT_TRUE(result.ok) << name;
        EXPECT_EQ(f.mtype, 0);
        EXPECT_EQ(f.mleng, 0);
        EXPECT_EQ(f.arrayCount, 0);
        EXPECT_TRUE(f.data.empty());
        EXPECT_TRUE(f.mNote.empty());
        EXPECT_EQ(f.nameFile, path(name));
    }
}

TEST_F(CharacteristicFileTest, AFileThatCannotBeReadIsNotAnEmptyCharacteristic)
{
    const std::string folder = path("folder.feature");
    // A folder under the file's name cannot be read. Unlike a missing file, this is an error
    // naming the path, and nothing is filled.
    QDir().mkpath(QString::fromStdString(folder));
    TFeatureFileResult result;
    const auto f = readBack(folder, &result);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(folder), std::string::npos);
    EXPECT_EQ(f.mleng, 0);
    EXPECT_TRUE(f.data.empty());
}

TEST_F(CharacteristicFileTest, HostileFilesAreRefusedAndLoadNothing)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> description; // lines after [Description]
        std::vector<std::string> data;        // lines after it
        bool ok;
        int kind;
    };
    const std::vector<std::string> twoRows = {"[Data0]", "Row1=1", "Row2=2",
                                              "[Data1]", "Row1=3", "Row2=4"};
    // Kinds are read in decimal, with 0x or with $ for hexadecimal. Counts must be non-negative
    // numbers within limits, the Data sections must match LengthRow, each column must hold Length
    // values, and each value must be a number that fits a float (1e39 does not).
    const Case cases[] = {
        {"plain", {"typeFeature=2", "Length=2", "LengthRow=2"}, twoRows, true, 2},
        {"hex 0x", {"typeFeature=0x2", "Length=2", "LengthRow=2"}, twoRows, true, 2},
        {"hex $", {"typeFeature=$2", "Length=2", "LengthRow=2"}, twoRows, true, 2},
        {"kind not a number", {"typeFeature=abc", "Length=2", "LengthRow=2"}, twoRows, false, 0},
        {"a page of garbage for a count",
         {"typeFeature=1", "Length=" + std::string(20000, 'x'), "LengthRow=2"},
         twoRows,
         false,
         0},
        {"kind past the table", {"typeFeature=258", "Length=2", "LengthRow=2"}, twoRows, false, 0},
        {"negative rows", {"typeFeature=1", "Length=-1", "LengthRow=2"}, twoRows, false, 0},
        {"huge rows", {"typeFeature=1", "Length=2000000000", "LengthRow=2"}, twoRows, false, 0},
        {"too many rows", {"typeFeature=1", "Length=32", "LengthRow=2"}, twoRows, false, 0},
        {"too many columns", {"typeFeature=1", "Length=2", "LengthRow=3"}, twoRows, false, 0},
        {"fewer values than announced",
         {"typeFeature=1", "Length=3", "LengthRow=2"},
         twoRows,
         false,
         0},
        {"missing column",
         {"typeFeature=1", "Length=2", "LengthRow=2"},
         {"[Data0]", "Row1=1", "Row2=2"},
         false,
         0},
        {"value not a number",
         {"typeFeature=1", "Length=2", "LengthRow=2"},
         {"[Data0]", "Row1=1", "Row2=1.2.3", "[Data1]", "Row1=3", "Row2=4"},
         false,
         0},
        {"empty value",
         {"typeFeature=1", "Length=2", "LengthRow=2"},
         {"[Data0]", "Row1=1", "Row2=", "[Data1]", "Row1=3", "Row2=4"},
         false,
         0},
        {"value beyond a Single",
         {"typeFeature=1", "Length=2", "LengthRow=2"},
         {"[Data0]", "Row1=1", "Row2=1e39", "[Data1]", "Row1=3", "Row2=4"},
         false,
         0},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each file is plain ASCII written without conversion and opens with the same GAS and Note
        // lines; n gives each case its own file.
        std::vector<std::string> lines = {"[Description]", "GAS=CO", "Note=n"};
        lines.insert(lines.end(), c.description.begin(), c.description.end());
        lines.insert(lines.end(), c.data.begin(), c.data.end());
        std::string text;
        for (const auto &line : lines)
            text += line + "\r\n";
        const std::string file = path("hostile" + std::to_string(n++) + ".feature");
        writeBytes(file, text);
        TFeatureFileResult result;
        const auto f = readBack(file, &result);
        EXPECT_EQ(result.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(f.mtype, c.kind) << c.what;
            EXPECT_EQ(f.data, (std::vector<std::vector<float>>{{1, 2}, {3, 4}})) << c.what;
        } else {
            EXPECT_FALSE(result.message.empty()) << c.what;
            EXPECT_NE(result.message.find(file), std::string::npos) << c.what;
            // The reason quotes a bad value, never a whole line of the file.
            EXPECT_LT(result.message.size(), file.size() + 300) << c.what;
            EXPECT_TRUE(f.data.empty()) << c.what;
            EXPECT_EQ(f.mleng, 0) << c.what;
            // GAS=CO was in every file, so an empty mGas shows that a refused file loads no field
            // at all.
            EXPECT_TRUE(f.mGas.empty()) << c.what;
        }
    }
}

TEST_F(CharacteristicFileTest, WriteRefusesWhatItCouldNotReadBack)
{
    TFeaturesData f = sample();
    f.nameFile = path("short.feature");
    // With one value fewer in the second column the table no longer matches Length=7, so the write
    // is refused and no file is created.
    f.data[1].pop_back();
    auto result = WriteFeaturesToFile(f);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.nameFile)));

    f = sample();
    // A row count of 40 and a kind of 6 are refused on writing as well.
    f.mleng = 40;
    EXPECT_FALSE(WriteFeaturesToFile(f).ok);
    f = sample();
    f.mtype = 6;
    EXPECT_FALSE(WriteFeaturesToFile(f).ok);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.nameFile)));

    // A value that is no number could not be read back (a recalculation gone wrong, say).
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        f = sample();
        f.nameFile = path("nan.feature");
        // NaN and infinity are each refused with a reason, and no file is made.
        f.data[1][3] = bad;
        result = WriteFeaturesToFile(f);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.nameFile)));
    }

    // A text longer than a reader takes back would come back cut.
    f = sample();
    f.nameFile = path("long.feature");
    // 2047 characters are accepted and read back whole. The gas name also has 2047 characters but
    // more bytes, so the limit counts characters; one more character makes 2048, and that write is
    // refused with the file left as it was.
    f.mNote = std::string(2047, 'n');
    f.mGas = "Метан" + std::string(2042, 'x'); // 2047 characters, more bytes
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    expectSameCharacteristic(readBack(f.nameFile), f);
    f.mNote += "я";
    const std::string kept = readBytes(f.nameFile);
    EXPECT_FALSE(WriteFeaturesToFile(f).ok);
    EXPECT_EQ(readBytes(f.nameFile), kept);

    // A folder that cannot hold the file: reported, nothing written.
    writeBytes(path("plainfile"), "x");
    // As before, plainfile is a plain file, so no folder can be made under it.
    f = sample();
    f.nameFile = path("plainfile/inside.feature");
    result = WriteFeaturesToFile(f);
    EXPECT_FALSE(result.ok);
    // The reason names the file, then says in Russian that plainfile is a file and not a folder.
    EXPECT_EQ(result.message, "Unable to write to " + f.nameFile + ": «" + path("plainfile") +
                                  "» не папка, а файл.");
}

TEST_F(CharacteristicFileTest, NewFilesTakeTheFirstFreeIndexInsideTheFolder)
{
    TFeaturesData f = sample();
    // A bare name is put in the features folder under the home, with the first free index placed
    // before the extension: 0, then 1, then 2.
    f.nameFile = "temp_Kus_CO_.feature";
    const std::string folder = path("features");
    std::string written;
    ASSERT_TRUE(WriteFeaturesToNewFile(f, &written).ok); // creates the folder
    EXPECT_EQ(written, folder + "/temp_Kus_CO_0.feature");
    ASSERT_TRUE(WriteFeaturesToNewFile(f, &written).ok);
    EXPECT_EQ(written, folder + "/temp_Kus_CO_1.feature");
    ASSERT_TRUE(WriteFeaturesToNewFile(f, &written).ok);
    EXPECT_EQ(written, folder + "/temp_Kus_CO_2.feature");
    EXPECT_EQ(f.nameFile, "temp_Kus_CO_.feature"); // the characteristic passed in is unchanged
    expectSameCharacteristic(readBack(written), f);

    // Typed gas names cannot leave the folder.
    for (const std::string gas : {"H2S/CO", "..\\..\\x", "../../etc", "a:b*c"}) {
        // Each name built from a typed gas must stay directly inside the folder: it starts with
        // the folder path and holds no further slash and no "..".
        f.nameFile = "temp_Kus_" + safeFileNamePart(gas) + "_.feature";
        ASSERT_TRUE(WriteFeaturesToNewFile(f, &written).ok) << gas;
        EXPECT_EQ(written.rfind(folder + "/", 0), 0u) << written;
        EXPECT_EQ(written.find('/', folder.size() + 1), std::string::npos) << written;
        EXPECT_EQ(written.find(".."), std::string::npos) << written;
    }
    // A slash becomes an underscore, while Cyrillic letters pass through unchanged.
    EXPECT_EQ(safeFileNamePart("H2S/CO"), "H2S_CO");
    EXPECT_EQ(safeFileNamePart("Метан"), "Метан");
}

TEST_F(CharacteristicFileTest, FileNameWithoutFolderAndExtension)
{
    // Only the last extension is removed, folders are cut at either slash or backslash, and a dot
    // in a folder name is not taken as an extension.
    EXPECT_EQ(ExtractOnlyFileName("a.feature_b.feature"), "a.feature_b");
    EXPECT_EQ(ExtractOnlyFileName("/x/y/temp_Kus_CO_0.feature"), "temp_Kus_CO_0");
    EXPECT_EQ(ExtractOnlyFileName("C:\\prog\\features\\z.feature"), "z");
    EXPECT_EQ(ExtractOnlyFileName("noext"), "noext");
    EXPECT_EQ(ExtractOnlyFileName("dir.d/noext"), "noext");
}

TEST_F(CharacteristicFileTest, ScanListsMatchingFilesOfEveryFolderInNameOrder)
{
    const std::string root = path("features");
    // A folder named like a match, a nested folder and an empty one show that the scan descends
    // into folders, lists only files and takes nothing from empty ones.
    QDir().mkpath(QString::fromStdString(root + "/old.feature"));
    QDir().mkpath(QString::fromStdString(root + "/plain/deeper"));
    QDir().mkpath(QString::fromStdString(root + "/empty"));
    TFeaturesData f = sample();
    for (const std::string name : {"b.feature", "a.feature", "X.FEATURE", "plain/deeper/d.feature",
                                   "plain/c.feature", "old.feature/e.feature"}) {
        f.nameFile = root + "/" + name;
        ASSERT_TRUE(WriteFeaturesToFile(f).ok) << name;
    }
    // notes.txt does not match the pattern; bad.feature matches but announces five rows and holds
    // no data.
    writeBytes(root + "/notes.txt", "x");
    writeBytes(root + "/bad.feature", "[Description]\r\nLength=5\r\nLengthRow=1\r\n");

    std::vector<std::string> list;
    workFile_ScanDir(root, "*.feature", list);
    // Matching ignores case, and the list is ordered by whole path ignoring case, which is why
    // X.FEATURE comes last, after the subfolders.
    const std::vector<std::string> expected = {
        root + "/a.feature",       root + "/b.feature",
        root + "/bad.feature",     root + "/old.feature/e.feature",
        root + "/plain/c.feature", root + "/plain/deeper/d.feature",
        root + "/X.FEATURE"};
    EXPECT_EQ(list, expected);

    TArrayTFeaturesData all;
    std::vector<std::string> problems;
    // Reads every matching file under the features folder: the six good ones load in scan order,
    // and bad.feature is left out and reported once.
    FaindListFeatures(all, &problems);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[5].nameFile, root + "/X.FEATURE");
    for (const auto &entry : all)
        EXPECT_EQ(entry.data, sample().data);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("bad.feature"), std::string::npos);

    std::vector<std::string> none;
    // A folder that does not exist gives an empty list, not a failure.
    workFile_ScanDir(path("no-such-folder"), "*.feature", none);
    EXPECT_TRUE(none.empty());
}

// Files that hold no characteristic a slot could take: the library names each with a reason and
// leaves it out; the good files around them are all listed. Files that are no text at all are
// refused by the reader too, so the editor says why rather than opening them empty.
TEST_F(CharacteristicFileTest, FilesThatReadAsNoCharacteristicAreNamedAndLeftOut)
{
    const std::string text =
        "[Description]\r\nGAS=CO\r\nNote=n\r\ntypeFeature=1\r\nLength=2\r\nLengthRow=2\r\n"
        "[Data0]\r\nRow1=1\r\nRow2=2\r\n[Data1]\r\nRow1=3\r\nRow2=4\r\n";
    std::string utf16;
    // Following each byte with a NUL gives the UTF-16 little-endian form of the ASCII text.
    for (const char c : text)
        utf16 += std::string{c, '\0'};
    // A fixed seed keeps the random bytes the same on every run.
    std::mt19937 noise(33);
    std::string randomBytes(4096, '\0'), randomText(4096, '\0');
    for (char &c : randomBytes)
        c = static_cast<char>(noise() & 0xFF);
    for (char &c : randomText)
        c = static_cast<char>(1 + noise() % 255); // no NUL: reads as text without a section
    auto description = [](const std::string &lines) {
        return "[Description]\r\n" + lines;
    };

    struct Case
    {
        const char *name;
        std::string bytes;
        bool readerRefuses; // ReadFeaturesFromFile itself says no
        const char *reason; // part of the reason given
    };
    // The first four hold NUL bytes or a UTF-16 mark and are refused by the reader itself; the
    // rest read, but the content check rejects them and quotes the key at fault.
    const Case cases[] = {
        {"nul.feature", std::string(4096, '\0'), true, "NUL"},
        {"utf16.feature", "\xFF\xFE" + utf16, true, "UTF-16"},
        {"utf16-unmarked.feature", utf16, true, "NUL"},
        {"random.feature", randomBytes, true, "NUL"},
        {"random-text.feature", randomText, false, "не содержит характеристики"},
        {"other.feature", "[Other]\r\nKey=1\r\n", false, "не содержит характеристики"},
        {"description-only.feature", description("GAS=CO\r\nNote=n\r\n"), false,
         "не содержит характеристики"},
        {"zero-columns.feature",
         description("GAS=CO\r\ntypeFeature=1\r\nLength=5\r\nLengthRow=0\r\n"), false,
         "LengthRow=0"},
        {"no-rows.feature", description("GAS=CO\r\ntypeFeature=2\r\nLength=0\r\nLengthRow=2\r\n"),
         false, "Length=0"},
        {"kind-none.feature",
         description("typeFeature=0\r\nLength=1\r\nLengthRow=2\r\n[Data0]\r\nRow1=1\r\n[Data1]\r\n"
                     "Row1=2\r\n"),
         false, "typeFeature=0"},
        {"kind-absent.feature",
         description("typeFeature=5\r\nLength=1\r\nLengthRow=2\r\n[Data0]\r\nRow1=1\r\n[Data1]\r\n"
                     "Row1=2\r\n"),
         false, "typeFeature=5"},
        {"interpolation-one-column.feature",
         description("typeFeature=4\r\nLength=1\r\nLengthRow=1\r\n[Data0]\r\nRow1=1\r\n"), false,
         "LengthRow=1"},
        {"linear-two-coefficients.feature",
         description("typeFeature=3\r\nLength=2\r\nLengthRow=1\r\n[Data0]\r\nRow1=1\r\nRow2=2\r\n"),
         false, "Length=2"},
    };
    const std::string folder = path("features");
    QDir().mkpath(QString::fromStdString(folder));
    writeBytes(folder + "/good.feature", text);
    // The linearisation is one column of three coefficients.
    writeBytes(folder + "/linear.feature",
               description("typeFeature=3\r\nLength=3\r\nLengthRow=1\r\n[Data0]\r\nRow1=1\r\n"
                           "Row2=2\r\nRow3=3\r\n"));
    for (const Case &c : cases) {
        writeBytes(folder + "/" + c.name, c.bytes);
        TFeatureFileResult result;
        const TFeaturesData read = readBack(folder + "/" + c.name, &result);
        EXPECT_EQ(result.ok, !c.readerRefuses) << c.name << ": " << result.message;
        // A file the reader accepts must still get a non-empty reason from featureContentProblem,
        // which is checked apart from reading.
        if (result.ok)
            EXPECT_NE(featureContentProblem(read), "") << c.name;
        else
            EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    }

    TArrayTFeaturesData all;
    std::vector<std::string> problems;
    // Only good.feature and linear.feature are listed, and each rejected file yields exactly one
    // problem.
    FaindListFeatures(all, &problems);
    std::vector<std::string> listed;
    for (const TFeaturesData &f : all)
        listed.push_back(f.nameFile);
    EXPECT_EQ(listed,
              (std::vector<std::string>{folder + "/good.feature", folder + "/linear.feature"}));
    ASSERT_EQ(problems.size(), std::size(cases));
    for (const Case &c : cases) {
        const std::string file = folder + "/" + c.name;
        const auto named =
            std::find_if(problems.begin(), problems.end(), [&](const std::string &p) {
                // The path must be followed by a space or a colon, so a reason is tied to that
                // file and not to a longer name that starts with the same path.
                return p.find(file + " ") != std::string::npos ||
                       p.find(file + ":") != std::string::npos;
            });
        ASSERT_NE(named, problems.end()) << c.name;
        EXPECT_NE(named->find(c.reason), std::string::npos) << *named;
    }
}
