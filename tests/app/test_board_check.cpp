#include <gtest/gtest.h>

#include <QComboBox>
#include <QTextEdit>
#include <QToolButton>

#include "app/board_check_model.h"
#include "app/board_check_window.h"
#include "sim/wire_layouts.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/record_edit.h"
#include "ui/write_failure.h"

using namespace connection_test;

namespace {

bool hasLine(const std::vector<ReportLine> &lines, const QString &text, int par)
{
    for (const ReportLine &l : lines)
        if (l.text == text && l.par == par)
            return true;
    return false;
}

int linesStartingWith(const std::vector<ReportLine> &lines, const QString &head)
{
    int n = 0;
    for (const ReportLine &l : lines)
        n += l.text.startsWith(head) ? 1 : 0;
    return n;
}

// Row 0: channel 2 tests input 2 in (1.7, 2.2) and input 6 in (0.6, 1.0).
TEST(BoardReport, ConverterInputsPassOnlyStrictlyBetweenTheirLimits)
{
    struct Case
    {
        float input2;
        int par;
    } cases[] = {{2.2f, 1}, {1.7f, 1}, {2.19f, 0}, {1.71f, 0}, {2.5f, 1}, {0.0f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input2);
        TTypeDevaseStructure r;
        r.MeasurParametr.Conc[5] = c.input2;
        r.MeasurParametr.Conc[9] = 0.8f;
        const std::vector<ReportLine> lines = boardReport(TypePSB()[0], 0, r);
        int seen = 0;
        for (const ReportLine &l : lines) {
            if (l.text.startsWith("   CH2=")) {
                EXPECT_EQ(l.par, c.par) << l.text.toStdString();
                EXPECT_TRUE(l.text.endsWith(" В  диапазон [1.700 - 2.200] В "))
                    << l.text.toStdString();
                ++seen;
            }
            if (l.text.startsWith("   CH6=")) {
                EXPECT_EQ(l.par, 0);
            }
        }
        EXPECT_EQ(seen, 1);
    }
}

TEST(BoardReport, SensorsModulesAndBoardsThatCannotBeJudged)
{
    TTypeDevaseStructure r;
    // Row 2: channel 4 is the infrared sensor with CH1 = 4, judged by the highest byte.
    r.SystemParametr.errorCell = 0x03000000;
    std::vector<ReportLine> lines = boardReport(TypePSB()[2], 2, r);
    EXPECT_TRUE(hasLine(lines, "   Нет связи с датчиком", 1));
    EXPECT_EQ(linesStartingWith(lines, "    Радиомодуль"), 0); // no module lines after row 1
    r.SystemParametr.errorCell = 3;
    lines = boardReport(TypePSB()[2], 2, r);
    EXPECT_TRUE(hasLine(lines, "   Датчик работатет", 0));
    // CH1 = 3 reads bits 16 to 23, 4 bits 24 to 31, any other value (2 included) bits 0 to 7.
    const struct
    {
        int32_t ch1;
        uint32_t errorCell;
        uint8_t byte;
    } bytes[] = {{3, 0x00030000, 3}, {3, 0x00000003, 0}, {4, 0x03000000, 3}, {1, 0x00000003, 3},
                 {2, 0x00000003, 3}, {2, 0x00000300, 0}, {7, 0x00000003, 3}, {0, 0x0000FF07, 7}};
    for (const auto &b : bytes)
        EXPECT_EQ(infraredErrorByte(b.ch1, int32_t(b.errorCell)), b.byte)
            << "CH1 " << b.ch1 << ", errorCell " << std::hex << b.errorCell;

    // Row 16: limits with Min above Max fail every value and say the channel cannot be judged.
    r.MeasurParametr.Conc[5] = 1.25f;
    lines = boardReport(TypePSB()[16], 16, r);
    int red = 0;
    for (const ReportLine &l : lines)
        red += l.text.startsWith("   CH2=") && l.par == 1 ? 1 : 0;
    EXPECT_EQ(red, 1);
    EXPECT_EQ(linesStartingWith(lines, "   Пределы канала не пропускают"), 1);

    // Row 1 has no product data: no measured lines, one line saying so; its modules still show.
    r.SystemParametr.FaindRadio = 1;
    lines = boardReport(TypePSB()[1], 1, r);
    EXPECT_EQ(linesStartingWith(lines, "   CH"), 0);
    EXPECT_EQ(linesStartingWith(lines, "   Нет данных о плате"), 1);
    EXPECT_TRUE(hasLine(lines, "    Радиомодуль найден", 0));
    EXPECT_TRUE(hasLine(lines, "    Датчик давления не обнаружен.", 1));
    EXPECT_TRUE(hasLine(lines, "    Датчик движения не обнаружен.", 1));
}

TEST(BoardSetup, FillsTheRecordAndClearsTheChosenCharacteristics)
{
    TTypeDevaseStructure r;
    r.SerialMake = 77;
    r.SystemParametr.passw[0] = 0x313233;
    r.cell[1].U_offset = 5;
    r.cell[1].FeatureIndex[2] = 0;
    r.cell[1].FeatyreVect[2] = std::make_shared<TFeaturesData>();
    const TTypeDev &variant = TypeDev_R72()[3];
    const TTypePSB &board = TypePSB()[2];
    // Day and month differ, so a swapped packing shows.
    const std::vector<ReportLine> lines = setupDevice(r, variant, board, QDate(2024, 3, 7));
    const int32_t today = (7 << 24) | (3 << 16) | 2024;
    EXPECT_EQ(r.DataMake, today);
    EXPECT_EQ(r.TypeDev, variant.mode * 65536 + variant.iRK * 256 + variant.isp);
    EXPECT_EQ(r.SerialMake, 0);
    EXPECT_EQ(r.SystemParametr.passw[0], -1);
    EXPECT_EQ(r.SystemParametr.passw[1], -1);
    EXPECT_EQ(r.SystemParametr.SoundHz, 2700u);
    EXPECT_EQ(r.SystemParametr.AKBType, variant.AKB);
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const TTypeDecriptionCell &c = *board.Dcell[k];
        const TTypeDataCell &ch = r.cell[k];
        EXPECT_EQ(ch.gas, c.gas);
        EXPECT_EQ(ch.porog_enable, 257);
        EXPECT_EQ(ch.data_correct, today);
        EXPECT_FLOAT_EQ(ch.U_offset, c.U_offset + 100);
        EXPECT_FLOAT_EQ(ch.kys_PGA,
                        board.Kus[k].kys_PGA_enable ? float(c.Kys) : board.Kus[k].kys_PGA);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(ch.Feature[f], eC_Feat_none);
            EXPECT_EQ(ch.FeatyreVect[f], nullptr);
            EXPECT_EQ(ch.FeatureIndex[f], -1);
        }
    }
    EXPECT_EQ(lines.size(), 7u); // the variant, "Устанавливаются параметры:", five channels
    EXPECT_TRUE(lines[0].text.startsWith(QString::fromStdString(variant.name)));
}

