/*
 * GUI tests of the factory setup window TfmSettingDevice, run against simulated detectors on a
 * fake bus. They check the blocks a read or a write sends, in the order the simulator logs them.
 * They also check how the window's edited copy and the shared record part and meet again, how
 * characteristic files are picked, and how windows are created. The fixture points SELVOR_HOME at
 * a temporary directory, so only files written by addFile are found. It stops each window's timer,
 * and finish ticks it by hand until no batch runs. Each expected message must be queued on dialogs
 * before the action that shows it.
 */
#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/decimal.h"
#include "platform/string_grid.h"
#include "settings/characteristic_picker_window.h"
#include "settings/factory_channel_tab.h"
#include "settings/factory_setup_window.h"
#include "tests/app/test_device_connect_fixture.h"

namespace {

using namespace connection_test;
using CC = sim::CommandClass;

// The first slot of every simulated channel: kind 1, five points.
TFeaturesData simSlot0(int c)
{
    // Five points at x = -20, -5, 10, 25, 40, with y rising by 0.05 * (c + 1) each step. For c = 0
    // that gives 1.0 up to 1.2. A file built from it equals what the detector holds in that slot.
    TFeaturesData f;
    f.mtype = 1;
    f.arrayCount = 2;
    f.mleng = 5;
    f.data.assign(2, {});
    for (int i = 0; i < 5; ++i) {
        f.data[0].push_back(-20.0f + 15.0f * i);
        f.data[1].push_back(1.0f + 0.05f * i * (c + 1));
    }
    return f;
}

TFeaturesData file(const std::string &gas, int kind, const std::string &note, std::vector<float> x,
                   std::vector<float> y)
{
    // A named file with fixed range and unit texts; only gas, kind, note and points vary.
    TFeaturesData f;
    f.mGas = gas;
    f.mtype = uint8_t(kind);
    f.mNote = note;
    f.mRange = "0-100";
    f.nUnit = "ppm";
    f.mleng = int32_t(x.size());
    f.arrayCount = 2;
    f.data = {std::move(x), std::move(y)};
    return f;
}

class FactorySetup : public LinkFixture
{
protected:
    QTemporaryDir home;
    std::string oldHome;

    void SetUp() override
    {
        LinkFixture::SetUp();
        // Remembers the previous value so TearDown can put it back after the test's temporary
        // home.
        oldHome = std::getenv("SELVOR_HOME") ? std::getenv("SELVOR_HOME") : "";
        setenv("SELVOR_HOME", home.path().toStdString().c_str(), 1);
    }
    void TearDown() override
    {
        // A picker left open by a test is closed before the link is torn down.
        if (fmListFeatures())
            fmListFeatures()->close();
        LinkFixture::TearDown();
        if (oldHome.empty())
            unsetenv("SELVOR_HOME");
        else
            setenv("SELVOR_HOME", oldHome.c_str(), 1);
    }

    void addFile(TFeaturesData f)
    {
        f.nameFile = "sensor.feature";
        // A failed write stops the test here rather than leaving the picker with fewer files.
        ASSERT_TRUE(WriteFeaturesToNewFile(f).ok);
    }

    // The frame handler of the first adapter on the bus, whose log and detector the tests inspect.
    sim::FrameHandler &sim() { return *bus->at(0).handler(); }

    TfmSettingDevice *open(const TDevicePair &pair)
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        auto *w = new TfmSettingDevice(ctx);
        // With the timer stopped, only finish and the explicit calls drive the window, so the log
        // order is deterministic.
        w->Timer1->stop(); // the test ticks it
        return w;
    }
    // Ticks the window until its batch has ended (and its read end ran).
    void finish(TfmSettingDevice *w)
    {
        // Every poll ticks the window once. The wait ends only when neither the read flag, the
        // write flag nor the run is active.
        ASSERT_TRUE(waitUntil([&] {
            w->Timer1Timer();
            return !w->Scan_GA() && !w->Write_GA() && !w->run().running();
        }));
    }
    TfmSettingDevice *openAndRead(const TDevicePair &pair)
    {
        // The window starts reading as soon as it is built, so the message is expected before it
        // exists.
        dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
        TfmSettingDevice *w = open(pair);
        finish(w);
        return w;
    }
    // The shared, detector-confirmed record, as distinct from the window's own copy w->edited().
    TTypeDevaseStructure record() { return *deviceListLink().recordCopy(pairAt(0)); }

    int queued(const TfmSettingDevice *w)
    {
        int n = 0;
        // Counts only results queued by the last run, not ones refused before queuing.
        for (const TQueueResult &r : w->run().queueResults())
            n += r.kind == TQueueResult::Queued;
        return n;
    }
    std::vector<CC> classesFrom(std::size_t from)
    {
        std::vector<CC> out;
        const auto log = sim().log();
        for (std::size_t i = from; i < log.size(); ++i)
            out.push_back(log[i].cls);
        return out;
    }
    std::vector<sim::LogEntry> logFrom(std::size_t from)
    {
        const auto log = sim().log();
        // from is clamped to the log size, so a start past the end yields an empty list.
        return {log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end()};
    }
};

