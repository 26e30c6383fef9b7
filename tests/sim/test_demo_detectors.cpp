// The demonstration detectors: the simulator's own code numbers and sensor rows against the
// program's catalogue, presets against real model and board variants, clean-air live values
// within their channels' thresholds, and the selvor-sim options that set a detector up.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>

#include "data/codes.h"
#include "data/model_tables.h"
#include "data/sensor_catalogue.h"
#include "link/frame_codec.h"
#include "pty_client.h"
#include "sim/demo_detectors.h"
#include "sim/frame_handler.h"
#include "sim/setup_options.h"
#include "sim_test_frames.h"

using namespace simtest;

namespace {

// Turns a string_view into a std::string so that EXPECT_EQ compares the contents and prints them
// on failure.
std::string text(std::string_view v)
{
    return std::string(v);
}

// selvor-sim started beside the tests with `arguments` for two detectors, and their two
// paths; the test is skipped when it is not built.
void startSim(QProcess &sim, const QStringList &arguments, QStringList &paths)
{
    // The simulator is looked for in the sim directory next to the tests' own build directory.
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    // GTEST_SKIP inside a helper returns only from the helper, so each caller checks IsSkipped
    // itself.
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    sim.start(program, arguments);
    // A fatal ASSERT here ends only this helper, which is why the callers also check
    // HasFatalFailure.
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    // The simulator's first output line is read as the two pseudo-terminal paths separated by a
    // comma, one per detector.
    paths = QString::fromUtf8(sim.readLine()).trimmed().split(',');
    ASSERT_EQ(paths.size(), 2);
}

} // namespace

// The simulator does not include the program's catalogue: its numbers must name the same things,
// or the data sheet would show another gas or unit than the one the preset means.
TEST(DemoCodes, EveryCodeIsTheOneTheProgramNamesSo)
{
    // Each list pairs a simulator code with the name it expects; on failure the option spelling is
    // printed.
    for (const sim::NamedCode &c : sim::sensorKinds())
        EXPECT_EQ(text(typeCellName(int(c.code))), text(c.shown)) << c.option;
    for (const sim::NamedCode &c : sim::units())
        EXPECT_EQ(text(GetUnitCell(int(c.code))), text(c.shown)) << c.option;
    for (const sim::NamedCode &c : sim::gases())
        EXPECT_EQ(text(generalGasName(int(c.code))), text(c.shown)) << c.option;
}

TEST(DemoCodes, SensorRowsCarryTheCataloguesFiguresForTheirSensor)
{
    // Each sensor row is matched to the catalogue entry found by its physics and gas. An absent
    // entry stops that row, because the fields below would dereference null.
    for (const sim::SensorRow &r : sim::sensorRows()) {
        SCOPED_TRACE(text(r.key));
        const TTypeDecriptionCell *c = getIndexCellListing(int(r.physics), int(r.gas));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Unitp, r.unit);
        // Exact equality holds because both sides are the same figures stored as float.
        EXPECT_EQ(c->startRange, float(r.startRange));
        EXPECT_EQ(c->EndRange, float(r.endRange));
        EXPECT_EQ(c->startMeasure, float(r.startMeasure));
        EXPECT_EQ(c->EndMeasure, float(r.endMeasure));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(c->PGS[i], float(r.pgs[std::size_t(i)])) << i;
            EXPECT_EQ(c->Upgs[i], float(r.upgs[std::size_t(i)])) << i;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c->Porog[i], float(r.porog[std::size_t(i)])) << i;
            EXPECT_EQ(c->Feature[i], r.feature[std::size_t(i)]) << i;
        }
        EXPECT_EQ(c->U_offset, float(r.uOffset));
        EXPECT_EQ(c->Kys, r.kys);
    }
}

