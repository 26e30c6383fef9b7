#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "app/believed_loader_text.h"
#include "app/usb_search_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/support/fake_detector_link.h"

using namespace connection_test;

namespace {

class UsbSearch : public LinkFixture
{
protected:
    std::vector<TDevicePair> connected;

    void SetUp() override
    {
        LinkFixture::SetUp();
        StartClass();
        ListDevice->Procedure_CreateFormGasAlert = [this](const TDevicePair &p) {
            connected.push_back(p);
        };
    }

    // Lets the identification run out, then ticks until the search is over.
    void searchOut(TfmUSBDev &w)
    {
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
        for (int i = 0; i < 3 && w.status_Faind_device != 0; ++i)
            w.Timer1Timer();
        ASSERT_EQ(w.status_Faind_device, 0);
    }

    static QString line(TfmUSBDev &w, int i) { return w.panels.at(i)->DetectorLabel->text(); }

    static ToolWindowContext searchContext()
    {
        ToolWindowContext ctx;
        ctx.link = &deviceListLink();
        return ctx;
    }
};

} // namespace

TEST_F(UsbSearch, TwoFirstFamilyDetectorsAreFound)
{
    bus->addDetector("A1", firstFamily());
    bus->addDetector("A2", firstFamily());
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    EXPECT_EQ(fmUSBDev, w);
    ASSERT_EQ(w->panels.size(), 2u);
    EXPECT_EQ(w->panels[0]->AdapterLabel->text(), QStringLiteral("Адаптер №A1"));
    EXPECT_EQ(w->panels[1]->NumberLabel->text(), QStringLiteral("2."));
    EXPECT_EQ(line(*w, 0), QStringLiteral("Идет поиск подключенного устройства... "));
    for (QToolButton *b : {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton4})
        EXPECT_FALSE(b->isEnabled());

    searchOut(*w);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(line(*w, i), QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));
        EXPECT_EQ(w->panels[i]->detectorColour(), QColor(platform::colors::clNavy));
        EXPECT_TRUE(w->panels[i]->DetectorLabel->font().italic());
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" поиск окончен "));
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
    EXPECT_TRUE(w->SpeedButton2->isEnabled());
    EXPECT_FALSE(w->SpeedButton4->isEnabled());
    w->panels[0]->LabelClick();
    EXPECT_TRUE(w->SpeedButton4->isEnabled());
    EXPECT_TRUE(w->SpeedButton3->isEnabled());
    EXPECT_EQ(w->panels[0]->panelColour(), QColor(platform::colors::clMoneyGreen));
    w->SpeedButton2Click();
    EXPECT_FALSE(w->SpeedButton2->isEnabled());
    w->SpeedButton3Click();
    EXPECT_FALSE(w->SpeedButton4->isEnabled());
    EXPECT_FALSE(w->panels[1]->NSelectB);
    delete w.data();
    EXPECT_TRUE(fmUSBDev.isNull());
}

