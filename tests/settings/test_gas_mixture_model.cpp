#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/codes.h"
#include "data/text_format.h"
#include "tests/settings/test_gas_mixture_fixture.h"
#include "tests/support/fake_detector_link.h"
#include "ui/write_failure.h"

using namespace gas_mixture_test;

namespace {

QString number(float v)
{
    return QString::fromStdString(ConvertRangeSingleToString(v));
}

std::vector<QString> names(const std::vector<TGasChoice> &list)
{
    std::vector<QString> out;
    for (const TGasChoice &g : list)
        out.push_back(g.text);
    return out;
}

int indexOf(const TCorretGasModel &m, const QString &text)
{
    for (std::size_t i = 0; i < m.gasList().size(); ++i)
        if (m.gasList()[i].text == text)
            return int(i);
    return -1;
}

// Faults of a detector's correction batch, as tables of several tests use them.
void rejectsCoWithCode3(sim::SimAdapter &x)
{
    x.detector().behaviour().correctionResult[1] = 3;
}
void silentOnCorrection(sim::SimAdapter &x)
{
    x.handler()->addFault({sim::FaultKind::Silence, {sim::CommandClass::Correction, std::nullopt}});
}
void refusesTheWriteDisable(sim::SimAdapter &x)
{
    x.handler()->addFault(
        sim::faultOn(sim::CommandClass::WriteKey, sim::FaultKind::Exception, 1, 4, 1));
}

class GasMixture : public GasMixtureFixture
{
protected:
    struct Expected
    {
        Expected(sim::SimAdapter *x, int cell, QString why = {})
            : detector(x), ch(cell), status(std::move(why))
        {}
        sim::SimAdapter *detector;
        int ch;         // -1: it has no channel of the gas in the item's unit
        QString status; // when not corrected; empty: "Нет канала" and the item's gas
    };
    // Presses "Установить" for `gas` and runs the corrections out: each detector that has the
    // gas in the item's unit gets the correction once, on its own channel, and its panel tells
    // the success; any other gets nothing and its panel says why.
    void correctAndCheck(TCorretGasModel &m, const QString &gas, int pgs, const QString &value,
                         uint32_t reg, float sent, const std::vector<Expected> &expected)
    {
        for (const Expected &e : expected)
            e.detector->handler()->clearLog();
        EXPECT_EQ(m.SpeedButton2Click(indexOf(m, gas), pgs, value), QString());
        runOut(m);
        ASSERT_EQ(m.panels().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const TPanelDevModel &panel = *m.panels()[i];
            sim::SimAdapter &x = *expected[i].detector;
            const std::vector<Received> got = corrections(x);
            if (expected[i].ch < 0) {
                EXPECT_TRUE(classes(x).empty());
                const QString why = expected[i].status.isEmpty()
                                        ? "Нет канала " + gas.left(gas.lastIndexOf(", ")) + "."
                                        : expected[i].status;
                EXPECT_EQ(panel.status(), why);
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].reg, reg);
            EXPECT_EQ(got[0].ch, uint32_t(expected[i].ch));
            EXPECT_FLOAT_EQ(got[0].value, sent);
            EXPECT_EQ(classes(x), (std::vector<sim::CommandClass>{sim::CommandClass::WriteKey,
                                                                  sim::CommandClass::Correction,
                                                                  sim::CommandClass::WriteKey}));
            EXPECT_EQ(panel.status(), C_Status_CorrectOk);
        }
    }
};

} // namespace

TEST(GasMixtureChoice, AChoiceNamesTheDetectorsOwnChannelOfThatGasNeverAPosition)
{
    // Channels as codes: O2 1, CO 2, H2S 6; units %vol 7, mg/m3 4.
    const std::vector<TGasChannel> fourGas{{0, 1, 7}, {1, 2, 4}, {2, 6, 4}};
    const std::vector<TGasChannel> twoCo{{0, 1, 7}, {1, 2, 4}, {2, 2, 4}, {4, 6, 4}};
    const std::vector<TGasChannel> none;
    const std::vector<TGasChoice> list = gasChoices(twoCo);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].text, CO);
    EXPECT_EQ(list[2].text, CO_2);
    struct Case
    {
        std::size_t choice;
        int inFourGas, inTwoCo;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, -1, 2}, {3, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(cellOfChoice(fourGas, list[c.choice]), c.inFourGas);
        EXPECT_EQ(cellOfChoice(twoCo, list[c.choice]), c.inTwoCo);
        EXPECT_EQ(cellOfChoice(none, list[c.choice]), -1);
    }
    EXPECT_TRUE(gasChoices(none).empty());
    // A display code past every name list reads as unknown, never past a table.
    EXPECT_EQ(gasNameOf(255), QStringLiteral("неопределен"));
}

// Channels as codes: O2 1, CO 2, H2S 6, ТХ(M) 11, CO2 12, CH4 15, in the presets' units.
TEST(GasMixtureChoice, ABankOffersEveryGasOfItsDetectorsOnceTheNewestFirst)
{
    const std::vector<TGasChannel> fourGas{{0, 1, 7}, {1, 2, 4}, {2, 6, 4}, {3, 11, 14}};
    const std::vector<TGasChannel> infrared{{0, 1, 7}, {2, 12, 7}, {3, 11, 14}, {4, 15, 14}};
    const std::vector<TGasChannel> twoCo{{0, 1, 7}, {1, 2, 4}, {2, 2, 4}, {3, 11, 14}, {4, 6, 4}};
    const std::vector<TGasChannel> none;
    const QString tx = TX;
    struct Case
    {
        const char *name;
        std::vector<std::vector<TGasChannel>> bank;
        std::vector<QString> offered;
    } cases[] = {
        {"one kind", {fourGas, fourGas, fourGas}, names(gasChoices(fourGas))},
        {"one kind, two CO", {twoCo, twoCo}, names(gasChoices(twoCo))},
        {"mixed", {fourGas, infrared}, {O2, CO2, tx, CH4, CO, H2S}},
        {"mixed, other way", {infrared, fourGas}, {O2, CO, H2S, tx, CO2, CH4}},
        // The second CO channel of one detector is offered after the newest one's gases; a CO
        // of a second detector is the same first CO.
        {"second CO elsewhere", {twoCo, fourGas}, {O2, CO, H2S, tx, CO_2}},
        {"second CO newest", {fourGas, infrared, twoCo}, {O2, CO, CO_2, tx, H2S, CO2, CH4}},
        {"newest without gases", {infrared, none}, names(gasChoices(infrared))},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TGasChoice> offered = gasChoicesOfBank(c.bank);
        EXPECT_EQ(names(offered), c.offered);
        // Each choice is one that some detector has, and every detector's gas is offered.
        for (const TGasChoice &g : offered) {
            SCOPED_TRACE(g.text.toStdString());
            EXPECT_TRUE(std::any_of(c.bank.begin(), c.bank.end(),
                                    [&](const auto &d) { return cellOfChoice(d, g) >= 0; }));
        }
        for (const auto &d : c.bank)
            for (const TGasChoice &g : gasChoices(d))
                EXPECT_EQ(std::count(offered.begin(), offered.end(), g), 1) << g.text.toStdString();
    }
    // The second CO offered from another detector names that detector's second CO channel.
    const std::vector<TGasChoice> mixed = gasChoicesOfBank({twoCo, fourGas});
    EXPECT_EQ(cellOfChoice(twoCo, mixed[4]), 2);
    EXPECT_EQ(cellOfChoice(fourGas, mixed[4]), -1);
}