// four-gas and infrared are model variants as delivered; double is what the board setup writes
// for a variant of the second family on the board with the double sensor.
TEST(DemoCodes, PresetsAreRealVariants)
{
    // A boardMode of 0 means the sensors and gains come from the model row; any other value names
    // a board setup.
    struct Case
    {
        const char *preset;
        int32_t boardMode; // 0: sensors and gains of the model row
    };
    for (const Case &k : {Case{"four-gas", 0}, Case{"infrared", 0}, Case{"double", 22}}) {
        SCOPED_TRACE(k.preset);
        const sim::DemoPreset *p = sim::findPreset(k.preset);
        ASSERT_TRUE(p);
        // The model row is taken by type and akb, and the next two ASSERTs check that the row
        // found really belongs to that type.
        const TTypeDev &model = getIndexDevListing(int32_t(p->typeDev), p->akb);
        ASSERT_EQ(model.mode, modelFamily(int32_t(p->typeDev))) << "a row of the model table";
        ASSERT_EQ(model.isp, modelExecution(int32_t(p->typeDev)));
        // No board is looked up for mode 0, and the ASSERT that follows checks that a board is
        // found exactly when one is asked for.
        const TTypePSB *board = k.boardMode ? findBoardByMode(k.boardMode) : nullptr;
        ASSERT_EQ(k.boardMode != 0, board != nullptr);
        for (std::size_t c = 0; c < 5; ++c) {
            SCOPED_TRACE(c);
            const sim::SensorRow *row = sim::findSensorRow(p->sensors[c]);
            ASSERT_TRUE(row);
            // With a board, the expected sensors and gains come from the board, otherwise from the
            // model row.
            const TTypeDecriptionCell *want = board ? board->Dcell[c] : model.Dcell[c];
            const TTypeSCHkys &gain = board ? board->Kus[c] : model.Kus[c];
            EXPECT_EQ(row->physics, want->physics);
            EXPECT_EQ(row->gas, want->gas);
            EXPECT_EQ(float(p->gains[c].kysCsh), gain.kys_csh);
            EXPECT_EQ(float(p->gains[c].kysPga), gain.kys_PGA);
            EXPECT_EQ(int32_t(p->gains[c].kysPgaEnable), gain.kys_PGA_enable);
        }
    }
    EXPECT_FALSE(sim::findPreset("plain")) << "plain is the bare model, no preset";
}

// Clean air with now and then a whiff: never out of range, never at a threshold (O2 never at its
// low one), and the whiffs do come.
TEST(DemoLiveValues, CleanAirStaysBetweenTheRangeAndTheThresholdsAndBumpsNowAndThen)
{
    for (const sim::SensorRow &r : sim::sensorRows()) {
        // Rows with gas 0 are skipped, since they have no thresholds to keep clear of.
        if (r.gas == 0)
            continue;
        SCOPED_TRACE(text(r.key));
        double lo = 1e9, hi = -1e9;
        // Values are sampled once a second from one hour before time zero to two hours after it:
        // 10801 samples.
        for (int64_t t = -3600000; t <= 7200000; t += 1000) {
            const double v = r.air.at(t, 3, 0x1234);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, r.startRange);
        // Gas 1 is treated as O2, which must stay above its lower threshold porog[1]. Its whiffs
        // are dips at least 0.1 below the wave's lowest point.
        if (r.gas == 1) {
            EXPECT_GT(lo, r.porog[1]);
            EXPECT_LT(hi, r.porog[0]);
            EXPECT_LT(lo, r.air.base - r.air.amplitude - 0.1) << "O2 dips now and then";
        } else {
            EXPECT_LT(hi, r.porog[0]);
            // Gases other than O2 show their whiffs as rises greater than a third of the bump
            // above the wave's top.
            EXPECT_GT(hi, r.air.base + r.air.amplitude + r.air.bump / 3) << "a whiff now and then";
        }
        // Rounded to the detector's resolution.
        const double v = r.air.at(123456, 3, 0x1234);
        // The ratio to step must be a whole number, within rounding, at an arbitrary moment.
        EXPECT_NEAR(v / r.air.step, std::round(v / r.air.step), 1e-6);
    }
}