TEST_F(UsbSearch, ConnectNumbersTheSelectedAdaptersAndCloses)
{
    for (const char *s : {"A1", "A2", "A3"})
        bus->addDetector(s, firstFamily());
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    searchOut(*w);
    w->panels[1]->LabelClick();
    w->panels[2]->LabelClick();
    w->SpeedButton4Click();
    EXPECT_EQ(deviceListLink().placeInConnectOrder(pairAt(0)), -1);
    EXPECT_EQ(deviceListLink().placeInConnectOrder(pairAt(1)), 0);
    EXPECT_EQ(deviceListLink().placeInConnectOrder(pairAt(2)), 1);
    ASSERT_EQ(connected.size(), 2u);
    EXPECT_EQ(connected[0], pairAt(1));
    EXPECT_EQ(connected[1], pairAt(2));
    EXPECT_FALSE(w.isNull()); // closing is deferred: the loop above still ran on a live window
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(UsbSearch, DoubleClickConnectsOnePanelWithoutAPlace)
{
    bus->addDetector("A1", firstFamily());
    bus->addDetector("A2", firstFamily());
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    searchOut(*w);
    w->panels[1]->LabelDblClick();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0], pairAt(1));
    EXPECT_EQ(deviceListLink().placeInConnectOrder(pairAt(1)), -1);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(UsbSearch, EverySearchEnds)
{
    sim::DetectorConfig unprogrammed = firstFamily();
    unprogrammed.typeDev = 0xFFFFFFFF;
    sim::DetectorConfig foreign = firstFamily(0x20000001);
    bus->addDetector("A1", unprogrammed);
    bus->addDetector("A2", foreign);
    bus->addEmptyAdapter("A3");                          // nothing answers: the worker gives up
    bus->addDetector("A4", firstFamily()).failOpens(-1); // cannot be opened
    dialogs->expectMessageContaining(QStringLiteral("adapter A4"));
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    searchOut(*w);
    // The worker's failed open reaches the user as a message on the user-interface thread.
    EXPECT_TRUE(waitUntil([&] { return dialogs->pendingCount() == 0; }));
    EXPECT_EQ(line(*w, 0), QStringLiteral(" г/а неопределен."));
    EXPECT_EQ(line(*w, 1), QStringLiteral(" г/а неопределен."));
    EXPECT_EQ(line(*w, 2), QStringLiteral(" г/а неопределен. Нет связи"));
    EXPECT_EQ(line(*w, 3), QStringLiteral(" г/а неопределен. Нет связи"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w->panels[i]->detectorColour(), QColor(platform::colors::clRed)) << i;
    EXPECT_TRUE(ListDevice->GetStatusConnectIndex(0)); // it answers, it is only unprogrammed
    EXPECT_FALSE(ListDevice->GetStatusConnectIndex(2));
    EXPECT_TRUE(w->SpeedButton1->isEnabled());

    // Connecting the undefined ones opens nothing; the window still closes.
    w->SpeedButton2Click();
    w->panels[0]->setSelected(false);
    w->SpeedButton4Click();
    ASSERT_EQ(connected.size(), 1u); // A2 answered; A3 and A4 do not accept commands
    EXPECT_EQ(connected[0], pairAt(1));
    delete w.data();
}

TEST_F(UsbSearch, CaptionCyclesWhileAnAdapterIsBeingIdentified)
{
    bus->addDetector("A1", firstFamily());
    SleepGate gate;
    gate.install(time.clock());
    gate.hold(); // the identification stops at its first pause
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    const QString base = QStringLiteral(" Ожидайте, идет поиск подключенных устройств ");
    QString dots;
    for (int i = 1; i <= 7; ++i) {
        dots = i == 7 ? QStringLiteral(". ") : dots + QStringLiteral(". ");
        w->Timer1Timer();
        EXPECT_EQ(w->windowTitle(), base + dots) << i;
        EXPECT_EQ(line(*w, 0), QStringLiteral("Идет поиск подключенного устройства... "));
    }
    EXPECT_NE(w->status_Faind_device, 0);
    gate.release();
    searchOut(*w);
    time->setSleepHook(nullptr);
    delete w.data();
}

TEST_F(UsbSearch, NoAdapterEndsOnTheFirstTick)
{
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    EXPECT_TRUE(w->panels.empty());
    w->Timer1Timer();
    EXPECT_EQ(w->status_Faind_device, 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" поиск окончен "));
    EXPECT_TRUE(w->SpeedButton1->isEnabled());
    delete w.data();
}

TEST_F(UsbSearch, SearchAgainClosesBoundWindowsFirstAndRebuildsTheList)
{
    bus->addDetector("A1", firstFamily());
    int closes = 0;
    int countAtClose = -1;
    ListDevice->Procedure_BeforeClear = [&] {
        ++closes;
        countAtClose = ListDevice->Count();
    };
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    searchOut(*w);
    const TDevicePair before = pairAt(0);
    bus->addDetector("A2", firstFamily());
    w->SpeedButton1Click();
    EXPECT_EQ(closes, 2); // at opening and again now
    EXPECT_EQ(countAtClose, 1);
    flushDeletes();
    ASSERT_EQ(w->panels.size(), 2u);
    EXPECT_FALSE(ListDevice->IsListed(before));
    EXPECT_NE(w->status_Faind_device, 0);
    searchOut(*w);
    EXPECT_EQ(line(*w, 1), QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));
    delete w.data();
}