TEST(GasMixtureChoice, ARebuiltListKeepsTheChosenGasWhileItIsOffered)
{
    const std::vector<TGasChoice> mixed =
        gasChoicesOfBank({{{0, 1, 7}, {1, 2, 4}, {2, 6, 4}, {3, 11, 14}},
                          {{0, 1, 7}, {2, 12, 7}, {3, 11, 14}, {4, 15, 14}}});
    const std::vector<TGasChoice> twoCo =
        gasChoices({{0, 1, 7}, {1, 2, 4}, {2, 2, 4}, {3, 11, 14}});
    const std::vector<TGasChoice> oneCo = gasChoices({{0, 1, 7}, {1, 2, 4}, {3, 11, 14}});
    // The same channels, CO measuring in ppm.
    const std::vector<TGasChoice> coInPpm = gasChoices({{0, 1, 7}, {1, 2, 3}, {3, 11, 14}});
    struct Case
    {
        const char *name;
        const std::vector<TGasChoice> *before;
        int chosen;
        const std::vector<TGasChoice> *after;
        int kept;
    } cases[] = {
        {"CO moves", &mixed, 4, &oneCo, 1},     // [O2 CO2 ТХ CH4 CO H2S] -> [O2 CO ТХ]
        {"ТХ(M) moves", &mixed, 2, &twoCo, 3},  // -> [O2 CO CO (2) ТХ]
        {"CH4 gone", &mixed, 3, &oneCo, -1},    // no other gas stands in for it
        {"CO (2) gone", &twoCo, 2, &oneCo, -1}, // nor the first CO for the second
        {"nothing chosen", &twoCo, -1, &oneCo, -1},
        {"out of range", &twoCo, 9, &oneCo, -1},
        {"first list", nullptr, -1, &oneCo, 0},
        {"still nothing", nullptr, -1, nullptr, -1},
        {"emptied", &oneCo, 1, nullptr, -1},
        // A value typed for mg/m3 never goes to the channel now measuring in ppm.
        {"CO's unit changed", &oneCo, 1, &coInPpm, -1},
        {"another's unit changed", &oneCo, 2, &coInPpm, 2},
    };
    const std::vector<TGasChoice> empty;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            choiceAfterRebuild(c.before ? *c.before : empty, c.chosen, c.after ? *c.after : empty),
            c.kept);
    }
}

TEST(GasMixtureChoice, EndTextsComeFromTheBatchAndARealReply)
{
    const TBatchOutcome ok;
    TBatchOutcome gaveUp;
    gaveUp.add(TBatchFault::GaveUp, Write_Correct_PGS1);
    TBatchOutcome rejected;
    rejected.add(TBatchFault::Dropped, Write_Correct_PGS2);
    TBatchOutcome enableRefused;
    enableRefused.add(TBatchFault::RefusedByDetector, Write_command_Enable);
    TBatchOutcome disableRefused;
    disableRefused.add(TBatchFault::RefusedByDetector, Write_command_Disable);
    TBatchOutcome disableLost;
    disableLost.add(TBatchFault::Dropped, Write_command_Disable);
    TBatchOutcome correctionAndDisableRejected = rejected;
    correctionAndDisableRejected.add(TBatchFault::Dropped, Write_command_Disable);
    const QString refusedDisable = QString::fromUtf8(C_Msg_DisableRefused);
    const QString lostDisable =
        QStringLiteral("Запись не подтверждена: запрет записи — ответ газоанализатора не принят.");
    struct Case
    {
        const TBatchOutcome *outcome;
        bool sent;
        std::optional<uint8_t> result;
        bool answered;
        QString text;
    } cases[] = {
        {&ok, true, 0, true, C_Status_CorrectOk},
        {&ok, true, 3, true, QStringLiteral("Корректировка-ошибка №3")},
        {&ok, true, 0, false, C_Status_LinkErrors}, // no reply counted: the code is only staged
        {&ok, true, std::nullopt, true, C_Status_LinkErrors},
        {&ok, false, 0, false,
         C_Status_NotCorrected + QStringLiteral("команда не для этого газоанализатора")},
        {&gaveUp, true, 0, false, C_Status_LinkErrors},
        {&rejected, true, 255, false, QStringLiteral("Корректировка-ошибка №255")},
        {&enableRefused, true, 0, false,
         C_Status_NotCorrected + QStringLiteral("газоанализатор отказал в команде")},
        // The correction was answered before its bracket's disable failed: its own result holds.
        {&disableRefused, true, 0, true, C_Status_CorrectOk + " " + refusedDisable},
        {&disableRefused, true, 3, true, "Корректировка-ошибка №3 " + refusedDisable},
        {&disableLost, true, 0, true, C_Status_CorrectOk + " " + lostDisable},
        {&disableLost, true, 0, false, C_Status_LinkErrors + " " + lostDisable},
        {&correctionAndDisableRejected, true, 255, false,
         QStringLiteral("Корректировка-ошибка №255")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(correctionEndText(*c.outcome, c.sent, c.result, c.answered), c.text);
    }
    EXPECT_EQ(commandEndText(TPanelCommand::SignalOff, ok), C_Status_SignalOff);
    EXPECT_EQ(commandEndText(TPanelCommand::Charge, gaveUp), C_Status_LinkErrors);
    EXPECT_EQ(commandEndText(TPanelCommand::TemperatureSensor, ok), std::nullopt);
}

TEST_F(GasMixture, PanelsComeOnTheSecondTickAndScanOnTheThird)
{
    addThree();
    connectAndSynchronise();
    TCorretGasModel m(&link);
    m.AddListDevise();
    ASSERT_EQ(m.adapterList().size(), 3u);
    m.Timer1Timer();
    EXPECT_TRUE(m.panels().empty());
    m.Timer1Timer();
    ASSERT_EQ(m.panels().size(), 3u);
    idle();
    EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), 0);
    m.Timer1Timer();
    idle();
    EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), 1);
    EXPECT_EQ(c->handler()->count(sim::CommandClass::LiveRead), 1);

    // Each panel lists its own channels; the gas list is the newest panel's, then what the others
    // add to it.
    const TPanelDevModel &pb = *m.panels()[1];
    ASSERT_EQ(pb.CountCh(), 3);
    EXPECT_EQ(pb.channels()[1].cell, 2);
    EXPECT_EQ(pb.GetNameCh(1), QStringLiteral("CO2"));
    EXPECT_EQ(names(m.gasList()), (std::vector<QString>{O2, CO, CO_2, TX, H2S, CO2, CH4}));
    EXPECT_EQ(m.panels()[0]->status(), C_Status_Ready);
}

TEST_F(GasMixture, ThreeDetectorsEachGetTheMixtureOnTheirOwnChannel)
{
    addThree();
    connectAndSynchronise();
    auto m = open();
    struct Case
    {
        QString gas;
        int pgs;
        QString value;
        uint32_t reg;
        float sent;
        int chA, chB, chC; // -1: not corrected
    } cases[] = {
        {H2S, 1, "25,5", 0xC010, 25.5f, 2, -1, 4},
        {TX, 0, "2.2", 0xC000, 2.2f, 3, 3, 3},
        {O2, 1, "20.9", 0xC010, 20.9f, 0, 0, 0},
        {O2, 0, "0", 0xC000, 0, 0, 0, 0}, // the zero gas is a mixture value too
        {CO2, 0, "1", 0xC000, 1, -1, 2, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.gas.toStdString());
        correctAndCheck(*m, k.gas, k.pgs, k.value, k.reg, k.sent,
                        {{a, k.chA}, {b, k.chB}, {c, k.chC}});
    }
    // The second CO in mg/m3 is the double detector's alone: the four-gas one has its one CO in
    // that unit, the infrared one none.
    correctAndCheck(*m, CO_2, 0, "190", 0xC000, 190,
                    {{a, -1, QStringLiteral("Нет канала CO (2), mg/m3.")},
                     {b, -1, QStringLiteral("Нет канала CO (2).")},
                     {c, 2}});
}

