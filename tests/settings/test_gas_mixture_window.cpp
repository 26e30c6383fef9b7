#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "platform/string_grid.h"
#include "settings/gas_mixture_panel.h"
#include "settings/gas_mixture_window.h"
#include "tests/settings/test_gas_mixture_fixture.h"
#include "tests/support/fake_detector_link.h"
#include "ui/batch_run.h"
#include "ui/designed_font.h"
#include "ui/elided_label.h"
#include "ui/record_edit.h"
#include "ui/write_failure.h"

using namespace gas_mixture_test;

namespace {

class GasMixtureWindow : public GasMixtureFixture
{
protected:
    // Created through its registration, as the main window does; the tests tick it themselves.
    std::unique_ptr<TfmCorretGas> openWindow(DetectorLink *over = nullptr)
    {
        ToolWindowContext ctx;
        ctx.link = over ? over : &link;
        const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::CorretGas);
        EXPECT_NE(type, nullptr);
        std::unique_ptr<TfmCorretGas> w(qobject_cast<TfmCorretGas *>(type->create(ctx)));
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(w->Timer1->interval(), 1000);
        w->Timer1->stop();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }

    // The window after its first three ticks: a panel for each detector, its first scan done.
    std::unique_ptr<TfmCorretGas> openWithPanels()
    {
        auto w = openWindow();
        for (int i = 0; i < 3; ++i) {
            w->Timer1Timer();
            idle();
        }
        return w;
    }

    // The window over a fake link listing one detector per entry of `channels` (cell, display
    // gas code and unit of each channel), A1 first, after the ticks that make its panels.
    std::unique_ptr<TfmCorretGas>
    openOverFake(testsupport::FakeDetectorLink &fake,
                 const std::vector<std::vector<TGasChannel>> &channels,
                 std::vector<TDevicePair> &pairs)
    {
        for (std::size_t d = 0; d < channels.size(); ++d) {
            pairs.push_back(fake.addOwned(QString(QChar('A' + int(d))) + QString::number(d + 1)));
            for (const TGasChannel &ch : channels[d]) {
                TTypeDataCell &cell = fake.recordOf(pairs.back())->cell[ch.cell];
                cell.gas = uint8_t(ch.gasScrin);
                cell.gas_scrin = uint8_t(ch.gasScrin);
                cell.Unitp = uint8_t(ch.unit);
                cell.Unitp_scrin = uint8_t(ch.unit);
            }
        }
        auto w = openWindow(&fake);
        w->show();
        for (int i = 0; i < 3; ++i)
            w->Timer1Timer();
        EXPECT_EQ(w->panelWidgets().size(), channels.size());
        return w;
    }

    void tickOut(TfmCorretGas &w)
    {
        for (int i = 0; i < 6; ++i) {
            idle();
            w.Timer1Timer();
            bool pending = false;
            for (const auto &p : w.model().panels())
                pending = pending || p->pending() != TPanelCommand::None;
            if (!pending)
                break;
        }
        idle();
    }
};

std::vector<QString> items(const QComboBox &box)
{
    std::vector<QString> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i));
    return out;
}

// A panel's status as set, before the label shortens it to its width.
QString fullStatus(const TPanelDev &panel)
{
    return static_cast<const ElidedLabel *>(panel.NStatus)->fullText();
}

} // namespace