namespace {

// A detector as read, with a value of its own in every channel field, so that a field the setup
// keeps and one it sets read apart in the frames.
TTypeDevaseStructure readWithChannelsOfItsOwn()
{
    TTypeDevaseStructure r;
    r.readState.identity = r.readState.system = true;
    for (std::size_t k = 0; k < C_Channel_Count; ++k) {
        r.readState.cell[k] = true;
        TTypeDataCell &ch = r.cell[k];
        const float v = 1.25f + float(k);
        ch.physics = ch.sensor_type = 2;
        ch.gas = ch.gas_scrin = 3;
        ch.Unitp = ch.Unitp_scrin = 1;
        ch.startRange = ch.startMeasure = -v;
        ch.EndRange = ch.EndMeasure = 10 * v;
        ch.PGS[0] = ch.PGS[1] = ch.Upgs[0] = ch.Upgs[1] = v;
        ch.temp[0] = ch.temp[1] = 30 + v;
        ch.press[0] = ch.press[1] = 900 + v;
        ch.Porog[0] = ch.Porog[1] = ch.Porog[2] = ch.Porog[3] = 2 * v;
        ch.kys_csh = ch.kys_PGA = 3 * v;
        ch.kys_PGA_enable = 1;
        ch.porog_enable = 0x10001;
        ch.porog_blok_enable = 0x01000100;
        ch.data_correct = 0x01010101;
        ch.autoCalibrovka = 0;
        ch.U_offset = 5 * v;
        ch.extra_param = -v;
    }
    return r;
}

// The channel block of the whole-channel write of channel k built from the record.
std::vector<uint8_t> channelBlockSent(const TTypeDevaseStructure &record, std::size_t k)
{
    TIntermediateList list;
    TListInterfaseCommand command;
    command.TypeCommand = uint8_t(Write_command_Cell_0 + k);
    CreateDataFromDevice(command, list, record);
    if (list.empty())
        return {};
    const std::vector<uint8_t> frame = list.GetFirstElement().buff;
    // Address, function, register, count and byte count come before the block.
    const std::size_t head = 7, size = sim::kChannelBlock.size;
    return frame.size() < head + size
               ? std::vector<uint8_t>{}
               : std::vector<uint8_t>(frame.begin() + head, frame.begin() + head + size);
}

// The channel block a board setup sends, typed through the simulated detector's own layout: the
// catalogue row's figures, the board's gains, a calibration at 20 °C and 999.92 hPa made on
// `date` with thresholds 1 and 2 on and automatic correction, the converter offset 100 above the
// row's; the thresholds' blocking and the extra parameter as the detector sent them.
std::vector<uint8_t> boardSetupBlock(const TTypeDecriptionCell &c, const TTypeSCHkys &g,
                                     const TTypeDataCell &read, int32_t date)
{
    const std::pair<const char *, double> fields[] = {
        {"Unitp", c.Unitp},
        {"Unitp_scrin", c.Unitp},
        {"gas", c.gas},
        {"gas_scrin", c.gas},
        {"startRange", c.startRange},
        {"EndRange", c.EndRange},
        {"startMeasure", c.startMeasure},
        {"EndMeasure", c.EndMeasure},
        {"PGS0", c.PGS[0]},
        {"PGS1", c.PGS[1]},
        {"Porog0", c.Porog[0]},
        {"Porog1", c.Porog[1]},
        {"Porog2", c.Porog[2]},
        {"Porog3", c.Porog[3]},
        {"Upgs0", c.Upgs[0]},
        {"Upgs1", c.Upgs[1]},
        {"temp0", 20.0f},
        {"temp1", 20.0f},
        {"kys_csh", g.kys_csh},
        {"kys_PGA", g.kys_PGA_enable != 0 ? float(c.Kys) : g.kys_PGA},
        {"kys_PGA_enable", g.kys_PGA_enable},
        {"porog_enable", 0x101},
        {"data_correct", date},
        {"sensor_type", c.physics},
        {"press0", 999.92f},
        {"press1", 999.92f},
        {"autoCalibrovka", 1},
        {"U_offset", c.U_offset + 100},
        {"porog_blok_enable", read.porog_blok_enable},
        {"extra_param", read.extra_param},
    };
    // Every field of the block has its row here, so no byte is left as the layout's zero.
    EXPECT_EQ(std::size(fields), sim::kChannelBlock.rows.size());
    sim::WireBlock block(sim::kChannelBlock);
    for (const auto &[name, value] : fields)
        block.set(name, value);
    return {block.bytes().begin(), block.bytes().end()};
}

} // namespace