// Four-gas [O2 CO H2S ТХ -] and infrared [O2 - CO2 ТХ CH4]: each detector's own gases can be
// corrected from the one window, whichever panel came last.
TEST_F(GasMixture, AMixedBankCorrectsEveryGasOfEachDetector)
{
    a = &addPreset("A1", "four-gas");
    b = &addPreset("B2", "infrared");
    connectAndSynchronise();
    auto m = open();
    ASSERT_EQ(m->panels().size(), 2u);
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO2, TX, CH4, CO, H2S}));
    struct Case
    {
        QString gas;
        int pgs;
        QString value;
        uint32_t reg;
        float sent;
        int chA, chB;
    } cases[] = {
        {CO, 0, "190", 0xC000, 190, 1, -1}, {CO2, 1, "2", 0xC010, 2, -1, 2},
        {H2S, 0, "25", 0xC000, 25, 2, -1},  {CH4, 1, "2,5", 0xC010, 2.5f, -1, 4},
        {TX, 0, "2.2", 0xC000, 2.2f, 3, 3}, {O2, 0, "20.9", 0xC000, 20.9f, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.gas.toStdString());
        correctAndCheck(*m, k.gas, k.pgs, k.value, k.reg, k.sent, {{a, k.chA}, {b, k.chB}});
    }
}

// The gases a bank offers, newest panel first, over the simulated detectors: a bank of one kind
// offers what one of them does, as it always did.
TEST_F(GasMixture, EachBankOffersEveryGasOfItsDetectorsOnce)
{
    struct Case
    {
        std::vector<const char *> presets;
        std::vector<QString> offered;
    } cases[] = {
        {{"four-gas", "four-gas"}, {O2, CO, H2S, TX}},
        {{"infrared", "infrared", "infrared"}, {O2, CO2, TX, CH4}},
        {{"double", "double"}, {O2, CO, CO_2, TX, H2S}},
        {{"infrared", "four-gas"}, {O2, CO, H2S, TX, CO2, CH4}},
        {{"double", "four-gas"}, {O2, CO, H2S, TX, CO_2}},
        {{"four-gas", "double"}, {O2, CO, CO_2, TX, H2S}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.presets));
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        for (std::size_t i = 0; i < k.presets.size(); ++i)
            addPreset("A" + std::to_string(i), k.presets[i]);
        connectAndSynchronise();
        auto m = open();
        ASSERT_EQ(m->panels().size(), k.presets.size());
        EXPECT_EQ(names(m->gasList()), k.offered);
        if (std::string_view(k.presets.front()) == k.presets.back()) {
            EXPECT_EQ(m->gasList(), gasChoices(m->panels().back()->channels()));
        }
        m.reset();
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(GasMixture, ARefusedCodeAndAnUnplugMidRunShowOnTheirOwnPanelsOnly)
{
    addThree();
    c->detector().behaviour().correctionResult[3] = 3;
    connectAndSynchronise();
    auto m = open();
    b->unplugAfterFrames(1); // the write enable goes out, then the adapter is gone
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, TX), 0, "2,2"), QString());
    for (const auto &p : m->panels())
        EXPECT_EQ(p->status(), C_Status_Correcting);
    runOut(*m);
    EXPECT_EQ(m->panels()[0]->status(), C_Status_CorrectOk);
    EXPECT_EQ(m->panels()[1]->status(), C_Status_LinkErrors);
    EXPECT_EQ(m->panels()[2]->status(), QStringLiteral("Корректировка-ошибка №3"));
    ASSERT_EQ(corrections(*c).size(), 1u);

    // The others go on scanning once a second; the lost one stays lost and queues nothing.
    const int scansA = a->handler()->count(sim::CommandClass::LiveRead);
    const int scansC = c->handler()->count(sim::CommandClass::LiveRead);
    for (int i = 0; i < 3; ++i) {
        m->Timer1Timer();
        idle();
    }
    EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), scansA + 3);
    EXPECT_EQ(c->handler()->count(sim::CommandClass::LiveRead), scansC + 3);
    EXPECT_EQ(m->panels()[1]->status(), C_Status_LinkErrors);

    // A later correction sends nothing to it and says so at once.
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, O2), 0, "20.9"), QString());
    EXPECT_EQ(m->panels()[1]->status(), C_Status_LinkErrors);
    EXPECT_EQ(m->panels()[1]->pending(), TPanelCommand::None);
    runOut(*m);
    EXPECT_EQ(m->panels()[0]->status(), C_Status_CorrectOk);
    EXPECT_EQ(m->panels()[2]->status(), C_Status_CorrectOk);
}

TEST_F(GasMixture, FaultsOfOneDetectorGiveTheTextOfWhatReallyCameBack)
{
    struct Case
    {
        const char *name;
        std::function<void(sim::SimAdapter &)> fault;
        QString text;
        int frames; // corrections the detector saw
    } cases[] = {
        {"answered", [](sim::SimAdapter &) {}, C_Status_CorrectOk, 1},
        {"code 3", rejectsCoWithCode3, QStringLiteral("Корректировка-ошибка №3"), 1},
        {"damaged reply",
         [](sim::SimAdapter &x) {
             x.handler()->addFault(
                 {sim::FaultKind::BadCrc, {sim::CommandClass::Correction, std::nullopt}});
         },
         QStringLiteral("Корректировка-ошибка №255"), 4},
        {"refusal reply",
         [](sim::SimAdapter &x) {
             x.handler()->addFault({sim::FaultKind::Exception,
                                    {sim::CommandClass::Correction, std::nullopt},
                                    0,
                                    -1,
                                    std::numeric_limits<int64_t>::min(),
                                    3});
         },
         QStringLiteral("Корректировка-ошибка №255"), 1},
        {"silent detector", silentOnCorrection, C_Status_LinkErrors, -1},
        {"write disable refused", refusesTheWriteDisable,
         C_Status_CorrectOk + " " + QString::fromUtf8(C_Msg_DisableRefused), 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &x = addPreset("A1", "four-gas");
        connectAndSynchronise();
        auto m = open();
        k.fault(x);
        x.handler()->clearLog();
        m->SpeedButton2Click(indexOf(*m, CO), 0, "190");
        runOut(*m);
        EXPECT_EQ(m->panels()[0]->status(), k.text);
        if (k.frames >= 0) {
            EXPECT_EQ(int(corrections(x).size()), k.frames);
        }
        m.reset();
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(GasMixture, AnAdapterThatCannotBeOpenedIsNeverReportedCorrected)
{
    sim::SimAdapter &x = addPreset("A1", "four-gas");
    x.failOpens(-1);
    addPreset("B2", "four-gas");
    dialogs->expectMessage("Connect00000000 adapter A1");
    connectAndSynchronise();
    auto m = open();
    ASSERT_EQ(m->panels().size(), 2u);
    // Its record reads 0, the success code, as it did from the start.
    EXPECT_EQ(pairAt(0).dev->CorrectParametr.resultError, 0);
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, CO), 0, "190"), QString());
    EXPECT_EQ(m->panels()[0]->status(), C_Status_LinkErrors);
    runOut(*m);
    EXPECT_EQ(m->panels()[0]->status(), C_Status_LinkErrors);
    EXPECT_EQ(m->panels()[1]->status(), C_Status_CorrectOk);
    EXPECT_EQ(x.counters().writes, 0);
}