TEST_F(GasMixtureWindow, RegistersAsTheSingleWindowOverEveryAdapter)
{
    StartClass();
    auto w = openWindow();
    // Claimed with an empty pair, so the main window closes it before a rebuild.
    const auto id = ToolWindowRegistry::instance().identify(w.get());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->kind, ToolWindowKind::CorretGas);
    EXPECT_FALSE(id->pair);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Корректировка ПГС"));
    EXPECT_EQ(w->sizeHint(), QSize(942, 683));
    EXPECT_EQ(w->ComboBox2->currentText(), QStringLiteral("ПГС1"));
    EXPECT_EQ(w->ComboBox3->currentIndex(), -1);
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("0"));
    EXPECT_TRUE(w->ListBox1->isHidden());

    // No adapters: the window says why it is empty, and nothing can be set or sent.
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_TRUE(w->panelWidgets().empty());
    EXPECT_FALSE(w->NoDetectors->isHidden());
    EXPECT_EQ(w->NoDetectors->text(), C_Text_NoDetectorListed);
    for (QWidget *control : std::initializer_list<QWidget *>{
             w->ComboBox1, w->ComboBox2, w->Edit1, w->SpeedButton2, w->ComboBox3, w->SpeedButton3})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    w->SpeedButton2->click();
    w->SpeedButton3->click();
    dialogs.expectUsedUp();
}

TEST_F(GasMixtureWindow, ShowsEveryDetectorAndCorrectsThemAllFromOneClick)
{
    addThree();
    c->detector().behaviour().correctionResult[4] = 3;
    connectAndSynchronise();
    auto w = openWindow();
    w->Timer1Timer();
    w->Timer1Timer();
    ASSERT_EQ(w->panelWidgets().size(), 3u);
    EXPECT_TRUE(w->NoDetectors->isHidden());
    EXPECT_TRUE(w->SpeedButton2->isEnabled());
    EXPECT_TRUE(w->SpeedButton3->isEnabled());
    w->Timer1Timer(); // first scans
    idle();
    w->Timer1Timer(); // shown
    w->show();

    TPanelDev &pa = *w->panelWidgets()[0];
    TPanelDev &pb = *w->panelWidgets()[1];
    // As designed, and one line of the units' letters taller.
    EXPECT_EQ(pa.size().width(), 300);
    EXPECT_GT(pa.size().height(), 155);
    EXPECT_LT(pa.size().height(), 155 + 30);
    EXPECT_EQ(pa.CountCh(), 3);
    EXPECT_EQ(pa.StrGr->ColCount(), 4);
    EXPECT_EQ(pa.StrGr->Cells(2, 0), QStringLiteral("H2S\nmg/m3"));
    EXPECT_FALSE(pa.StrGr->Cells(2, 1).isEmpty());
    EXPECT_TRUE(pa.NTemp->text().startsWith(C_Text_Temperature));
    EXPECT_EQ(pb.StrGr->Cells(1, 0), QStringLiteral("CO2\n%vol"));
    EXPECT_EQ(pb.StrGr->Cells(3, 0), QStringLiteral("CH4\n%lel"));
    EXPECT_FALSE(pa.StrGr->isEnabled());
    EXPECT_EQ(pa.NStatus->text(), C_Status_Ready);
    QImage shot = w->grab().toImage(); // paints the grids' cells
    EXPECT_FALSE(shot.isNull());

    // The gas list is the newest panel's, then CO2 and CH4 of the infrared detector.
    ASSERT_EQ(w->ComboBox1->count(), 7);
    EXPECT_EQ(w->ComboBox1->itemText(5), CO2);
    EXPECT_EQ(w->ComboBox1->itemText(6), CH4);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    w->ComboBox1->setCurrentIndex(4); // H2S
    w->ComboBox2->setCurrentIndex(1); // ПГС3
    w->Edit1->setText(QStringLiteral("25,5"));
    w->SpeedButton2->click();
    EXPECT_EQ(pa.NStatus->text(), C_Status_Correcting);
    EXPECT_EQ(pb.NStatus->text(), QStringLiteral("Нет канала H2S."));
    tickOut(*w);
    EXPECT_EQ(pa.NStatus->text(), C_Status_CorrectOk);
    EXPECT_EQ(w->panelWidgets()[2]->NStatus->text(), QStringLiteral("Корректировка-ошибка №3"));
    ASSERT_EQ(corrections(*a).size(), 1u);
    EXPECT_EQ(corrections(*a)[0].ch, 2u);
    EXPECT_EQ(corrections(*a)[0].reg, 0xC010u);
    EXPECT_TRUE(corrections(*b).empty());
    EXPECT_EQ(corrections(*c)[0].ch, 4u);

    // A value that does not parse sends nothing, for the service commands as well.
    const int before = a->handler()->count(sim::CommandClass::WriteKey);
    w->Edit1->setText(QStringLiteral("abc"));
    w->ComboBox3->setCurrentIndex(0);
    dialogs->expectMessage(C_Msg_BadNumber).expectMessage(C_Msg_BadNumber);
    w->SpeedButton2->click();
    w->SpeedButton3->click();
    dialogs.expectUsedUp();
    // A negative mixture is refused with its message and reaches no detector.
    w->Edit1->setText(QStringLiteral("-5"));
    dialogs->expectMessage(C_Msg_NegativeMixture);
    w->SpeedButton2->click();
    dialogs.expectUsedUp();
    tickOut(*w);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::WriteKey), before);

    // The name lights up under the mouse and a click names the detector in the hidden label.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(pb.Name, &enter);
    EXPECT_EQ(pb.Name->palette().color(QPalette::Window), QColor(platform::colors::clSkyBlue));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pb.Name, &leave);
    EXPECT_EQ(pb.Name->palette().color(QPalette::Window), QColor(platform::colors::clMenu));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pb.Name, &press);
    EXPECT_EQ(w->Label1->text(), pb.DevName());
    EXPECT_EQ(pb.DevNameIndex(), 1);
    w.reset();
}