// The expected read order: one system read, then one channel read per channel, then four slot
// reads per channel. For 5 channels that is 1 + 5 + 20 = 26 blocks.
std::vector<CC> readClasses(int channels)
{
    std::vector<CC> c;
    c.reserve(std::size_t(1 + 5 * channels));
    c.push_back(CC::SystemRead);
    for (int i = 0; i < 5 * channels; ++i)
        c.push_back(i < channels ? CC::ChannelRead : CC::SlotRead);
    return c;
}

// A read must queue 26 blocks, fill the variant box with 63 rows and select the detector's
// variant. It must show the record while leaving the record's units as read.
TEST_F(FactorySetup, AReadQueuesEveryBlockAndShowsTheRecordWithoutChangingIt)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.handler()->detector().channel(0).set("Unitp_scrin", 3); // shown in ppm, measured in %vol
    connectAll();
    const std::size_t from = sim().log().size();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    EXPECT_EQ(queued(w), 26);
    EXPECT_EQ(classesFrom(from), readClasses(5));
    EXPECT_EQ(w->ComboBox1->count(), 63);
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("СЕЛВОР-17Т5-02"));
    // After a read, the variant to fall back to on a declined change is the one shown.
    EXPECT_EQ(w->restorePoint(), w->ComboBox1->currentIndex());
    EXPECT_EQ(w->MaskEdit2->text(), QStringLiteral("0123"));
    EXPECT_EQ(w->MaskEdit1->text(), QStringLiteral("15.06.2021"));
    EXPECT_EQ(w->tab(0)->Box_Cel_unit->currentText(), QStringLiteral("%vol"));
    EXPECT_EQ(w->tab(1)->Edit_Di[1]->text(), QStringLiteral("200"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("30"));
    const TTypeDevaseStructure r = record();
    EXPECT_EQ(r.cell[0].Unitp, 7);
    EXPECT_EQ(r.cell[0].Unitp_scrin, 3); // the read selected the box, the record is as read
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
    delete w;
}

// An adapter that gave up is taken up again by the next press, as in the firmware window.
TEST_F(FactorySetup, AnAdapterThatGaveUpIsTakenUpAgainByTheNextPress)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    // The adapter is marked as no longer accepting; pressing read again must take it up and read
    // all blocks.
    deviceListLink().setAccepting(pairAt(0), false);
    const std::size_t from = sim().log().size();
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    w->SpeedButton3->click();
    finish(w);
    EXPECT_EQ(classesFrom(from), readClasses(5));
    EXPECT_TRUE(deviceListLink().accepting(pairAt(0)));
    dialogs.expectUsedUp();
    delete w;
}

// While the opening read runs, the write buttons, the read button, the variant box and the first
// page are disabled. A click on a disabled button must add nothing.
TEST_F(FactorySetup, ControlsAreLockedWhileABatchRuns)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    TfmSettingDevice *w = open(pairAt(0));
    EXPECT_TRUE(w->Scan_GA());
    for (QWidget *c :
         std::initializer_list<QWidget *>{w->SpeedButton1, w->SpeedButton2, w->SpeedButton3,
                                          w->ComboBox1, w->PageControl1->widget(0)})
        EXPECT_FALSE(c->isEnabled());
    w->SpeedButton1->click(); // disabled: nothing is added to the read
    finish(w);
    EXPECT_EQ(sim().count(CC::WriteKey), 0);
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
    delete w;
}

// A full write sends eight blocks in a fixed class order. Reading back after the restart must give
// the same encoded record that the write left.
TEST_F(FactorySetup, FullWriteSendsEveryBlockAndReadsBackTheSameRecord)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    w->Edit5->setText(QStringLiteral("750"));
    w->Edit6->setText(QStringLiteral("20"));
    std::size_t from = sim().log().size();
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    finish(w);
    EXPECT_EQ(queued(w), 8);
    EXPECT_EQ(classesFrom(from),
              (std::vector<CC>{CC::WriteKey, CC::SystemWrite, CC::WholeChannelWrite,
                               CC::WholeChannelWrite, CC::WholeChannelWrite, CC::WholeChannelWrite,
                               CC::WholeChannelWrite, CC::Restart}));
    sim::WireBlock &sys = sim().detector().system();
    // The system block words must be as the write encoded them from the texts 750 and 20 and from
    // the coefficients.
    EXPECT_EQ(sys.word("Calibr_temp_value"), 0x04200000u);
    EXPECT_EQ(sys.word("Calibr_temp_coff"), 0x05100000u);
    EXPECT_EQ(sys.word("Calibr_press_value"), 0x03999920u);
    EXPECT_EQ(sys.word("Calibr_press_coff"), 0x05100000u);
    EXPECT_EQ(sys.word("TimeOledOff"), 30u); // the value shown, not 300

    const TTypeDevaseStructure written = record();
    // The detector answers again only after its restart time has passed.
    time->advance(sim().detector().behaviour().restartMs + 100);
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    w->SpeedButton3->click();
    finish(w);
    EXPECT_EQ(encodeImage(record()), encodeImage(written));
    delete w;
}

