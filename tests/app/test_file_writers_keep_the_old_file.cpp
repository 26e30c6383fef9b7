// Every kind of file the program writes, each through the writer a user reaches it by, refused
// by the disk part way: past a file size limit below the file's size, and on a disk that runs out
// of space. The old file stays byte for byte, the writer's own message names the file and the
// reason, and no success text shows. Most of these files are far below the 16 KiB that Qt would
// hold in its buffer until the commit.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/settings_backup_model.h"
#include "archive/archive_file.h"
#include "archive/archive_window.h"
#include "archive/scanner_window.h"
#include "data/codes.h"
#include "data/password_file.h"
#include "platform/program_folder.h"
#include "platform/string_grid.h"
#include "settings/change_password_dialog.h"
#include "settings/characteristic_editor_window.h"
#include "settings/correction_archive_file.h"
#include "settings/service_tab.h"
#include "settings/temperature_correction_window.h"
#include "tests/archive/archive_test_records.h"
#include "tests/settings/settings_window_fixture.h"
#include "tests/support/file_write_limits.h"
#include "tests/support/record_setup.h"

using namespace settings_test;

namespace {

const QDateTime kMoment(QDate(2024, 5, 5), QTime(12, 0, 30));

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Every file below `folder`, with its size, but the full disk's filler.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() != QStringLiteral(".filler"))
            files << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') +
                         QString::number(it.fileInfo().size());
    }
    files.sort();
    return files;
}

// A small archive as a detector saves it: CO on channel 0, one event and three measurements.
QByteArray smallArchive()
{
    TTypeDevaseStructure d;
    d.nameGA = "ГА №7";
    d.SerialMake = 0x0457;
    d.cell[0].gas = d.cell[0].gas_scrin = 2;
    d.cell[0].EndRange = 50;
    const QDateTime t(QDate(2024, 5, 1), QTime(10, 0, 0));
    TArchiveLists l;
    l.events.push_back(archivetest::recordAt(7, t.addSecs(-60)));
    for (int i = 0; i < 3; ++i) {
        TTypeHistoryR4 m = archivetest::recordAt(0, t.addSecs(-600 * (i + 1)));
        m.setFloatAt(hr4::MeasCh, float(i) + 0.4f);
        m.setByteAt(hr4::MeasCh + 4, 2);
        m.setByteAt(hr4::MeasCh + 5, 3);
        l.measures.push_back(m);
    }
    return encodeArchiveFile(encodeImage(d), 0, l);
}

class FileWriters;

// One kind of file, with the window (or model) that writes it opened as a user opens it.
class WriterSession
{
public:
    virtual ~WriterSession() = default;
    // Where the writer puts the file.
    virtual QString target() const = 0;
    // Whether the writer first asks for the name (a save dialog, answered with target()).
    virtual bool asksForName() const { return false; }
    // Has the writer write the file, as a user does.
    virtual void write() = 0;
    // What the window shows besides its messages (the correction window's memo).
    virtual QString shown() const { return {}; }
};

struct FileKind
{
    const char *name;
    std::function<std::unique_ptr<WriterSession>(FileWriters &)> open;
    QString successMessage; // what a good write says in a message box; empty when it says nothing
    QString successShown;   // what a good write leaves in shown(); empty when nothing
};

enum class Refusal
{
    SizeLimit,
    FullDisk,
};

class FileWriters : public SettingsFixture
{
public:
    QString home() const { return m_home; }
    QString inHome(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }
    platform::VirtualClock &clock() { return time.clock(); }
    TDevicePair detector() const { return pair; }
    testsupport::DialogScript &script() { return dialogs; }

