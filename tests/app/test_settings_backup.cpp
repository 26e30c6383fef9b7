#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/settings_backup_model.h"
#include "app/settings_backup_window.h"
#include "link/command_set.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/write_failure.h"

using namespace connection_test;

namespace {

class HomeFolder
{
public:
    HomeFolder()
    {
        m_had = qEnvironmentVariableIsSet("SELVOR_HOME");
        m_old = qgetenv("SELVOR_HOME");
        qputenv("SELVOR_HOME", m_dir.path().toLocal8Bit());
    }
    ~HomeFolder()
    {
        if (m_had)
            qputenv("SELVOR_HOME", m_old);
        else
            qunsetenv("SELVOR_HOME");
    }
    QString path() const { return m_dir.path(); }
    QString backup() const { return m_dir.path() + "/backup"; }
    QStringList backupFiles() const
    {
        return QDir(backup()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir m_dir;
    bool m_had = false;
    QByteArray m_old;
};

QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SettingsBackup : public LinkFixture
{
protected:
    HomeFolder home;

    void SetUp() override
    {
        LinkFixture::SetUp();
        time->setLocalNow(QDateTime(QDate(2022, 7, 6), QTime(9, 8, 7)));
    }

    sim::DetectorConfig second(std::array<uint32_t, 3> uid, uint32_t seed)
    {
        sim::DetectorConfig c;
        c.uid = uid;
        c.seed = seed;
        return c;
    }

    static bool runOut(SettingsBackupModel &m)
    {
        return waitUntil([&] {
            m.run().tick();
            return !m.busy();
        });
    }
};

} // namespace

TEST(SettingsBackupNames, NameIdentifierAndOwnerFollowTheDetector)
{
    TTypeDevaseStructure r;
    r.UID[0] = 0x0012AB34;
    r.UID[1] = 0x00000001;
    r.UID[2] = static_cast<int32_t>(0xFFFFFFFF);
    r.SerialMake = 0x0457;
    r.DataMake = (5 << 24) | (3 << 16) | 2021;
    const QDateTime at(QDate(2022, 7, 6), QTime(9, 8, 7));
    EXPECT_EQ(backupFileName(r, at), "0012AB3400000001FFFFFFFF_0457_05.03.2021_20220706090807");
    r.SerialMake = 0x7FFF0457; // only the low 16 bits name the file
    EXPECT_EQ(backupFileName(r, at).substr(24, 5), "_0457");

    const std::string id = backupIdentifier(r);
    EXPECT_EQ(restoreFilter(id), "0012AB3400000001FFFFFFFF_*.bk (0012AB3400000001FFFFFFFF_*.bk "
                                 "0012AB3400000001FFFFFFFF_*.BK)");
    struct Case
    {
        const char *name;
        bool belongs;
    } cases[] = {
        {"0012AB3400000001FFFFFFFF_0457_05.03.2021_20220706090807.bk", true},
        {"0012ab3400000001ffffffff_0457.BK", true},
        {"0012AB3400000001FFFFFFFF.bk", false},      // no "_" after the identifier
        {"0012AB3400000001FFFFFFF0_0457.bk", false}, // another detector
        {"settings.bk", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backupBelongsTo(c.name, id), c.belongs) << c.name;
}

// A backup of one detector restored into another: both areas equal the file byte for byte, the
// restore goes out bracketed at the right addresses, and the foreign file needs a yes that names
// both identifiers.
TEST_F(SettingsBackup, BackupThenRestoreIntoASecondDetectorMovesTheAreaByteForByte)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    sim::SimAdapter &b = bus->addDetector("B1", second({0x00ABCDEF, 2, 3}, 7));
    b.detector().behaviour().strictBracket = true;
    connectAll();
    ASSERT_NE(a.detector().settingsMemory(), b.detector().settingsMemory());

    SettingsBackupModel backup(&deviceListLink(), pairAt(0));
    platform::DialogStep done;
    done.text = C_Backup_Done;
    done.caption = QString();
    done.onShow = [&](const platform::DialogRecord &) {
        // The bar is full only once the file is there.
        EXPECT_TRUE(QFile::exists(backup.backupPath()));
        EXPECT_EQ(backup.progressValue(), backup.progressMaximum());
    };
    dialogs->expect(done);
    ASSERT_TRUE(backup.startBackup());
    EXPECT_EQ(backup.progressMaximum(), 9);
    EXPECT_EQ(backup.fileLabel(), "0012AB3400000001FFFFFFFF_0457_05.03.2021_20220706090807.bk");
    ASSERT_TRUE(runOut(backup));
    const QByteArray file = readFile(backup.backupPath());
    ASSERT_EQ(file.size(), 131072);
    EXPECT_EQ(file, bytesOf(a.detector().settingsMemory()));
    EXPECT_EQ(home.backupFiles(), QStringList{backup.fileLabel()});

    SettingsBackupModel restore(&deviceListLink(), pairAt(1));
    b.handler()->clearLog();
    dialogs->expectOpenFile(backup.backupPath());
    platform::DialogStep confirm;
    confirm.text = QStringLiteral("00ABCDEF0000000200000003");
    confirm.textIsPart = true;
    confirm.buttons = platform::MsgButtons::YesNo;
    confirm.result = platform::MsgResult::Yes;
    confirm.onShow = [](const platform::DialogRecord &r) {
        EXPECT_TRUE(r.text.contains("0012AB3400000001FFFFFFFF")) << r.text.toStdString();
    };
    dialogs->expect(confirm);
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(restore.startRestore());
    ASSERT_TRUE(runOut(restore));
    EXPECT_EQ(bytesOf(b.detector().settingsMemory()), file);

    std::vector<std::pair<sim::CommandClass, uint32_t>> sent;
    for (const sim::LogEntry &e : b.handler()->log())
        sent.emplace_back(e.cls, e.cls == sim::CommandClass::MemoryWrite ? e.address : 0);
    // The bracket, then the settings read again.
    ASSERT_GT(sent.size(), 10u);
    EXPECT_EQ(sent.front().first, sim::CommandClass::WriteKey);
    EXPECT_EQ(sent[9].first, sim::CommandClass::WriteKey);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(sent[k + 1], std::make_pair(sim::CommandClass::MemoryWrite,
                                              uint32_t(0x08100000 + k * 0x4000)));
    EXPECT_EQ(sent[10].first, sim::CommandClass::SystemRead);
    EXPECT_FALSE(b.detector().writeEnabled());
}

// The restore's write disable refused: the blocks went in, and the end says that the detector
// refused to close writing and stays open to it, not that a write failed.
TEST_F(SettingsBackup, ARefusedWriteDisableOfTheRestoreIsNamed)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    connectAll();
    QDir().mkpath(home.backup());
    const QString file = home.backup() + "/0012AB3400000001FFFFFFFF_0457_x.bk";
    writeFile(file, QByteArray(131072, '\x5A'));
    // The second key write of the restore is its disable.
    refuseOnce(*a.handler(), sim::CommandClass::WriteKey, 1);