// A detector that refuses the program's write disable: its correction's panel says the detector
// stays open to writes, once. The live values that follow, every one answered, show on that panel
// and fail nothing, and no further disable goes to it with them.
TEST_F(GasMixture, ARefusedDisableIsSaidOnceAndTheLiveValuesAfterItFailNothing)
{
    // Two detectors of their own serial numbers, so that locking one is not taken for the other.
    sim::DetectorConfig own;
    own.serialMake = 0x0458;
    a = &bus->addDetector("A1", own);
    sim::applyPreset(a->detector(), *sim::findPreset("four-gas"));
    b = &addPreset("B2", "four-gas");
    a->detector().behaviour().disableText = "SERVICE MODE 999999";
    connectAndSynchronise();
    auto m = open();
    takeScans(*m);
    a->handler()->clearLog();
    b->handler()->clearLog();
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, O2), 1, QStringLiteral("20.9")), QString());
    runOut(*m);
    const TPanelDevModel &refusing = *m->panels()[0];
    const TPanelDevModel &other = *m->panels()[1];
    const QString refused = C_Status_CorrectOk + " " + QString::fromUtf8(C_Msg_DisableRefused);
    EXPECT_EQ(refusing.status(), refused);
    EXPECT_EQ(other.status(), C_Status_CorrectOk);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::WriteKey), 2);
    ASSERT_TRUE(a->detector().writeEnabled());

    a->handler()->withDetector([](sim::DetectorModel &d) {
        d.clearLiveWaves();
        d.live().set("v0", 19.5);
    });
    for (int tick = 0; tick < 10; ++tick) {
        m->Timer1Timer();
        idle();
    }
    m->Timer1Timer();
    EXPECT_EQ(refusing.valueText(0), number(19.5f));
    EXPECT_EQ(refusing.status(), refused);
    EXPECT_GE(a->handler()->count(sim::CommandClass::LiveRead), 10);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::WriteKey), 2);
}

TEST_F(GasMixture, LiveValuesAndTemperatureRefreshEachSecond)
{
    sim::SimAdapter &x = addPreset("B2", "infrared"); // cells 0, 2, 3, 4
    x.detector().clearLiveWaves();
    auto set = [&](const char *field, double v) {
        x.handler()->withDetector([&](sim::DetectorModel &d) { d.live().set(field, v); });
    };
    set("v0", 20.9);
    set("v4", 99); // the fifth channel's value is not here
    set("v27", 1.5);
    set("v14", 23.4);
    connectAndSynchronise();
    auto m = open();
    const TPanelDevModel &p = *m->panels()[0];
    m->Timer1Timer(); // shows the first scan, queues the next
    idle();
    EXPECT_EQ(p.valueText(0), number(20.9f));
    EXPECT_EQ(p.valueText(3), number(1.5f));
    EXPECT_EQ(p.temperature(), C_Text_Temperature + number(23.4f));
    EXPECT_TRUE(p.pressure().isEmpty());
    set("v0", 18);
    m->Timer1Timer(); // the scan before the change
    idle();
    m->Timer1Timer();
    EXPECT_EQ(p.valueText(0), number(18));
}

TEST_F(GasMixture, ServiceCommandsStageTheirValuesAndSendTheirBlock)
{
    using CC = sim::CommandClass;
    struct Case
    {
        TServiceLine line;
        QString value;
        CC write;
        QString status;
    } cases[] = {
        {TServiceLine::SoundOff, "0", CC::DirectWrite, C_Status_SignalOff},
        {TServiceLine::ChargeOut, "0", CC::DirectWrite, C_Status_ChargeOff},
        {TServiceLine::TemperatureSensor, "23,5", CC::SystemWrite, C_Status_Ready},
        {TServiceLine::ChargeBlock, "0", CC::DirectWrite, C_Status_ChargeOff},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.line));
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        sim::SimAdapter &x = addPreset("A1", "four-gas");
        connectAndSynchronise();
        const TDevicePair p = pairAt(0);
        // A board check's test went out before and was confirmed: its test outputs and test
        // charge switch were the batch's alone, and later writes must not send them again.
        const uint32_t charge = link.recordCopy(p)->SystemParametr.ChargeOnOff;
        TTypeDevaseStructure test = *link.recordCopy(p);
        test.SystemParametr.SountTest = 1;
        test.SystemParametr.VibroTest = 1;
        test.SystemParametr.ChargeOnOff = 4;
        const auto staged = std::make_shared<const TTypeDevaseStructure>(test);
        for (TTypeCommand c :
             {Write_command_Enable, Write_command_gasAlertSysNotFlash, Write_command_Disable})
            ASSERT_TRUE(link.queueStaged(p, c, staged));
        ASSERT_NE(link.start(p), 0u);
        idle();
        ASSERT_EQ(x.detector().direct().word("SountTest"), 1u);
        x.handler()->clearLog();
        auto m = open();
        x.handler()->clearLog();
        EXPECT_EQ(m->SpeedButton3Click(int(k.line), k.value), QString());
        runOut(*m);
        EXPECT_EQ(classes(x), (std::vector<CC>{CC::WriteKey, k.write, CC::WriteKey}));
        EXPECT_EQ(m->panels()[0]->status(), k.status);
        const sim::WireBlock &direct = x.detector().direct();
        switch (k.line) {
        case TServiceLine::SoundOff:
            EXPECT_EQ(direct.word("SoundOnOff"), 1u);
            EXPECT_EQ(direct.word("VibroOnOff"), 1u);
            EXPECT_EQ(direct.word("ChargeOnOff"), charge);
            break;
        case TServiceLine::ChargeOut:
            EXPECT_EQ(direct.word("ChargeOnOff"), 0u);
            break;
        case TServiceLine::ChargeBlock:
            EXPECT_EQ(direct.word("ChargeOnOff"), 3u);
            break;
        case TServiceLine::TemperatureSensor:
            for (const sim::LogEntry &e : x.handler()->log()) {
                if (e.cls != CC::SystemWrite)
                    continue;
                const sim::Request r = sim::parseRequest(e.request);
                EXPECT_EQ(r.address, 0xB018u);
                EXPECT_FLOAT_EQ(modbus::getBcd(r.data, 0), 23.5f);
                EXPECT_FLOAT_EQ(modbus::getBcd(r.data, 4), 0.0f);
            }
            break;
        }
        if (k.write == CC::DirectWrite) {
            // The test outputs go out off, whatever test went out before.
            EXPECT_EQ(direct.word("SountTest"), 0u);
            EXPECT_EQ(direct.word("VibroTest"), 0u);
        }
        m.reset();
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(GasMixture, NothingIsSentWithoutAGasAPanelOrANumber)
{
    {
        // No adapters: no panels, no gas to choose, nothing to send.
        StartClass();
        auto m = open();
        EXPECT_TRUE(m->panels().empty());
        EXPECT_EQ(m->SpeedButton2Click(-1, 0, "1"), C_Msg_NoGasChosen);
        EXPECT_EQ(m->SpeedButton3Click(0, "0"), QString());
        m.reset();
        DestroyClass();
    }
    sim::SimAdapter &x = addPreset("A1", "four-gas");
    connectAndSynchronise();
    auto m = open();
    x.handler()->clearLog();
    for (const QString text : {"abc", "", "1,2,3", "nan", "1e99"}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(m->SpeedButton2Click(0, 0, text), C_Msg_BadNumber);
        for (int line = 0; line < 4; ++line)
            EXPECT_EQ(m->SpeedButton3Click(line, text), C_Msg_BadNumber);
    }
    EXPECT_EQ(m->SpeedButton3Click(-1, "0"), QString()); // no line chosen
    // A negative concentration is no mixture: refused before any detector gets it.
    for (const QString text : {"-1", "-0,5", " -190 "}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(m->SpeedButton2Click(0, 0, text), C_Msg_NegativeMixture);
    }
    runOut(*m);
    EXPECT_TRUE(classes(x).empty());
    EXPECT_EQ(m->panels()[0]->status(), C_Status_Ready);
}

TEST_F(GasMixture, ADetectorWithoutGasChannelsIsSkipped)
{
    sim::SimAdapter &x = addPreset("A1", "four-gas");
    sim::SimAdapter &bare = bus->addDetector("B2");
    for (int ch = 0; ch < 5; ++ch)
        bare.detector().channel(ch).set("gas", 0);
    connectAndSynchronise();
    auto m = open();
    ASSERT_EQ(m->panels().size(), 2u);
    EXPECT_EQ(m->panels()[1]->CountCh(), -1);
    // The newest panel has nothing to offer; the other's gases are offered all the same.
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX}));
    m->Timer1Timer();
    idle();
    EXPECT_EQ(m->panels()[1]->valueText(0), QString());
    x.handler()->clearLog();
    bare.handler()->clearLog();
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, CO), 0, "190"), QString());
    runOut(*m);
    ASSERT_EQ(corrections(x).size(), 1u);
    EXPECT_EQ(corrections(x)[0].ch, 1u);
    EXPECT_TRUE(classes(bare).empty());
    EXPECT_EQ(m->panels()[1]->status(), QStringLiteral("Нет канала CO."));
}

