#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "app/device_connect_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/support/record_setup.h"
#include "ui/write_failure.h"

using namespace connection_test;

namespace {

class DeviceConnect : public LinkFixture
{
protected:
    std::vector<TDevicePair> handedOver;

    void connectAll()
    {
        LinkFixture::connectAll();
        ListDevice->Procedure_CreateForm_note_ga_Data = [this](const TDevicePair &p) {
            handedOver.push_back(p);
        };
    }

    TfmDeviceConnect *open(const TDevicePair &p)
    {
        ToolWindowContext ctx;
        ctx.pair = p;
        ctx.link = &deviceListLink();
        auto *w = new TfmDeviceConnect(ctx);
        w->CreateDateForm();
        EXPECT_TRUE(w->run.timer()->isActive());
        // The tests give the window its ticks themselves: a real tick coming in while a wait
        // pumps events would make the sequence depend on how fast the machine runs.
        w->run.timer()->stop();
        return w;
    }

    // Runs the window's batch out and gives it its two idle ticks.
    void runOut(TfmDeviceConnect *w, const TDevicePair &p)
    {
        ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(p); }));
        w->Timer1Timer();
        w->Timer1Timer();
    }
};

} // namespace

TEST_F(DeviceConnect, QueuesTheBatchByFamilyAndFirmware)
{
    struct Case
    {
        uint32_t typeDev, version;
        int commands;
    } cases[] = {
        {0x10000002, 0x02000103, 9}, // channel 5 and the supplementary block
        {0x10000002, 0x02000102, 8}, // firmware without the supplementary block
        {0x00000000, 0x02000102, 7}, // no model family: no channel 5 either
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commands);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        bus->addDetector("S1", firstFamily(c.typeDev, c.version));
        connectAll();
        QPointer<TfmDeviceConnect> w = open(pairAt(0));
        EXPECT_EQ(w->ProgressBar1->maximum(), c.commands);
        runOut(w, pairAt(0));
        sim::FrameHandler &h = *bus->at(0).handler();
        EXPECT_EQ(h.count(sim::CommandClass::SystemRead), 1);
        EXPECT_EQ(h.count(sim::CommandClass::ChannelRead), c.typeDev ? 5 : 4);
        EXPECT_EQ(h.count(sim::CommandClass::LiveRead), 1);
        EXPECT_EQ(h.count(sim::CommandClass::SupplementaryRead), c.version > 0x02000102 ? 1 : 0);
        flushDeletes();
        DestroyClass();
    }
}

// The provisional name and the blocks about to be read again reach every other window of the
// detector when the synchronisation notes them, not only once its reads are over.
TEST_F(DeviceConnect, OtherWindowsHearTheProvisionalNameBeforeTheReads)
{
    bus->addDetector("S1", firstFamily());
    connectAll();
    const TDevicePair p = pairAt(0);
    std::vector<uint32_t> heard;
    QString nameHeard;
    QObject otherWindow;
    QObject::connect(&deviceListLink().recordEvents(), &RecordEvents::changed, &otherWindow,
                     [&](const TDevicePair &pair, uint32_t groups) {
                         if (pair != p)
                             return;
                         heard.push_back(groups);
                         nameHeard = deviceListLink().name(p);
                     });
    deviceListLink().deliverRecordEvents(); // the identification's news
    heard.clear();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    QPointer<TfmDeviceConnect> w = open(p);
    deviceListLink().deliverRecordEvents();
    const bool held = !ListDevice->GetFreeThereadAD(p);
    const std::vector<uint32_t> heardWhileHeld = heard;
    const QString nameWhileHeld = nameHeard;
    gate.release();
    runOut(w, p);
    time->setSleepHook(nullptr);

    EXPECT_TRUE(held) << "the reads were held";
    ASSERT_EQ(heardWhileHeld.size(), 1u);
    EXPECT_EQ(heardWhileHeld[0] & (RG_Name | RG_Identity), RG_Name | RG_Identity);
    EXPECT_EQ(nameWhileHeld, QStringLiteral("СЕЛВОР-17Т5 №210123"));
}

