// Tabs "Каналы", "Зав. настр." and "Радио" against the simulated detector: per-channel boxes on
// their own channel's bits, the password prompts, the copy and restore inside the detector, the
// detector's own password, the report batch and file, and the radio write.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "archive/data_sheet_model.h"
#include "archive/scanner_window.h"
#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/password_file.h"
#include "data/text_format.h"
#include "settings/channels_tab.h"
#include "settings/device_settings_tab.h"
#include "settings/radio_tab.h"
#include "settings/service_tab.h"
#include "tests/settings/settings_window_fixture.h"
#include "ui/write_failure.h"

using namespace settings_test;
using sim::CommandClass;

TEST(DetectorPassword, PackingReadsBackThroughTheDataSheetDecoder)
{
    struct Row
    {
        const char *typed;
        uint32_t w0, w1;
        const char *problem;
    };
    for (const Row &r :
         {Row{"12345", 0x34333231, 0x35, nullptr}, Row{"12", 0x3231, 0, nullptr},
          Row{"9081", 0x31383039, 0, nullptr}, Row{"1", 0, 0, C_Msg_PasswordLength},
          Row{"123456", 0, 0, C_Msg_PasswordLength}, Row{"12ж", 0, 0, C_Msg_PasswordDigits}}) {
        int32_t passw[2] = {0, 0};
        const std::string problem = packDetectorPassword(r.typed, passw);
        EXPECT_EQ(problem, r.problem ? r.problem : "") << r.typed;
        EXPECT_EQ(static_cast<uint32_t>(passw[0]), r.w0) << r.typed;
        EXPECT_EQ(static_cast<uint32_t>(passw[1]), r.w1) << r.typed;
        if (!r.problem) {
            TTypeSystemParametr s;
            s.passw[0] = passw[0];
            s.passw[1] = passw[1];
            EXPECT_EQ(GetServicePassw(s), r.typed);
        }
    }
}

TEST(RadioModel, EpidTexts)
{
    EXPECT_EQ(ConvertEPID("00000000000000AB"), 0xABu);
    EXPECT_EQ(ConvertEPID(""), 0u);
    EXPECT_EQ(ConvertEPID("G"), std::nullopt);
    EXPECT_EQ(ConvertEPID("12:"), std::nullopt);
    EXPECT_EQ(ConvertEPID("FFFFFFFFFFFFFFFF"), std::nullopt);
    EXPECT_EQ(ConvertEPID("00000000000000000"), std::nullopt);
    EXPECT_EQ(epidText(0xAB), "00000000000000AB");

    // Power 0 selects nothing and is written as 0 unless chosen; the stored EPID shows when off.
    TTypeDevaseStructure r;
    r.SystemParametr.Radio_power = 0;
    r.SystemParametr.RadioType = 2;
    r.SystemParametr.Radio_Epid = 0x1234;
    TRadioValues v = loadRadio(r);
    EXPECT_EQ(v.powerPosition, -1);
    EXPECT_EQ(v.epid, "0000000000001234");
    EXPECT_TRUE(storeRadio(v, r).empty());
    v.radioOn = true;
    EXPECT_EQ(storeRadio(v, r).commands, std::vector<TTypeCommand>{Write_command_gasAlertSys});
    EXPECT_EQ(r.SystemParametr.Radio_power, 0);
    EXPECT_EQ(r.SystemParametr.Radio_Epid, 0x1234);
}

class ServiceTabs : public SettingsFixture
{
};

TEST_F(ServiceTabs, ChannelBoxesDriveTheirOwnChannel)
{
    connectOne();
    // Listed: channels 1 and 3 only.
    edit([](TTypeDevaseStructure &r) {
        for (int c : {1, 3, 4})
            r.cell[c].gas = 0;
        r.SystemParametr.SignalErorGA = 0x1C0;
    });
    auto w = open();
    TChannelsTab &t = *w->TabSheet3;
    EXPECT_FALSE(t.boxes[1].Auto_calibr->isVisibleTo(&t));
    EXPECT_EQ(t.boxes[0].Auto_calibr->geometry().top(), 40);
    EXPECT_EQ(t.boxes[2].Auto_calibr->geometry().top(), 70);
    EXPECT_EQ(t.boxes[2].Error_channal->text(),
              QString::fromUtf8(GetNameCell(record().cell[2].gas_scrin).data()));

    // Nothing changed: the message, nothing sent.
    dialogs->expectMessage(QString::fromUtf8(C_Msg_NoChanges));
    t.SpeedButton3->click();
    EXPECT_TRUE(adapter->handler()->log().empty());

    // Channel 3's auto-correction (it is 1: unticked) and both fault boxes.
    adapter->detector().behaviour().strictBracket = true;
    t.boxes[2].Auto_calibr->click();
    t.boxes[0].Error_channal->click();
    t.boxes[2].Error_channal->click();
    t.SpeedButton3->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::ChannelWrite,
                                         CommandClass::SystemWrite, CommandClass::WriteKey}));
    EXPECT_EQ(adapter->detector().channel(2).word("autoCalibrovka"), 0u);
    EXPECT_EQ(adapter->detector().channel(0).word("autoCalibrovka"), 1u);
    EXPECT_EQ(adapter->detector().system().word("SignalErorGA"), 0x1C5u);
}