// Every page write is bracketed by WriteKey frames. The settings page sends the system block and
// partial channel blocks at four addresses; channel pages send one whole channel block.
TEST_F(FactorySetup, PageWritesSendTheirBlocksInTheBracket)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    struct Case
    {
        int page;
        std::vector<std::pair<CC, uint32_t>> blocks; // class and address of each block written
    };
    const Case cases[] = {{4,
                           {{CC::SystemWrite, 0xB000},
                            {CC::ChannelWrite, 0x1000},
                            {CC::ChannelWrite, 0x2000},
                            {CC::ChannelWrite, 0x3000},
                            {CC::ChannelWrite, 0x4000}}},
                          {5, {{CC::WholeChannelWrite, 0x5000}}},
                          {2, {{CC::WholeChannelWrite, 0x3000}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        w->PageControl1->setCurrentIndex(c.page);
        const std::size_t from = sim().log().size();
        dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
        w->SpeedButton2->click();
        finish(w);
        const auto log = logFrom(from);
        // Two more frames than blocks: the opening and the closing WriteKey.
        ASSERT_EQ(log.size(), c.blocks.size() + 2);
        EXPECT_EQ(log.front().cls, CC::WriteKey);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(log[i + 1].cls, c.blocks[i].first);
            EXPECT_EQ(log[i + 1].address, c.blocks[i].second);
        }
        EXPECT_EQ(log.back().cls, CC::WriteKey);
    }
    delete w;
}

// The threshold boxes of the settings page go out with their channel blocks; a channel page's
// unsent choice does not ride along, and stays the window's.
TEST_F(FactorySetup, TheSettingsPageWritesItsThresholdBoxesWithTheirChannels)
{
    // Channel 2's unit is changed on its page but not written. The settings page then clears the
    // second threshold box of channel 1 and writes. Only the boxes reach the detector (0x0101
    // becomes 0x0001), and the unsent unit stays in the window's copy. A later read keeps the box
    // states.
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.handler()->detector().channel(0).setWord("porog_enable", 0x0101);
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    const uint8_t unitBefore = record().cell[2].Unitp;
    // Picks a unit position different from the current one, so the edit is a real change.
    w->tab(2)->Box_Cel_unit->setCurrentIndex(unitPosition(unitBefore) == 3 ? 0 : 3);
    ASSERT_NE(w->edited().cell[2].Unitp, unitBefore);

    w->PageControl1->setCurrentIndex(C_Page_Settings);
    ASSERT_TRUE(w->CheckBox[0][1]->isChecked()); // "ПОРОГ 2" under "Канал 1 Вкл."
    w->CheckBox[0][1]->click();
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton2->click();
    finish(w);
    EXPECT_EQ(a.handler()->detector().channel(0).word("porog_enable"), 0x0001u);
    EXPECT_EQ(record().cell[0].porog_enable, 0x0001);
    EXPECT_EQ(a.handler()->detector().channel(2).word("Unitp"), unitBefore);
    EXPECT_NE(w->edited().cell[2].Unitp, unitBefore);
    EXPECT_FALSE(w->CheckBox[0][1]->isChecked());

    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    w->SpeedButton3->click();
    finish(w);
    EXPECT_FALSE(w->CheckBox[0][1]->isChecked());
    EXPECT_TRUE(w->CheckBox[0][0]->isChecked());
    delete w;
}