// A four-gas detector's panel comes first (from the hidden adapter list) and H2S is chosen; the
// infrared detector's panel joins: the list offers both detectors' gases, H2S stays chosen, and
// each detector's own gas is corrected from the same window.
TEST_F(GasMixtureWindow, AJoiningPanelAddsItsGasesAndTheChosenGasStays)
{
    a = &addPreset("A1", "four-gas");
    b = &addPreset("B2", "infrared");
    connectAndSynchronise();
    auto w = openWindow();
    w->ListBox1->setCurrentRow(0);
    w->ListBox1DblClick();
    ASSERT_EQ(w->panelWidgets().size(), 1u);
    EXPECT_EQ(items(*w->ComboBox1), (std::vector<QString>{O2, CO, H2S, TX}));
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    w->ComboBox1->setCurrentIndex(2);
    for (int i = 0; i < 3; ++i) {
        w->Timer1Timer(); // the second tick adds the infrared detector's panel
        idle();
    }
    ASSERT_EQ(w->panelWidgets().size(), 2u);
    EXPECT_EQ(items(*w->ComboBox1), (std::vector<QString>{O2, CO2, TX, CH4, CO, H2S}));
    EXPECT_EQ(w->ComboBox1->currentText(), H2S);

    TPanelDev &pa = *w->panelWidgets()[0];
    TPanelDev &pb = *w->panelWidgets()[1];
    struct Case
    {
        QString gas;
        int chA, chB;
    } cases[] = {{H2S, 2, -1}, {CO2, -1, 2}, {CO, 1, -1}, {CH4, -1, 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.gas.toStdString());
        if (w->ComboBox1->currentText() != k.gas)
            w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(k.gas));
        a->handler()->clearLog();
        b->handler()->clearLog();
        w->Edit1->setText(QStringLiteral("10"));
        w->SpeedButton2->click();
        tickOut(*w);
        for (auto [x, panel, ch] : {std::tuple{a, &pa, k.chA}, {b, &pb, k.chB}}) {
            if (ch < 0) {
                EXPECT_TRUE(classes(*x).empty());
                EXPECT_EQ(fullStatus(*panel),
                          "Нет канала " + k.gas.left(k.gas.lastIndexOf(", ")) + ".");
                continue;
            }
            ASSERT_EQ(corrections(*x).size(), 1u);
            EXPECT_EQ(corrections(*x)[0].ch, uint32_t(ch));
            EXPECT_EQ(fullStatus(*panel), C_Status_CorrectOk);
        }
    }
    dialogs.expectUsedUp();
    w.reset();
}

