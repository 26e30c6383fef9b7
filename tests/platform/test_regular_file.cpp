/*
 * Tests that platform::readRegularFile reads only regular files, following symbolic links, whose
 * size lies within a minimum and maximum. Every refusal must carry a reason, the missing flag
 * where nothing exists, empty bytes, and a message naming the path. The fixture's helpers create
 * each kind of entry in a temporary folder and return its full path. The second test checks that
 * IniFile over a FIFO reports the problem, refuses to save and leaves the FIFO in place, and that
 * its size limit is inclusive.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "platform/regular_file.h"

namespace {

class RegularFile : public ::testing::Test
{
protected:
    // Removed with everything in it when the fixture is destroyed, so every test starts in an
    // empty folder.
    QTemporaryDir dir;

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    std::string file(const char *name, const QByteArray &bytes) const
    {
        QFile f(QString::fromStdString(path(name)));
        // EXPECT, not ASSERT: gtest's ASSERT macros return from the function, which a function
        // returning a value cannot do.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // f is closed when it leaves scope, so the bytes are written before the caller reads the
        // file.
        return path(name);
    }
    std::string fifo(const char *name) const
    {
        EXPECT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
        return path(name);
    }
    std::string link(const char *name, const char *target) const
    {
        // A relative target resolves against the link's own folder, so "a.bin" names the file in
        // the same temporary folder.
        EXPECT_EQ(::symlink(target, path(name).c_str()), 0);
        return path(name);
    }
    std::string folder(const char *name) const
    {
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path(name))));
        return path(name);
    }
};

// Whatever is not a regular file within the limits is refused with its reason and without
// waiting on it (a FIFO with no writer would hold a blocking open for ever).
TEST_F(RegularFile, OnlyRegularFilesWithinTheLimitsAreRead)
{
    // Rows are made in order, so "empty where allowed" reads the d.bin made by the row above it.
    const struct
    {
        const char *what;
        std::string path;
        std::size_t min;
        std::size_t max;
        bool ok;
        bool missing;
        const char *reason; // part of the reason
    } rows[] = {
        {"a file within the limits", file("a.bin", "abcd"), 1, 4, true, false, ""},
        {"a link to a file", link("a-link", "a.bin"), 1, 4, true, false, ""},
        {"one byte over", file("b.bin", "abcde"), 1, 4, false, false, "больше допустимого (4"},
        {"one byte short", file("c.bin", "abc"), 4, 4, false, false, "меньше допустимого (4"},
        {"empty", file("d.bin", ""), 1, 4, false, false, "файл пуст"},
        {"empty where allowed", path("d.bin"), 0, 4, true, false, ""},
        {"a FIFO", fifo("fifo"), 0, 4, false, false, "канал"},
        {"a link to /dev/zero", link("zero", "/dev/zero"), 0, 4, false, false, "устройство"},
        {"a folder", folder("sub"), 0, 4, false, false, "папка"},
        {"nothing", path("none.bin"), 0, 4, false, true, "не найден"},
        {"a dangling link", link("dangling", "none.bin"), 0, 4, false, true, "не найден"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The maximum comes before the minimum.
        const platform::FileReadResult read = platform::readRegularFile(row.path, row.max, row.min);
        EXPECT_EQ(read.ok, row.ok) << read.reason.toStdString();
        EXPECT_EQ(read.missing, row.missing);
        // Every string contains the empty string, so rows expected to succeed pass this check
        // whatever the reason says.
        EXPECT_TRUE(read.reason.contains(QString::fromUtf8(row.reason)))
            << read.reason.toStdString();
        if (row.ok) {
            EXPECT_TRUE(read.reason.isEmpty());
        } else {
            EXPECT_TRUE(read.bytes.isEmpty());
            EXPECT_TRUE(
                platform::fileReadMessage(QString::fromStdString(row.path), read)
                    .startsWith(QStringLiteral("Файл ") + QString::fromStdString(row.path)));
        }
    }
    // The loop checks bytes only on refusals; this checks what a successful read returns.
    EXPECT_EQ(platform::readRegularFile(path("a.bin"), 4).bytes, QByteArray("abcd"));
}

// An ini file over something that is no regular file reads as empty, says why, and is never
// replaced by a save: the FIFO stays a FIFO.
TEST_F(RegularFile, AnIniFileNeverReadsNorReplacesASpecialFile)
{
    const std::string pipe = fifo("settings.ini");
    platform::IniFile ini(pipe);
    EXPECT_TRUE(ini.existed());
    EXPECT_NE(ini.readProblem().find("канал"), std::string::npos) << ini.readProblem();
    ini.writeString("S", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(ini.saveProblem(), ini.readProblem());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // 65 bytes: a limit of 64 refuses the file and 65 accepts it, so a file exactly at the limit
    // is read.
    const std::string big = file("big.ini", QByteArray(65, 'x'));
    EXPECT_NE(platform::IniFile(big, 64).readProblem().find("больше"), std::string::npos);
    EXPECT_TRUE(platform::IniFile(big, 65).readProblem().empty());
    EXPECT_TRUE(platform::IniFile(path("none.ini")).readProblem().empty());
}

} // namespace