// What the setup sends for each channel, byte for byte, for every board with channel data and
// every model variant.
TEST(BoardSetup, EachChannelGoesOutAsTheBoardsRowFittedAfresh)
{
    const QDate today(2024, 3, 7);
    const int32_t date = (7 << 24) | (3 << 16) | 2024;
    const TTypeDevaseStructure read = readWithChannelsOfItsOwn();
    for (std::size_t b = 0; b < C_Count_TypePSB; ++b) {
        const TTypePSB &board = TypePSB()[b];
        if (!board.hasData)
            continue;
        for (std::size_t v = 0; v < C_Count_TypeDev_R72; ++v) {
            TTypeDevaseStructure setup = read;
            setupDevice(setup, TypeDev_R72()[v], board, today);
            for (std::size_t k = 0; k < C_Channel_Count; ++k) {
                SCOPED_TRACE(testing::Message()
                             << "board " << b << ", variant " << v << ", channel " << k);
                const TTypeDecriptionCell &row =
                    board.Dcell[k] ? *board.Dcell[k] : DecriptionCell[0];
                const std::vector<uint8_t> sent = channelBlockSent(setup, k);
                ASSERT_FALSE(sent.empty());
                ASSERT_EQ(sent, boardSetupBlock(row, board.Kus[k], read.cell[k], date));
            }
        }
    }
}

