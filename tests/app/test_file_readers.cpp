// Every reader of a chosen or stored file against what is not a file of its format: a FIFO (a
// blocking open would freeze the program until someone writes into it), a link to /dev/zero
// (an endless read would exhaust memory), a folder, an empty file and a file one byte over the
// format's limit. Each is refused with a message that names the file, the call returns, and
// nothing in the program folder changes.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/firmware_model.h"
#include "app/program_settings.h"
#include "app/settings_backup_model.h"
#include "archive/archive_file.h"
#include "archive/archive_window.h"
#include "data/characteristic_file.h"
#include "data/password_file.h"
#include "link/memory_frames.h"
#include "platform/ini_file.h"
#include "settings/correction_archive_file.h"
#include "tests/app/test_device_connect_fixture.h"

namespace {

using namespace connection_test;

enum class Kind
{
    Fifo,
    LinkToZero,
    Folder,
    Empty,
    OneByteOver
};

// Each kind with the words its refusal gives.
const struct
{
    Kind kind;
    const char *name;
    const char *reason;
} kinds[] = {
    {Kind::Fifo, "a FIFO", "канал"},
    {Kind::LinkToZero, "a link to /dev/zero", "устройство"},
    {Kind::Folder, "a folder", "папка"},
    {Kind::Empty, "an empty file", "пуст"},
    {Kind::OneByteOver, "one byte over the limit", "больше допустимого"},
};

// One reader: where its file lives (a fixed name for the program's own files), the format's
// limit, and the read itself, giving the message the user would see (empty when accepted).
struct Reader
{
    const char *name;
    QString fileName; // in the program folder
    std::size_t limit;
    bool emptyIsValid; // a settings file with no values is a valid one
    std::function<QString(const QString &path)> read;
};

class FileReaders : public LinkFixture
{
protected:
    QTemporaryDir home;

    void SetUp() override
    {
        LinkFixture::SetUp();
        qputenv("SELVOR_HOME", home.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("SELVOR_HOME");
        LoadProgramSettings();
        LinkFixture::TearDown();
    }

    // Every entry under the program folder with its kind and size.
    std::map<QString, QString> snapshot() const
    {
        std::map<QString, QString> all;
        QDirIterator it(home.path(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            all[info.filePath()] = info.isSymLink() ? QStringLiteral("link")
                                   : info.isDir()   ? QStringLiteral("dir")
                                                    : QString::number(info.size());
        }
        return all;
    }

    void make(const QString &path, Kind kind, std::size_t limit)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray name = QFile::encodeName(path);
        switch (kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case Kind::LinkToZero:
            ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Kind::Empty:
        case Kind::OneByteOver: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (kind == Kind::OneByteOver) {
                ASSERT_EQ(f.write(QByteArray(qsizetype(limit + 1), '0')), qint64(limit + 1));
            }
            break;
        }
        }
    }

    void remove(const QString &path)
    {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
};

TEST_F(FileReaders, EveryReaderRefusesWhatIsNoFileOfItsFormat)
{
    const auto std = [](const std::string &s) {
        return QString::fromStdString(s);
    };
    const std::vector<Reader> readers = {
        {"archive file", "archives/a.arch", C_ArchiveFile_MaxBytes, false,
         [this](const QString &path) {
             // Through the archive window's own load button, as a user loads a file.
             ToolWindowContext ctx;
             ctx.link = &deviceListLink();
             TfmHistory window(ctx);
             dialogs->expectOpenFile(path);
             dialogs->expectAnyMessage();
             window.SpeedButton[3]->click();
             dialogs.expectUsedUp();
             return dialogs->shown().back().text;
         }},
        {"firmware image", "release/a.bin", C_Image_Max, false,
         [](const QString &path) {
             return readFirmwareImage(path).error;
         }},
        {"settings backup", "backup/a.bk", C_Settings_Size, false,
         [](const QString &path) {
             QString problem;
             readSettingsBackupFile(path, &problem);
             return problem;
         }},
        {"characteristic file", "features/a.feature", C_FeatureFile_MaxBytes, false,
         [std](const QString &path) {
             TFeaturesData f;
             f.nameFile = path.toStdString();
             return std(ReadFeaturesFromFile(f).message);
         }},
        {"correction archive", "archives/a.tmp", C_CorrectionArchive_MaxBytes, false,
         [std](const QString &path) {
             TFeaturesDataCellAll news;
             TFeaturesDataCellGA olds;
             TEnterTempMeasureAllCell entries;
             return std(ReadFile(path.toStdString(), news, olds, entries).message);
         }},
        {"access password file", QString::fromUtf8(C_Password_File.data()),
         platform::IniFile::C_Ini_MaxBytes, true,
         [std](const QString &) {
             return std(readPasswordFile().message);
         }},
        {"program settings", C_Program_Settings_File, platform::IniFile::C_Ini_MaxBytes, true,
         [std](const QString &) {
             const std::vector<std::string> problems = LoadProgramSettings();
             return problems.empty() ? QString() : std(problems.front());
         }},
    };
    for (const Reader &reader : readers) {
        for (const auto &[kind, kindName, reason] : kinds) {
            SCOPED_TRACE(std::string(reader.name) + ", " + kindName);
            const QString path = home.filePath(reader.fileName);
            make(path, kind, reader.limit);
            const auto before = snapshot();
            const QString message = reader.read(path);
            if (kind == Kind::Empty && reader.emptyIsValid) {
                EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            } else {
                EXPECT_TRUE(message.contains(path) || message.contains(QFileInfo(path).fileName()))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << message.toStdString();
            }
            EXPECT_EQ(snapshot(), before) << "nothing written";
            remove(path);
        }
    }
}

} // namespace