TEST(DemoLiveValues, AWaveRepeatsForItsSeedAndDiffersForAnother)
{
    sim::LiveWave w;
    w.base = 5;
    w.amplitude = 1;
    w.periodMs = 60000;
    w.bump = 3;
    w.bumpEveryMs = 30000;
    w.bumpLengthMs = 10000;
    w.ramp = 0.5;
    // Counts the samples where changing only the second argument changes the value.
    int differ = 0;
    for (int64_t t = 0; t < 600000; t += 700) {
        EXPECT_EQ(w.at(t, 1, 9), w.at(t, 1, 9));
        // The same arguments must give the same value each time, so the wave depends only on its
        // inputs.
        differ += w.at(t, 1, 9) != w.at(t, 2, 9);
    }
    // Samples run every 0.7 s from 0 to 599.9 s, 858 in all, so more than 700 of them must differ.
    EXPECT_GT(differ, 700);
    // The ramp alone after ten minutes, where the sine is back at its phase.
    sim::LiveWave ramp;
    ramp.base = 1;
    ramp.ramp = 0.5;
    // The value is base 1 plus ramp 0.5 for each of ten minutes: 1 + 0.5·10 = 6.
    EXPECT_DOUBLE_EQ(ramp.at(600000, 1, 9), 6);
    // A max of 3 caps the same ramp at 3.
    ramp.max = 3;
    EXPECT_DOUBLE_EQ(ramp.at(600000, 1, 9), 3);
}

// The archives hold what the live values showed at the time of each record, so the archive of a
// demonstration detector reads like one taken in clean air too.
TEST(DemoLiveValues, ArchivesRecordWhatTheLiveValuesShowed)
{
    // Both presets must show an O2 near 20.9 in their archive and measurement records.
    for (const char *name : {"four-gas", "infrared"}) {
        SCOPED_TRACE(name);
        sim::DetectorConfig config;
        config.startMs = 50000;
        sim::DetectorModel d(config);
        sim::applyPreset(d, *sim::findPreset(name));
        // A 40-byte external record selects the older layout, whose field is spelled Value0.
        const bool old = d.externalRecordSize() == 40; // the first family's older record
        // Three minutes after the start, so the five records read back reach back before the start
        // time.
        const int64_t now = 50000 + 3 * 60000;
        for (uint32_t back = 1; back <= 5; ++back) {
            // Positions are counted back from the current history address, one record per step.
            const uint32_t position = d.historyAddr(now) - back;
            const std::vector<uint8_t> rec = d.externalRecord(position, now);
            const double o2 = old ? sim::fieldValue(sim::kExternalRecordOld, rec, "Value0")
                                  : sim::fieldValue(sim::kExternalRecord, rec, "value0");
            EXPECT_NEAR(o2, 20.9, 0.6) << back;
            // The record written `back` periods ago, one period per record.
            const int64_t at = now - (now - 50000) % 60000 - int64_t(back - 1) * 60000;
            // The archived value must equal the live channel-0 value at that moment within 0.01.
            EXPECT_NEAR(o2, d.channelValueAt(0, at, -1), 0.01) << back;
        }
        // The first 50 measurement records are held to the same clean-air band.
        const auto &m = d.measurements();
        for (std::size_t i = 0; i < 50; ++i)
            EXPECT_NEAR(sim::fieldValue(sim::kMeasureRecord, m[i], "value0"), 20.9, 0.6) << i;
    }
}

