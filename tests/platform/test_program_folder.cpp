#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using platform::programFolder;
using platform::programFolderFor;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QString &value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

} // namespace

TEST(ProgramFolder, HomeVariableOverridesEverything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvGuard home("SELVOR_HOME", dir.path() + "//");
    EXPECT_EQ(programFolder(), dir.path().toStdString());
    EXPECT_EQ(programFolderFor("/usr/bin"), dir.path().toStdString());
    EXPECT_EQ(platform::programSubfolder("features"), dir.path().toStdString() + "/features");
}

TEST(ProgramFolder, ExecutableFolderWhenWritable)
{
    EnvGuard home("SELVOR_HOME", QString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(programFolderFor(dir.path().toStdString() + "/"), dir.path().toStdString());
    // The test runs from its build folder, which is writable.
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath().toStdString());
}

TEST(ProgramFolder, DataHomeWhenTheExecutableFolderCannotBeUsed)
{
    EnvGuard home("SELVOR_HOME", QString());
    {
        EnvGuard xdg("XDG_DATA_HOME", "/data/home/");
        EXPECT_EQ(programFolderFor("/no/such/folder"), "/data/home/selvor");
    }
    {
        // A relative XDG_DATA_HOME is not valid and falls back to the home folder.
        EnvGuard xdg("XDG_DATA_HOME", "relative/path");
        EnvGuard user("HOME", "/home/engineer");
        EXPECT_EQ(programFolderFor("/no/such/folder"), "/home/engineer/.local/share/selvor");
    }
    {
        EnvGuard xdg("XDG_DATA_HOME", QString());
        EnvGuard user("HOME", "/home/engineer");
        EXPECT_EQ(programFolderFor("/no/such/folder"), "/home/engineer/.local/share/selvor");
    }
}

TEST(ProgramFolder, EnsureSubfolderCreatesItOrReportsFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        EnvGuard home("SELVOR_HOME", dir.path() + "/not/yet");
        EXPECT_FALSE(QFileInfo(dir.path() + "/not/yet/archives").exists());
        EXPECT_TRUE(platform::ensureSubfolder("archives"));
        EXPECT_TRUE(QFileInfo(dir.path() + "/not/yet/archives").isDir());
        EXPECT_TRUE(platform::ensureSubfolder("archives")); // already there
    }
    {
        // Below a regular file nothing can be created, not even by root.
        QFile blocker(dir.path() + "/file");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EnvGuard home("SELVOR_HOME", dir.path() + "/file");
        EXPECT_FALSE(platform::ensureSubfolder("backup"));
    }
}

// A program folder is taken by one program at a time: a second program (another process) on the
// same folder is refused with a message naming it, and gets it once the first has ended, also
// when the first was killed and left its lock behind. A missing folder is made.
TEST(ProgramFolder, ASecondProgramOnTheSameFolderIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = (dir.path() + "/not/yet").toStdString();
    // The other program: 0 refused with the folder named, 1 taken, 2 refused without it named.
    const auto secondProgram = [&folder] {
        platform::ProgramFolderLock second;
        const bool taken = second.take(folder);
        if (taken)
            std::_Exit(1);
        std::_Exit(second.problem().contains(QString::fromStdString(folder)) &&
                           second.problem().contains(QStringLiteral("уже запущена"))
                       ? 0
                       : 2);
    };
    {
        platform::ProgramFolderLock first;
        ASSERT_TRUE(first.take(folder)) << first.problem().toStdString();
        EXPECT_TRUE(first.problem().isEmpty());
        EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
        EXPECT_EXIT(secondProgram(), testing::ExitedWithCode(0), "");
    }
    EXPECT_EXIT(secondProgram(), testing::ExitedWithCode(1), "") << "the first has ended";

    // A program killed with the folder taken: its lock names a process that is gone.
    EXPECT_EXIT(
        {
            platform::ProgramFolderLock killed;
            std::_Exit(killed.take(folder) ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(folder) + "/" + platform::C_Lock_File));
    platform::ProgramFolderLock after;
    EXPECT_TRUE(after.take(folder)) << after.problem().toStdString();

    // A folder that cannot be made: said, and the program goes on.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::ProgramFolderLock blocked;
    EXPECT_TRUE(blocked.take((dir.path() + "/file/selvor").toStdString()));
    EXPECT_TRUE(blocked.problem().contains(dir.path() + "/file/selvor"))
        << blocked.problem().toStdString();
}

TEST(ProgramFolder, EnsureProgramFolderMakesAMissingOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvGuard home("SELVOR_HOME", dir.path() + "/installed/selvor");
    EXPECT_TRUE(platform::ensureProgramFolder());
    EXPECT_TRUE(QFileInfo(dir.path() + "/installed/selvor").isDir());
    EXPECT_TRUE(platform::ensureProgramFolder());
}