TEST_F(ServiceTabs, CopyRestoreAndPasswordPrompts)
{
    connectOne();
    auto w = open();
    TServiceTab &t = *w->TabSheet4;
    // Cancelled: nothing at all; wrong: its message, nothing queued.
    dialogs->expectInput(std::nullopt);
    t.SpeedButton5->click();
    dialogs->expectInput(QStringLiteral("wrong"))
        .expectMessage(QString::fromUtf8(C_Msg_PasswordWrongService));
    t.SpeedButton5->click();
    EXPECT_TRUE(adapter->handler()->log().empty());

    dialogs->expectInput(QString::fromStdString(PasswordSetreplacement()));
    t.SpeedButton5->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::SettingsCopy,
                                         CommandClass::SystemRead, CommandClass::WriteKey}));
    EXPECT_TRUE(adapter->detector().hasSettingsCopy());
    EXPECT_TRUE(t.Label9->text().startsWith(QString::fromUtf8(C_Label9_CopyMade)));
    EXPECT_TRUE(t.Label9->text().endsWith(
        QString::fromStdString(ConvertDatatoStringCopy(record().SystemParametr.DataCopy))));

    // Restore, then the restored settings are read back and shown.
    adapter->handler()->clearLog();
    adapter->detector().system().set("Contrast", 3);
    dialogs->expectInput(QString::fromStdString(PasswordQZVInt));
    t.SpeedButton6->click();
    // The restore's end starts the read-back; finishing runs both.
    ASSERT_TRUE(finish(*w));
    const std::vector<CommandClass> got = classes();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], CommandClass::WriteKey);
    EXPECT_EQ(got[1], CommandClass::SettingsCopy);
    EXPECT_EQ(got[2], CommandClass::SystemRead);
    EXPECT_EQ(record().SystemParametr.Contrast, 7u);
    EXPECT_TRUE(record().readState.system);

    // The detector's own password: differing entries, then a right one.
    adapter->handler()->clearLog();
    t.Edit5->setText(QStringLiteral("4321"));
    t.Edit6->setText(QStringLiteral("4322"));
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorPasswordsDiffer));
    t.SpeedButton7->click();
    t.Edit6->setText(QStringLiteral("4321"));
    dialogs->expectInput(QStringLiteral("x"))
        .expectMessage(QString::fromUtf8(C_Msg_PasswordWrongService));
    t.SpeedButton7->click();
    EXPECT_TRUE(adapter->handler()->log().empty());
    dialogs->expectInput(QString::fromStdString(PasswordQZVInt));
    t.SpeedButton7->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(adapter->detector().system().word("passw0"), 0x31323334u);
    EXPECT_EQ(adapter->detector().system().word("passw1"), 0u);
}

TEST_F(ServiceTabs, ReportIsWrittenFromAWholeReadOnly)
{
    QTemporaryDir dir;
    qputenv("SELVOR_HOME", dir.path().toUtf8());
    connectOne();
    auto w = open();
    TServiceTab &t = *w->TabSheet4;
    dialogs->expectSaveFile(std::nullopt);
    t.SpeedButton8->click();
    EXPECT_FALSE(w->run.running());
    ASSERT_FALSE(dialogs->shown().empty());
    const platform::DialogRecord proposed = dialogs->shown().back();
    // A fresh program folder gets its subfolder before the dialog, so Enter saves inside it.
    EXPECT_EQ(proposed.folder, dir.filePath(QStringLiteral("archives")));
    EXPECT_TRUE(QFileInfo(proposed.folder).isDir());
    EXPECT_TRUE(proposed.fileName.endsWith(QStringLiteral("_20240505120030.rep")));
    EXPECT_TRUE(proposed.fileName.startsWith(
        QString::fromStdString(safeFileNamePart(record().nameGA + "_" + record().UID_str))));

    const QString path = dir.filePath(QStringLiteral("a.rep"));
    dialogs->expectSaveFile(path);
    t.SpeedButton8->click();
    EXPECT_TRUE(w->Scan_GA);
    ASSERT_TRUE(finish(*w));
    EXPECT_FALSE(w->Scan_GA);
    EXPECT_EQ(count(CommandClass::SystemRead), 1);
    EXPECT_EQ(count(CommandClass::ChannelRead), 4);
    EXPECT_EQ(count(CommandClass::SlotRead), 16);
    EXPECT_EQ(count(CommandClass::WriteKey), 0);
    EXPECT_TRUE(QFile::exists(path));

    // The link lost during the read: no report, and the user is told.
    const QString second = dir.filePath(QStringLiteral("b.rep"));
    adapter->unplugAfterFrames(3);
    dialogs->expectSaveFile(second).expectMessage(QString::fromUtf8(C_Msg_ReadFailed));
    t.SpeedButton8->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_FALSE(QFile::exists(second));
    qunsetenv("SELVOR_HOME");
}