// Channel numbers in options count from 1, so option 2 sets channel(1) and option 4 sets
// channel(3). Fields left out of an option are filled from the sensor row.
TEST(DemoOptions, ChannelOptionsSetTheChannelBlock)
{
    sim::DetectorModel d;
    // The channel is set up as the CO-double row, with its own range, two thresholds and the third
    // mixture.
    sim::applyChannelOption(d, sim::parseChannelOption("2:as=CO-double:range=0,250:thresholds=15,"
                                                       "60:pgs3=200"));
    sim::applyChannelOption(d, sim::parseChannelOption("4:gas=h2s:unit=ppm:sensor=ec:kys_csh=500"));
    const sim::WireBlock &c2 = d.channel(1);
    EXPECT_EQ(c2.word("gas"), 2u);
    EXPECT_EQ(c2.word("sensor_type"), 4u);
    EXPECT_EQ(c2.word("Unitp"), 4u);
    EXPECT_FLOAT_EQ(float(c2.value("EndRange")), 250);
    EXPECT_FLOAT_EQ(float(c2.value("EndMeasure")), 500) << "from the sensor row";
    EXPECT_FLOAT_EQ(float(c2.value("Porog0")), 15);
    EXPECT_FLOAT_EQ(float(c2.value("Porog1")), 60);
    EXPECT_FLOAT_EQ(float(c2.value("Porog2")), 20) << "from the sensor row";
    EXPECT_FLOAT_EQ(float(c2.value("PGS1")), 200);
    // Setting a double sensor on channel 2 moves the block of channel 5 to 0x2800.
    EXPECT_EQ(d.channelBase(4), 0x2800) << "a double sensor moves channel 5";
    const sim::WireBlock &c4 = d.channel(3);
    EXPECT_EQ(c4.word("gas"), 6u);
    EXPECT_EQ(c4.word("gas_scrin"), 6u);
    EXPECT_EQ(c4.word("Unitp_scrin"), 3u);
    EXPECT_EQ(c4.word("sensor_type"), 0u);
    EXPECT_FLOAT_EQ(float(c4.value("kys_csh")), 500);

    EXPECT_EQ(sim::parseChannelOption("5:gas=3:detector=1").detector, 1);
    // Channel numbers 0 and 6, missing or unknown values, unknown fields, as combined with gas,
    // and a detector index of 40 are all rejected.
    for (const char *bad :
         {"0:gas=CO", "6:gas=CO", "1", "1:gas=XYZ", "1:unit=furlongs", "1:range=5",
          "1:thresholds=1,2,3,4,5", "1:nosuchfield=1", "1:EndRange=abc", "1:gas=CO:as=O2",
          "1:as=unobtainium", "1:detector=40", "x:gas=CO", "1:gas"})
        EXPECT_THROW(sim::parseChannelOption(bad), std::invalid_argument) << bad;
}