// A full write that loses a channel stops there: no later channel and no restart; the message
// names the channel, and the window shows what the detector holds.
TEST_F(FactorySetup, AFullWriteStopsAtARefusedChannelAndNamesIt)
{
    // The write of channel 2 is refused. The log must end with channel 2's attempt and the closing
    // WriteKey, with no restart. Channel 1 then shows the record's formatted value, while channel
    // 3 keeps its unsent text and copy value. A second full write sends it and restarts.
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    const TTypeDevaseStructure before = record();
    w->tab(0)->Edit_Porog[2]->setText(QStringLiteral("7"));
    w->tab(2)->Edit_Porog[2]->setText(QStringLiteral("8"));
    refuseOnce(sim(), CC::WholeChannelWrite, 1);
    const std::size_t from = sim().log().size();
    dialogs->expectMessage(
        QStringLiteral("Не записано: канал 2 — газоанализатор отказал в команде."));
    w->SpeedButton1->click();
    finish(w);
    EXPECT_EQ(classesFrom(from),
              (std::vector<CC>{CC::WriteKey, CC::SystemWrite, CC::WholeChannelWrite,
                               CC::WholeChannelWrite, CC::WriteKey}));
    EXPECT_EQ(sim().count(CC::Restart), 0);
    const TTypeDevaseStructure after = record();
    EXPECT_EQ(after.cell[0].Porog[2], 7.0f);                    // confirmed
    EXPECT_EQ(after.cell[2].Porog[2], before.cell[2].Porog[2]); // never sent
    // The confirmed channel shows what the detector holds; the unsent one keeps the edit.
    EXPECT_EQ(w->tab(0)->Edit_Porog[2]->text(), QStringLiteral("7.00"));
    EXPECT_EQ(w->tab(2)->Edit_Porog[2]->text(), QStringLiteral("8"));
    EXPECT_EQ(w->edited().cell[2].Porog[2], 8.0f);

    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    finish(w);
    EXPECT_EQ(record().cell[2].Porog[2], 8.0f);
    EXPECT_EQ(sim().count(CC::Restart), 1);
    delete w;
}

// Two windows on one detector: what one writes, the other shows and sends on, for the blocks it
// has no edits of; its own edits stay.
TEST_F(FactorySetup, AWindowFollowsAnotherWindowsWritesOfBlocksItHasNotEdited)
{
    // Window a writes pages 1 and 3. Window b has no edit on channel 2, so it takes the written 6
    // and shows it formatted, but keeps its own 9 on channel 4. After b writes both pages, a shows
    // b's 9, since a's edit was already sent.
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *a = openAndRead(pairAt(0));
    TfmSettingDevice *b = openAndRead(pairAt(0));
    b->tab(3)->Edit_Porog[1]->setText(QStringLiteral("9"));
    a->tab(1)->Edit_Porog[2]->setText(QStringLiteral("6"));
    a->tab(3)->Edit_Porog[1]->setText(QStringLiteral("5"));
    for (int page : {1, 3}) {
        a->PageControl1->setCurrentIndex(page);
        dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
        a->SpeedButton2->click();
        finish(a);
    }
    // The other window's update arrives through the link, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return b->tab(1)->Edit_Porog[2]->text() == "6.00"; }));
    EXPECT_EQ(b->edited().cell[1].Porog[2], 6.0f);
    EXPECT_EQ(b->tab(3)->Edit_Porog[1]->text(), QStringLiteral("9"));

    b->PageControl1->setCurrentIndex(1);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    b->SpeedButton2->click();
    finish(b);
    b->PageControl1->setCurrentIndex(3);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    b->SpeedButton2->click();
    finish(b);
    EXPECT_EQ(record().cell[1].Porog[2], 6.0f);
    EXPECT_EQ(record().cell[3].Porog[1], 9.0f);
    EXPECT_TRUE(waitUntil([&] { return a->tab(3)->Edit_Porog[1]->text() == "9.00"; }));
    delete a;
    delete b;
}

// A block the detector never sent is not written over the detector's own; a variant chosen in
// the window sets every block from scratch, so the full write may go.
TEST_F(FactorySetup, BlocksNeverReadAreNotWrittenUnlessAVariantSetThem)
{
    // Channel 3's read is refused, so the record marks it unread. Full and settings-page writes
    // both include channel 3, so each is refused with the message and nothing is sent. The page-1
    // write covers a read channel and goes. A confirmed variant then sets every block, so a full
    // write with restart may go.
    bus->addDetector("A1", firstFamily());
    connectAll();
    refuseOnce(sim(), CC::ChannelRead, 2);
    dialogs->expectMessage(QStringLiteral("Чтение не завершено. Ошибка связи."));
    TfmSettingDevice *w = open(pairAt(0));
    finish(w);
    ASSERT_FALSE(record().readState.cell[2]);
    const std::size_t from = sim().log().size();
    dialogs->expectMessage(QStringLiteral(
        "Не прочитано из газоанализатора: канал 3. Считайте газоанализатор и повторите запись."));
    w->SpeedButton1->click();
    finish(w);
    w->PageControl1->setCurrentIndex(C_Page_Settings);
    dialogs->expectMessage(QStringLiteral(
        "Не прочитано из газоанализатора: канал 3. Считайте газоанализатор и повторите запись."));
    w->SpeedButton2->click();
    finish(w);
    w->PageControl1->setCurrentIndex(1);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton2->click(); // channel 2 was read
    finish(w);
    // Only page 1's bracket appears: the refused writes sent not even a WriteKey.
    EXPECT_EQ(classesFrom(from),
              (std::vector<CC>{CC::WriteKey, CC::WholeChannelWrite, CC::WriteKey}));

    dialogs->expectMessage(QString::fromUtf8(C_Msg_VariantReset.data()), platform::MsgResult::Yes);
    w->ComboBox1->setCurrentIndex(45);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    finish(w);
    EXPECT_EQ(sim().count(CC::Restart), 1);
    delete w;
}

