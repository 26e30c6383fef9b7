#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/file_write_limits.h"

using platform::writeFileAtomically;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs `act` as a user without the right to override file permissions, so that a folder without
// write permission refuses files even when the tests run as root. The file-system identity is
// per thread and changes nothing else.
template <typename Act> void withoutOverride(Act act)
{
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    act();
    if (root)
        ::setfsuid(0);
}

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOne)
{
    const QString file = path(QStringLiteral("report.txt"));
    const QByteArray first("first\r\n\0with a zero", 19);
    auto result = writeFileAtomically(file, first);
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(readBytes(file), first);

    result = writeFileAtomically(file, QByteArray("second"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readBytes(file), QByteArray("second"));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.txt")});

    ASSERT_TRUE(writeFileAtomically(file, QByteArray()));
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(AtomicFileTest, FailuresSayWhyAndLeaveNothingBehind)
{
    writeBytes(path(QStringLiteral("plain-file")), "x");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.bak"))));
    struct Case
    {
        QString path;
        QString why;
    };
    const QString inTheWay = QDir::toNativeSeparators(path(QStringLiteral("plain-file")));
    const Case cases[] = {
        {path(QStringLiteral("no/such/folder/a.bak")),
         QStringLiteral("папка «%1» не существует")
             .arg(QDir::toNativeSeparators(path(QStringLiteral("no/such/folder"))))},
        // Tests may run as root, who may write anywhere: a path below a regular file fails for all.
        // The message names the part that is a file, not a folder that does not exist.
        {path(QStringLiteral("plain-file/a.bak")),
         QStringLiteral("«%1» не папка, а файл.").arg(inTheWay)},
        {path(QStringLiteral("plain-file/deeper/a.bak")),
         QStringLiteral("«%1» не папка, а файл.").arg(inTheWay)},
        {path(QStringLiteral("folder.bak")), QStringLiteral("папка")},
        {QString(), QStringLiteral("имя файла")},
        // The save goes through a link: the folder that is missing is its target's.
        {path(QStringLiteral("link.bak")),
         QStringLiteral("папка «%1» не существует")
             .arg(QDir::toNativeSeparators(path(QStringLiteral("gone/away"))))},
    };
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone/away/a.bak")), path(QStringLiteral("link.bak"))));
    for (const Case &c : cases) {
        const auto result = writeFileAtomically(c.path, QByteArray("data"));
        EXPECT_FALSE(result) << c.path.toStdString();
        EXPECT_TRUE(result.error.contains(c.why))
            << c.path.toStdString() << ": " << result.error.toStdString();
        if (!c.path.isEmpty()) {
            EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(c.path)))
                << "the message names the file: " << result.error.toStdString();
        }
    }
    // The folder at the path is still a folder, the file below which nothing can go is unchanged.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.bak"))).isDir());
    EXPECT_EQ(readBytes(path(QStringLiteral("plain-file"))), QByteArray("x"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("folder.bak"), QStringLiteral("plain-file")}));
    // The link is left as it was (a dangling one is not listed as an entry).
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.bak"))).isSymLink());
}

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionIsSaidSo)
{
    const QString folder = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/kept.ini");
    writeBytes(old, "old");
    // The test folder must be passable for the user the write runs as.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    platform::FileWriteResult created;
    platform::FileWriteResult replaced;
    withoutOverride([&] {
        created = writeFileAtomically(folder + QStringLiteral("/new.ini"), "new");
        replaced = writeFileAtomically(old, "new");
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    EXPECT_FALSE(created);
    EXPECT_TRUE(created.error.contains(QStringLiteral("нет прав на запись")))
        << created.error.toStdString();
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readBytes(old), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("kept.ini")});
}

TEST_F(AtomicFileTest, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("archive.arch"));
    const QByteArray original(3000, 'o');
    writeBytes(file, original);

    // A file size limit makes the write stop part way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = writeFileAtomically(file, QByteArray(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result);
    EXPECT_TRUE(result.error.contains(QStringLiteral("слишком велик")))
        << result.error.toStdString();
    EXPECT_EQ(readBytes(file), original);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("archive.arch")});
}

// Qt holds a file smaller than its buffer (16 KiB) until the commit; a short write there must fail
// the same as one of a large file does.
TEST_F(AtomicFileTest, AFileOfAnySizeCutShortBySizeLimitKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("archive.txt"));
    const QByteArray original(5100, 'o');
    writeBytes(file, original);
    for (const qsizetype size : {4097, 5100, 16 * 1024 - 1, 16 * 1024, 16 * 1024 + 1, 100000}) {
        SCOPED_TRACE(size);
        platform::FileWriteResult result;
        {
            testsupport::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            result = writeFileAtomically(file, QByteArray(size, 'n'));
        }
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.error.contains(QStringLiteral("слишком велик")))
            << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(file)))
            << result.error.toStdString();
        EXPECT_EQ(readBytes(file), original);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("archive.txt")});
    }
    // Below the limit the same write goes through: the limit, not the writer, refused the others.
    testsupport::FileSizeLimit limit(4096);
    EXPECT_TRUE(writeFileAtomically(file, QByteArray(4096, 'n')));
    EXPECT_EQ(readBytes(file), QByteArray(4096, 'n'));
}

// Out of space before the first byte or part way through, small file or large.
TEST(AtomicFileOnAFullDisk, KeepsTheOldFileAndSaysTheDiskIsFull)
{
    testsupport::FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString file = disk.filePath(QStringLiteral("archive.txt"));
    const QByteArray original(5100, 'o');
    writeBytes(file, original);
    struct Case
    {
        qint64 left; // free bytes on the disk when the write starts
        qsizetype size;
    };
    const Case cases[] = {{0, 1}, {0, 5100}, {4096, 5100}, {4096, 16 * 1024}, {8192, 100000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.left << " free");
        disk.fill(c.left);
        const auto result = writeFileAtomically(file, QByteArray(c.size, 'n'));
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.error.contains(QStringLiteral("не хватает места")))
            << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(file)))
            << result.error.toStdString();
        EXPECT_EQ(readBytes(file), original);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".filler"), QStringLiteral("archive.txt")}));
        ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral(".filler"))));
    }
    // With room again the same file replaces the old one.
    EXPECT_TRUE(writeFileAtomically(file, QByteArray(5100, 'n')));
    EXPECT_EQ(readBytes(file), QByteArray(5100, 'n'));
}