TEST(DemoOptions, LiveAndResultOptions)
{
    // c5 names field v27, and times given in seconds are stored in milliseconds, as 90 → 90000.
    const sim::LiveOption o = sim::parseLiveOption(
        "c5=0.4:amp=0.3:period=90:bump=4:every=240:length=40:step=0.1:min=0:detector=1");
    EXPECT_EQ(o.field, "v27");
    EXPECT_EQ(o.detector, 1);
    EXPECT_DOUBLE_EQ(o.wave.base, 0.4);
    EXPECT_EQ(o.wave.periodMs, 90000);
    EXPECT_EQ(o.wave.bumpEveryMs, 240000);
    EXPECT_EQ(o.wave.bumpLengthMs, 40000);
    EXPECT_DOUBLE_EQ(o.wave.min, 0);
    // Other names map to their own fields: adc3 to v6, and errors to errorCell.
    EXPECT_EQ(sim::parseLiveOption("adc3=1.7").field, "v6");
    EXPECT_EQ(sim::parseLiveOption("errors=0x00030000").field, "errorCell");
    EXPECT_DOUBLE_EQ(sim::parseLiveOption("temp=-12.5:ramp=-0.1").wave.base, -12.5);
    // The list includes a channel beyond c5, a bump lasting 20 s every 10 s, a min above max and a
    // negative step or period.
    for (const char *bad : {"c6=1", "clock=1", "c1", "c1=abc", "c1=1:amp=1", "c1=1:bump=2",
                            "c1=1:bump=2:every=10:length=20", "c1=1:min=5:max=1", "c1=1:step=-1",
                            "c1=1:period=-5", "c1=1:speed=3"})
        EXPECT_THROW(sim::parseLiveOption(bad), std::invalid_argument) << bad;

    sim::DetectorModel d;
    // A bare code sets every channel, so channels 0 and 4 both read 9.
    sim::applyCorrectionResult(d, sim::parseCorrectionResult("9"));
    // Applied after the bare 9, 2=5 overrides only index 1.
    sim::applyCorrectionResult(d, sim::parseCorrectionResult("2=5"));
    EXPECT_EQ(d.behaviour().correctionResult[0], 9);
    EXPECT_EQ(d.behaviour().correctionResult[1], 5) << "channel 2 is the command's channel 1";
    EXPECT_EQ(d.behaviour().correctionResult[4], 9);
    EXPECT_EQ(sim::parseCorrectionResult("1=0:detector=2").detector, 2);
    // The board test result keeps its code and its detector.
    EXPECT_EQ(sim::parseBoardTestResult("3:detector=1").code, 3);
    for (const char *bad : {"256", "6=1", "0=1", "-1", "1=x", "1:channel=2"})
        EXPECT_THROW(sim::parseCorrectionResult(bad), std::invalid_argument) << bad;
    for (const char *bad : {"", "300", "1:what=2"})
        EXPECT_THROW(sim::parseBoardTestResult(bad), std::invalid_argument) << bad;

    // The loader status and the detector index are read apart.
    const sim::LoaderOption loader = sim::parseLoaderOption("2:detector=1");
    EXPECT_EQ(loader.status, 2u);
    EXPECT_EQ(loader.detector, 1);
    // Without a detector, the option gives -1.
    EXPECT_EQ(sim::parseLoaderOption("1").detector, -1);
    for (const char *bad : {"", "0", "x", "1:detector=40", "1:what=2"})
        EXPECT_THROW(sim::parseLoaderOption(bad), std::invalid_argument) << bad;
}

// A detector started in its loader answers only loader frames, as one whose programming was cut
// short by a power loss; the one beside it answers as usual.
TEST(DemoOptions, SelvorSimStartsADetectorInItsLoader)
{
    // Only detector 1 starts in its loader, with status 3, so the first path reaches normal
    // firmware.
    QProcess sim;
    QStringList paths;
    startSim(sim, {"--count", "2", "--loader", "3:detector=1"}, paths);
    // The helper cannot end this test itself, so a skip or fatal failure inside it is checked
    // here.
    if (IsSkipped() || HasFatalFailure())
        return;
    Client first(paths[0].toStdString());
    Client second(paths[1].toStdString());
    ASSERT_TRUE(first.ok() && second.ok());

    // A loader status request (command 0xD0) with address and length 0.
    const std::vector<uint8_t> status = loader(0xD0, 0, 0);
    // Only an 8-byte reply carries the status at byte 2; any other size gives all ones, so a wrong
    // length fails the comparison.
    auto statusWord = [](const std::vector<uint8_t> &reply) {
        return reply.size() == 8 ? modbus::getBe32(reply, 2) : 0xFFFFFFFFu;
    };
    // Reading 16 registers gives 37 bytes: 3 header bytes, 32 data bytes and 2 CRC bytes.
    first.send(read3(0x00E0, 16));
    EXPECT_EQ(first.receive(37).size(), 37u);
    first.send(status);
    EXPECT_EQ(statusWord(first.receive(8)), 0u) << "the firmware: no loader runs";
    second.send(read3(0x00E0, 16));
    // A 300 ms quiet time is enough here, since the loader is expected to stay silent.
    EXPECT_TRUE(second.receive(37, 300).empty()) << "the loader does not identify itself";
    second.send(status);
    // The loader reports the status given on the command line.
    EXPECT_EQ(statusWord(second.receive(8)), 3u);

    // The simulator is stopped and waited for so that it does not outlive the test.
    sim.kill();
    sim.waitForFinished(5000);
}