TEST_F(DeviceConnect, NamesTheDetectorAndHandsItOver)
{
    bus->addDetector("S1", firstFamily()).detector().system().setWord("AKBType", 3);
    connectAll();
    const TDevicePair p = pairAt(0);
    QPointer<TfmDeviceConnect> w = open(p);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Синхронизация г/а СЕЛВОР-17Т5 №210123"));
    EXPECT_EQ(w->Memo1->toPlainText(),
              QStringLiteral("    Идентификатор - 007B0012AB3400000001FFFFFFFF"));

    ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(p); }));
    w->Timer1Timer(); // first idle tick: armed
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    w->Timer1Timer(); // second: handed over and closed
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(p.dev->SystemParametr.TimeOnOff, 0);       // the data sheet's clock check is due
    ASSERT_EQ(deviceListLink().takeClockCheck(p), true); // as the data sheet takes it
    w->Timer1Timer(); // a tick before the deferred close changes nothing
    EXPECT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(p.dev->SystemParametr.TimeOnOff, 1);
    EXPECT_EQ(handedOver[0], p);
    EXPECT_FALSE(w->failed());
    EXPECT_EQ(p.dev->nameGA, "СЕЛВОР-17Т5-02 №210123");
    EXPECT_EQ(p.dev->UID_str, "007B0012AB3400000001FFFFFFFF");
    EXPECT_TRUE(p.dev->readState.system);
    EXPECT_TRUE(p.dev->readState.live);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

// A detector of the second family has no provisional name, so the caption names it once its
// system block is read and the link names it.
TEST_F(DeviceConnect, TheCaptionNamesADetectorOnceItsSystemBlockIsRead)
{
    bus->addDetector("S1", firstFamily(0x30000019)).detector().system().setWord("AKBType", 3);
    connectAll();
    const TDevicePair p = pairAt(0);
    QPointer<TfmDeviceConnect> w = open(p);
    const QString unnamed = QStringLiteral("Синхронизация г/а ");
    EXPECT_EQ(w->windowTitle(), unnamed);
    ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(p); }));
    // The record's events reach the window on the user-interface thread.
    ASSERT_TRUE(waitUntil([&] { return w->windowTitle() != unnamed; }));
    EXPECT_EQ(w->windowTitle(), unnamed + deviceListLink().name(p));
    EXPECT_TRUE(deviceListLink().name(p).startsWith(QStringLiteral("СЕЛВОР-17Т5.4")));
    runOut(w, p);
}

TEST_F(DeviceConnect, WritesThePcClockWithoutAWriteBracket)
{
    sim::SimAdapter &a = bus->addDetector("S1", firstFamily(), -3600); // an hour behind
    a.detector().behaviour().strictBracket = true;
    connectAll();
    const TDevicePair p = pairAt(0);
    QPointer<TfmDeviceConnect> w = open(p);
    runOut(w, p);
    sim::FrameHandler &h = *a.handler();
    EXPECT_EQ(h.count(sim::CommandClass::TimeWrite), 1);
    EXPECT_EQ(h.count(sim::CommandClass::WriteKey), 0);
    // The clock was read before it was set: the record keeps the hour-behind value.
    EXPECT_EQ(p.dev->SystemParametr.TimeHour, 11);
    const QDateTime detector = a.detector().clockAt(time->nowMs());
    EXPECT_LE(std::abs(detector.secsTo(time->localNow())), 2);
    EXPECT_EQ(handedOver.size(), 1u);
}

TEST_F(DeviceConnect, WaitsForItsOwnAdapterOnly)
{
    bus->addDetector("S1", firstFamily());
    bus->addDetector("S2", firstFamily());
    connectAll();
    const TDevicePair mine = pairAt(0), other = pairAt(1);
    QPointer<TfmDeviceConnect> w = open(mine);
    ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(mine); }));

    // Keep the other adapter's worker busy with a batch of its own.
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    ListDevice->StartCommada_ThereaD(other, Read_command_reg_Servese_parametr);
    ListDevice->StartCommada_ThereaD_exe(other);
    ASSERT_FALSE(linktest::allIdle(*ListDevice));

    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_EQ(handedOver.size(), 1u);
    EXPECT_FALSE(ListDevice->GetFreeThereadAD(other));
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(other); }));
    time->setSleepHook(nullptr);
}