// A detector that leaves the list takes its panel and its gases with it; the gas chosen stays
// chosen while a detector still offers it, and otherwise nothing is chosen, so the value typed
// for it goes to no other gas.
TEST_F(GasMixtureWindow, ALeavingPanelTakesItsGasesAndTheChosenGasStaysWhileOffered)
{
    const std::vector<QString> fourGas{O2, CO, H2S, TX};
    const std::vector<QString> infrared{O2, CO2, TX, CH4};
    struct Case
    {
        QString chosen;
        std::vector<int> leaving; // 0 the four-gas detector, 1 the infrared one
        std::vector<QString> offered;
        QString kept; // empty: nothing chosen
    } cases[] = {
        {TX, {1}, fourGas, TX},
        {CO2, {0}, infrared, CO2},
        {CH4, {1}, fourGas, {}},
        {O2, {0, 1}, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.chosen.toStdString());
        testsupport::FakeDetectorLink fake;
        // Cells, display codes and units: O2 1, CO 2, H2S 6, ТХ(M) 11, CO2 12, CH4 15; %vol 7,
        // mg/m3 4, %lel 14.
        const std::vector<std::vector<TGasChannel>> channels{
            {{0, 1, 7}, {1, 2, 4}, {2, 6, 4}, {3, 11, 14}},
            {{0, 1, 7}, {2, 12, 7}, {3, 11, 14}, {4, 15, 14}}};
        std::vector<TDevicePair> pairs;
        auto w = openOverFake(fake, channels, pairs);
        ASSERT_EQ(w->panelWidgets().size(), 2u);
        ASSERT_EQ(items(*w->ComboBox1), (std::vector<QString>{O2, CO2, TX, CH4, CO, H2S}));
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(k.chosen));
        for (int d : k.leaving)
            std::erase_if(fake.entries,
                          [&](const auto &e) { return e.pair == pairs[std::size_t(d)]; });
        w->Timer1Timer();
        ASSERT_EQ(w->panelWidgets().size(), 2 - k.leaving.size());
        EXPECT_EQ(w->model().panels().size(), w->panelWidgets().size());
        for (const TPanelDev *panel : w->panelWidgets())
            EXPECT_TRUE(fake.listed(panel->model()->pair()));
        EXPECT_EQ(items(*w->ComboBox1), k.offered);
        EXPECT_EQ(w->ComboBox1->currentIndex() < 0, k.kept.isEmpty());
        EXPECT_EQ(w->ComboBox1->currentText(), k.kept);
        EXPECT_FALSE(w->grab().toImage().isNull());
        // The gas kept is corrected on every detector left; with nothing chosen the press says
        // so and nothing is queued.
        fake.queued.clear();
        if (k.kept.isEmpty())
            dialogs->expectMessage(C_Msg_NoGasChosen);
        w->SpeedButton2->click();
        w->Timer1Timer();
        dialogs.expectUsedUp();
        std::vector<TDevicePair> corrected;
        for (const auto &[pair, command] : fake.queued)
            if (command == Write_Correct_PGS1)
                corrected.push_back(pair);
        EXPECT_EQ(corrected.size(), k.kept.isEmpty() ? 0u : w->panelWidgets().size());
        w.reset();
    }
}