TEST_F(GasMixture, ACommandTakenWhileTheScanRunsStartsOnceItIsOver)
{
    sim::SimAdapter &x = addPreset("A1", "four-gas");
    connectAndSynchronise();
    auto m = open(); // a scan was queued and ran; its outcome is not yet taken
    x.handler()->clearLog();
    m->SpeedButton2Click(indexOf(*m, CO), 0, "190");
    EXPECT_EQ(m->panels()[0]->statusCorrect(), 1);
    idle();
    EXPECT_TRUE(corrections(x).empty()); // waits for the tick that takes the scan's outcome
    // A second press while the first is in hand is not taken.
    EXPECT_FALSE(m->panels()[0]->sendService(TServiceLine::SoundOff, 0));
    runOut(*m);
    EXPECT_EQ(corrections(x).size(), 1u);
    EXPECT_EQ(x.handler()->count(sim::CommandClass::DirectWrite), 0);
    EXPECT_EQ(m->panels()[0]->status(), C_Status_CorrectOk);
    EXPECT_EQ(m->panels()[0]->statusCorrect(), 0);
}

// What a command sends travels in its own batch: a command one detector refuses or never answers
// leaves nothing of it in that detector's record (a block sent without a valid reply reads "not
// read"), and the detector beside it, which answered, keeps exactly what it confirmed.
TEST_F(GasMixture, ACommandThatFailsLeavesNothingInItsRecordNorInAnothers)
{
    using CC = sim::CommandClass;
    struct Command
    {
        const char *name;
        CC cls;
        std::function<QString(TCorretGasModel &)> press;
    } commands[] = {
        {"correction", CC::Correction,
         [](TCorretGasModel &m) {
             return m.SpeedButton2Click(indexOf(m, CO), 1, "190");
         }},
        {"sound off", CC::DirectWrite,
         [](TCorretGasModel &m) {
             return m.SpeedButton3Click(int(TServiceLine::SoundOff), "0");
         }},
        {"charge block", CC::DirectWrite,
         [](TCorretGasModel &m) {
             return m.SpeedButton3Click(int(TServiceLine::ChargeBlock), "0");
         }},
        {"temperature sensor", CC::SystemWrite,
         [](TCorretGasModel &m) {
             return m.SpeedButton3Click(int(TServiceLine::TemperatureSensor), "23,5");
         }},
    };
    const sim::FaultKind faults[] = {sim::FaultKind::Exception, sim::FaultKind::Silence};
    for (const Command &k : commands) {
        for (sim::FaultKind fault : faults) {
            SCOPED_TRACE(testing::Message()
                         << k.name
                         << (fault == sim::FaultKind::Silence ? ", silent" : ", refused"));
            bus = std::make_shared<sim::SimAdapterBus>();
            platform::setAdapterBus(bus);
            addPreset("A1", "four-gas");
            sim::SimAdapter &failing = addPreset("B2", "four-gas");
            connectAndSynchronise();
            const TTypeDevaseStructure beforeA = *link.recordCopy(pairAt(0));
            const TTypeDevaseStructure beforeB = *link.recordCopy(pairAt(1));
            auto m = open();
            sim::Fault f;
            f.kind = fault;
            f.value = 4;
            f.scope.cls = k.cls;
            failing.handler()->addFault(f);
            EXPECT_EQ(k.press(*m), QString());
            runOut(*m);

            const TTypeDevaseStructure a = *link.recordCopy(pairAt(0));
            const TTypeDevaseStructure b = *link.recordCopy(pairAt(1));
            for (const TTypeDevaseStructure *r : {&a, &b}) {
                const TTypeDevaseStructure &before = r == &a ? beforeA : beforeB;
                SCOPED_TRACE(r == &a ? "answered" : "failed");
                // The mixture and channel are the command's, never the record's.
                EXPECT_EQ(r->CorrectParametr.ch, before.CorrectParametr.ch);
                EXPECT_EQ(r->CorrectParametr.SetDataPgs, before.CorrectParametr.SetDataPgs);
            }
            // The switches of the direct block are the detector's once it confirmed them, and
            // stay as read where it did not.
            const std::string_view name = k.name;
            const TTypeSystemParametr &sa = a.SystemParametr, &oldA = beforeA.SystemParametr;
            EXPECT_EQ(sa.SoundOnOff, name == "sound off" ? 1u : oldA.SoundOnOff);
            EXPECT_EQ(sa.VibroOnOff, name == "sound off" ? 1u : oldA.VibroOnOff);
            EXPECT_EQ(sa.ChargeOnOff, name == "charge block" ? 3u : oldA.ChargeOnOff);
            const TTypeSystemParametr &sb = b.SystemParametr, &oldB = beforeB.SystemParametr;
            EXPECT_EQ(sb.SoundOnOff, oldB.SoundOnOff);
            EXPECT_EQ(sb.VibroOnOff, oldB.VibroOnOff);
            EXPECT_EQ(sb.ChargeOnOff, oldB.ChargeOnOff);
            // The temperature calibration is kept by the detector: the record has what it
            // confirmed; where it was not confirmed, what was read, or "not read" when the
            // block went out without a reply.
            const bool calibrated = k.cls == CC::SystemWrite;
            EXPECT_FLOAT_EQ(a.SystemParametr.Calibr_temp_value,
                            calibrated ? 23.5f : beforeA.SystemParametr.Calibr_temp_value);
            EXPECT_TRUE(a.readState.system);
            EXPECT_EQ(b.SystemParametr.Calibr_temp_value, beforeB.SystemParametr.Calibr_temp_value);
            EXPECT_EQ(b.SystemParametr.Calibr_temp_coff, beforeB.SystemParametr.Calibr_temp_coff);
            EXPECT_EQ(b.readState.system,
                      !(k.cls != CC::Correction && fault == sim::FaultKind::Silence));
            for (std::size_t c = 0; c < C_Channel_Count; ++c)
                EXPECT_EQ(a.readState.cell[c], beforeA.readState.cell[c]) << c;
            if (k.cls == CC::Correction) {
                EXPECT_EQ(m->panels()[0]->status(), C_Status_CorrectOk);
            }
            EXPECT_NE(m->panels()[1]->status(), C_Status_CorrectOk);
            m.reset();
            flushDeletes();
            DestroyClass();
        }
    }
}