TEST_F(UsbSearch, WindowDoesNotShrinkBelowItsWidth)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    auto *w = new TfmUSBDev(searchContext());
    QMdiSubWindow *sub = area.addSubWindow(w);
    sub->show();
    sub->resize(300, 340);
    EXPECT_EQ(sub->width(), TfmUSBDev::C_Min_WindowWidth);
    // The buttons stay at the right edge, the panels left of them.
    EXPECT_EQ(w->Frames[0]->geometry().right(), w->width() - 5 - 1);
    EXPECT_EQ(w->Frames[1]->y(), 5 + 31 + 5);
    EXPECT_EQ(w->FlowPanel->width(), w->Frames[0]->x() - 5);
    ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
}

// Replies that arrive whole but fail their checks end the identification after four rejected
// replies; that adapter's search ends like any other failure, so the healthy detector beside it
// can still be connected.
TEST_F(UsbSearch, ASearchEndsWhenEveryReplyFailsItsChecks)
{
    struct Case
    {
        const char *what;
        sim::FaultKind kind;
        int value;
    } cases[] = {
        {"CRC in the standard byte order", sim::FaultKind::CrcStandardOrder, 0},
        {"spoiled CRC", sim::FaultKind::BadCrc, 0},
        {"every reply cut to 8 bytes", sim::FaultKind::Truncate, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        connected.clear();
        sim::SimAdapter &bad = bus->addDetector("A1", firstFamily());
        bus->addDetector("A2", firstFamily());
        sim::Fault fault;
        fault.kind = c.kind;
        fault.value = c.value;
        bad.handler()->addFault(fault);
        QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
        searchOut(*w);
        EXPECT_EQ(line(*w, 0), QStringLiteral(" г/а неопределен. Нет связи"));
        EXPECT_EQ(w->panels[0]->detectorColour(), QColor(platform::colors::clRed));
        EXPECT_NE(line(*w, 1), QStringLiteral(" г/а неопределен. Нет связи"));
        EXPECT_TRUE(w->SpeedButton1->isEnabled());
        EXPECT_TRUE(w->SpeedButton2->isEnabled());
        w->SpeedButton2->click();
        ASSERT_TRUE(w->SpeedButton4->isEnabled());
        w->SpeedButton4->click();
        ASSERT_EQ(connected.size(), 1u); // the healthy one; the other accepts nothing
        EXPECT_EQ(connected[0], pairAt(1));
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        DestroyClass();
        StartClass();
        ListDevice->Procedure_CreateFormGasAlert = [this](const TDevicePair &p) {
            connected.push_back(p);
        };
    }
}

// A search again over a list whose worker found its detector in its loader: the new worker
// starts believing it there, so its first frame is the loader's status query and no
// identification read goes out; the line says programming mode again, and connecting it hands
// it over as any other line (the main window opens its firmware window). The detector beside it
// is searched exactly as before.
TEST_F(UsbSearch, SearchAgainStartsFromTheLoaderStateItFound)
{
    sim::SimAdapter &cut = bus->addDetector("A1", firstFamily());
    cut.detector().setMode(sim::Mode::Loader);
    sim::SimAdapter &normal = bus->addDetector("A2", firstFamily());
    QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
    searchOut(*w);
    EXPECT_EQ(line(*w, 0), QString::fromUtf8(C_Text_InLoader));
    EXPECT_TRUE(ListDevice->GetStatusConnectIndex(0)) << "it takes loader frames";

    cut.handler()->clearLog();
    normal.handler()->clearLog();
    w->SpeedButton1Click();
    flushDeletes();
    ASSERT_EQ(w->panels.size(), 2u);
    EXPECT_TRUE(deviceListLink().operation(pairAt(0)).loader) << "before anything answered";
    searchOut(*w);
    ASSERT_EQ(cut.handler()->log().size(), 1u);
    EXPECT_EQ(cut.handler()->log()[0].cls, sim::CommandClass::LoaderStatus);
    ASSERT_EQ(normal.handler()->log().size(), 1u);
    EXPECT_EQ(normal.handler()->log()[0].cls, sim::CommandClass::Identity);
    EXPECT_EQ(line(*w, 0), QString::fromUtf8(C_Text_InLoader));
    EXPECT_EQ(line(*w, 1), QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));

    w->panels[0]->LabelDblClick();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0], pairAt(0));
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

namespace {

// One adapter whose state the test sets between the window's ticks, as its worker would leave
// it: the list survives the window's rebuild.
class SteppedLink : public testsupport::FakeDetectorLink
{
public:
    TFT_status_connect status = FT_dev_connecting;
    bool loader = false;
    std::vector<TDevicePair> opened;