class BoardCheck : public LinkFixture
{
protected:
    sim::SimAdapter *a = nullptr;

    void connectOne()
    {
        a = &bus->addDetector("A1");
        connectAll();
        a->handler()->clearLog();
    }

    // Ticks the model as its timer would, the clock moving with the ticks.
    int tickUntilIdle(BoardCheckModel &m, int limit = 400)
    {
        int ticks = 0;
        while (m.busy() && ticks < limit) {
            if (!waitUntil([&] { return deviceListLink().idle(pairAt(0)); }))
                break;
            m.run().tick();
            time->advance(BoardCheckModel::C_Timer_Ms);
            ++ticks;
        }
        return ticks;
    }

    // The service parameters and the channels, as synchronisation reads them.
    void readDetector()
    {
        BatchRun run(&deviceListLink(), BoardCheckModel::C_Timer_Ms);
        run.setPair(pairAt(0));
        std::vector<BatchCommand> reads{BatchCommand::reg(Read_command_reg_Servese_parametr)};
        for (int c = 0; c < 5; ++c)
            reads.push_back(BatchCommand::reg(TTypeCommand(Read_command_reg_Channal1 + c)));
        std::optional<TBatchOutcome> outcome;
        run.onFinished = [&](const TBatchOutcome &o) {
            outcome = o;
        };
        ASSERT_TRUE(run.start(reads));
        ASSERT_TRUE(waitUntil([&] {
            run.tick();
            return outcome.has_value();
        }));
        ASSERT_FALSE(outcome->failed()) << outcome->describe();
        a->handler()->clearLog();
    }

    TTypeDevaseStructure record() { return *deviceListLink().recordCopy(pairAt(0)); }

    TfmTestPSB *openWindow()
    {
        ToolWindowContext ctx;
        ctx.pair = pairAt(0);
        ctx.link = &deviceListLink();
        auto *w = new TfmTestPSB(ctx);
        w->model().run().stopTicking(); // the test ticks it
        return w;
    }

    void tickUntilIdle(TfmTestPSB *w, int limit = 400)
    {
        for (int ticks = 0; w->model().busy() && ticks < limit; ++ticks) {
            if (!waitUntil([&] { return deviceListLink().idle(pairAt(0)); }))
                break;
            w->Timer1Timer();
            time->advance(BoardCheckModel::C_Timer_Ms);
        }
    }

    std::vector<sim::CommandClass> sent()
    {
        std::vector<sim::CommandClass> out;
        for (const sim::LogEntry &e : a->handler()->log())
            out.push_back(e.cls);
        return out;
    }
};

} // namespace