// A failed reading is not handed over, but what did arrive stays marked read and the detector
// is named whenever its identity was read, so the chooser and a data sheet opened from it show
// what is known; the window says what failed.
TEST_F(DeviceConnect, FailedReadsSayWhatFailedAndKeepWhatWasRead)
{
    struct Case
    {
        const char *what;
        sim::Fault fault;
        bool systemRead, liveRead;
        const char *named; // a word of the failure text
    } cases[] = {
        {"detector silent", {sim::FaultKind::Silence, {}}, false, false, "параметры"},
        {"live values rejected",
         {sim::FaultKind::BadCrc, {sim::CommandClass::LiveRead, {}}},
         true,
         false,
         "текущие значения"},
        {"time write refused",
         {sim::FaultKind::Exception, {sim::CommandClass::TimeWrite, {}}, 0, -1, INT64_MIN, 4},
         true,
         true,
         "установка часов"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &a = bus->addDetector("S1", firstFamily());
        handedOver.clear();
        connectAll();
        a.handler()->addFault(c.fault);
        const TDevicePair p = pairAt(0);
        QPointer<TfmDeviceConnect> w = open(p);
        runOut(w, p);
        EXPECT_TRUE(w->failed());
        const QString memo = w->Memo1->toPlainText();
        EXPECT_TRUE(memo.contains(QStringLiteral("Ошибка связи"))) << memo.toStdString();
        EXPECT_TRUE(memo.contains(QString::fromUtf8(c.named))) << memo.toStdString();
        EXPECT_LT(w->ProgressBar1->value(), w->ProgressBar1->maximum());
        EXPECT_TRUE(handedOver.empty());
        EXPECT_EQ(p.dev->readState.system, c.systemRead);
        EXPECT_EQ(p.dev->readState.live, c.liveRead);
        EXPECT_EQ(p.dev->SystemParametr.TimeOnOff, 1); // no clock check claims a correction
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(p.dev->readState.cell[i], c.systemRead) << i;
        // Identified before the failure: the final name once the system block came too.
        EXPECT_EQ(p.dev->nameGA, c.systemRead ? "СЕЛВОР-17Т5-02 №210123" : "СЕЛВОР-17Т5 №210123");
        EXPECT_FALSE(w.isNull()); // the window stays to show the failure
        delete w.data();
        DestroyClass();
    }
}

// A detector left write-enabled gets the write disable first in the synchronisation. Refused, it
// fails nothing of it: the detector stays named in the file of write-enabled detectors, and the
// synchronisation ends as the detector answered its own blocks.
TEST_F(DeviceConnect, ARefusedLockLeavesTheSynchronisationAsTheDetectorAnsweredIt)
{
    const struct
    {
        const char *what;
        std::vector<sim::Fault> faults;
        bool linkError;
    } cases[] = {
        {"only the disable refused", {}, false},
        {"the live values rejected too",
         {{sim::FaultKind::BadCrc, {sim::CommandClass::LiveRead, {}}}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &a = bus->addDetector("S1", firstFamily());
        handedOver.clear();
        connectAll();
        const TDevicePair p = pairAt(0);
        // The system block's write goes unanswered: the batch is given up, its bracket open.
        testsupport::arrangeRecord(*ListDevice, p,
                                   [](TTypeDevaseStructure &r) { r.readState.system = true; });
        a.handler()->addFault(
            sim::faultOn(sim::CommandClass::SystemWrite, sim::FaultKind::Silence));
        for (TTypeCommand command :
             {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
            ListDevice->StartCommada_ThereaD(p, command);
        ListDevice->StartCommada_ThereaD_exe(p);
        ASSERT_TRUE(waitUntil([&] { return ListDevice->GetFreeThereadAD(p); }));
        a.handler()->clearFaults();
        ASSERT_TRUE(a.detector().writeEnabled());
        ListDevice->SetStatusConnectGA(p, true);
        // The detector takes another disable text than the program's.
        a.detector().behaviour().disableText = "SERVICE MODE 999999";
        for (const sim::Fault &f : c.faults)
            a.handler()->addFault(f);
        a.handler()->clearLog();

        QPointer<TfmDeviceConnect> w = open(p);
        runOut(w, p);
        // In the synchronisation the disable follows the batch's first answer.
        const std::vector<sim::LogEntry> log = a.handler()->log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1].cls, sim::CommandClass::WriteKey);
        EXPECT_TRUE(a.detector().writeEnabled());
        EXPECT_EQ(w.isNull() ? false : w->failed(), c.linkError);
        EXPECT_EQ(handedOver.size(), c.linkError ? 0u : 1u);
        if (c.linkError) {
            ASSERT_FALSE(w.isNull());
            const std::string memo = w->Memo1->toPlainText().toStdString();
            EXPECT_NE(memo.find("Ошибка связи"), std::string::npos) << memo;
            EXPECT_NE(memo.find("текущие значения"), std::string::npos) << memo;
            EXPECT_EQ(memo.find("отказал"), std::string::npos) << memo;
        }
        delete w.data();
        DestroyClass();
    }
}

TEST_F(DeviceConnect, AdapterThatAcceptsNoCommandsFailsAtOnce)
{
    bus->addDetector("S1", firstFamily());
    connectAll();
    const TDevicePair p = pairAt(0);
    ListDevice->SetStatusConnectGA(p, false);
    QPointer<TfmDeviceConnect> w = open(p);
    EXPECT_EQ(w->ProgressBar1->maximum(), 0);
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_TRUE(w->failed());
    EXPECT_TRUE(handedOver.empty());
    delete w.data();
}

// A failed synchronisation comes to the front, restored, over windows that opened since (the
// data sheets of other detectors): the failure is not left hidden behind them.
TEST_F(DeviceConnect, AFailedSynchronisationComesToTheFront)
{
    sim::SimAdapter &a = bus->addDetector("S1", firstFamily());
    connectAll();
    a.handler()->addFault({sim::FaultKind::Silence, {}});
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    const TDevicePair p = pairAt(0);
    QPointer<TfmDeviceConnect> w = open(p);
    QMdiSubWindow *sync = area.addSubWindow(w.data());
    sync->show();
    sync->showMinimized();
    QMdiSubWindow *other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    ASSERT_EQ(area.activeSubWindow(), other);

    runOut(w, p);
    ASSERT_TRUE(w->failed());
    EXPECT_EQ(area.activeSubWindow(), sync);
    EXPECT_FALSE(sync->isMinimized());
    EXPECT_EQ(area.subWindowList(QMdiArea::StackingOrder).back(), sync);
}

TEST_F(DeviceConnect, WindowsOfConnectedAdaptersStandOneUnderAnother)
{
    bus->addDetector("S1", firstFamily());
    bus->addDetector("S2", firstFamily());
    connectAll();
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    QMdiSubWindow *subs[2];
    for (int i = 0; i < 2; ++i) {
        const TDevicePair p = pairAt(i);
        p.adapter->posIndex = i;
        auto *w = open(p);
        subs[i] = area.addSubWindow(w);
        subs[i]->show();
    }
    EXPECT_EQ(subs[0]->pos(), QPoint(5, 0));
    EXPECT_EQ(subs[1]->pos(), QPoint(5, subs[1]->height()));
    // One that was not placed by the search stands in the middle of the work area.
    const TDevicePair p = pairAt(0);
    p.adapter->posIndex = -1;
    QMdiSubWindow *centred = area.addSubWindow(open(p));
    centred->show();
    EXPECT_LE((centred->geometry().center() - area.viewport()->rect().center()).manhattanLength(),
              2);
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
}

TEST_F(DeviceConnect, ChannelFiveOfADoubleSensorIsReadFromItsRealPlace)
{
    sim::SimAdapter &a = bus->addDetector("S1", firstFamily());
    a.detector().channel(1).setWord("sensor_type", 4); // channel 2 carries a double sensor
    a.detector().channel(4).setWord("gas", 9);
    a.detector().channel5Decoy().setWord("gas", 3);
    connectAll();
    const TDevicePair p = pairAt(0);
    QPointer<TfmDeviceConnect> w = open(p);
    runOut(w, p);
    EXPECT_FALSE(w->failed());
    EXPECT_EQ(p.dev->cell[4].gas, 9);
    const uint16_t base = a.detector().channelBase(4);
    EXPECT_NE(base, a.detector().channelBase(3) +
                        (a.detector().channelBase(1) - a.detector().channelBase(0)));
    bool readThere = false;
    for (const sim::LogEntry &e : a.handler()->log())
        readThere = readThere || (e.cls == sim::CommandClass::ChannelRead && e.address == base);
    EXPECT_TRUE(readThere);
}