    // Ticks until `done`.
    static void tickUntil(const std::function<void()> &tick, const std::function<bool()> &done)
    {
        ASSERT_TRUE(waitUntil([&] {
            tick();
            return done();
        }));
    }

protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_hadHome = qEnvironmentVariableIsSet("SELVOR_HOME");
        m_oldHome = qgetenv("SELVOR_HOME");
        m_savedAccess = PasswordQZVInt;
        time->setLocalNow(kMoment);
        connectOne();
        ASSERT_TRUE(testsupport::arrangeRecord(
            *ListDevice, pair, [](TTypeDevaseStructure &r) { r.nameGA = "СЕЛВОР-17Т5 №210123"; }));
    }
    void TearDown() override
    {
        SettingsFixture::TearDown();
        PasswordQZVInt = m_savedAccess;
        if (m_hadHome)
            qputenv("SELVOR_HOME", m_oldHome);
        else
            qunsetenv("SELVOR_HOME");
    }

    static std::vector<FileKind> kinds();
    // Each kind in turn: written once (the old file), then again with the disk refusing it.
    void everyKindKeepsItsOldFile(Refusal refusal, testsupport::FullDisk *disk);
    void keepsItsOldFile(const FileKind &kind, Refusal refusal, testsupport::FullDisk *disk);

private:
    void useHome(const QString &folder)
    {
        m_home = folder;
        qputenv("SELVOR_HOME", folder.toUtf8());
    }

    QString m_home;
    bool m_hadHome = false;
    QByteArray m_oldHome;
    std::string m_savedAccess;
};

// The archive window viewing a loaded file: its archive, its table text and its chart picture.
class ArchiveViewerSession final : public WriterSession
{
public:
    ArchiveViewerSession(FileWriters &f, int button, const char *name)
        : m_button(button), m_target(f.inHome(QStringLiteral("archives/") + name))
    {
        ToolWindowContext ctx;
        ctx.link = &deviceListLink();
        m_window = std::make_unique<TfmHistory>(ctx);
        const QString loaded = f.inHome(QStringLiteral("archives/loaded.arch"));
        QDir().mkpath(QFileInfo(loaded).absolutePath());
        QFile file(loaded);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(smallArchive());
        file.close();
        f.script()->expectOpenFile(loaded);
        m_window->SpeedButton[3]->click();
        f.script().expectUsedUp();
        EXPECT_EQ(m_window->model().merged().size(), 4u);
    }
    QString target() const override { return m_target; }
    bool asksForName() const override { return true; }
    void write() override { m_window->SpeedButton[std::size_t(m_button - 1)]->click(); }

private:
    int m_button;
    QString m_target;
    std::unique_ptr<TfmHistory> m_window;
};

// The scanner with one sample on its chart: the chart as text and as a picture.
class ScannerSession final : public WriterSession
{
public:
    ScannerSession(FileWriters &f, bool picture, const char *name)
        : m_picture(picture), m_target(f.inHome(QStringLiteral("archives/") + name))
    {
        ToolWindowContext ctx;
        ctx.pair = f.detector();
        ctx.link = &deviceListLink();
        m_window = std::make_unique<TfmScan>(ctx);
        m_window->SetDataDev(ctx.pair);
        m_window->resize(900, 640);
        EXPECT_TRUE(m_window->listData->selectCell(1, 18));
        m_window->N1->trigger();
        m_window->RadioChart->click();
        m_window->SpeedButton1->click();
        f.clock().advance(1000);
        period(ctx.pair);
        m_window->SpeedButton1->click(); // one last poll, then no more samples
        period(ctx.pair);
        EXPECT_GE(m_window->diagram()->data().CountRecordUse, 1);
    }
    QString target() const override { return m_target; }
    bool asksForName() const override { return true; }
    void write() override
    {
        (m_picture ? m_window->SpeedButton3 : m_window->SpeedButton2)->click();
    }

private:
    void period(const TDevicePair &pair)
    {
        EXPECT_TRUE(waitUntil([&] { return deviceListLink().idle(pair); }));
        m_window->Timer1Timer();
    }

    bool m_picture;
    QString m_target;
    std::unique_ptr<TfmScan> m_window;
};