// "Выключить звук и вибро" sends command 63, which carries the system block's switches: a
// detector whose system block the program does not know (its last write went unconfirmed) gets
// nothing, and a detector busy with another window's write batch gets nothing either; each panel
// tells its own outcome, and the detector beside them is switched off as asked.
TEST_F(GasMixtureWindow, AServiceCommandReachesOnlyDetectorsWhoseSystemBlockIsKnownAndFree)
{
    using CC = sim::CommandClass;
    a = &addPreset("A1", "four-gas");
    b = &addPreset("B2", "four-gas");
    connectAndSynchronise();
    loseSystemBlock(link, pairAt(0), *a->handler());
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(link.recordCopy(pairAt(0))->readState.system);
    a->detector().direct().set("SoundOnOff", 0);
    auto w = openWithPanels();
    ASSERT_EQ(w->panelWidgets().size(), 2u);
    TPanelDev &pa = *w->panelWidgets()[0];
    TPanelDev &pb = *w->panelWidgets()[1];
    a->handler()->clearLog();
    b->handler()->clearLog();
    w->ComboBox3->setCurrentIndex(int(TServiceLine::SoundOff));
    w->Edit1->setText(QStringLiteral("0"));
    w->SpeedButton3->click();
    tickOut(*w);
    EXPECT_TRUE(classes(*a).empty());
    EXPECT_EQ(a->detector().direct().word("SoundOnOff"), 0u);
    EXPECT_EQ(fullStatus(pa),
              QStringLiteral("Не прочитано из газоанализатора: системные параметры. Считайте "
                             "газоанализатор и повторите запись."));
    EXPECT_EQ(classes(*b), (std::vector<CC>{CC::WriteKey, CC::DirectWrite, CC::WriteKey}));
    EXPECT_EQ(b->detector().direct().word("SoundOnOff"), 1u);
    EXPECT_EQ(fullStatus(pb), C_Status_SignalOff);

    // Read again, detector A is known; now another window's write runs on it when the command is
    // pressed: refused as busy on A's panel alone, and the other window keeps its own outcome.
    {
        BatchRun reader(&link, 500);
        reader.setPair(pairAt(0));
        ASSERT_TRUE(reader.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
        ASSERT_TRUE(waitUntil([&] {
            reader.tick();
            return !reader.running();
        }));
    }
    ASSERT_TRUE(link.recordCopy(pairAt(0))->readState.system);
    tickOut(*w);
    a->handler()->clearLog();
    b->handler()->clearLog();
    BatchRun factory(&link, 500);
    factory.setPair(pairAt(0));
    RecordEdit edit(factory);
    ASSERT_TRUE(edit.reload());
    std::optional<TBatchOutcome> factoryOutcome;
    factory.onFinished = [&](const TBatchOutcome &o) {
        factoryOutcome = o;
    };
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    ASSERT_TRUE(factory.startWrite(
        BatchCommand::regs({Write_command_Enable, Write_command_Cell_0_do, Write_command_Disable}),
        edit.snapshot()));
    w->SpeedButton3->click();
    w->Timer1Timer(); // the window's timer ticks while the other batch writes
    gate.release();
    ASSERT_TRUE(waitUntil([&] {
        factory.tick();
        return !factory.running();
    }));
    tickOut(*w);
    EXPECT_EQ(fullStatus(pa), QString::fromUtf8(C_Msg_DetectorBusy));
    EXPECT_EQ(a->handler()->count(CC::DirectWrite), 0);
    EXPECT_EQ(a->detector().direct().word("SoundOnOff"), 0u);
    ASSERT_TRUE(factoryOutcome);
    EXPECT_FALSE(factoryOutcome->failed()) << factoryOutcome->describe();
    EXPECT_EQ(b->handler()->count(CC::DirectWrite), 1);
    EXPECT_EQ(fullStatus(pb), C_Status_SignalOff);

    // Once the other batch is over, the same press switches A off.
    w->SpeedButton3->click();
    tickOut(*w);
    EXPECT_EQ(a->detector().direct().word("SoundOnOff"), 1u);
    EXPECT_EQ(fullStatus(pa), C_Status_SignalOff);
    w.reset();
}

// A press refused because another window's operation holds the detector: the panel's status
// line shows the busy message whole, as written (not shortened, no tool tip needed), every line
// of it inside the label and the label inside the panel.
TEST_F(GasMixtureWindow, ThePanelShowsTheBusyMessageWhole)
{
    a = &addPreset("A1", "four-gas");
    connectAndSynchronise();
    auto w = openWithPanels();
    ASSERT_EQ(w->panelWidgets().size(), 1u);
    TPanelDev &panel = *w->panelWidgets()[0];
    // In the work area the window has the main window's font, as every child there does.
    w->setFont(designedFont());
    w->show();

    BatchRun other(&link, 500);
    other.setPair(pairAt(0));
    other.beginFlow();
    ASSERT_TRUE(other.start(BatchCommand::regs({Read_command_reg_Servese_parametr})));
    ASSERT_TRUE(waitUntil([&] {
        other.tick();
        return !other.running();
    }));
    a->handler()->clearLog();
    w->ComboBox3->setCurrentIndex(int(TServiceLine::SoundOff));
    w->SpeedButton3->click();
    tickOut(*w);
    QCoreApplication::processEvents();
    EXPECT_TRUE(classes(*a).empty());

    const QString busy = QString::fromUtf8(C_Msg_DetectorBusy);
    const auto *status = dynamic_cast<const ElidedLabel *>(panel.NStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), busy.toStdString());
    EXPECT_TRUE(status->toolTip().isEmpty()) << status->toolTip().toStdString();
    EXPECT_TRUE(status->isVisible());
    // Drawn in a font no smaller than three fifths of the window's.
    EXPECT_GE(status->shownFont().pixelSize() * 5, designedFont().pixelSize() * 3);
    const QRect room = status->contentsRect();
    const QRect need = QFontMetrics(status->shownFont())
                           .boundingRect(QRect(0, 0, room.width(), 100000),
                                         int(status->alignment()) | Qt::TextWordWrap, busy);
    EXPECT_TRUE(status->wordWrap());
    EXPECT_LE(need.width(), room.width());
    EXPECT_LE(need.height(), room.height());
    EXPECT_TRUE(panel.bevel->contentsRect().contains(status->geometry()))
        << status->geometry().y() << "+" << status->geometry().height() << " in "
        << panel.bevel->contentsRect().height();
    other.endFlow();
    w.reset();
}