TEST_F(FactorySetup, WithoutAModelFamilyChannel5IsNeitherReadNorWritten)
{
    // A TypeDev without a model family gives four channels. The read has 1 + 5 * 4 = 21 blocks,
    // and a full write has 7 commands with four channel blocks. A page-5 write is refused with a
    // message before any frame.
    bus->addDetector("A1", firstFamily(0x00000002));
    connectAll();
    std::size_t from = sim().log().size();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    EXPECT_EQ(queued(w), 21);
    EXPECT_EQ(classesFrom(from), readClasses(4));

    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    finish(w);
    EXPECT_EQ(queued(w), 7);
    EXPECT_EQ(sim().count(CC::WholeChannelWrite), 4);

    time->advance(2000);
    from = sim().log().size();
    w->PageControl1->setCurrentIndex(5);
    dialogs->expectMessage(
        QStringLiteral("У газоанализатора нет канала 5: запись канала не выполнена."));
    w->SpeedButton2->click();
    EXPECT_FALSE(w->Write_GA());
    EXPECT_TRUE(logFrom(from).empty());
    delete w;
}

// A characteristic that no file holds (what a temperature correction leaves in a slot) goes
// back as the detector holds it; one that a file holds points at the file.
TEST_F(FactorySetup, CharacteristicsMatchingNoFileSurviveAFullWrite)
{
    // Channel 1's slot 1 gets seven points of kind 2 that no file holds, and channel 2's slot 2
    // gets 25 points of kind 4. One file equals channel 0's slot 0. After the read, slot 0 points
    // at that file and shows its note, while slot 1 keeps its own copy, index -1 and an empty
    // note. A full write must return the seven points unchanged.
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    sim::Slot corrected;
    corrected.kind = 2;
    for (int i = 0; i < 7; ++i)
        corrected.points.push_back({-30.0f + 10 * i, 0.5f + 0.125f * i});
    a.handler()->detector().slot(1, 1) = corrected;
    sim::Slot longOne;
    longOne.kind = 4;
    for (int i = 0; i < 25; ++i)
        longOne.points.push_back({float(i), float(2 * i)});
    a.handler()->detector().slot(2, 2) = longOne;
    TFeaturesData known = simSlot0(0);
    known.mGas = "NO";
    known.mNote = "NO партия 1";
    addFile(known);
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    ASSERT_EQ(w->FD().size(), 1u);
    TTypeDevaseStructure r = w->edited();
    EXPECT_EQ(r.cell[0].FeatyreVect[0], w->FD()[0]);
    EXPECT_EQ(r.cell[0].FeatureIndex[0], 0);
    EXPECT_EQ(w->tab(0)->Edit_fo[0]->text(), QStringLiteral("NO партия 1"));
    ASSERT_TRUE(r.cell[1].FeatyreVect[1]);
    EXPECT_EQ(r.cell[1].FeatureIndex[1], -1);
    EXPECT_EQ(w->tab(1)->Box_f[1]->currentIndex(), 2);
    EXPECT_EQ(w->tab(1)->Edit_fo[1]->text(), QString());

    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton1->click();
    finish(w);
    const sim::Slot &after = sim().detector().slot(1, 1);
    EXPECT_EQ(after.kind, 2);
    EXPECT_EQ(after.points, corrected.points);
    EXPECT_EQ(sim().detector().slot(0, 0).points.size(), 5u);
    // A slot announcing more than 19 points reads and writes back the 19 the link can carry.
    EXPECT_EQ(sim().detector().slot(2, 2).kind, 4);
    EXPECT_EQ(sim().detector().slot(2, 2).points.size(), 19u);
    EXPECT_EQ(sim().detector().slot(3, 3).kind, 0); // empty stays empty
    delete w;
}