// A gas is what its name reads, whichever of the three code lists its code comes from: every code
// stands for the first code that reads the same, so no two offered gases read alike, and a code
// without a name stands for itself alone.
TEST(GasMixtureChoice, EveryCodeStandsForTheFirstCodeWhoseNameReadsTheSame)
{
    // Each pair: the code the gas is offered by, then the code of another list that reads the same
    // (Cyrillic С, Н and О read as their Latin twins).
    const std::pair<int, int> same[] = {
        {13, 193},  {16, 208},  {17, 212},  {130, 195}, {131, 196},
        {132, 198}, {133, 199}, {134, 200}, {135, 201}, {137, 215},
        {138, 227}, {139, 217}, {144, 214}, {150, 209}, {151, 233},
    };
    std::set<int> merged;
    for (const auto &[first, other] : same) {
        SCOPED_TRACE(first);
        EXPECT_EQ(sameGasAs(first), first);
        EXPECT_EQ(sameGasAs(other), first);
        merged.insert(other);
    }
    std::map<QString, int> shown; // the offered name of each gas, once
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        if (merged.count(code) == 0) {
            EXPECT_EQ(sameGasAs(code), code) << "no other pair reads the same";
        }
        if (sameGasAs(code) != code)
            continue;
        const QString text = gasChoiceName(code);
        EXPECT_TRUE(shown.emplace(text, code).second) << "reads as " << shown[text];
    }
    EXPECT_EQ(gasChoiceName(40), QStringLiteral("неопределен (код 40)"));
    EXPECT_EQ(sameGasAs(-1), -1);

    // A detector with both kinds of one gas in one unit has its second channel of it marked as
    // any repeat.
    const std::vector<TGasChannel> both{{0, 13, 14}, {2, 193, 14}, {3, 41, 14}, {4, 40, 14}};
    EXPECT_EQ(names(gasChoices(both)),
              (std::vector<QString>{"C3H8, %lel", "C3H8 (2), %lel", "неопределен (код 41), %lel",
                                    "неопределен (код 40), %lel"}));
    const std::vector<TGasChoice> bank = gasChoicesOfBank({{{1, 193, 14}}, {{4, 13, 14}}});
    ASSERT_EQ(names(bank), std::vector<QString>{"C3H8, %lel"});
    EXPECT_EQ(cellOfChoice(std::vector<TGasChannel>{{1, 193, 14}}, bank[0]), 1);
    EXPECT_EQ(cellOfChoice(std::vector<TGasChannel>{{4, 13, 14}}, bank[0]), 4);
    EXPECT_EQ(cellOfChoice(both, gasChoices(both)[1]), 2);
    EXPECT_EQ(cellOfChoice(both, gasChoices(both)[3]), 4);
}

// One item per gas and unit: a detector takes a mixture's value in the unit its channel measures
// in, so channels of one gas in two units are two items, each naming its unit, and each reaches
// only the channels of its unit; a detector whose channel of the gas measures in another unit is
// told which. Units: ppm 3, mg/m3 4, %vol 7, %lel 14.
TEST(GasMixtureChoice, OneItemPerGasAndUnitReachesOnlyChannelsOfThatUnit)
{
    struct Case
    {
        const char *name;
        std::vector<std::vector<TGasChannel>> bank;
        std::vector<QString> offered;
        // Per item, per detector: the cell it reaches, or (-1) the status the detector shows.
        std::vector<std::vector<std::pair<int, QString>>> reach;
    } cases[] = {
        {"CH4 in %vol beside %lel",
         {{{0, 15, 7}}, {{4, 15, 14}}},
         {"CH4, %lel", "CH4, %vol"},
         {{{-1, "Канал CH4 измеряет в %vol: не корректируется."}, {4, {}}},
          {{0, {}}, {-1, "Канал CH4 измеряет в %lel: не корректируется."}}}},
        {"PID and IR petrol",
         {{{2, 135, 4}}, {{3, 201, 14}}},
         {"Бензин, %lel", "Бензин, mg/m3"},
         {{{-1, "Канал Бензин измеряет в mg/m3: не корректируется."}, {3, {}}},
          {{2, {}}, {-1, "Канал Бензин измеряет в %lel: не корректируется."}}}},
        {"C3H8 of both lists in %lel",
         {{{1, 13, 14}}, {{2, 193, 14}}},
         {"C3H8, %lel"},
         {{{1, {}}, {2, {}}}}},
        {"CO in ppm on both", {{{1, 2, 3}}, {{1, 2, 3}}}, {"CO, ppm"}, {{{1, {}}, {1, {}}}}},
        // One detector, one code in two units: two items, neither a repeat of the other.
        {"CH4 in both units on one detector",
         {{{0, 15, 7}, {4, 15, 14}}, {{1, 2, 4}}},
         {"CO, mg/m3", "CH4, %vol", "CH4, %lel"},
         {{{-1, "Нет канала CO."}, {1, {}}},
          {{0, {}}, {-1, "Нет канала CH4."}},
          {{4, {}}, {-1, "Нет канала CH4."}}}},
        // A repeat is counted within its unit; a detector with the gas in that unit but no
        // second channel of it says so, one with it in other units names them.
        {"two CO in mg/m3 and one in ppm",
         {{{1, 2, 4}, {2, 2, 4}, {3, 2, 3}}, {{1, 2, 4}, {3, 2, 3}, {4, 2, 7}}},
         {"CO, mg/m3", "CO, ppm", "CO, %vol", "CO (2), mg/m3"},
         {{{1, {}}, {1, {}}},
          {{3, {}}, {3, {}}},
          {{-1, "Каналы CO измеряют в mg/m3, ppm: не корректируются."}, {4, {}}},
          {{2, {}}, {-1, "Нет канала CO (2), mg/m3."}}}},
        // A unit without a name of its own reads with its code, so no two items read the same,
        // and a detector whose channel has such a unit is told so in a sentence of its own.
        {"units not chosen",
         {{{0, 2, 0}}, {{0, 2, 15}}, {{0, 2, 99}}},
         {"CO, неопределен (код 99)", "CO, не выбран", "CO, не выбран (код 15)"},
         {{{-1, "Канал CO: единица измерения не задана, не корректируется."},
           {-1, "Канал CO: единица измерения не задана (код 15), не корректируется."},
           {0, {}}},
          {{0, {}},
           {-1, "Канал CO: единица измерения не задана (код 15), не корректируется."},
           {-1, "Канал CO: единица измерения неизвестна (код 99), не корректируется."}},
          {{-1, "Канал CO: единица измерения не задана, не корректируется."},
           {0, {}},
           {-1, "Канал CO: единица измерения неизвестна (код 99), не корректируется."}}}},
        // Several channels of the gas, some of them in a unit without a name.
        {"units not chosen among others",
         {{{1, 2, 4}, {2, 2, 15}}, {{1, 2, 0}, {2, 2, 99}}, {{1, 2, 7}}},
         {"CO, %vol", "CO, mg/m3", "CO, не выбран (код 15)", "CO, не выбран",
          "CO, неопределен (код 99)"},
         {{{-1, "Каналы CO измеряют в mg/m3, незаданной единице (код 15): не корректируются."},
           {-1, "Каналы CO измеряют в незаданной единице, неизвестной единице (код 99): не "
                "корректируются."},
           {1, {}}},
          {{1, {}},
           {-1, "Каналы CO измеряют в незаданной единице, неизвестной единице (код 99): не "
                "корректируются."},
           {-1, "Канал CO измеряет в %vol: не корректируется."}},
          {{2, {}},
           {-1, "Каналы CO измеряют в незаданной единице, неизвестной единице (код 99): не "
                "корректируются."},
           {-1, "Канал CO измеряет в %vol: не корректируется."}},
          {{-1, "Каналы CO измеряют в mg/m3, незаданной единице (код 15): не корректируются."},
           {1, {}},
           {-1, "Канал CO измеряет в %vol: не корректируется."}},
          {{-1, "Каналы CO измеряют в mg/m3, незаданной единице (код 15): не корректируются."},
           {2, {}},
           {-1, "Канал CO измеряет в %vol: не корректируется."}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TGasChoice> offered = gasChoicesOfBank(c.bank);
        ASSERT_EQ(names(offered), c.offered);
        ASSERT_EQ(c.reach.size(), offered.size());
        for (std::size_t i = 0; i < offered.size(); ++i) {
            SCOPED_TRACE(offered[i].text.toStdString());
            for (std::size_t d = 0; d < c.bank.size(); ++d) {
                SCOPED_TRACE(d);
                const auto &[cell, why] = c.reach[i][d];
                EXPECT_EQ(cellOfChoice(c.bank[d], offered[i]), cell);
                if (cell < 0) {
                    EXPECT_EQ(noCellText(c.bank[d], offered[i]), why);
                }
            }
        }
    }
}

// Items read apart for every gas code and every unit code named, and past them.
TEST(GasMixtureChoice, NoTwoItemsReadTheSame)
{
    std::map<QString, std::pair<int, int>> shown;
    for (int gas = 0; gas < 256; ++gas) {
        if (sameGasAs(gas) != gas)
            continue;
        for (int unit = -1; unit < int(C_Count_TypeUnit) + 8; ++unit) {
            const std::vector<TGasChoice> items = gasChoices({{0, gas, unit}, {1, gas, unit}});
            ASSERT_EQ(items.size(), 2u);
            for (const TGasChoice &g : items) {
                const auto [at, fresh] = shown.emplace(g.text, std::pair{gas, unit});
                EXPECT_TRUE(fresh)
                    << g.text.toStdString() << " for gas " << gas << " unit " << unit << " and gas "
                    << at->second.first << " unit " << at->second.second;
            }
        }
    }
    EXPECT_EQ(unitChoiceName(7), QStringLiteral("%vol"));
    EXPECT_EQ(unitChoiceName(0), QStringLiteral("не выбран"));
    EXPECT_EQ(unitChoiceName(15), QStringLiteral("не выбран (код 15)"));
    EXPECT_EQ(unitChoiceName(-1), QStringLiteral("неопределен (код -1)"));
}

// Two detectors whose channels of one gas carry codes of two lists: the bank offers the gas once,
// and its correction reaches each detector's own channel of it.
TEST_F(GasMixture, OneGasOfTwoCodeListsIsOneItemCorrectedOnEachDetectorsChannel)
{
    const struct
    {
        int general, infrared;
        QString name;
        int unit;
        QString item;
    } cases[] = {{13, 193, "C3H8", 14, "C3H8, %lel"},
                 {16, 208, "CH3OH", 4, "CH3OH, mg/m3"},
                 {17, 212, "C2H6", 4, "C2H6, mg/m3"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        newBus();
        a = &addPreset("A1", "four-gas"); // [O2 CO H2S ТХ -]
        b = &addPreset("B2", "infrared"); // [O2 - CO2 ТХ CH4]
        setGas(*a, 4, k.general, k.unit);
        setGas(*b, 1, k.infrared, k.unit);
        connectAndSynchronise();
        auto m = open();
        const std::vector<QString> offered = names(m->gasList());
        EXPECT_EQ(std::count(offered.begin(), offered.end(), k.item), 1);
        EXPECT_EQ(m->panels()[0]->GetNameCh(4), k.name);
        EXPECT_EQ(m->panels()[1]->GetNameCh(1), k.name);
        correctAndCheck(*m, k.item, 1, "50", 0xC010, 50, {{a, 4}, {b, 1}});
        m.reset();
        flushDeletes();
        DestroyClass();
    }
}

// Another window changes detector A's channel 2 from CO to NO2 while the correction window is
// open: told, the panel and the bank's list follow and a CO mixture reaches only detector B;
// changed between the press and the start of the batch, the mixture typed for the old gas does
// not go to the channel either.
TEST_F(GasMixture, AChannelChangedElsewhereNeverGetsAMixtureOfItsOldGas)
{
    addTwoFourGas();
    connectAndSynchronise();
    auto m = open();
    const QString no2 = QStringLiteral("NO2, mg/m3");
    const auto changeTo = [&](int gas) {
        const auto outcome = writeElsewhere(link, pairAt(0), Write_command_Cell_1_do,
                                            [gas](TTypeDevaseStructure &r) {
                                                r.cell[1].gas = uint8_t(gas);
                                                r.cell[1].gas_scrin = uint8_t(gas);
                                            });
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
    };
    changeTo(4);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m->panels()[0]->GetNameCh(1), QStringLiteral("NO2"));
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX, no2}));
    correctAndCheck(*m, CO, 0, "190", 0xC000, 190, {{a, -1}, {b, 1}});
    correctAndCheck(*m, no2, 0, "9", 0xC000, 9, {{a, 1}, {b, -1}});

    // The press takes NO2 while A's scan still runs; A's channel is CO again before it starts.
    m->Timer1Timer();
    a->handler()->clearLog();
    b->handler()->clearLog();
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, no2), 0, "9"), QString());
    ASSERT_EQ(m->panels()[0]->pending(), TPanelCommand::Correction);
    changeTo(2);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX}));
    a->handler()->clearLog();
    runOut(*m);
    EXPECT_TRUE(corrections(*a).empty());
    EXPECT_EQ(m->panels()[0]->status(), QStringLiteral("Нет канала NO2."));
    EXPECT_EQ(m->panels()[1]->status(), QStringLiteral("Нет канала NO2."));
}