TEST_F(GasMixtureWindow, ADetectorWithoutChannelsShowsAnEmptyGrid)
{
    sim::SimAdapter &bare = bus->addDetector("B2");
    for (int ch = 0; ch < 5; ++ch)
        bare.detector().channel(ch).set("gas", 0);
    connectAndSynchronise();
    auto w = openWindow();
    w->Timer1Timer();
    w->Timer1Timer();
    ASSERT_EQ(w->panelWidgets().size(), 1u);
    EXPECT_EQ(w->panelWidgets()[0]->CountCh(), -1);
    EXPECT_EQ(w->panelWidgets()[0]->StrGr->ColCount(), 0);
    EXPECT_EQ(w->ComboBox1->count(), 0);
    tickOut(*w);
    w->show();
    EXPECT_FALSE(w->grab().toImage().isNull());
}

// Opened with no adapter listed (or before the device list exists): shown and ticked, every
// control used, nothing is sent and nothing breaks.
TEST_F(GasMixtureWindow, WithNoAdapterListedEveryControlIsHarmless)
{
    for (bool list : {true, false}) {
        SCOPED_TRACE(list ? "empty device list" : "no device list");
        if (list)
            StartClass();
        auto w = openWindow();
        w->show();
        for (int i = 0; i < 4; ++i)
            w->Timer1Timer();
        EXPECT_TRUE(w->panelWidgets().empty());
        EXPECT_EQ(w->ComboBox1->count(), 0);
        EXPECT_FALSE(w->grab().toImage().isNull());
        w->Edit1->setText(QStringLiteral("20,9"));
        // With no detector to correct the window says so and offers nothing to press.
        EXPECT_FALSE(w->SpeedButton2->isEnabled());
        for (int pgs = 0; pgs < w->ComboBox2->count(); ++pgs) {
            w->ComboBox2->setCurrentIndex(pgs);
            w->SpeedButton2->click();
        }
        for (int line = -1; line < w->ComboBox3->count(); ++line) {
            w->ComboBox3->setCurrentIndex(line);
            w->SpeedButton3->click();
        }
        w->SpeedButton4->click();
        w->SpeedButton1->click();
        w->ListBox1DblClick();
        w->SelectInteger(0);
        w->Timer1Timer();
        dialogs.expectUsedUp();
        EXPECT_TRUE(w->panelWidgets().empty());
        w.reset();
        flushDeletes();
        DestroyClass();
    }
}