TEST_F(ServiceTabs, RadioTabOnlyWithARadioModuleAndItsWrite)
{
    connectOne(firstFamily(0x10000102));
    // The variant with a radio module is built with this battery.
    edit([](TTypeDevaseStructure &r) { r.SystemParametr.AKBType = AKB_saft2600; });
    auto w = open();
    EXPECT_TRUE(w->radioShown());
    EXPECT_TRUE(w->PageControl1->isTabVisible(4));
    TRadioTab &t = *w->TabSheet5;
    EXPECT_TRUE(t.Edit7->isReadOnly() == !t.CheckBox8->isChecked());
    t.CheckBox8->click();
    EXPECT_FALSE(t.Edit7->isReadOnly());
    t.Edit7->setText(QStringLiteral("00000000000000ab"));
    Q_EMIT t.Edit7->textEdited(t.Edit7->text());
    EXPECT_EQ(t.Edit7->text(), QStringLiteral("00000000000000AB"));
    t.Edit7->setText(QStringLiteral("00000000000000AG"));
    Q_EMIT t.Edit7->textEdited(t.Edit7->text());
    EXPECT_EQ(t.Edit7->text(), QStringLiteral("00000000000000AB"));
    t.ComboBox3->setCurrentIndex(7);
    t.SpeedButton10->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::SystemWrite,
                                         CommandClass::WriteKey}));
    EXPECT_EQ(adapter->detector().system().word("Radio_power"), 8u);
    EXPECT_EQ(adapter->detector().system().word("Radio_Epid_low"), 0xABu);
    EXPECT_EQ(adapter->detector().system().word("Radio_OnEpid"), 1u);
}

TEST_F(ServiceTabs, NoRadioTabWithoutAModule)
{
    connectOne(firstFamily(0x10000002));
    auto w = open();
    EXPECT_FALSE(w->PageControl1->isTabVisible(4));
    EXPECT_EQ(w->PageControl1->tabText(3), QStringLiteral("Зав. настр."));
}

// A restore replaces the detector's settings: until they are read again, the tabs refuse to write
// what the record still holds of the old ones.
TEST_F(ServiceTabs, WritesWaitForTheReadAfterARestore)
{
    connectOne();
    auto w = open();
    TServiceTab &t = *w->TabSheet4;
    dialogs->expectInput(QString::fromStdString(PasswordSetreplacement()));
    t.SpeedButton5->click();
    ASSERT_TRUE(finish(*w));
    ASSERT_TRUE(adapter->detector().hasSettingsCopy());

    // The restore with one kind of command answered badly, and the message it ends with.
    auto restore = [&](sim::FaultKind kind, CommandClass cls, int count, const char *message) {
        adapter->handler()->clearFaults();
        adapter->handler()->addFault(sim::faultOn(cls, kind, count));
        dialogs->expectInput(QString::fromStdString(PasswordQZVInt))
            .expectMessageContaining(QString::fromUtf8(message));
        t.SpeedButton6->click();
        return finish(*w);
    };
    // Confirmed, but the read of the system block that follows is refused.
    ASSERT_TRUE(
        restore(sim::FaultKind::Exception, CommandClass::SystemRead, 1, C_Msg_RestoredNotRead));
    EXPECT_FALSE(record().readState.system);

    adapter->handler()->clearLog();
    w->TabSheet1->TrackBar2->setValue(91);
    dialogs->expectMessage(QStringLiteral("Не прочитано из газоанализатора: системные параметры. "
                                          "Считайте газоанализатор и повторите запись."));
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    w->TabSheet3->boxes[0].Error_channal->click();
    dialogs->expectMessage(QStringLiteral("Не прочитано из газоанализатора: системные параметры. "
                                          "Считайте газоанализатор и повторите запись."));
    w->TabSheet3->SpeedButton3->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_TRUE(adapter->handler()->log().empty());

    // Read again: the same write goes out.
    readSettings();
    w->TabSheet1->SpeedButton1->click();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(adapter->detector().system().word("Contrast"), 91u);

    // A restore that went out without a valid reply may or may not have replaced the settings:
    // they count as not read either way. It is never sent twice.
    adapter->handler()->clearLog();
    ASSERT_TRUE(restore(sim::FaultKind::BadCrc, CommandClass::SettingsCopy, -1,
                        "Запись не подтверждена: восстановление настроек — ответ искажён "
                        "(выполнена ли команда, неизвестно)."));
    EXPECT_EQ(adapter->handler()->count(CommandClass::SettingsCopy), 1);
    EXPECT_FALSE(record().readState.system);
    EXPECT_FALSE(record().readState.cell[0]);
}