    SettingsBackupModel restore(&deviceListLink(), pairAt(0));
    dialogs->expectOpenFile(file);
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DisableRefused));
    ASSERT_TRUE(restore.startRestore());
    ASSERT_TRUE(runOut(restore));
    dialogs.expectUsedUp();
    EXPECT_EQ(bytesOf(a.detector().settingsMemory()), QByteArray(131072, '\x5A'));
}

// An adapter that gave up is taken up again by the next press, as the firmware window does:
// the backup and the restore then run in full.
TEST_F(SettingsBackup, AnAdapterThatGaveUpIsTakenUpAgainByTheNextPress)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    connectAll();
    deviceListLink().setAccepting(pairAt(0), false);
    SettingsBackupModel backup(&deviceListLink(), pairAt(0));
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(backup.startBackup());
    ASSERT_TRUE(runOut(backup));
    EXPECT_EQ(readFile(backup.backupPath()), bytesOf(a.detector().settingsMemory()));

    deviceListLink().setAccepting(pairAt(0), false);
    a.handler()->clearLog();
    SettingsBackupModel restore(&deviceListLink(), pairAt(0));
    dialogs->expectOpenFile(backup.backupPath());
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(restore.startRestore());
    ASSERT_TRUE(runOut(restore));
    EXPECT_EQ(a.handler()->count(sim::CommandClass::MemoryWrite), 8);
    dialogs.expectUsedUp();

    // A detector no longer listed is still refused before anything is read.
    const TDevicePair gone = pairAt(0);
    flushDeletes();
    DestroyClass();
    SettingsBackupModel late(&deviceListLink(), gone);
    dialogs->expectMessageContaining(QStringLiteral("Нет связи"));
    EXPECT_FALSE(late.startBackup());
    EXPECT_TRUE(home.backupFiles().size() == 1);
}

