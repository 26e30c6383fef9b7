/*
 * Tests the password stored in strcode.ini under the folder named by the home environment
 * variable. With no usable stored value, the default PasswordSetting applies. Passwords written
 * with WritePasswordToFile read back the same through ReadPasswordFromFile, and the stored form is
 * a 53-character prefix followed by each CP1251 byte shifted by one common offset modulo 256.
 * Unstorable passwords are refused before any file is written, other ini content survives a write,
 * and readPasswordFile reports damaged or unreadable files in its message. The fixture points the
 * variable at a fresh temporary folder for each test and restores the old value afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/password_file.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace {

// Reads the file as raw bytes, so CR LF pairs and CP1251 text are compared exactly.
std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes bytes unchanged, so tests can plant any line ending or damage.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Gives each test an empty home folder, so no strcode.ini exists until a test writes one.
class PasswordFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // getenv is checked before copying because a null pointer cannot build a std::string. A
        // variable that was set but empty is restored as unset.
        m_oldHome = std::getenv("SELVOR_HOME") ? std::getenv("SELVOR_HOME") : "";
        useHome(m_home.path().toStdString());
    }
    void TearDown() override
    {
        // Puts back the previous value, so tests running later in the same process see the
        // environment as it was.
        if (m_oldHome.empty())
            unsetenv("SELVOR_HOME");
        else
            setenv("SELVOR_HOME", m_oldHome.c_str(), 1);
    }
    // Changes only the environment; the temporary folder stays and is removed with the fixture.
    void useHome(const std::string &home) { setenv("SELVOR_HOME", home.c_str(), 1); }
    std::string file() const { return m_home.path().toStdString() + "/strcode.ini"; }
    // Writes an arbitrary stored value through the ini writer, so tests can plant forms that the
    // program itself would not produce.
    void storeRaw(const std::string &value)
    {
        platform::IniFile ini(file());
        ini.writeString("Data", "QZVPss", value);
        ASSERT_TRUE(ini.save());
    }

    // Protected so that tests can build paths inside it.
    QTemporaryDir m_home;

private:
    std::string m_oldHome;
};

} // namespace

// Without a file the default is returned, and that default follows setPasswordSetting.
TEST_F(PasswordFileTest, NoFileGivesTheDefault)
{
    EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
    EXPECT_EQ(PasswordSetting().size(), 10u);
    const std::string old = PasswordSetting();
    setPasswordSetting("другой");
    EXPECT_EQ(ReadPasswordFromFile(), "другой");
    // Restored, so the changed default does not leak into later tests.
    setPasswordSetting(old);
}

TEST_F(PasswordFileTest, PasswordsReadBackTheSame)
{
    // These include Cyrillic letters, №, the euro sign, padding spaces and ini-special characters,
    // all of which CP1251 can hold.
    for (const std::string password :
         {"abc123", "Пароль", "яяя", "ЭЮЯэюя", "№5", "€ euro", " spaced ", "q;w\\e=r", "a\"b"}) {
        ASSERT_EQ(passwordProblem(password), "") << password;
        const auto result = WritePasswordToFile(password);
        ASSERT_TRUE(result.ok) << password << ": " << result.message;
        EXPECT_EQ(ReadPasswordFromFile(), password);
        // The stored form: prefix, then every byte raised by the same offset.
        const std::string stored =
            platform::toCp1251(platform::IniFile(file()).readString("Data", "QZVPss"));
        const std::string bytes = platform::toCp1251(password);
        ASSERT_EQ(stored.size(), 53 + bytes.size());
        // The offset is inferred from the first byte; every other byte must then carry the same
        // offset. Adding 256 keeps the sum non-negative before the modulo.
        const int offset =
            static_cast<unsigned char>(stored[53]) - static_cast<unsigned char>(bytes[0]);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(static_cast<unsigned char>(stored[53 + i]),
                      (static_cast<unsigned char>(bytes[i]) + offset + 256) % 256);
    }
}

// The refused set: empty, a letter outside CP1251, tab, newline, NUL, DEL, and a raw CP1251 byte
// taken through fromCp1251.
TEST_F(PasswordFileTest, PasswordsThatCouldNotBeStoredAreRefusedBeforeWriting)
{
    for (const std::string &password :
         {std::string(), std::string("Über"), std::string("tab\there"), std::string("line\nbreak"),
          std::string("a\0b", 3), std::string("del\x7F"), platform::fromCp1251("c1\x98")}) {
        const auto result = WritePasswordToFile(password);
        EXPECT_FALSE(result.ok) << password;
        EXPECT_FALSE(result.message.empty());
        // Refusal happens before writing, so the file must not even be created.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file()))) << password;
    }
    // Some letter's shifted byte is NUL, CR or LF whatever the offset; it is refused too.
    int refusedLetters = 0;
    // The CP1251 letter block 0xC0 to 0xFF.
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const std::string letter = platform::fromCp1251(std::string(1, static_cast<char>(b)));
        if (!passwordProblem(letter).empty())
            ++refusedLetters;
        else
            EXPECT_EQ(GetConvertPassword(convertPassword(letter)), letter);
    }
    EXPECT_LE(refusedLetters, 1);
}

// A strcode.ini saved with bare CR line ends (an old editor) still gives its password rather
// than the default without a word.
TEST_F(PasswordFileTest, FileWithBareCrLineEndsGivesItsPassword)
{
    // The stored value is built in its raw CP1251 form, since it is written straight to the file.
    const std::string stored = platform::toCp1251(convertPassword("secret"));
    writeBytes(file(),
               "[Other]\rx=1\r[Data]\r" + std::string(name_QZV_password) + "=" + stored + "\r");
    // readPasswordFile returns both the password and a message. An empty message means nothing was
    // wrong.
    const TPasswordReadResult read = readPasswordFile();
    EXPECT_EQ(read.password, "secret");
    EXPECT_EQ(read.message, "");
}

// Shows that the prefix is skipped by length only, and how lengths at or under 53 behave.
TEST_F(PasswordFileTest, PrefixIsSkippedByLengthOnly)
{
    const std::string mine = convertPassword("secret");
    // The first 53 characters are replaced with 'z', yet the password still decodes, so the prefix
    // content is never checked.
    const std::string other = std::string(53, 'z') + mine.substr(53);
    storeRaw(other);
    EXPECT_EQ(ReadPasswordFromFile(), "secret");
    // Nothing after the prefix is no password: the default applies.
    storeRaw(mine.substr(0, 53));
    EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
    storeRaw(mine.substr(0, 20));
    EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
    // One character past the prefix decodes to the single letter "s".
    storeRaw(mine.substr(0, 54));
    EXPECT_EQ(ReadPasswordFromFile(), "s");
    storeRaw("");
    EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
}

// Only the key's value changes; sections, other keys, their order, the CP1251 text and the CR LF
// endings stay byte for byte.
TEST_F(PasswordFileTest, OtherSectionsAndKeysAreKept)
{
    const std::string before =
        platform::toCp1251("[Окно]\r\nLeft=10\r\n[Data]\r\nOther=Значение\r\n"
                           "QZVPss=old\r\n[Tail]\r\nX=1\r\n");
    writeBytes(file(), before);
    ASSERT_TRUE(WritePasswordToFile("new").ok);
    const std::string after = readBytes(file());
    const std::string stored = platform::toCp1251(convertPassword("new"));
    EXPECT_EQ(after, platform::toCp1251("[Окно]\r\nLeft=10\r\n[Data]\r\nOther=Значение\r\n") +
                         "QZVPss=" + stored + "\r\n[Tail]\r\nX=1\r\n");
    EXPECT_EQ(ReadPasswordFromFile(), "new");
}

// A plain file stands where the home folder should be, so strcode.ini cannot be created beneath
// it. The failure message names the file.
TEST_F(PasswordFileTest, AFolderThatCannotBeWrittenIsReported)
{
    const std::string notAFolder = m_home.path().toStdString() + "/plainfile";
    writeBytes(notAFolder, "x");
    useHome(notAFolder);
    const auto result = WritePasswordToFile("secret");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("strcode.ini"), std::string::npos);
    EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
}

// These cases are raw noise, a key outside any section, an empty value and a key without '='. Each
// falls back to the default.
TEST_F(PasswordFileTest, DamagedFilesFallBackToTheDefault)
{
    const std::string cases[] = {
        std::string("\0\0\xFF\xFE garbage \x01\x02", 16),
        "QZVPss=" + std::string(80, 'x') + "\r\n", // a key outside any section
        "[Data]\r\nQZVPss=\r\n",
        "[Data]\r\nQZVPss\r\n",
    };
    for (const auto &bytes : cases) {
        writeBytes(file(), bytes);
        EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting());
    }
    // A value that decodes to control characters cannot have been written by the program and
    // cannot be typed at the prompt: it counts as no stored password, like an empty one.
    const int offset = convertPassword("a")[53] - 'a';
    for (const std::string &decoded :
         {std::string("\x01secret"), std::string("sec\x1Fret"), std::string("secret\x7F"),
          std::string("se\x98"
                      "cret"),
          std::string("\x0B")}) {
        // The prefix content is irrelevant, so 'q' fills it.
        std::string stored(53, 'q');
        for (char c : decoded)
            stored += static_cast<char>((static_cast<unsigned char>(c) + offset) % 256);
        // storeRaw writes text, so the CP1251 bytes are converted first; the ini writer stores
        // them back as those bytes.
        storeRaw(platform::fromCp1251(stored));
        EXPECT_EQ(ReadPasswordFromFile(), PasswordSetting()) << decoded;
    }
    // A damaged value is reported, so the start can say why the default password applies; an
    // absent file or key is no damage.
    const std::string untypable = std::string(53, 'q') + static_cast<char>(offset + 1);
    // A value shorter than the prefix and a value that decodes to a control character both count
    // as damage: the default applies and the message names the file.
    for (const auto &bytes :
         {std::string("[Data]\r\nQZVPss=short\r\n"), "[Data]\r\nQZVPss=" + untypable + "\r\n"}) {
        writeBytes(file(), bytes);
        const TPasswordReadResult read = readPasswordFile();
        EXPECT_EQ(read.password, PasswordSetting());
        EXPECT_NE(read.message.find("strcode.ini"), std::string::npos) << bytes;
    }
    // An empty value and a missing key give the default without any message.
    for (const auto &bytes : {std::string("[Data]\r\nQZVPss=\r\n"), std::string("[Other]\r\n")}) {
        writeBytes(file(), bytes);
        EXPECT_EQ(readPasswordFile().message, "") << bytes;
    }
    ASSERT_TRUE(WritePasswordToFile("secret").ok);
    EXPECT_EQ(readPasswordFile().password, "secret");
    EXPECT_EQ(readPasswordFile().message, "");
    std::remove(file().c_str());
    EXPECT_EQ(readPasswordFile().message, "");
    // Something at the file's place that cannot be read is reported too.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file())));
    EXPECT_EQ(readPasswordFile().password, PasswordSetting());
    EXPECT_NE(readPasswordFile().message.find("strcode.ini"), std::string::npos);
    // Removed, so the write that follows can create the file.
    QDir().rmdir(QString::fromStdString(file()));

    // The first of two keys counts, as the ini reader finds it.
    writeBytes(file(), "[Data]\r\nQZVPss=" + platform::toCp1251(convertPassword("first")) +
                           "\r\nQZVPss=" + platform::toCp1251(convertPassword("second")) + "\r\n");
    // With a duplicated key, the first occurrence decides.
    EXPECT_EQ(ReadPasswordFromFile(), "first");
}