// Two simulated four-gas detectors [O2 CO H2S ТХ -] with a fifth channel of one gas each, in the
// units given: every press reaches the channels of its item's unit alone, with the value typed.
TEST_F(GasMixture, APressReachesOnlyTheChannelsOfTheItemsUnit)
{
    const QString lelCh4 = QStringLiteral("Канал CH4 измеряет в %lel: не корректируется.");
    const QString volCh4 = QStringLiteral("Канал CH4 измеряет в %vol: не корректируется.");
    const QString lelPetrol = QStringLiteral("Канал Бензин измеряет в %lel: не корректируется.");
    const QString mgPetrol = QStringLiteral("Канал Бензин измеряет в mg/m3: не корректируется.");
    const struct
    {
        const char *name;
        int gasA, unitA, gasB, unitB; // the fifth channels
        std::vector<QString> added;   // offered after the four-gas items
        // Per added item: A's and B's cell (-1: not corrected, with that status).
        std::vector<std::tuple<int, QString, int, QString>> reach;
    } cases[] = {
        {"CH4 in %vol and %lel",
         15,
         7,
         15,
         14,
         {"CH4, %lel", "CH4, %vol"},
         {{-1, volCh4, 4, {}}, {4, {}, -1, lelCh4}}},
        {"PID and IR petrol",
         135,
         4,
         201,
         14,
         {"Бензин, %lel", "Бензин, mg/m3"},
         {{-1, mgPetrol, 4, {}}, {4, {}, -1, lelPetrol}}},
        {"C3H8 of both lists in %lel", 13, 14, 193, 14, {"C3H8, %lel"}, {{4, {}, 4, {}}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        newBus();
        addTwoFourGas();
        setGas(*a, 4, k.gasA, k.unitA);
        setGas(*b, 4, k.gasB, k.unitB);
        connectAndSynchronise();
        auto m = open();
        std::vector<QString> offered{O2, CO, H2S, TX};
        offered.insert(offered.end(), k.added.begin(), k.added.end());
        EXPECT_EQ(names(m->gasList()), offered);
        for (std::size_t i = 0; i < k.added.size(); ++i) {
            const auto &[chA, whyA, chB, whyB] = k.reach[i];
            SCOPED_TRACE(k.added[i].toStdString());
            correctAndCheck(*m, k.added[i], 0, "2,2", 0xC000, 2.2f,
                            {{a, chA, whyA}, {b, chB, whyB}});
        }
        // The gases both measure in one unit stay one item each, corrected on both.
        correctAndCheck(*m, CO, 1, "190", 0xC010, 190, {{a, 1, {}}, {b, 1, {}}});
        m.reset();
        flushDeletes();
        DestroyClass();
    }

    // CO in ppm on both detectors: one item, naming ppm, that corrects both.
    newBus();
    addTwoFourGas();
    setGas(*a, 1, 2, 3);
    setGas(*b, 1, 2, 3);
    connectAndSynchronise();
    auto m = open();
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, "CO, ppm", H2S, TX}));
    correctAndCheck(*m, "CO, ppm", 0, "50", 0xC000, 50, {{a, 1, {}}, {b, 1, {}}});
}