// Declining a variant change restores the box and leaves the record alone. Accepting resets only
// the window's copy, to row 27 of the table: serial 0, the expected date, and restore point 45. A
// later declined change returns to 45 and keeps the accepted copy.
TEST_F(FactorySetup, AVariantChangeResetsTheRecordOnlyWhenConfirmed)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    const int start = w->ComboBox1->currentIndex();
    const auto before = encodeImage(record());

    dialogs->expectMessage(QString::fromUtf8(C_Msg_VariantReset.data()), platform::MsgResult::No);
    w->ComboBox1->setCurrentIndex(45);
    EXPECT_EQ(w->ComboBox1->currentIndex(), start);
    EXPECT_EQ(encodeImage(record()), before);

    dialogs->expectMessage(QString::fromUtf8(C_Msg_VariantReset.data()), platform::MsgResult::Yes);
    w->ComboBox1->setCurrentIndex(45); // СЕЛВОР-17Т5.4-29
    // The window's copy is reset; the record keeps what the detector holds.
    EXPECT_EQ(encodeImage(record()), before);
    TTypeDevaseStructure r = w->edited();
    EXPECT_EQ(r.TypeDev,
              makeTypeDev(TypeDev_R72()[27].mode, TypeDev_R72()[27].iRK, TypeDev_R72()[27].isp));
    EXPECT_EQ(r.SerialMake, 0);
    EXPECT_EQ(r.DataMake, packedDate(QDate(2024, 5, 5)));
    EXPECT_EQ(w->MaskEdit2->text(), QStringLiteral("0000"));
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("300"));
    EXPECT_EQ(w->restorePoint(), 45);
    const auto confirmed = encodeImage(r);

    dialogs->expectMessage(QString::fromUtf8(C_Msg_VariantReset.data()), platform::MsgResult::No);
    w->ComboBox1->setCurrentIndex(6);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 45);
    EXPECT_EQ(encodeImage(w->edited()), confirmed);
    EXPECT_EQ(encodeImage(record()), before);
    delete w;
}

// Of the three files, the picker lists only the one with the channel's gas and the slot's kind.
// Double-clicking it closes the picker and stages the reference in the window's copy only. The
// page write sends its three points, and then the record refers to the same element. That
// reference outlives the window.
TEST_F(FactorySetup, AChosenCharacteristicGoesOutWithItsChannel)
{
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    a.handler()->detector().channel(1).set("gas_scrin", 2); // CO
    addFile(file("CO", 2, "не тот вид", {0, 1}, {0, 1}));
    addFile(file("CO", 1, "CO партия 7", {-40, 0, 50}, {0.75f, 1, 1.25f}));
    addFile(file("NO", 1, "другой газ", {0, 1}, {0, 1}));
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    TFactoryChannelTab *t = w->tab(1);
    t->clickDescription(0);
    TfmListFeatures *picker = fmListFeatures();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->model().rows().size(), 1u);
    picker->listUsbDevise->selectCell(1, 1);
    picker->listUsbDeviseDblClick();
    EXPECT_EQ(fmListFeatures(), nullptr);
    EXPECT_EQ(t->Edit_fo[0]->text(), QStringLiteral("CO партия 7"));
    const TTypeDevaseStructure r = w->edited();
    ASSERT_TRUE(r.cell[1].FeatyreVect[0]);
    // The pick is the window's until it is written.
    EXPECT_NE(record().cell[1].FeatyreVect[0], r.cell[1].FeatyreVect[0]);
    EXPECT_EQ(r.cell[1].FeatyreVect[0]->mNote, "CO партия 7");
    EXPECT_EQ(r.cell[1].FeatyreVect[0], w->FD()[std::size_t(r.cell[1].FeatureIndex[0])]);
    EXPECT_EQ(r.cell[1].Feature[0], 1);
    // The read's values stay as read: only the reference changed.
    EXPECT_EQ(r.cell[1].FeatureRead[0].mleng, 5);

    w->PageControl1->setCurrentIndex(1);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton2->click();
    finish(w);
    const sim::Slot &s = sim().detector().slot(1, 0);
    EXPECT_EQ(s.kind, 1);
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points[2], std::make_pair(50.0f, 1.25f));
    // Confirmed: the record refers to the characteristic now in the detector.
    EXPECT_EQ(record().cell[1].FeatyreVect[0], r.cell[1].FeatyreVect[0]);
    EXPECT_EQ(w->tab(1)->Edit_fo[0]->text(), QStringLiteral("CO партия 7"));

    // Closing the window leaves it there: the detector still holds it.
    delete w;
    EXPECT_TRUE(record().cell[1].FeatyreVect[0]);
    EXPECT_EQ(record().cell[1].FeatyreVect[0]->mNote, "CO партия 7");
}

// An unparsable text stops the full write before any frame. Valid edits made alongside it, such as
// "1,5", are not staged either. The edit texts stay as typed.
TEST_F(FactorySetup, ABadRangeStopsTheWriteBeforeAnythingIsSent)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    w->tab(2)->Edit_Porog[0]->setText(QStringLiteral("1,5"));
    w->tab(3)->Edit_Di[1]->setText(QStringLiteral("4О")); // a Cyrillic letter, not a zero
    const std::size_t from = sim().log().size();
    dialogs->expectMessage(QString::fromStdString(platform::conversionErrorText("4О")));
    w->SpeedButton1->click();
    EXPECT_FALSE(w->Write_GA());
    EXPECT_TRUE(logFrom(from).empty());
    // Nothing of the stopped write is kept, in the copy or the record; the edits still show it.
    EXPECT_NE(w->edited().cell[2].Porog[0], 1.5f);
    EXPECT_NE(record().cell[2].Porog[0], 1.5f);
    EXPECT_EQ(w->tab(2)->Edit_Porog[0]->text(), QStringLiteral("1,5"));
    delete w;
}