    TAdapterLinkState adapterState(const TDevicePair &pair) const override
    {
        TAdapterLinkState s = FakeDetectorLink::adapterState(pair);
        s.ftStatus = status;
        return s;
    }
    TOperationState operation(const TDevicePair &pair) const override
    {
        TOperationState s = FakeDetectorLink::operation(pair);
        s.loader = loader;
        return s;
    }
    void rebuild(const std::vector<TDeviseParam> &) override {}
    void openSynchronisation(const TDevicePair &pair) override { opened.push_back(pair); }
};

} // namespace

// A detector that does not identify itself is asked for its loader after its identification was
// given up. Until that answer is in its line is not failed and the search goes on; and a line the
// search ended with is rewritten when the link learns more afterwards (the loader answering
// late), so "Подключить" hands that detector over.
TEST(UsbSearchLoader, TheLoadersAnswerDecidesWhenItComesDuringOrAfterTheSearch)
{
    const QString inLoader = QString::fromUtf8(C_Text_InLoader);
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "after the search ended" : "during the search");
        SteppedLink link;
        const TDevicePair p = link.addOwned();
        ToolWindowContext ctx;
        ctx.link = &link;
        QPointer<TfmUSBDev> w = new TfmUSBDev(ctx);
        ASSERT_EQ(w->panels.size(), 1u);
        // Given up: the adapter takes no commands, and the status query is out (or, late, was
        // given up itself and its answer comes after all, on the next command).
        link.status = FT_dev_errorConnect;
        link.setAccepting(p, false);
        link.entry(p)->idle = late;
        for (int i = 0; i < 3; ++i)
            w->Timer1Timer();
        if (late) {
            EXPECT_EQ(w->status_Faind_device, 0);
            EXPECT_EQ(w->panels[0]->DetectorLabel->text(), QString::fromUtf8(C_Text_NoLink));
        } else {
            EXPECT_NE(w->status_Faind_device, 0) << "still searching";
            EXPECT_EQ(w->panels[0]->DetectorLabel->text(), QString::fromUtf8(C_Text_Searching));
        }
        // The loader answers.
        link.status = FT_dev_connect;
        link.loader = true;
        link.entry(p)->idle = true;
        w->Timer1Timer();
        EXPECT_EQ(w->status_Faind_device, 0);
        EXPECT_EQ(w->panels[0]->DetectorLabel->text(), inLoader);
        EXPECT_EQ(w->panels[0]->detectorColour(), QColor(platform::colors::clNavy));
        EXPECT_TRUE(link.accepting(p)) << "it takes loader frames";
        // Nothing changes after that: the line stays, and the acceptance is not set again.
        link.setAccepting(p, false);
        w->Timer1Timer();
        EXPECT_FALSE(link.accepting(p));
        link.setAccepting(p, true);

        w->panels[0]->LabelClick();
        w->SpeedButton4Click();
        ASSERT_EQ(link.opened.size(), 1u);
        EXPECT_EQ(link.opened[0], p);
        flushDeletes();
        delete w.data();
    }
}

// The search beside a detector started in its loader, many times over, with the window ticking
// as often as it can while the workers run: every search ends listing it in programming mode,
// ready to be connected, and the detector beside it found.
TEST_F(UsbSearch, EverySearchListsADetectorStartedInItsLoader)
{
    sim::SimAdapter &cut = bus->addDetector("A1", firstFamily());
    cut.detector().setMode(sim::Mode::Loader);
    bus->addDetector("A2", firstFamily());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A fresh list each time: no belief carried over from the search before.
        DestroyClass();
        StartClass();
        ListDevice->Procedure_CreateFormGasAlert = [this](const TDevicePair &p) {
            connected.push_back(p);
        };
        QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
        w->Timer1->stop();
        ASSERT_TRUE(waitUntil([&] {
            w->Timer1Timer();
            return linktest::allIdle(*ListDevice);
        }));
        w->Timer1Timer();
        w->Timer1Timer();
        ASSERT_EQ(w->status_Faind_device, 0);
        EXPECT_EQ(line(*w, 0), QString::fromUtf8(C_Text_InLoader));
        EXPECT_TRUE(ListDevice->GetStatusConnectIndex(0));
        EXPECT_EQ(line(*w, 1), QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210123"));
        connected.clear();
        w->panels[0]->LabelDblClick();
        ASSERT_EQ(connected.size(), 1u);
        EXPECT_EQ(connected[0], pairAt(0));
        flushDeletes();
        EXPECT_TRUE(w.isNull());
    }
}