TEST_F(BoardCheck, BoardZeroIsTestedWaitsTwentySixIdleTicksThenReadsAndReports)
{
    connectOne();
    // The check sends the direct block built from the system block: it must be read.
    readDetector();
    a->detector().live().set("v5", 1.9); // input 2 inside (1.7, 2.2)
    a->detector().live().set("v9", 1.5); // input 6 outside (0.6, 1.0)
    a->detector().system().setWord("FaindPress", 1);
    const uint32_t charge = deviceListLink().recordCopy(pairAt(0))->SystemParametr.ChargeOnOff;
    BoardCheckModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.startCheck(0));
    EXPECT_EQ(m.step(), 100);
    // The record is back to its value while the frame went out with the test state.
    EXPECT_EQ(deviceListLink().recordCopy(pairAt(0))->SystemParametr.ChargeOnOff, charge);

    int ticks = 0;
    while (m.step() == 100 && ticks < 100) {
        ASSERT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
        m.run().tick();
        ++ticks;
        if (m.step() == 100) {
            EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), 0);
        }
    }
    EXPECT_EQ(ticks, 26);
    EXPECT_EQ(a->detector().direct().word("ChargeOnOff"), 4u);
    tickUntilIdle(m);
    EXPECT_EQ(sent(), (std::vector<sim::CommandClass>{
                          sim::CommandClass::WriteKey, sim::CommandClass::DirectWrite,
                          sim::CommandClass::BoardTest, sim::CommandClass::WriteKey,
                          sim::CommandClass::SystemRead, sim::CommandClass::LiveRead}));
    EXPECT_FALSE(a->detector().writeEnabled());
    const std::vector<ReportLine> &r = m.report();
    EXPECT_EQ(r.front(), (ReportLine{"Проверка п/п ТОРВ.510318.338-06 подождите....", 2}));
    EXPECT_TRUE(hasLine(r, "   CH2=1.900 В  диапазон [1.700 - 2.200] В ", 0));
    EXPECT_TRUE(hasLine(r, "   CH6=1.500 В  диапазон [0.600 - 1.000] В ", 1));
    EXPECT_TRUE(hasLine(r, "    Датчик давления найден", 0));
    EXPECT_EQ(linesStartingWith(r, "    Радиомодуль"), 1);
    EXPECT_EQ(r.back(), (ReportLine{C_Board_Done, 0}));
    EXPECT_EQ(deviceListLink().recordCopy(pairAt(0))->SystemParametr.ChargeOnOff, charge);
}

TEST_F(BoardCheck, LaterBoardsSkipTheBoardTestAndTheModules)
{
    connectOne();
    // The check sends the direct block built from the system block: it must be read.
    readDetector();
    BoardCheckModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.startCheck(2));
    tickUntilIdle(m);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::BoardTest), 0);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), 1);
    EXPECT_EQ(linesStartingWith(m.report(), "    Радиомодуль"), 0);
    EXPECT_EQ(linesStartingWith(m.report(), "   CH"), 3);
}

// A check that fails prints the failure and no measured value, whichever batch lost the link:
// the write it stopped at when the test state did not go out, a link error when a read failed.
TEST_F(BoardCheck, AFailedCheckPrintsALinkErrorAndNoMeasuredLines)
{
    const struct
    {
        int framesBeforeUnplug;
        QString line;
    } cases[] = {
        {1, QStringLiteral("Запись не подтверждена: звук, вибрация и выходы — газоанализатор не "
                           "отвечает.")},
        {3, QStringLiteral("Запись не подтверждена: запрет записи — газоанализатор не отвечает.")},
        {4, C_Board_LinkFailed},
        {5, C_Board_LinkFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.framesBeforeUnplug);
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
        connectOne();
        readDetector();
        a->unplugAfterFrames(c.framesBeforeUnplug);
        BoardCheckModel m(&deviceListLink(), pairAt(0));
        ASSERT_TRUE(m.startCheck(0));
        tickUntilIdle(m);
        EXPECT_TRUE(hasLine(m.report(), c.line, 1));
        EXPECT_EQ(linesStartingWith(m.report(), "   CH"), 0);
        EXPECT_EQ(linesStartingWith(m.report(), "   Датчик"), 0);
        EXPECT_EQ(linesStartingWith(m.report(), "    Радиомодуль"), 0);
        EXPECT_EQ(m.step(), 0);
        flushDeletes();
        DestroyClass();
    }
}