// A read that fails says that the read failed.
TEST_F(FactorySetup, ASilentDetectorShowsTheRecordThenTheReadFailure)
{
    // With the detector silent, the read reports failure. The serial still shows what
    // identification gave, and the variant box stays at 0.
    sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
    connectAll();
    sim::Fault silence;
    silence.kind = sim::FaultKind::Silence;
    a.handler()->addFault(silence);
    dialogs->expectMessage(QStringLiteral("Чтение не завершено. Ошибка связи."));
    TfmSettingDevice *w = open(pairAt(0));
    finish(w);
    EXPECT_EQ(w->MaskEdit2->text(), QStringLiteral("0123")); // from identification
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    delete w;
}

// The registry creates nothing without a detector pair, and a new window for each request with
// one. The second window's read meets the first one holding the detector, hence the busy message.
TEST_F(FactorySetup, TheRegistryOpensANewWindowForEachRequestAndNoneWithoutADetector)
{
    bus->addDetector("A1", firstFamily());
    connectAll();
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::SettingDevice);
    ASSERT_TRUE(type);
    ToolWindowContext ctx;
    ctx.link = &deviceListLink();
    EXPECT_EQ(type->create(ctx), nullptr);
    ctx.pair = pairAt(0);
    // The second window's read finds the first one's holding the detector.
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorBusy));
    auto *a = qobject_cast<TfmSettingDevice *>(type->create(ctx));
    auto *b = qobject_cast<TfmSettingDevice *>(type->create(ctx));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(type->pairOf(a), pairAt(0));
    a->Timer1->stop();
    b->Timer1->stop();
    finish(a);
    finish(b);
    delete a;
    delete b;
}

// The channel pages put each choice into the window's copy as it is made, never the record.
TEST_F(FactorySetup, ChannelControlsStageTheirOwnChannelAndSlot)
{
    // Choosing a physics resets the gas box and the copy's gas to 0. Choosing NO2 loads its
    // defaults and shows them formatted. Unit position 3 sets both unit fields to Phis_lel. None
    // of this touches the record.
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    const auto before = encodeImage(record());
    TFactoryChannelTab *t = w->tab(1);

    t->Box_CT->setCurrentIndex(eCell_EXZ);
    EXPECT_EQ(t->Box_CG->currentIndex(), 0);
    TTypeDevaseStructure r = w->edited();
    EXPECT_EQ(r.cell[1].physics, eCell_EXZ);
    EXPECT_EQ(r.cell[1].gas, 0); // as the gas box shows

    const int no2 = t->Box_CG->findText(QStringLiteral("NO2"));
    ASSERT_GT(no2, 0);
    t->Box_CG->setCurrentIndex(no2);
    r = w->edited();
    EXPECT_EQ(r.cell[1].gas, eCell_NO2);
    EXPECT_EQ(r.cell[1].EndRange, 10);
    EXPECT_EQ(t->Edit_Di[1]->text(), QStringLiteral("10.0"));
    EXPECT_EQ(t->Edit_s->text(), QStringLiteral("-0.10"));

    t->Box_Cel_unit->setCurrentIndex(3);
    r = w->edited();
    EXPECT_EQ(r.cell[1].Unitp, Phis_lel);
    EXPECT_EQ(r.cell[1].Unitp_scrin, Phis_lel);

    // Every slot-kind box changes its own channel and slot only.
    for (int ch = 0; ch < 5; ++ch)
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(ch * 10 + slot);
            const TTypeDevaseStructure earlier = w->edited();
            QComboBox *box = w->tab(ch)->Box_f[std::size_t(slot)];
            // Kind 3 unless the box already shows 3, in which case 4, so every change is a real
            // one.
            const int kind = box->currentIndex() == 3 ? 4 : 3;
            box->setCurrentIndex(kind);
            const TTypeDevaseStructure after = w->edited();
            for (int c = 0; c < 5; ++c)
                for (int s2 = 0; s2 < 4; ++s2)
                    EXPECT_EQ(after.cell[c].Feature[s2],
                              c == ch && s2 == slot ? kind : earlier.cell[c].Feature[s2]);
        }
    EXPECT_EQ(encodeImage(record()), before);
    delete w;
}