// Each panel follows its detector's record: another window's confirmed write of a channel (told
// through the record events) rebuilds the panel's grid, the bank's list and the choice; a change
// not yet told is taken at the press, so a mixture chosen for the old gas reaches no channel.
TEST_F(GasMixtureWindow, EachPanelFollowsItsDetectorsChannelsAndTheChoiceFollowsTheList)
{
    const struct
    {
        const char *name;
        int cell, gas, unit; // the change of detector A's channel
        bool told;
        std::vector<QString> offered; // after the change
        QString column;               // A's grid, the changed cell's column
        bool coKept;                  // CO in mg/m3 stays chosen and goes to A's channel 2
        QString why;                  // A's status when the change is found at the press
    } cases[] = {
        // A value typed in mg/m3 is no value for a channel now measuring in ppm.
        {"unit, told", 1, 2, 3, true, {O2, CO2, "CO, ppm", H2S}, "CO\nppm", false, {}},
        {"unit, at the press",
         1,
         2,
         3,
         false,
         {O2, CO2, "CO, ppm", H2S},
         "CO\nppm",
         false,
         QStringLiteral("Канал CO измеряет в ppm: не корректируется.")},
        {"CO to NO2, told", 1, 4, 4, true, {O2, CO2, "NO2, mg/m3", H2S}, "NO2\nmg/m3", false, {}},
        {"CO to NO2, at the press",
         1,
         4,
         4,
         false,
         {O2, CO2, "NO2, mg/m3", H2S},
         "NO2\nmg/m3",
         false,
         QStringLiteral("Нет канала CO.")},
        {"a channel added, told", 4, 15, 14, true, {O2, CO2, CO, H2S, CH4}, "CH4\n%lel", true, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::FakeDetectorLink fake;
        // Cells, display codes and units: O2 1, CO 2, H2S 6, CO2 12; %vol 7, mg/m3 4.
        const std::vector<std::vector<TGasChannel>> channels{{{0, 1, 7}, {1, 2, 4}, {2, 6, 4}},
                                                             {{0, 1, 7}, {2, 12, 7}}};
        std::vector<TDevicePair> pairs;
        auto w = openOverFake(fake, channels, pairs);
        ASSERT_EQ(w->panelWidgets().size(), 2u);
        ASSERT_EQ(items(*w->ComboBox1), (std::vector<QString>{O2, CO2, CO, H2S}));
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(CO));

        TTypeDataCell &changed = fake.recordOf(pairs[0])->cell[k.cell];
        changed.gas = uint8_t(k.gas);
        changed.gas_scrin = uint8_t(k.gas);
        changed.Unitp = uint8_t(k.unit);
        changed.Unitp_scrin = uint8_t(k.unit);
        const int column = k.cell == 4 ? 3 : 1;
        if (k.told)
            fake.tellChanged(pairs[0], recordGroupOfCell(k.cell));
        const TPanelDev &pa = *w->panelWidgets()[0];
        if (k.told) {
            EXPECT_EQ(items(*w->ComboBox1), k.offered);
            EXPECT_EQ(pa.StrGr->Cells(column, 0), k.column);
        }
        fake.queued.clear();
        if (k.told && !k.coKept)
            dialogs->expectMessage(C_Msg_NoGasChosen);
        w->SpeedButton2->click();
        w->Timer1Timer();
        dialogs.expectUsedUp();
        EXPECT_EQ(items(*w->ComboBox1), k.offered);
        EXPECT_EQ(w->ComboBox1->currentText(), k.coKept ? CO : QString());
        EXPECT_EQ(pa.CountCh(), k.cell == 4 ? 3 : 2);
        EXPECT_EQ(pa.StrGr->ColCount(), pa.CountCh() + 1);
        EXPECT_EQ(pa.StrGr->Cells(column, 0), k.column);
        std::vector<TDevicePair> corrected;
        for (const auto &[pair, command] : fake.queued)
            if (command == Write_Correct_PGS1)
                corrected.push_back(pair);
        EXPECT_EQ(corrected,
                  k.coKept ? std::vector<TDevicePair>{pairs[0]} : std::vector<TDevicePair>{});
        if (!k.told) {
            EXPECT_EQ(fullStatus(pa), k.why);
        }
        w.reset();
    }
}