TEST_F(BoardCheck, SetupAsksFirstThenWritesTheWholeDetectorAndRestarts)
{
    connectOne();
    BoardCheckModel m(&deviceListLink(), pairAt(0));
    // Identified only: the rest of the system block would go out as the program's defaults.
    dialogs->expectMessageContaining(QString::fromStdString(TypeDev_R72()[5].name),
                                     platform::MsgResult::Yes);
    ASSERT_TRUE(m.startSetup(5, 2));
    tickUntilIdle(m);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(m.report().back(),
              (ReportLine{QStringLiteral("Не прочитано из газоанализатора: системные параметры. "
                                         "Считайте газоанализатор и повторите запись."),
                          1}));

    readDetector();
    dialogs->expectMessageContaining(QString::fromStdString(TypeDev_R72()[5].name),
                                     platform::MsgResult::No);
    EXPECT_FALSE(m.startSetup(5, 2));
    EXPECT_TRUE(sent().empty());

    dialogs->expectMessageContaining(QString::fromStdString(TypePSB()[2].name),
                                     platform::MsgResult::Yes);
    ASSERT_TRUE(m.startSetup(5, 2));
    tickUntilIdle(m);
    using C = sim::CommandClass;
    EXPECT_EQ(sent(), (std::vector<C>{C::WriteKey, C::SystemWrite, C::WholeChannelWrite,
                                      C::WholeChannelWrite, C::WholeChannelWrite,
                                      C::WholeChannelWrite, C::WholeChannelWrite, C::Restart}));
    EXPECT_EQ(m.report().back(), (ReportLine{C_Board_Done, 0}));
    const TTypeDev &v = TypeDev_R72()[5];
    EXPECT_EQ(a->detector().typeDev(), uint32_t(v.mode * 65536 + v.iRK * 256 + v.isp));
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(a->detector().slot(1, f).kind, 0u); // the slots went out empty

    a->unplugAfterFrames(2);
    dialogs->expectAnyMessage(platform::MsgResult::Yes);
    ASSERT_TRUE(m.startSetup(5, 2));
    tickUntilIdle(m);
    // The write it stopped at.
    EXPECT_EQ(m.report().back(),
              (ReportLine{QStringLiteral("Запись не подтверждена: разрешение записи — "
                                         "газоанализатор не отвечает."),
                          1}));
}

// After a write of the system block went out without a valid reply, the program no longer knows
// the switches the detector keeps: "Проверка" sends no direct block built from them (nor anything
// else) and says what to read. Another window's batch running makes it say the detector is busy.
TEST_F(BoardCheck, TheCheckIsRefusedWhileTheSystemBlockIsUnknownOrTheDetectorBusy)
{
    using C = sim::CommandClass;
    connectOne();
    readDetector();
    loseSystemBlock(deviceListLink(), pairAt(0), *a->handler());
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(record().readState.system);
    TfmTestPSB *w = openWindow();
    w->ComboBox1->setCurrentIndex(0);
    w->SpeedButton1->click();
    tickUntilIdle(w);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QStringLiteral(
        "Не прочитано из газоанализатора: системные параметры. Считайте газоанализатор и "
        "повторите запись.")));

    readDetector();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    BatchRun other(&deviceListLink(), BoardCheckModel::C_Timer_Ms);
    other.setPair(pairAt(0));
    ASSERT_TRUE(other.start(BatchCommand::regs({Read_command_reg_Channal1})));
    w->SpeedButton1->click();
    gate.release();
    ASSERT_TRUE(waitUntil([&] {
        other.tick();
        return !other.running();
    }));
    tickUntilIdle(w);
    EXPECT_EQ(a->handler()->count(C::DirectWrite), 0);
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QString::fromUtf8(C_Msg_DetectorBusy)));
    delete w;
}

// The real controls: "Настроить" waits for a board; neither button runs without its choices.
TEST_F(BoardCheck, WindowGuardsBothButtonsByTheirChoices)
{
    connectOne();
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    auto *w = new TfmTestPSB(ctx);
    EXPECT_EQ(w->ComboBox2->count(), 45);
    EXPECT_EQ(w->ComboBox1->count(), 69);
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    EXPECT_FALSE(w->SpeedButton2->isEnabled());
    dialogs->expectMessage(C_Board_Choose);
    w->SpeedButton1->click();
    w->ComboBox2->setCurrentIndex(44);
    EXPECT_FALSE(w->SpeedButton2->isEnabled()); // a variant alone is not enough
    w->ComboBox1->setCurrentIndex(68);
    EXPECT_TRUE(w->SpeedButton2->isEnabled());
    w->ComboBox2->setCurrentIndex(-1);
    dialogs->expectMessage(C_Variant_Choose);
    w->SpeedButton2->click();
    EXPECT_TRUE(sent().empty());

    w->SpeedButton1->click();
    EXPECT_TRUE(w->RichEdit1->toPlainText().startsWith("Проверка п/п ТОРВ.510318.340-149"));
    delete w;
}