// A detector left in its loader that a search does not find: its adapter is gone, or another
// detector answers behind it, or it is still there but answers nothing. The search lists what it
// found, and below the panels each such believed detector, in the words the exit uses: named as
// it was, or known by its loader alone, by its adapter. One the search finds in its loader is
// its panel's.
TEST_F(UsbSearch, ASearchNamesEachBelievedLoaderItDidNotFind)
{
    const QString named = QStringLiteral("СЕЛВОР-17Т5 №210123");
    enum class Then
    {
        Pulled,
        AnotherAnswers,
        Silent,
        StillInItsLoader
    };
    const struct
    {
        const char *what;
        bool toldItsName; // switched by the program, else found in its loader
        Then then;
        int panels;
        QString line; // below the panels; empty: none shown
    } cases[] = {
        {"its adapter pulled", true, Then::Pulled, 1,
         C_Exit_NoAnswerInLoader.arg(QStringLiteral("СЕЛВОР-17Т5 №210123"))},
        {"another detector behind its adapter", true, Then::AnotherAnswers, 2,
         C_Exit_NoAnswerInLoader.arg(QStringLiteral("СЕЛВОР-17Т5 №210123"))},
        {"known by its loader alone, its adapter pulled", false, Then::Pulled, 1,
         C_Exit_NoAnswerInLoader.arg(QStringLiteral("на адаптере №A1"))},
        {"silent behind its adapter", true, Then::Silent, 2, QString()},
        {"found in its loader again", true, Then::StillInItsLoader, 2, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DestroyClass();
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        StartClass();
        sim::SimAdapter &a = bus->addDetector("A1", firstFamily());
        sim::DetectorConfig second = firstFamily();
        second.serialMake = 124;
        second.uid[0] = 0x0012AB35;
        bus->addDetector("A2", second);
        if (!c.toldItsName)
            a.detector().setMode(sim::Mode::Loader);
        QPointer<TfmUSBDev> w = new TfmUSBDev(searchContext());
        searchOut(*w);
        EXPECT_TRUE(w->LoaderLabel->isHidden());
        if (c.toldItsName) {
            ASSERT_TRUE(ListDevice->ChangeRecord(pairAt(0), [&](TTypeDevaseStructure &r) {
                r.nameGA = named.toStdString();
                return uint32_t(RG_Name);
            }));
            switchIntoLoader(pairAt(0));
        }
        ASSERT_TRUE(deviceListLink().operation(pairAt(0)).loader);
        time->advance(1000); // the loader has started
        switch (c.then) {
        case Then::Pulled:
            a.unplug();
            break;
        case Then::AnotherAnswers:
            a.handler()->withDetector([](sim::DetectorModel &d) {
                d.version().setWord("SerialMake", 125);
                d.version().setWord("UID0", 0x0012AB36);
                d.setMode(sim::Mode::Firmware);
            });
            break;
        case Then::Silent:
            a.handler()->addFault(
                sim::faultOn(sim::CommandClass::LoaderStatus, sim::FaultKind::Silence));
            break;
        case Then::StillInItsLoader:
            break;
        }

        w->SpeedButton1Click();
        flushDeletes();
        searchOut(*w);
        ASSERT_EQ(int(w->panels.size()), c.panels);
        EXPECT_EQ(w->LoaderLabel->isHidden(), c.line.isEmpty());
        EXPECT_EQ(w->LoaderLabel->text(), c.line);
        if (c.then == Then::AnotherAnswers) {
            EXPECT_EQ(line(*w, 0), QStringLiteral("  обнаружен  СЕЛВОР-17Т5 №210125"));
        }
        if (c.then == Then::StillInItsLoader) {
            EXPECT_EQ(line(*w, 0), QString::fromUtf8(C_Text_InLoader));
        }
        if (c.then == Then::Silent) {
            EXPECT_EQ(line(*w, 0), QString::fromUtf8(C_Text_NoLink));
        }
        delete w.data();
    }
}