// Two detectors, the second answering its CO correction with failure code 3; the window closes
// as the corrections go out, by its own close button, the exit or a new search ("USB"): the
// failure is said once, with the code, at once or before the program goes on; the detector
// that succeeded says nothing.
TEST_F(GasMixtureWindow, ARejectedCorrectionCarriedOnForAClosedWindowIsSaidOnceWithItsCode)
{
    enum class Way
    {
        Close,
        Exit,
        Search,
    };
    const struct
    {
        const char *name;
        Way way;
    } cases[] = {{"closed", Way::Close}, {"exit", Way::Exit}, {"search", Way::Search}};
    QTemporaryDir home;
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        newBus();
        addTwoFourGas();
        b->detector().behaviour().correctionResult[1] = 3;
        auto main = std::make_unique<TMainForm>();
        main->resize(1200, 900);
        main->show();
        Ftdi->ScanListingDevise();
        for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
            ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
        idle();
        synchroniseAll();
        const QString name = deviceListLink().name(pairAt(1));

        main->ToolButton8->trigger();
        const std::vector<TfmCorretGas *> windows = windowsOf<TfmCorretGas>(*main);
        ASSERT_EQ(windows.size(), 1u);
        TfmCorretGas &w = *windows.front();
        w.Timer1->stop();
        for (int i = 0; i < 3; ++i) {
            w.Timer1Timer();
            idle();
        }
        takeScans(w.model());
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(CO));
        w.Edit1->setText(QStringLiteral("190"));
        SleepGate gate;
        gate.install(time.clock());
        gate.hold();
        w.SpeedButton2->click();
        for (const auto &p : w.model().panels())
            ASSERT_TRUE(p->run().committed());

        switch (k.way) {
        case Way::Close:
            subWindowOf(&w)->close();
            break;
        case Way::Exit:
            main->close();
            break;
        case Way::Search:
            main->USB1Click();
            break;
        }
        flushDeletes();
        EXPECT_TRUE(windowsOf<TfmCorretGas>(*main).empty());
        EXPECT_EQ(main->waitingToLeave(), k.way != Way::Close);
        dialogs->expectMessage(C_Msg_ClosedDuringCorrection.arg(name) +
                               QStringLiteral("\nКорректировка-ошибка №3"));
        gate.release();
        runCarried(deviceListLink().recordEvents());
        time->setSleepHook(nullptr);
        switch (k.way) {
        case Way::Close:
            // Said once the call that ended the carried run has returned: a turn of the loop.
            QCoreApplication::processEvents();
            break;
        case Way::Exit:
            ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "the program ends after it";
            break;
        case Way::Search:
            ASSERT_TRUE(waitUntil([&] {
                return main->singleInstance(ToolWindowKind::USBDev) != nullptr &&
                       linktest::allIdle(*ListDevice);
            }));
            break;
        }
        dialogs.expectUsedUp();
        EXPECT_EQ(corrections(*a).size(), 1u);
        EXPECT_EQ(corrections(*b).size(), 1u);
        main.reset();
        flushDeletes();
        DestroyClass();
    }
    qunsetenv("SELVOR_HOME");
}