// After a check, another window's read of the live values, then of a system block that is then
// left unread by a write without a valid reply: the report's status lines follow the record.
TEST_F(BoardCheck, TheReportFollowsWhatTheRecordHoldsAfterTheCheck)
{
    connectOne();
    // The check sends the direct block built from the system block: it must be read.
    readDetector();
    a->detector().live().set("v5", 1.9); // input 2 inside (1.7, 2.2)
    TfmTestPSB *w = openWindow();
    w->ComboBox1->setCurrentIndex(0);
    w->SpeedButton1->click();
    tickUntilIdle(w);
    const QString inside = QStringLiteral("   CH2=1.900 В  диапазон [1.700 - 2.200] В ");
    ASSERT_TRUE(hasLine(w->model().report(), inside, 0));

    auto elsewhere = [&](TTypeCommand command, bool fails) {
        BatchRun other(&deviceListLink(), BoardCheckModel::C_Timer_Ms);
        other.setPair(pairAt(0));
        std::optional<TBatchOutcome> outcome;
        other.onFinished = [&](const TBatchOutcome &o) {
            outcome = o;
        };
        if (fails)
            a->handler()->addFault(
                sim::faultOn(sim::CommandClass::SystemWrite, sim::FaultKind::Silence, -1));
        RecordEdit edit(other);
        edit.reload();
        if (fails)
            other.startWrite({BatchCommand::reg(Write_command_Enable), BatchCommand::reg(command),
                              BatchCommand::reg(Write_command_Disable)},
                             edit.snapshot());
        else
            other.start({BatchCommand::reg(command)});
        ASSERT_TRUE(waitUntil([&] {
            other.tick();
            return outcome.has_value();
        }));
        EXPECT_EQ(outcome->failed(), fails);
        a->handler()->clearFaults();
    };
    a->detector().live().set("v5", 2.5);
    elsewhere(Read_Scan_parametr, false);
    const QString outside = QStringLiteral("   CH2=2.500 В  диапазон [1.700 - 2.200] В ");
    EXPECT_TRUE(hasLine(w->model().report(), outside, 1));
    EXPECT_FALSE(hasLine(w->model().report(), inside, 0));
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(outside));
    EXPECT_EQ(w->model().report().back(), (ReportLine{C_Board_Done, 0}));

    elsewhere(Write_command_gasAlertSys, true);
    EXPECT_TRUE(hasLine(w->model().report(), C_Board_StatusUnread, 1));
    EXPECT_EQ(linesStartingWith(w->model().report(), "   CH"), 0);
    EXPECT_EQ(w->model().report().front(),
              (ReportLine{"Проверка п/п ТОРВ.510318.338-06 подождите....", 2}));
    delete w;
}

// The main window opens the window through the registry, by kind, and finds it again by pair.
TEST_F(BoardCheck, RegistersItsKindFromItsOwnFile)
{
    bus->addDetector("A1");
    connectAll();
    const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::TestPSB);
    ASSERT_NE(type, nullptr);
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    std::unique_ptr<QWidget> w(type->create(ctx));
    ASSERT_NE(qobject_cast<TfmTestPSB *>(w.get()), nullptr);
    EXPECT_EQ(type->pairOf(w.get()), std::optional<TDevicePair>(pairAt(0)));
    EXPECT_EQ(w->windowTitle(), deviceListLink().name(pairAt(0)));
}

// A check started again in the middle of another one runs on its own: the first one's batch
// neither fails nor finishes it.
TEST_F(BoardCheck, ACheckStartedAgainRunsOnItsOwnAndBoardsWithoutDataAreNotSetUp)
{
    connectOne();
    // The check sends the direct block built from the system block: it must be read.
    readDetector();
    // The first check's batch fails: its direct settings are refused.
    refuseOnce(*a->handler(), sim::CommandClass::DirectWrite);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    BoardCheckModel m(&deviceListLink(), pairAt(0));
    ASSERT_TRUE(m.startCheck(0));
    ASSERT_TRUE(m.startCheck(2)); // waits for the worker
    gate.release();
    tickUntilIdle(m);
    // The first check's board test does not go out after its direct settings were refused
    // (a write batch stops at its first refused write); board 2 has none of its own.
    EXPECT_EQ(a->handler()->count(sim::CommandClass::BoardTest), 0);
    EXPECT_EQ(a->handler()->count(sim::CommandClass::LiveRead), 1);
    EXPECT_EQ(m.report().front().text, "Проверка п/п ТОРВ.510318.340-10 подождите....");
    EXPECT_FALSE(hasLine(m.report(), C_Board_LinkFailed, 1));
    EXPECT_EQ(linesStartingWith(m.report(), "   CH"), 3);

    a->handler()->clearLog();
    dialogs->expectMessageContaining("нет данных");
    EXPECT_FALSE(m.startSetup(5, 1));
    EXPECT_TRUE(sent().empty());
}