// The temperature correction after its read: "Сохранить в файл".
class CorrectionSession final : public WriterSession
{
public:
    explicit CorrectionSession(FileWriters &f) : m_fixture(f)
    {
        m_window = std::make_unique<TfmFeatureCorrect>(
            ToolWindowContext{f.detector(), {}, nullptr, &deviceListLink(), {}});
        FileWriters::tickUntil([&] { m_window->Timer1Timer(); },
                               [&] { return !m_window->GA_scan(); });
        EXPECT_TRUE(m_window->BitBtn3->isEnabled());
    }
    QString target() const override
    {
        return QString::fromStdString(correctionArchivePath(
            *deviceListLink().recordCopy(m_fixture.detector()), m_fixture.clock().localNow()));
    }
    void write() override { m_window->BitBtn3->click(); }
    QString shown() const override { return m_window->Memo1->toPlainText(); }

private:
    FileWriters &m_fixture;
    std::unique_ptr<TfmFeatureCorrect> m_window;
};

// The settings window's report of the detector's settings.
class ReportSession final : public WriterSession
{
public:
    ReportSession(FileWriters &f, std::unique_ptr<TfmSetting> window)
        : m_target(f.inHome(QStringLiteral("archives/report.rep"))), m_window(std::move(window))
    {}
    QString target() const override { return m_target; }
    bool asksForName() const override { return true; }
    void write() override
    {
        m_window->TabSheet4->SpeedButton8->click();
        FileWriters::tickUntil([&] { m_window->Timer1Timer(); },
                               [&] { return !m_window->run.running(); });
    }

private:
    QString m_target;
    std::unique_ptr<TfmSetting> m_window;
};

// The backup of the detector's settings memory.
class BackupSession final : public WriterSession
{
public:
    explicit BackupSession(FileWriters &f) : m_model(&deviceListLink(), f.detector()) {}
    QString target() const override { return m_target; }
    void write() override
    {
        ASSERT_TRUE(m_model.startBackup());
        m_target = m_model.backupPath();
        FileWriters::tickUntil([&] { m_model.run().tick(); }, [&] { return !m_model.busy(); });
    }

private:
    SettingsBackupModel m_model;
    QString m_target;
};

// The characteristic editor: a new characteristic, saved, then saved again into its file.
class CharacteristicSession final : public WriterSession
{
public:
    CharacteristicSession()
    {
        m_window = std::make_unique<TfmEditFeatures>();
        emit m_window->ComboBox1->activated(eC_Feat_temp_Kus);
        // The grid as a user leaves it after typing: a temperature and a coefficient per row.
        platform::TStringGrid *grid = m_window->StringGrid1;
        for (int r = 1; r < grid->RowCount(); ++r) {
            grid->setCell(1, r, QString::number(-40 + 20 * r));
            grid->setCell(2, r, QStringLiteral("100"));
        }
    }
    QString target() const override
    {
        return QString::fromStdString(m_window->model().fData.nameFile);
    }
    void write() override { m_window->SpeedButton2->click(); }

private:
    std::unique_ptr<TfmEditFeatures> m_window;
};

// The access password of the program, in its settings file.
class PasswordSession final : public WriterSession
{
public:
    QString target() const override
    {
        return QString::fromStdString(platform::programFolder() + "/" +
                                      std::string(C_Password_File));
    }
    void write() override
    {
        m_dialog.Edit1->setText(QStringLiteral("4711"));
        m_dialog.Edit2->setText(QStringLiteral("4711"));
        m_dialog.SpeedButton1->click();
    }

private:
    TfmChengePassword m_dialog;
};

std::vector<FileKind> FileWriters::kinds()
{
    auto viewer = [](int button, const char *name) {
        return [=](FileWriters &f) -> std::unique_ptr<WriterSession> {
            return std::make_unique<ArchiveViewerSession>(f, button, name);
        };
    };
    auto scanner = [](bool picture, const char *name) {
        return [=](FileWriters &f) -> std::unique_ptr<WriterSession> {
            return std::make_unique<ScannerSession>(f, picture, name);
        };
    };
    return {
        {"archive (.arch)", viewer(2, "saved.arch"), {}, {}},
        {"archive as text", viewer(3, "table.txt"), {}, {}},
        {"archive chart picture", viewer(5, "chart.jpg"), {}, {}},
        {"scanner chart as text", scanner(false, "scan.arch"), {}, {}},
        {"scanner chart picture", scanner(true, "scan.jpg"), {}, {}},
        {"correction archive",
         [](FileWriters &f) -> std::unique_ptr<WriterSession> {
             return std::make_unique<CorrectionSession>(f);
         },
         {},
         QString::fromUtf8(C_Memo_Saved).trimmed()},
        {"settings report",
         [](FileWriters &f) -> std::unique_ptr<WriterSession> {
             return std::make_unique<ReportSession>(f, f.open());
         },
         {},
         {}},
        {"backup",
         [](FileWriters &f) -> std::unique_ptr<WriterSession> {
             return std::make_unique<BackupSession>(f);
         },
         C_Backup_Done,
         {}},
        {"characteristic",
         [](FileWriters &) -> std::unique_ptr<WriterSession> {
             return std::make_unique<CharacteristicSession>();
         },
         {},
         {}},
        {"program settings (access password)",
         [](FileWriters &) -> std::unique_ptr<WriterSession> {
             return std::make_unique<PasswordSession>();
         },
         C_Msg_PasswordSet,
         {}},
    };
}