// Enter zeroes a coefficient in the window's copy at once; the window's own writes send 1.0.
TEST_F(FactorySetup, EnterInTheCalibrationEditsZeroesTheirCoefficient)
{
    // Enter on the pressure edit zeroes only the pressure coefficient, and only in the copy; the
    // temperature coefficient waits for its own Enter. The page-4 write still sends the same
    // coefficient word as the full write.
    bus->addDetector("A1", firstFamily());
    connectAll();
    TfmSettingDevice *w = openAndRead(pairAt(0));
    emit w->Edit5->returnPressed();
    EXPECT_EQ(w->edited().SystemParametr.Calibr_press_coff, 0.0f);
    EXPECT_EQ(w->edited().SystemParametr.Calibr_temp_coff, 1.0f);
    emit w->Edit6->returnPressed();
    EXPECT_EQ(w->edited().SystemParametr.Calibr_temp_coff, 0.0f);
    EXPECT_EQ(record().SystemParametr.Calibr_temp_coff, 1.0f);
    w->PageControl1->setCurrentIndex(4);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    w->SpeedButton2->click();
    finish(w);
    EXPECT_EQ(sim().detector().system().word("Calibr_press_coff"), 0x05100000u);
    delete w;
}

// Two windows on one detector pick for themselves; what one writes the record refers to, and
// closing that window leaves the reference (the detector still holds the characteristic).
TEST_F(FactorySetup, ClosingAWindowLeavesTheCharacteristicsTheDetectorHolds)
{
    // Each window loads its own file list, so their elements differ. a picks for slot 1 and b for
    // slot 2, each only in its own copy. After a writes page 0, the record refers to a's element
    // and keeps it once a is deleted; b's pick is untouched.
    bus->addDetector("A1", firstFamily());
    addFile(file("NO", 2, "файл", {0, 1}, {0, 1}));
    connectAll();
    TfmSettingDevice *a = openAndRead(pairAt(0));
    TfmSettingDevice *b = openAndRead(pairAt(0));
    ASSERT_EQ(a->FD().size(), 1u);
    ASSERT_NE(a->FD()[0], b->FD()[0]); // each window loads its own list
    a->tab(0)->Box_f[1]->setCurrentIndex(2);
    a->tab(0)->clickDescription(1);
    ASSERT_TRUE(fmListFeatures());
    fmListFeatures()->listUsbDevise->selectCell(1, 1);
    fmListFeatures()->listUsbDeviseDblClick();
    b->tab(0)->Box_f[2]->setCurrentIndex(2);
    b->tab(0)->clickDescription(2);
    ASSERT_TRUE(fmListFeatures());
    fmListFeatures()->listUsbDevise->selectCell(1, 1);
    fmListFeatures()->listUsbDeviseDblClick();
    EXPECT_EQ(a->edited().cell[0].FeatyreVect[1], a->FD()[0]);
    EXPECT_NE(a->edited().cell[0].FeatyreVect[2], b->FD()[0]);
    EXPECT_EQ(b->edited().cell[0].FeatyreVect[2], b->FD()[0]);
    EXPECT_NE(record().cell[0].FeatyreVect[1], a->FD()[0]);

    a->PageControl1->setCurrentIndex(0);
    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    a->SpeedButton2->click();
    finish(a);
    EXPECT_EQ(record().cell[0].FeatyreVect[1], a->FD()[0]);
    EXPECT_EQ(sim().detector().slot(0, 1).kind, 2u);
    delete a;
    const TTypeDevaseStructure r = record();
    ASSERT_TRUE(r.cell[0].FeatyreVect[1]);
    EXPECT_EQ(r.cell[0].FeatyreVect[1]->mNote, "файл");
    EXPECT_EQ(b->edited().cell[0].FeatyreVect[2], b->FD()[0]);
    delete b;
}

// The toolbar button opens a new window on the active detector every time, nothing without one.
TEST_F(FactorySetup, TheToolbarButtonOpensANewWindowOnEveryPress)
{
    // Before any connection the toolbar button opens nothing. After connecting and selecting the
    // active detector, each press opens a new window. The main form's current window is the
    // sub-window of the latest one.
    bus->addDetector("A1", firstFamily());
    TMainForm main;
    main.resize(1200, 900);
    main.show();
    main.ToolButton7->trigger();
    EXPECT_TRUE(windowsOf<TfmSettingDevice>(main).empty());
    Ftdi->ScanListingDevise();
    for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
        ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    main.SelectActiveGA(pairAt(0));
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorBusy));
    main.ToolButton7->trigger();
    main.ToolButton7->trigger();
    const auto windows = windowsOf<TfmSettingDevice>(main);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(main.fmSettingDevice(), subWindowOf(windows[1]));
    for (TfmSettingDevice *w : windows) {
        EXPECT_EQ(w->pair(), pairAt(0));
        w->Timer1->stop();
        finish(w);
    }
}

} // namespace