// A read that does not come back whole leaves no file (nor a temporary one) and says so.
TEST_F(SettingsBackup, AFailedReadWritesNoFile)
{
    enum class How
    {
        Unplug,
        DroppedBlock,
        SilenceFromBlock
    };
    for (How how : {How::Unplug, How::DroppedBlock, How::SilenceFromBlock}) {
        SCOPED_TRACE(int(how));
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &a = bus->addDetector("A1", second({1, 2, 3}, 1));
        connectAll();
        sim::Fault f;
        f.scope.cls = sim::CommandClass::MemoryRead;
        switch (how) {
        case How::Unplug:
            a.unplugAfterFrames(3);
            break;
        case How::DroppedBlock:
            f.kind = sim::FaultKind::BadCrc;
            f.count = 4;
            f.scope.address = 0x08100000 + 3 * 0x4000;
            a.handler()->addFault(f);
            break;
        case How::SilenceFromBlock:
            f.kind = sim::FaultKind::Silence;
            f.skip = 5;
            a.handler()->addFault(f);
            break;
        }
        SettingsBackupModel m(&deviceListLink(), pairAt(0));
        dialogs->expectMessageContaining(C_Backup_ReadFailed);
        ASSERT_TRUE(m.startBackup());
        ASSERT_TRUE(runOut(m));
        EXPECT_LT(m.progressValue(), m.progressMaximum());
        dialogs.expectUsedUp();
        EXPECT_TRUE(home.backupFiles().isEmpty()) << home.backupFiles().join(",").toStdString();
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(SettingsBackup, RestoreRefusesFilesOfAnotherSizeAndReportsALostLink)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    connectAll();
    QDir().mkpath(home.backup());
    const std::vector<uint8_t> before = a.detector().settingsMemory();
    const QString name = home.backup() + "/0012AB3400000001FFFFFFFF_0457_x.bk";
    for (int size : {131071, 131073, 0}) {
        SCOPED_TRACE(size);
        writeFile(name, QByteArray(size, '\x5A'));
        SettingsBackupModel m(&deviceListLink(), pairAt(0));
        dialogs->expectOpenFile(name);
        dialogs->expectMessageContaining(size ? QString::number(size) + " байт"
                                              : QStringLiteral("файл пуст"));
        EXPECT_FALSE(m.startRestore());
        EXPECT_FALSE(m.busy());
        dialogs.expectUsedUp();
    }
    EXPECT_EQ(a.handler()->count(sim::CommandClass::WriteKey), 0);
    EXPECT_EQ(a.handler()->count(sim::CommandClass::MemoryWrite), 0);

    // A foreign file answered "no" sends nothing either.
    const QString foreign = home.backup() + "/00000000000000000000000A_0001_x.bk";
    writeFile(foreign, QByteArray(131072, '\x11'));
    {
        SettingsBackupModel m(&deviceListLink(), pairAt(0));
        dialogs->expectOpenFile(foreign);
        dialogs->expectMessageContaining("00000000000000000000000A", platform::MsgResult::No);
        EXPECT_FALSE(m.startRestore());
        EXPECT_EQ(a.handler()->count(sim::CommandClass::WriteKey), 0);
    }

    // The link lost after three of eight blocks: never "finished".
    writeFile(name, QByteArray(131072, '\x5A'));
    a.unplugAfterFrames(4);
    SettingsBackupModel m(&deviceListLink(), pairAt(0));
    dialogs->expectOpenFile(name);
    dialogs->expectMessageContaining(QStringLiteral("Запись не подтверждена: область настроек"));
    ASSERT_TRUE(m.startRestore());
    ASSERT_TRUE(runOut(m));
    dialogs.expectUsedUp();
    for (const platform::DialogRecord &r : dialogs->shown())
        EXPECT_NE(r.text, C_Backup_Done);
    EXPECT_NE(a.detector().settingsMemory(), before); // three blocks did land
}

// A restore replaces what the record was read to hold: the settings are read again after it, and
// where they cannot be, the record reads "not read" and the end message says to read the
// detector. A restore that wrote nothing leaves the record as read.
TEST_F(SettingsBackup, ARestoreReadsTheSettingsAgainOrSaysTheyMustBe)
{
    using CC = sim::CommandClass;
    struct Case
    {
        const char *what;
        std::optional<sim::Fault> fault;
        bool restored;              // the restore ended without a failure
        bool readAgain;             // the settings were read after it
        bool held;                  // the record reads as read at the end
        const char *line = nullptr; // the failure line, for a restore that did not end well
    };
    auto fault = [](sim::FaultKind kind, CC cls, std::optional<uint32_t> address = {},
                    int count = -1) {
        sim::Fault f;
        f.kind = kind;
        f.scope = {cls, address};
        f.count = count;
        f.value = 4;
        return std::optional(f);
    };
    const Case cases[] = {
        {"restored", std::nullopt, true, true, true},
        {"first block unanswered", fault(sim::FaultKind::Silence, CC::MemoryWrite), false, false,
         false, "Запись не подтверждена: область настроек — газоанализатор не отвечает."},
        {"fourth block dropped",
         fault(sim::FaultKind::BadCrc, CC::MemoryWrite, 0x08100000 + 3 * 0x4000, 4), false, true,
         true, "Запись не подтверждена: область настроек — ответ газоанализатора не принят."},
        {"first block refused", fault(sim::FaultKind::Exception, CC::MemoryWrite), false, true,
         true, "Не записано: область настроек — газоанализатор отказал в команде."},
        {"restored, not read again", fault(sim::FaultKind::Silence, CC::SystemRead), true, false,
         false},
        {"write enable refused", fault(sim::FaultKind::Exception, CC::WriteKey), false, false, true,
         "Не записано: разрешение записи — газоанализатор отказал в команде."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
        connectAll();
        BatchRun read(&deviceListLink(), 500);
        read.setPair(pairAt(0));
        read.start(settingsReadAgain());
        ASSERT_TRUE(waitUntil([&] {
            read.tick();
            return !read.running();
        }));
        QDir().mkpath(home.backup());
        const QString name = home.backup() + "/0012AB3400000001FFFFFFFF_0457_x.bk";
        writeFile(name, QByteArray(131072, '\x5A'));
        if (c.fault)
            a.handler()->addFault(*c.fault);
        a.handler()->clearLog();

        SettingsBackupModel m(&deviceListLink(), pairAt(0));
        dialogs->expectOpenFile(name);
        platform::DialogStep end;
        end.text = c.restored ? C_Backup_Done : QString::fromUtf8(c.line);
        end.textIsPart = !c.restored || !c.held;
        end.caption = QString();
        end.onShow = [&](const platform::DialogRecord &r) {
            EXPECT_EQ(r.text.contains(C_Backup_ReadAgain), !c.held) << r.text.toStdString();
        };
        dialogs->expect(end);
        ASSERT_TRUE(m.startRestore());
        ASSERT_TRUE(runOut(m));
        dialogs.expectUsedUp();
        EXPECT_EQ(a.handler()->count(CC::SlotRead) > 0, c.readAgain);
        EXPECT_EQ(m.progressValue() == m.progressMaximum(), c.restored);

        const TTypeDevaseStructure r = *deviceListLink().recordCopy(pairAt(0));
        EXPECT_EQ(r.readState.system, c.held);
        EXPECT_EQ(r.readState.supplementary, c.held);
        for (std::size_t k = 0; k < C_Channel_Count; ++k)
            EXPECT_EQ(r.readState.cell[k], c.held) << k;
        flushDeletes();
        DestroyClass();
    }
}

// The real buttons: both disabled while a transfer runs, usable again after it.
TEST_F(SettingsBackup, WindowDisablesBothButtonsWhileATransferRuns)
{
    bus->addDetector("A1", second({1, 2, 3}, 1));
    connectAll();
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    auto *w = new TfmProgramm(ctx);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    w->SpeedButton3->click();
    EXPECT_FALSE(w->SpeedButton3->isEnabled());
    EXPECT_FALSE(w->SpeedButton4->isEnabled());
    EXPECT_TRUE(w->model().run().timer()->isActive());
    w->model().run().timer()->stop(); // the test gives the ticks
    w->SpeedButton3->click();         // does nothing while the read runs
    gate.release();
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(waitUntil([&] {
        w->Timer1Timer();
        return !w->model().busy();
    }));
    EXPECT_TRUE(w->SpeedButton3->isEnabled());
    EXPECT_TRUE(w->SpeedButton4->isEnabled());
    EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    EXPECT_EQ(home.backupFiles().size(), 1);
    delete w;
}

// Another window's operation holds the detector (a flow between its batches, as an archive read
// is): each button is refused with the one busy message every window gives, the restore before it
// asks for a file; nothing goes out, no file is written and the detector's settings stay; once
// that operation is over, the same press runs.
TEST_F(SettingsBackup, ABusyDetectorIsRefusedWithTheBusyMessageAndNothingIsSent)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    connectAll();
    QDir().mkpath(home.backup());
    const QString file = QStringLiteral("0012AB3400000001FFFFFFFF_0457_x.bk");
    writeFile(home.backup() + "/" + file, QByteArray(131072, '\x5A'));
    const std::vector<uint8_t> before = a.detector().settingsMemory();

    BatchRun other(&deviceListLink(), 500);
    other.setPair(pairAt(0));
    other.beginFlow();
    ASSERT_TRUE(other.start(settingsReadAgain()));
    ASSERT_TRUE(waitUntil([&] {
        other.tick();
        return !other.running();
    }));
    a.handler()->clearLog();

    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    auto w = std::make_unique<TfmProgramm>(ctx);
    const auto press = [&](QToolButton *TfmProgramm::*button) {
        (w.get()->*button)->click();
        w->model().run().timer()->stop(); // the test gives the ticks
        return waitUntil([&] {
            w->Timer1Timer();
            return !w->model().busy();
        });
    };
    struct Case
    {
        const char *what;
        QToolButton *TfmProgramm::*button;
    };
    const Case cases[] = {
        {"save to a file", &TfmProgramm::SpeedButton3},
        {"restore from a file", &TfmProgramm::SpeedButton4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::DialogStep busy;
        busy.text = QString::fromUtf8(C_Msg_DetectorBusy);
        busy.caption = QString();
        dialogs->expect(busy);
        ASSERT_TRUE(press(c.button));
        dialogs.expectUsedUp();
        EXPECT_TRUE(a.handler()->log().empty()) << a.handler()->log().size();
        EXPECT_EQ(home.backupFiles(), QStringList{file});
        EXPECT_EQ(a.detector().settingsMemory(), before);
        EXPECT_FALSE(a.detector().writeEnabled());
        EXPECT_TRUE(w->SpeedButton3->isEnabled());
        EXPECT_TRUE(w->SpeedButton4->isEnabled());
        // Nothing was written, so the record still holds the settings as read.
        const TTypeDevaseStructure r = *deviceListLink().recordCopy(pairAt(0));
        EXPECT_TRUE(r.readState.system);
        EXPECT_TRUE(r.readState.supplementary);
    }

    other.endFlow();
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(press(&TfmProgramm::SpeedButton3));
    dialogs.expectUsedUp();
    EXPECT_EQ(a.handler()->count(sim::CommandClass::MemoryRead), 8);
    EXPECT_EQ(home.backupFiles().size(), 2);
}

// A detector the link believes in its loader: the restore asks its loader's status query before
// it refuses, and before it asks for a file. The loader answering keeps the loader message, with
// nothing else sent; the firmware answering (the belief was stale) is identified, which tells it
// is the detector believed there, and lets the restore go on to its file; no answer says the
// detector does not answer and keeps the belief.
TEST_F(SettingsBackup, ARestoreAsksABelievedLoaderBeforeItRefuses)
{
    enum class Answers
    {
        Loader,
        Firmware,
        Nothing
    };
    for (const Answers answers : {Answers::Loader, Answers::Firmware, Answers::Nothing}) {
        SCOPED_TRACE(int(answers));
        sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
        connectAll();
        switchIntoLoader(pairAt(0));
        ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
        time->advance(1000);
        if (answers == Answers::Firmware)
            a.detector().setMode(sim::Mode::Firmware);
        if (answers == Answers::Nothing)
            a.handler()->addFault(
                sim::faultOn(sim::CommandClass::LoaderStatus, sim::FaultKind::Silence));
        a.handler()->clearLog();

        ToolWindowContext ctx;
        ctx.pair = pairAt(0);
        ctx.link = &deviceListLink();
        TfmProgramm w(ctx);
        platform::DialogStep said;
        said.caption = QString();
        switch (answers) {
        case Answers::Loader:
            said.text = QString::fromUtf8(C_Msg_DetectorInLoader);
            dialogs->expect(said);
            break;
        case Answers::Firmware:
            dialogs->expectOpenFile(std::nullopt);
            break;
        case Answers::Nothing:
            said.text = C_Backup_LoaderNoAnswer;
            dialogs->expect(said);
            break;
        }
        w.SpeedButton4->click();
        ASSERT_TRUE(runOut(w.model()));
        dialogs.expectUsedUp();
        EXPECT_FALSE(w.model().busy());
        EXPECT_EQ(deviceListLink().operation(pairAt(0)).loader, answers != Answers::Firmware);
        ASSERT_FALSE(a.handler()->log().empty());
        std::vector<sim::CommandClass> sent;
        for (const sim::LogEntry &e : a.handler()->log())
            sent.push_back(e.cls);
        if (answers == Answers::Firmware) {
            EXPECT_EQ(sent, (std::vector<sim::CommandClass>{sim::CommandClass::LoaderStatus,
                                                            sim::CommandClass::Identity}));
        } else {
            for (sim::CommandClass cls : sent)
                EXPECT_EQ(cls, sim::CommandClass::LoaderStatus) << "nothing but the query";
        }
        DestroyClass();
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
    }
}

// Closing the window in the middle of a backup: the batch goes on into the buffer it shares,
// the adapter becomes idle and keeps accepting commands, and no file is written for a window
// that is gone; the same holds in the middle of a restore, which still ends its bracket.
TEST_F(SettingsBackup, ClosingTheWindowMidTransferIsSafeAndWritesNoFile)
{
    sim::SimAdapter &a = bus->addDetector("A1", second({0x0012AB34, 1, 0xFFFFFFFF}, 1));
    connectAll();
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    SleepGate gate;
    gate.install(time.clock());

    // Presses the button, closes the window while the worker is held, then lets the batch end.
    auto closeDuring = [&](QToolButton *TfmProgramm::*button) {
        QPointer<TfmProgramm> w = new TfmProgramm(ctx);
        gate.hold();
        (w->*button)->click();
        ASSERT_TRUE(w->model().busy());
        w->close();
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
    };
    closeDuring(&TfmProgramm::SpeedButton3);
    EXPECT_EQ(a.handler()->count(sim::CommandClass::MemoryRead), 8);
    EXPECT_TRUE(home.backupFiles().isEmpty());

    QDir().mkpath(home.backup());
    const QString name = home.backup() + "/0012AB3400000001FFFFFFFF_0457_x.bk";
    writeFile(name, bytesOf(a.detector().settingsMemory()));
    a.handler()->clearLog();
    dialogs->expectOpenFile(name);
    closeDuring(&TfmProgramm::SpeedButton4);
    EXPECT_EQ(a.handler()->count(sim::CommandClass::MemoryWrite), 8);
    EXPECT_FALSE(a.detector().writeEnabled()) << "the bracket was closed";
    dialogs.expectUsedUp();
}

// The main window opens the window through the registry, by kind, and finds it again by pair.
TEST_F(SettingsBackup, RegistersItsKindFromItsOwnFile)
{
    bus->addDetector("A1");
    connectAll();
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::Programm);
    ASSERT_NE(type, nullptr);
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    std::unique_ptr<QWidget> w(type->create(ctx));
    ASSERT_NE(qobject_cast<TfmProgramm *>(w.get()), nullptr);
    EXPECT_EQ(type->pairOf(w.get()), std::optional<TDevicePair>(pairAt(0)));
    EXPECT_EQ(w->windowTitle(), deviceListLink().name(pairAt(0)));
}

// The file system refusing the file is told, and the window stays usable.
TEST_F(SettingsBackup, AFileThatCannotBeWrittenIsReported)
{
    bus->addDetector("A1", second({1, 2, 3}, 1));
    connectAll();
    writeFile(home.backup(), "not a folder"); // "backup" cannot be made a folder
    SettingsBackupModel m(&deviceListLink(), pairAt(0));
    dialogs->expectMessageContaining("не записан");
    ASSERT_TRUE(m.startBackup());
    ASSERT_TRUE(runOut(m));
    dialogs.expectUsedUp();
    EXPECT_LT(m.progressValue(), m.progressMaximum());
    EXPECT_EQ(readFile(home.backup()), QByteArray("not a folder"));
    QFile::remove(home.backup());
    dialogs->expectMessage(C_Backup_Done);
    ASSERT_TRUE(m.startBackup());
    ASSERT_TRUE(runOut(m));
    EXPECT_EQ(home.backupFiles().size(), 1);
}