// A scanner polls the same detector every second; its tick lands just after the restore's batch
// is over and before the window has taken its outcome. The restore still holds the detector, so
// the tick sends nothing; the read-back goes out next, the tabs show the restored settings, no
// busy message is shown, and the scanner polls again once the read-back is over.
TEST_F(ServiceTabs, AScannerTickBetweenARestoreAndItsReadBackSendsNothing)
{
    connectOne();
    auto w = open();
    TServiceTab &t = *w->TabSheet4;
    auto scan = scanEachSecond();
    const auto ownTicks = [&] {
        ownTicksOnly(*w, *scan);
    };
    ownTicks();
    const auto idle = [&] {
        return deviceListLink().idle(pair);
    };
    ASSERT_TRUE(waitUntil(idle));
    scan->Timer1Timer(); // the first poll's values, and the next poll
    ownTicks();
    ASSERT_TRUE(waitUntil(idle));
    ASSERT_EQ(count(CommandClass::LiveRead), 2);
    dialogs->expectInput(QString::fromStdString(PasswordSetreplacement()));
    t.SpeedButton5->click();
    ASSERT_TRUE(finish(*w));
    const uint32_t copied = adapter->detector().system().word("Contrast");
    adapter->detector().system().set("Contrast", copied == 3 ? 4 : 3);
    adapter->handler()->clearLog();

    dialogs->expectInput(QString::fromStdString(PasswordQZVInt));
    t.SpeedButton6->click();
    ownTicks();
    ASSERT_TRUE(waitUntil(idle));
    ASSERT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::SettingsCopy}));
    const TScanPoller::Counters before = scan->poller().counters();
    scan->Timer1Timer();
    ownTicks();
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(scan->poller().counters().started, before.started);
    EXPECT_EQ(classes().size(), 2u);

    // The program's event loop on virtual time: the window's 100 ms timer and the scanner's 1 s
    // one, each tick taken once the worker has answered what the last one started.
    int64_t nextScan = time->nowMs() + 1000;
    for (int n = 0; w->run.running() && n < 50; ++n) {
        ASSERT_TRUE(waitUntil(idle));
        if (time->nowMs() >= nextScan) {
            scan->Timer1Timer();
            nextScan = time->nowMs() + 1000;
        }
        w->Timer1Timer();
        ownTicks();
        time->advance(TfmSetting::C_Timer_Ms);
    }
    ASSERT_FALSE(w->run.running());
    dialogs.expectUsedUp();
    for (const platform::DialogRecord &d : dialogs->shown())
        EXPECT_NE(d.text, QString::fromUtf8(C_Msg_DetectorBusy));
    std::vector<CommandClass> sent = classes();
    while (!sent.empty() && sent.back() == CommandClass::LiveRead)
        sent.pop_back(); // polls after the read-back
    EXPECT_EQ(sent, (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::SettingsCopy,
                                               CommandClass::SystemRead, CommandClass::ChannelRead,
                                               CommandClass::ChannelRead, CommandClass::ChannelRead,
                                               CommandClass::ChannelRead, CommandClass::ChannelRead,
                                               CommandClass::SupplementaryRead}));
    const TTypeDevaseStructure r = record();
    EXPECT_TRUE(r.readState.system);
    EXPECT_TRUE(r.readState.supplementary);
    for (std::size_t c = 0; c < C_Channel_Count; ++c)
        EXPECT_TRUE(r.readState.cell[c]) << c;
    EXPECT_EQ(r.SystemParametr.Contrast, copied);
    EXPECT_EQ(w->TabSheet1->TrackBar2->value(), int(copied));
    EXPECT_TRUE(t.ProgressBar4->isHidden());
    EXPECT_TRUE(t.SpeedButton6->isEnabled());

    // Over: the scanner's next tick polls again.
    ASSERT_TRUE(waitUntil(idle));
    const int started = scan->poller().counters().started;
    scan->Timer1Timer();
    EXPECT_EQ(scan->poller().counters().started, started + 1);
    scan->SpeedButton1->click();
    ASSERT_TRUE(waitUntil(idle));
}