// A setup on an adapter that gave up never goes out, and the program's detector stays the one
// the detector is; a check there puts back no charge switch it never took.
TEST_F(BoardCheck, NothingOfASetupOrCheckThatCannotGoOutReachesTheRecord)
{
    connectOne();
    a->detector().system().setWord("ChargeOnOff", 2);
    readDetector();
    const TTypeDevaseStructure before = record();
    ASSERT_EQ(before.SystemParametr.ChargeOnOff, 2u);
    deviceListLink().setAccepting(pairAt(0), false);
    TfmTestPSB *w = openWindow();
    const int variant = w->ComboBox2->findText(QStringLiteral("СЕЛВОР-17Т5.4-20"));
    ASSERT_GE(variant, 0);
    w->ComboBox2->setCurrentIndex(variant);
    w->ComboBox1->setCurrentIndex(2);
    dialogs->expectAnyMessage(platform::MsgResult::Yes);
    w->SpeedButton2->click();
    tickUntilIdle(w);
    const QString noLink = QStringLiteral("Запись не завершена: нет связи с газоанализатором.");
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(noLink));
    EXPECT_EQ(encodeImage(record()), encodeImage(before));
    EXPECT_EQ(deviceListLink().name(pairAt(0)).toStdString(), before.nameGA);

    w->SpeedButton1->click();
    tickUntilIdle(w);
    // The report starts anew with the check: the line is the check's own.
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(noLink));
    EXPECT_EQ(record().SystemParametr.ChargeOnOff, 2u);
    EXPECT_EQ(encodeImage(record()), encodeImage(before));
    EXPECT_TRUE(sent().empty());
    delete w;
}

// A setup whose channel write is refused stops there: no later channel and no restart; the
// record takes over what was confirmed and keeps the rest as read; the report names the channel.
TEST_F(BoardCheck, ASetupStopsAtARefusedChannelAndTheRecordTakesOnlyWhatWasConfirmed)
{
    connectOne();
    readDetector();
    const TTypeDevaseStructure before = record();
    refuseOnce(*a->handler(), sim::CommandClass::WholeChannelWrite, 1);
    TfmTestPSB *w = openWindow();
    w->ComboBox2->setCurrentIndex(5);
    w->ComboBox1->setCurrentIndex(2);
    dialogs->expectAnyMessage(platform::MsgResult::Yes);
    w->SpeedButton2->click();
    tickUntilIdle(w);
    using C = sim::CommandClass;
    EXPECT_EQ(sent(), (std::vector<C>{C::WriteKey, C::SystemWrite, C::WholeChannelWrite,
                                      C::WholeChannelWrite, C::WriteKey}));
    // The system block was confirmed: the detector has its new name, and the caption shows it.
    EXPECT_NE(deviceListLink().name(pairAt(0)).toStdString(), before.nameGA);
    EXPECT_TRUE(waitUntil([&] { return w->windowTitle() == deviceListLink().name(pairAt(0)); }));
    const std::vector<ReportLine> &r = w->model().report();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(),
              (ReportLine{
                  QStringLiteral("Не записано: канал 2 — газоанализатор отказал в команде."), 1}));
    const TTypeDev &v = TypeDev_R72()[5];
    const TTypeDevaseStructure after = record();
    EXPECT_EQ(after.TypeDev, int32_t(v.mode * 65536 + v.iRK * 256 + v.isp));
    EXPECT_EQ(after.cell[0].gas, TypePSB()[2].Dcell[0]->gas);
    for (int c = 1; c < 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(after.cell[c].gas, before.cell[c].gas);
        EXPECT_EQ(after.cell[c].U_offset, before.cell[c].U_offset);
        EXPECT_TRUE(after.readState.cell[c]);
    }
    delete w;
}