// The options reach the right detector of a running selvor-sim.
TEST(DemoOptions, SelvorSimSetsItsDetectorsUpFromTheCommandLine)
{
    QProcess sim;
    QStringList paths;
    // The presets are given in detector order. Options without a detector apply to every detector,
    // and options with one apply to that detector only.
    startSim(sim,
             {"--count", "2", "--preset", "double,four-gas", "--correction-result",
              "2=5:detector=0", "--board-test-result", "3", "--live", "c1=12.5", "--channel",
              "2:gas=NO2:detector=1"},
             paths);
    if (IsSkipped() || HasFatalFailure())
        return;
    Client first(paths[0].toStdString());
    Client second(paths[1].toStdString());
    ASSERT_TRUE(first.ok() && second.ok());

    // A 32-bit big-endian word at `at`, or all ones when the reply is too short to hold it.
    auto word = [](const std::vector<uint8_t> &reply, std::size_t at) {
        return reply.size() >= at + 4 ? modbus::getBe32(reply, at) : 0xFFFFFFFFu;
    };
    first.send(read3(0x00E0, 16));
    // The second word of the identification data differs between the two presets.
    EXPECT_EQ(word(first.receive(37), 3 + 4), 0x30000018u);
    second.send(read3(0x00E0, 16));
    EXPECT_EQ(word(second.receive(37), 3 + 4), 0x10000001u);

    // A correction command: the channel as a 32-bit word and 45 in BCD, written with a count word
    // of 2.
    auto correction = [](uint32_t channel) {
        std::vector<uint8_t> data;
        modbus::putBe32(data, channel);
        modbus::putBcd(data, 45);
        return write16(0xC010, 2, data);
    };
    // Channel 1 of the command is channel 2 of the option 2=5, so this detector answers with code
    // 5.
    first.send(correction(1));
    std::vector<uint8_t> r = first.receive(8);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2], 5);
    // Channel 0 had no code set, so it answers 0.
    first.send(correction(0));
    r = first.receive(8);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2], 0);
    // Detector 1 gets the same command and has no code set.
    second.send(correction(1));
    r = second.receive(8);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2], 0) << "the code was for detector 0 only";

    std::vector<uint8_t> test;
    modbus::putBe32(test, 0);
    modbus::putBe32(test, 1);
    // Two 32-bit words sent to 0xC020 with a count word of 0.
    second.send(write16(0xC020, 0, test));
    r = second.receive(8);
    ASSERT_EQ(r.size(), 8u);
    // The board test result had no detector, so detector 1 answers with code 3 too.
    EXPECT_EQ(r[2], 3);

    // 56 registers give 117 bytes: 3 header bytes, 112 data bytes and 2 CRC bytes.
    second.send(read3(0xA000, 56));
    r = second.receive(117);
    ASSERT_EQ(r.size(), 117u);
    // The first BCD value of this block is the c1 live value, which reaches detector 1.
    EXPECT_FLOAT_EQ(modbus::getBcd(r, 3), 12.5f);
    // 60 registers give 125 bytes. The word at data offset 8 holds the gas code: 4 for NO2, 2 for
    // CO.
    second.send(read3(0x2000, 60));
    EXPECT_EQ(word(second.receive(125), 3 + 8), 4u) << "channel 2 of detector 1 shows NO2";
    first.send(read3(0x2000, 60));
    EXPECT_EQ(word(first.receive(125), 3 + 8), 2u) << "detector 0 keeps its CO";

    sim.kill();
    sim.waitForFinished(5000);
}