void FileWriters::everyKindKeepsItsOldFile(Refusal refusal, testsupport::FullDisk *disk)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    useHome(disk ? disk->path() : folder.path());
    for (const FileKind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        keepsItsOldFile(kind, refusal, disk);
        // A kind that failed leaves the next one a clean script and a disk with room.
        dialogs->reset();
        if (disk)
            QFile::remove(disk->filePath(QStringLiteral(".filler")));
    }
}

void FileWriters::keepsItsOldFile(const FileKind &kind, Refusal refusal,
                                  testsupport::FullDisk *disk)
{
    const QString reason = refusal == Refusal::FullDisk ? QStringLiteral("не хватает места")
                                                        : QStringLiteral("слишком велик");
    const std::unique_ptr<WriterSession> session = kind.open(*this);
    dialogs.expectUsedUp();

    // The old file, written by the same writer.
    time->setLocalNow(kMoment);
    if (session->asksForName())
        dialogs->expectSaveFile(session->target());
    if (!kind.successMessage.isEmpty())
        dialogs->expectMessage(kind.successMessage);
    session->write();
    dialogs.expectUsedUp();
    const QString path = session->target();
    const QByteArray old = readAll(path);
    ASSERT_FALSE(old.isEmpty()) << path.toStdString();
    if (!kind.successShown.isEmpty()) {
        EXPECT_TRUE(session->shown().contains(kind.successShown));
    }
    const QStringList before = filesBelow(home());
    const QString shownBefore = session->shown();

    // Again, refused by the disk.
    time->setLocalNow(kMoment);
    ASSERT_EQ(session->target(), path);
    if (session->asksForName())
        dialogs->expectSaveFile(path);
    dialogs->expectAnyMessage();
    if (refusal == Refusal::FullDisk) {
        disk->fill();
        session->write();
    } else {
        testsupport::FileSizeLimit limit(rlim_t(old.size() / 2));
        ASSERT_TRUE(limit.active());
        session->write();
    }
    dialogs.expectUsedUp();
    const platform::DialogRecord told = dialogs->shown().back();

    EXPECT_EQ(readAll(path), old) << "the old file is kept byte for byte";
    EXPECT_EQ(filesBelow(home()), before) << "nothing is left beside it";
    EXPECT_TRUE(told.text.contains(QDir::toNativeSeparators(path)))
        << "the message names the file: " << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(reason)) << "the message says why: " << told.text.toStdString();
    if (!kind.successMessage.isEmpty()) {
        EXPECT_FALSE(told.text.contains(kind.successMessage)) << told.text.toStdString();
    }
    if (!kind.successShown.isEmpty()) {
        const QString added = session->shown().mid(shownBefore.size());
        EXPECT_FALSE(added.contains(kind.successShown)) << added.toStdString();
    }
}

TEST_F(FileWriters, EveryKindKeepsItsOldFilePastTheFileSizeLimit)
{
    everyKindKeepsItsOldFile(Refusal::SizeLimit, nullptr);
}

TEST_F(FileWriters, EveryKindKeepsItsOldFileOnAFullDisk)
{
    testsupport::FullDisk disk(4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    everyKindKeepsItsOldFile(Refusal::FullDisk, &disk);
}

} // namespace
