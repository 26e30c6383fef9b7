/*
 * Tests IniFile on real files in a temporary folder. Reads must treat names without case and trim
 * values, integers must parse in several forms, and new files must come out in Windows-1251 with
 * CRLF. Saving must leave untouched lines, their line ends and their encoding byte for byte as
 * they were. Further tests cover UTF-8 files with a mark, bare CR line ends, keys before the first
 * section, duplicates, and saves that fail, where the old file must stay and saveProblem must say
 * why. IniFileTest gives each test its own QTemporaryDir; path() names files in it, and
 * fixtureCopy() copies the shared Windows-1251 fixture there before a test changes it.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/codepage.h"
#include "tests/support/file_write_limits.h"

using platform::IniFile;

namespace {

// Returns "<unreadable>" rather than failing, so comparing against expected bytes still fails and
// shows that text.
std::string readBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

// An ASSERT here returns from this helper only; the calling test goes on and fails later when its
// content checks do not match.
void writeBytes(const std::string &path, const std::string &bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// "K7" and the like, built by appending (g++ 12 misreads `"K" + std::to_string(i)` at -O3).
std::string numbered(const char *prefix, std::size_t i)
{
    std::string name(prefix);
    name.append(std::to_string(i));
    return name;
}

// SELVOR_TEST_DATA is joined to the relative path by string literal concatenation, so it must
// expand to a string literal.
const std::string kFixture = SELVOR_TEST_DATA "/ini/characteristic_cp1251.ini";

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string path(const char *name) const { return (m_dir.path() + '/' + name).toStdString(); }

    // A copy of the fixture in the test's folder.
    std::string fixtureCopy()
    {
        const std::string copy = path("copy.ini");
        writeBytes(copy, readBytes(kFixture));
        return copy;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(IniFileTest, UnchangedFileIsWrittenBackByteForByte)
{
    const std::string original = readBytes(kFixture);
    ASSERT_GT(original.size(), 100u);
    const std::string copy = fixtureCopy();

    IniFile ini(copy);
    EXPECT_TRUE(ini.existed());
    // Writing every value again as read changes nothing either.
    for (const std::string &section : ini.sections()) {
        for (const std::string &key : ini.keys(section))
            ini.writeString(section, key, ini.readString(section, key));
    }
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readBytes(copy), original);
}

TEST_F(IniFileTest, ReadsNamesWithoutCaseAndValuesTrimmed)
{
    const IniFile ini(kFixture);
    EXPECT_EQ(ini.readString("description", "gas"), "CO");
    EXPECT_EQ(ini.readString("DESCRIPTION", "Range"), "0-200");
    EXPECT_EQ(ini.readString("Description", "Unit"), "мг/м3");
    EXPECT_EQ(ini.readString("Description", "Note"), "Температурная зависимость № 2 — проверено");
    // Converted back with toCp1251 so the check is on the bytes the file holds rather than on
    // their decoded form.
    EXPECT_EQ(platform::toCp1251(ini.readString("Description", "Mark")), "a\x98"
                                                                         "b");
    EXPECT_EQ(ini.readString("data0", "Row2"), "0");
    EXPECT_EQ(ini.readString(" Data1 ", " row2 "), "0,95");
    EXPECT_EQ(ini.readString("Data1", "Row3"), "  0.8 "); // the quotes keep the blanks
    EXPECT_EQ(ini.readString("пустая", "КЛЮЧ"), "Значение");
    EXPECT_EQ(ini.readInteger("Description", "typeFeature"), 2);
    EXPECT_EQ(ini.readInteger("Description", "Length"), 3);

    // Defaults for what is missing; comments are no keys.
    EXPECT_EQ(ini.readString("Description", "Absent", "def"), "def");
    EXPECT_EQ(ini.readString("Absent", "GAS", "def"), "def");
    EXPECT_EQ(ini.readInteger("Data9", "Row1", -7), -7);
    EXPECT_FALSE(ini.valueExists("Data1", "; чувствительность"));
    EXPECT_TRUE(ini.valueExists("DATA1", "ROW1"));
    EXPECT_TRUE(ini.sectionExists("data1"));
    EXPECT_FALSE(ini.sectionExists("Data2"));

    // Sections and keys come back in file order, spelled as in the file, whatever case the lookups
    // used.
    EXPECT_EQ(ini.sections(),
              (std::vector<std::string>{"Description", "Data0", "Data1", "Пустая"}));
    EXPECT_EQ(ini.keys("data0"), (std::vector<std::string>{"Row1", "row2", "ROW3"}));
}

TEST_F(IniFileTest, IntegerReadTable)
{
    struct Case
    {
        const char *stored;
        int expected;
    };
    // -99 is the default and marks a rejected text. Decimal accepts a sign, and hex accepts 0x, 0X
    // or $. Hex up to 32 bits wraps, so 0xFFFFFFFF reads as -1, while decimal 2147483648 and hex
    // 0x100000000 overflow and fall back to the default.
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"0x1F", 31},
        {"0XfF", 255},
        {"$10", 16},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"0x100000000", -99},
        {"", -99},
        {"12abc", -99},
        {"1.5", -99},
        {"0x", -99},
        {"- 3", -99},
        {"abc", -99},
    };
    const std::string file = path("numbers.ini");
    // One key per case, K0 to K16 for the 17 rows, all in section N, each line ending in CRLF.
    std::string bytes = "[N]\r\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        bytes.append(numbered("K", i)).append("=").append(cases[i].stored).append("\r\n");
    writeBytes(file, bytes);
    const IniFile ini(file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(ini.readInteger("N", numbered("K", i), -99), cases[i].expected);
    }
}

TEST_F(IniFileTest, NewFileIsWindows1251WithCrLf)
{
    const std::string file = path("new.ini");
    IniFile ini(file);
    EXPECT_FALSE(ini.existed());
    ini.writeString("Description", "GAS", "CO");
    ini.writeString("Description", "Note", "Окись углерода");
    ini.writeInteger("Description", "Length", 7);
    ini.writeString("Data0", "Row1", "-38");
    // The differently cased write finds the existing key: the line keeps the spelling GAS and only
    // its value changes.
    ini.writeString("description", "gas", "H2S"); // same key, other case: replaced in place
    ASSERT_TRUE(ini.save());
    // The Note line must hold the Windows-1251 bytes of its text; reading the file again must give
    // back the same text.
    EXPECT_EQ(readBytes(file), "[Description]\r\nGAS=H2S\r\nNote=\xCE\xEA\xE8\xF1\xFC "
                               "\xF3\xE3\xEB\xE5\xF0\xEE\xE4\xE0\r\nLength=7\r\n"
                               "[Data0]\r\nRow1=-38\r\n");
    const IniFile again(file);
    EXPECT_EQ(again.readString("Description", "Note"), "Окись углерода");
    EXPECT_EQ(again.readInteger("Description", "Length"), 7);
}

TEST_F(IniFileTest, ChangesTouchOnlyTheirLines)
{
    const std::string copy = fixtureCopy();
    std::string expected = readBytes(kFixture);
    {
        IniFile ini(copy);
        ini.writeString("Description", "Range", "0-500");
        ini.writeString("data0", "Row4", "45"); // new key, before the blank line
        ini.writeString("Новая", "Ключ", "да"); // new section at the end
        ini.deleteKey("Data1", "Row1");
        ini.eraseSection("пустая");
        ASSERT_TRUE(ini.save());
    }
    // Edits the first occurrence in the expected bytes; a missing piece ends only the lambda, but
    // the failure still names that piece.
    auto replace = [&](const std::string &from, const std::string &to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // A changed line is rewritten without its original blanks: "Range = 0-200 " becomes
    // "Range=0-500". A new key goes after the section's last key, and the erased section's lines
    // give way to the new section at the end.
    replace("Range = 0-200 \r\n", "Range=0-500\r\n");
    replace("ROW3=20\r\n", "ROW3=20\r\nRow4=45\r\n");
    replace("Row1=1\r\n", "");
    replace(platform::toCp1251("[Пустая]\r\nКлюч=Значение\r\n"),
            platform::toCp1251("[Новая]\r\nКлюч=да\r\n"));
    EXPECT_EQ(readBytes(copy), expected);
}

TEST_F(IniFileTest, ValuesThatATrimmedReadWouldChangeSurviveWritingAndReading)
{
    const std::string file = path("values.ini");
    const std::string values[] = {"  padded  ", "\"quoted\"", "'single'",       "\"",
                                  "a=b;c",      "",           "[not a section]"};
    {
        IniFile ini(file);
        for (std::size_t i = 0; i < std::size(values); ++i)
            ini.writeString("V", numbered("K", i), values[i]);
        // A CR LF pair inside a value must not end the line; reading it back gives two spaces in
        // its place, as the check below expects.
        ini.writeString("V", "Lines", "first\r\nsecond"); // must not start a line of its own
        ASSERT_TRUE(ini.save());
    }
    const IniFile ini(file);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(ini.readString("V", numbered("K", i), "missing"), values[i]);
    EXPECT_EQ(ini.readString("V", "Lines"), "first  second");
    // Eight keys: the seven listed values plus Lines. No value, not even "[not a section]" or
    // "a=b;c", may add a key or a section.
    EXPECT_EQ(ini.keys("V").size(), std::size(values) + 1);
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"V"});
}

TEST_F(IniFileTest, LineEndsOfUnchangedLinesAreKept)
{
    const std::string file = path("unix.ini");
    // LF line ends and no line end after the last line.
    writeBytes(file, "[A]\nx=1\ny=2");
    {
        IniFile ini(file);
        ASSERT_TRUE(ini.save());
    }
    EXPECT_EQ(readBytes(file), "[A]\nx=1\ny=2");
    {
        IniFile ini(file);
        ini.writeString("A", "z", "3");
        ASSERT_TRUE(ini.save());
    }
    // The unchanged lines keep LF. Adding z first ends the last line with CRLF and then writes
    // "z=3\r\n".
    EXPECT_EQ(readBytes(file), "[A]\nx=1\ny=2\r\nz=3\r\n");
}

// A file whose lines end in a bare CR is as many lines as it shows, not one long first line;
// its lines keep their ends when it is saved.
TEST_F(IniFileTest, BareCrEndsALineToo)
{
    const std::string file = path("mac.ini");
    // Lines end in bare CR, CRLF, LF or nothing; each of the five keys must be found in its own
    // line.
    writeBytes(file, "[Data]\rQZVPss=abc\r\r[Other]\rk = v \rmixed=1\r\nlast=2\nend=3");
    {
        IniFile ini(file);
        EXPECT_EQ(ini.readString("Data", "QZVPss"), "abc");
        EXPECT_EQ(ini.readString("Other", "k"), "v");
        EXPECT_EQ(ini.readString("Other", "mixed"), "1");
        EXPECT_EQ(ini.readString("Other", "last"), "2");
        EXPECT_EQ(ini.readString("Other", "end"), "3");
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Data", "Other"}));
        ASSERT_TRUE(ini.save());
    }
    EXPECT_EQ(readBytes(file), "[Data]\rQZVPss=abc\r\r[Other]\rk = v \rmixed=1\r\nlast=2\nend=3");
    {
        IniFile ini(file);
        ini.writeString("Data", "QZVPss", "xyz");
        ASSERT_TRUE(ini.save());
    }
    // Only the rewritten line changes its end to CRLF; the empty line after it keeps its bare CR.
    EXPECT_EQ(readBytes(file), "[Data]\rQZVPss=xyz\r\n\r[Other]\rk = v \rmixed=1\r\nlast=2\nend=3");
}

TEST_F(IniFileTest, FileWithAUtf8MarkStaysUtf8)
{
    const std::string file = path("utf8.ini");
    writeBytes(file, "\xEF\xBB\xBF[Description]\r\nGAS=CO\r\nNote=Окись\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("Description", "GAS"), "CO");
    EXPECT_EQ(ini.readString("Description", "Note"), "Окись");
    ini.writeString("Description", "Unit", "мг/м3");
    ASSERT_TRUE(ini.save());
    // The mark stays at the start and the added line is written in UTF-8, like the rest of the
    // file.
    EXPECT_EQ(readBytes(file),
              "\xEF\xBB\xBF[Description]\r\nGAS=CO\r\nNote=Окись\r\nUnit=мг/м3\r\n");
}

// A mark followed by Windows-1251 text is not UTF-8: read as such, distinct Cyrillic names
// would come back as broken text and compare equal.
TEST_F(IniFileTest, MarkBeforeWindows1251TextKeepsTheFileInWindows1251)
{
    const std::string file = path("marked1251.ini");
    writeBytes(file, "\xEF\xBB\xBF[A]\r\n\xC5=1\r\n\xC4=2\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("A", "Е"), "1");
    EXPECT_EQ(ini.readString("A", "Д"), "2");
    ASSERT_TRUE(ini.save());
    // Saved unchanged, the file comes back byte for byte, mark and Windows-1251 names included.
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF[A]\r\n\xC5=1\r\n\xC4=2\r\n");
}

TEST_F(IniFileTest, KeysBeforeTheFirstSectionAndDuplicatesReadLikeWindows)
{
    const std::string file = path("odd.ini");
    // The file holds a key before any section, two spellings of one key in [S], a second [s]
    // block, and a line without '='.
    writeBytes(file, "stray=1\r\n[S]\r\nk=first\r\nK=second\r\n[s]\r\nk=third\r\nnovalue\r\n");
    IniFile ini(file);
    // An empty section name does not reach the key before the first section, so the default is
    // returned.
    EXPECT_EQ(ini.readString("", "stray", "none"), "none");
    EXPECT_EQ(ini.readString("S", "k"), "first");
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"S"});
    // The first of the duplicate keys wins and the second spelling is not listed. [s] merges into
    // the first spelling [S], and the line without '=' is no key.
    EXPECT_EQ(ini.keys("S"), std::vector<std::string>{"k"});
    ini.eraseSection("S");
    EXPECT_FALSE(ini.sectionExists("s"));
    ASSERT_TRUE(ini.save());
    // Erasing S removes both blocks and all their lines, leaving only the key before the first
    // section.
    EXPECT_EQ(readBytes(file), "stray=1\r\n");
}

TEST_F(IniFileTest, SaveFailsWhenTheFolderCannotHoldTheFile)
{
    // Tests may run as root, who may write anywhere: a path below a regular file fails for all.
    const std::string blocker = path("plain-file");
    writeBytes(blocker, "x");
    IniFile ini(blocker + "/settings.ini");
    ini.writeString("S", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(readBytes(blocker), "x");
    // The message must quote the path that is a file in place of a folder, so a user can see which
    // path blocks the save.
    EXPECT_NE(ini.saveProblem().find("«" + blocker + "» не папка, а файл"), std::string::npos)
        << ini.saveProblem();

    // Save does not create missing folders; it fails, and the problem text says the folder does
    // not exist.
    IniFile missingFolder(path("no/such/folder/a.ini"));
    missingFolder.writeString("S", "k", "v");
    EXPECT_FALSE(missingFolder.save());
    EXPECT_NE(missingFolder.saveProblem().find("не существует"), std::string::npos)
        << missingFolder.saveProblem();
}

// A settings file is a few hundred bytes: far below the buffer Qt would keep it in.
TEST_F(IniFileTest, ASmallFileCutShortBySizeLimitKeepsTheOldOneAndSaysWhy)
{
    const std::string copy = fixtureCopy();
    const std::string original = readBytes(copy);
    IniFile ini(copy);
    ini.writeString("Big", "Key", std::string(600, 'x'));
    {
        // The limit is set to the old file's size, while the new content is over 600 bytes larger,
        // so the write is cut short; leaving the scope lifts the limit.
        testsupport::FileSizeLimit limit(original.size());
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(ini.save());
    }
    EXPECT_NE(ini.saveProblem().find("слишком велик"), std::string::npos) << ini.saveProblem();
    EXPECT_EQ(readBytes(copy), original);
    // Only the original file is left: no temporary file from the failed save stays beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"copy.ini"});

    // The next good save forgets the problem.
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(ini.saveProblem().empty()) << ini.saveProblem();
    EXPECT_EQ(IniFile(copy).readString("Big", "Key"), std::string(600, 'x'));
}

TEST_F(IniFileTest, PathThatIsAFolderIsNeverReplaced)
{
    // A folder where the file should be: existed() is true, yet save must fail and the folder must
    // remain.
    const std::string folder = path("folder.ini");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    IniFile ini(folder);
    EXPECT_TRUE(ini.existed());
    ini.writeString("S", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
}

TEST_F(IniFileTest, WriteThatFailsHalfwayLeavesTheOldFileIntact)
{
    const std::string copy = fixtureCopy();
    const std::string original = readBytes(copy);
    IniFile ini(copy);
    // 2000 keys of 40 characters each come to far more than the 4096-byte limit set below, so the
    // write fails part way through.
    for (int i = 0; i < 2000; ++i)
        ini.writeString("Big", numbered("Key", i), std::string(40, 'x'));

    // A file size limit makes the write fail part way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit makes the write return an error instead of
    // ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = ini.save();
    // The limit and the handler are restored before any check, so a failing check does not leave
    // them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(readBytes(copy), original);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"copy.ini"});
}