// A channel may show its values in another unit than it measures in (the factory setup leaves an
// infrared module of serial kind measuring in %vol whatever unit it shows): its item, its header
// and its correction go by the unit it measures in, the one its correction is taken in.
TEST_F(GasMixture, AChannelIsCorrectedInTheUnitItMeasuresInNotTheOneItShows)
{
    addTwoFourGas();
    setGas(*a, 4, 15, 7);
    a->detector().channel(4).set("Unitp_scrin", 14u);
    setGas(*b, 4, 15, 14);
    connectAndSynchronise();
    auto m = open();
    EXPECT_EQ(m->panels()[0]->GetUnitCh(4), QStringLiteral("%vol"));
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX, CH4, "CH4, %vol"}));
    correctAndCheck(
        *m, "CH4, %vol", 0, "2,2", 0xC000, 2.2f,
        {{a, 4}, {b, -1, QStringLiteral("Канал CH4 измеряет в %lel: не корректируется.")}});
    correctAndCheck(
        *m, CH4, 0, "50", 0xC000, 50,
        {{a, -1, QStringLiteral("Канал CH4 измеряет в %vol: не корректируется.")}, {b, 4}});
}

// Another window switches detector A's CO channel from mg/m3 to ppm while the correction window
// is open: told, the list offers CO in each unit and a mg/m3 value reaches detector B alone; the
// unit changed between the press and the start of the batch, the mg/m3 value is not sent either.
TEST_F(GasMixture, AUnitChangedElsewhereNeverGetsAValueTypedInTheOldOne)
{
    addTwoFourGas();
    connectAndSynchronise();
    auto m = open();
    const QString ppm = QStringLiteral("CO, ppm");
    const QString measuresPpm = QStringLiteral("Канал CO измеряет в ppm: не корректируется.");
    const auto unitTo = [&](int unit) {
        const auto outcome = writeElsewhere(link, pairAt(0), Write_command_Cell_1_do,
                                            [unit](TTypeDevaseStructure &r) {
                                                r.cell[1].Unitp = uint8_t(unit);
                                                r.cell[1].Unitp_scrin = uint8_t(unit);
                                            });
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
    };
    unitTo(3);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m->panels()[0]->GetUnitCh(1), QStringLiteral("ppm"));
    EXPECT_EQ(m->panels()[1]->GetUnitCh(1), QStringLiteral("mg/m3"));
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX, ppm}));
    correctAndCheck(*m, CO, 0, "190", 0xC000, 190, {{a, -1, measuresPpm}, {b, 1, {}}});
    correctAndCheck(
        *m, ppm, 0, "160", 0xC000, 160,
        {{a, 1, {}}, {b, -1, QStringLiteral("Канал CO измеряет в mg/m3: не корректируется.")}});

    // Back to mg/m3: the press takes CO in mg/m3 for both while A's scan still runs, and A's
    // channel measures in ppm again before its batch starts.
    unitTo(4);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(names(m->gasList()), (std::vector<QString>{O2, CO, H2S, TX}));
    m->Timer1Timer();
    a->handler()->clearLog();
    b->handler()->clearLog();
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, CO), 0, "190"), QString());
    ASSERT_EQ(m->panels()[0]->pending(), TPanelCommand::Correction);
    unitTo(3);
    if (HasFatalFailure())
        return;
    a->handler()->clearLog();
    runOut(*m);
    EXPECT_TRUE(corrections(*a).empty());
    EXPECT_EQ(m->panels()[0]->status(), measuresPpm);
    ASSERT_EQ(corrections(*b).size(), 1u);
    EXPECT_EQ(corrections(*b)[0].ch, 1u);
    EXPECT_EQ(m->panels()[1]->status(), C_Status_CorrectOk);
}

// A correction whose window closed while it was in flight is seen to its end: a failure is said
// once, in the words its panel would have shown, with the detector's name; a success is not.
TEST_F(GasMixture, ACorrectionCarriedAfterItsWindowClosedTellsHowItFailed)
{
    const struct
    {
        const char *name;
        std::function<void(sim::SimAdapter &)> fault;
        std::optional<QString> told; // nothing: silent
        int frames;                  // corrections detector B saw; -1: retried, not counted
    } cases[] = {
        {"answered", [](sim::SimAdapter &) {}, std::nullopt, 1},
        {"code 3", rejectsCoWithCode3, QStringLiteral("Корректировка-ошибка №3"), 1},
        {"silent detector", silentOnCorrection, C_Status_LinkErrors, -1},
        {"write disable refused", refusesTheWriteDisable,
         C_Status_CorrectOk + " " + QString::fromUtf8(C_Msg_DisableRefused), 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        newBus();
        addTwoFourGas();
        connectAndSynchronise();
        auto m = open();
        takeScans(*m);
        k.fault(*b);
        const std::size_t shownBefore = dialogs->shown().size();
        SleepGate gate;
        gate.install(time.clock());
        gate.hold();
        EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, CO), 0, "190"), QString());
        for (const auto &p : m->panels())
            ASSERT_TRUE(p->run().committed());
        m.reset(); // the window closes with both corrections in flight
        if (k.told)
            dialogs->expectMessage(C_Msg_ClosedDuringCorrection.arg(link.name(pairAt(1))) + "\n" +
                                   *k.told);
        gate.release();
        runCarried(link.recordEvents());
        time->setSleepHook(nullptr);
        dialogs.expectUsedUp();
        EXPECT_EQ(corrections(*a).size(), 1u);
        if (k.frames >= 0) {
            EXPECT_EQ(int(corrections(*b).size()), k.frames);
        }
        const std::vector<platform::DialogRecord> shown = dialogs->shown();
        ASSERT_EQ(shown.size(), shownBefore + (k.told ? 1u : 0u));
        if (k.told) {
            EXPECT_EQ(shown.back().caption, C_Caption_CorretGas);
        }
        DestroyClass();
    }
}

// A correction taken while its panel's scan ran, its batch not started when the window closed:
// it never goes out, and that is said.
TEST_F(GasMixture, ACorrectionNotSentWhenItsWindowClosedIsSaidAsNotMade)
{
    a = &addPreset("A1", "four-gas");
    connectAndSynchronise();
    auto m = open(); // a scan ran; its outcome is not taken yet
    a->handler()->clearLog();
    EXPECT_EQ(m->SpeedButton2Click(indexOf(*m, CO), 0, "190"), QString());
    ASSERT_EQ(m->panels()[0]->pending(), TPanelCommand::Correction);
    m.reset();
    dialogs->expectMessage(C_Msg_ClosedBeforeCorrection.arg(link.name(pairAt(0))) + "\n" +
                           C_Status_NotCorrected + C_Status_NotSent);
    runCarried(link.recordEvents());
    dialogs.expectUsedUp();
    idle();
    EXPECT_TRUE(classes(*a).empty());
}

namespace {

// A link that leaves the correction out, as for a detector it does not apply to.
class CorrectionLeftOut : public testsupport::FakeDetectorLink
{
public:
    TQueueResult queueStaged(const TDevicePair &pair, TTypeCommand command,
                             std::shared_ptr<const TTypeDevaseStructure> staged,
                             TOperationOwner owner) override
    {
        if (command == Write_Correct_PGS1)
            return TQueueResult::leftOut();
        return FakeDetectorLink::queueStaged(pair, command, staged, owner);
    }
};

} // namespace

TEST_F(GasMixture, ACarriedCorrectionTheLinkLeftOutIsSaid)
{
    CorrectionLeftOut fake;
    const TDevicePair p = fake.addOwned(QStringLiteral("A1"));
    fake.recordOf(p)->cell[1].gas = eCell_CO;
    fake.recordOf(p)->cell[1].gas_scrin = eCell_CO;
    auto m = std::make_unique<TCorretGasModel>(&fake);
    m->AddListDevise();
    m->Timer1Timer();
    m->Timer1Timer();
    takeScans(*m);
    EXPECT_EQ(m->SpeedButton2Click(0, 0, "190"), QString());
    ASSERT_TRUE(m->panels()[0]->run().committed());
    m.reset();
    dialogs->expectMessage(C_Msg_ClosedDuringCorrection.arg("A1") + "\n" + C_Status_NotCorrected +
                           "команда не для этого газоанализатора");
    runCarried(fake.recordEvents());
    dialogs.expectUsedUp();
}
