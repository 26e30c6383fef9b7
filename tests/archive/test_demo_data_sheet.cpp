// The detectors `selvor-sim` shows a newcomer, as the program decodes them: read through the
// link's own frame builders and reply decoder, their data sheets name the gases, units, ranges
// and thresholds of real multi-gas detectors, and their live values move with simulated time
// and repeat for the same seed.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "archive/data_sheet_model.h"
#include "data/model_tables.h"
#include "link/command_set.h"
#include "sim/demo_detectors.h"
#include "sim/frame_handler.h"

namespace {

// The program's side of one exchange per command, on a detector answering in-process.
void exchange(sim::FrameHandler &h, TTypeDevaseStructure &record,
              std::initializer_list<TTypeCommand> commands, int64_t nowMs)
{
    // Each command takes the program's own path: the frame is built into a list, bound to the
    // record, handed to the in-process handler at the simulated time, and the reply is decoded
    // back into the record.
    for (TTypeCommand c : commands) {
        SCOPED_TRACE(int(c));
        TListInterfaseCommand command;
        command.TypeCommand = c;
        TIntermediateList list;
        CreateDataFromDevice(command, list, record);
        // One frame per command is expected; only the first element is sent.
        ASSERT_EQ(list.count(), 1u);
        TListInterfaseCommand sent = list.GetFirstElement();
        BindCommandBeforeSend(sent, record);
        const std::optional<sim::Delivery> reply = h.handle(sent.buff, nowMs);
        ASSERT_TRUE(reply);
        // An ASSERT failing here returns from exchange alone, so later commands of the list are
        // not sent, and the caller goes on with a partly filled record.
        ASSERT_EQ(GetDataFromDevice(sent, reply->bytes, record), ReplyResult::Accepted);
    }
}

TTypeDevaseStructure synchronised(sim::FrameHandler &h, int64_t nowMs = 0)
{
    // The record starts default-constructed, and the eight reads fill the version, service
    // parameters, five channel registers and live values that the sheet is built from.
    TTypeDevaseStructure r;
    exchange(h, r,
             {Read_command_reg_VersionDevise, Read_command_reg_Servese_parametr,
              Read_command_reg_Channal1, Read_command_reg_Channal2, Read_command_reg_Channal3,
              Read_command_reg_Channal4, Read_command_reg_Channal5, Read_Scan_parametr},
             nowMs);
    return r;
}

// The seed sets the simulated live values. An unknown preset is reported as a failure but still
// returns a handler without the preset, so the checks after it fail rather than crash.
std::unique_ptr<sim::FrameHandler> demo(const char *preset, uint32_t seed = 1)
{
    sim::DetectorConfig c;
    c.seed = seed;
    auto h = std::make_unique<sim::FrameHandler>(c);
    const sim::DemoPreset *p = sim::findPreset(preset);
    EXPECT_TRUE(p) << preset;
    if (p)
        sim::applyPreset(h->detector(), *p);
    return h;
}

struct SheetCase
{
    const char *preset;
    const char *model;
    // Rows of the channel table, one text per channel column: gas, unit, range, ПГС3,
    // threshold 1, threshold 2.
    std::vector<std::vector<std::string>> rows;
};

} // namespace

TEST(DemoDataSheet, EachPresetReadsLikeARealDetector)
{
    const SheetCase cases[] = {
        {"four-gas",
         "СЕЛВОР-17Т5-01",
         {{"O2", "CO", "H2S", "ТХ(M)"},
          {"%vol", "mg/m3", "mg/m3", "%lel"},
          {"0.0 - 30.0", "0.0 - 200.0", "0.0 - 40.0", "0.0 - 50.0"},
          {"28.0", "190.0", "35.0", "45.0"},
          {"23.0", "20.0", "10.0", "7.0"},
          {"19.0", "50.0", "25.0", "12.0"}}},
        {"infrared",
         "СЕЛВОР-17Т5.4-25",
         {{"O2", "CO2", "ТХ(M)", "CH4"},
          {"%vol", "%vol", "%lel", "%lel"},
          {"0.0 - 30.0", "0.00 - 1.50", "0.0 - 50.0", "0.0 - 100.0"},
          {"28.0", "1.50", "45.0", "95.0"},
          {"23.0", "0.20", "7.0", "7.0"},
          {"19.0", "0.50", "12.0", "12.0"}}},
        {"double",
         "СЕЛВОР-17Т5.4-24",
         {{"O2", "CO", "CO", "ТХ(M)", "H2S"},
          {"%vol", "mg/m3", "mg/m3", "%lel", "mg/m3"},
          {"0.0 - 30.0", "0.0 - 200.0", "0.0 - 500.0", "0.0 - 50.0", "0.0 - 100.0"},
          {"28.0", "190.0", "400.0", "45.0", "50.0"},
          {"23.0", "20.0", "20.0", "7.0", "5.0"},
          {"19.0", "50.0", "100.0", "12.0", "25.0"}}},
    };
    // Each expected row k is compared with table row tableRow[k]: gas 0, unit 1, range 3, ПГС3 6,
    // threshold 1 7, threshold 2 8. Row 2 is checked separately for the correction date, and rows
    // 4 and 5 are not compared.
    const int tableRow[] = {0, 1, 3, 6, 7, 8};
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(c.preset);
        auto h = demo(c.preset);
        const TTypeDevaseStructure r = synchronised(*h);
        // The model is looked up by the device type together with the low byte of AKBType.
        EXPECT_EQ(getIndexDevListing(r.TypeDev, r.SystemParametr.AKBType & 0xFF).name, c.model);
        const TDataSheetChannels channels = FaindCountChannal(r);
        // The channel count must match the expected columns, for example five for "double", or the
        // column loop below would read past the table.
        ASSERT_EQ(channels.CountChannal, int(c.rows[0].size()));
        const auto table = FillGradDataSensor(r, channels);
        for (std::size_t k = 0; k < std::size(tableRow); ++k)
            for (std::size_t col = 0; col < c.rows[k].size(); ++col) {
                SCOPED_TRACE(table[std::size_t(tableRow[k])][0]);
                // Column 0 of a table row is its label, so channel col is read from column col +
                // 1.
                EXPECT_EQ(table[std::size_t(tableRow[k])][col + 1], c.rows[k][col]);
            }
        // Every channel with a gas was corrected on a real date.
        for (std::size_t col = 0; col < c.rows[0].size(); ++col)
            EXPECT_NE(table[2][col + 1].find("2025"), std::string::npos) << table[2][col + 1];
    }
}

TEST(DemoDataSheet, TheDoubleSensorsSecondGasIsReadFromItsHalfOfChannelThree)
{
    auto h = demo("double");
    const TTypeDevaseStructure r = synchronised(*h);
    // Channel 5 of the double sensor reads from the address checked here, and cells 2 and 4 share
    // one sensor's physics while cell 4 carries H2S.
    EXPECT_EQ(GetAddrAddChannal(5, r), 0x3800);
    EXPECT_EQ(r.cell[2].physics, eCell_EXZ_COH2S);
    EXPECT_EQ(r.cell[4].physics, eCell_EXZ_COH2S);
    EXPECT_EQ(r.cell[4].gas, eCell_H2S);
}

TEST(DemoDataSheet, LiveValuesMoveWithSimulatedTimeAndRepeatForTheSameSeed)
{
    // a and b share seed 7, so every polled value must match; other uses seed 8 and must drift
    // apart.
    auto a = demo("infrared", 7);
    auto b = demo("infrared", 7);
    auto other = demo("infrared", 8);
    int moved = 0;
    std::vector<float> previous;
    // There are 121 polls, 5 s apart over 10 simulated minutes. moved counts the polls whose
    // tracked values differ from the poll before, so more than 100 of the 120 chances must change.
    for (int64_t t = 0; t <= 600000; t += 5000) {
        SCOPED_TRACE(t);
        TTypeDevaseStructure ra, rb, ro;
        exchange(*a, ra, {Read_Scan_parametr}, t);
        exchange(*b, rb, {Read_Scan_parametr}, t);
        exchange(*other, ro, {Read_Scan_parametr}, t);
        const float *conc = ra.MeasurParametr.Conc;
        for (std::size_t i = 0; i < C_Conc_Count; ++i)
            EXPECT_EQ(conc[i], rb.MeasurParametr.Conc[i]) << i;
        // O2 about 20.9 %vol, the others near zero and below their first thresholds.
        EXPECT_NEAR(conc[0], 20.9, 0.6);
        EXPECT_GE(conc[2], 0);
        EXPECT_LT(conc[2], 0.2);
        EXPECT_GE(conc[3], 0);
        EXPECT_LT(conc[3], 7);
        EXPECT_GE(conc[27], 0);
        EXPECT_LT(conc[27], 7);
        EXPECT_NEAR(conc[14], 22.5, 1);   // detector temperature
        EXPECT_NEAR(conc[17], 1001.3, 1); // pressure, hPa
        // The tracked values are O2 (0), channels 2 and 3, and channel 27, the same ones bounded
        // above.
        const std::vector<float> now = {conc[0], conc[2], conc[3], conc[27]};
        if (!previous.empty() && now != previous)
            ++moved;
        previous = now;
        // The first poll is not compared across seeds. From the second poll on, the first four
        // concentrations must differ from the other seed's.
        if (t > 0) {
            EXPECT_NE(std::vector<float>(conc, conc + 4),
                      std::vector<float>(ro.MeasurParametr.Conc, ro.MeasurParametr.Conc + 4))
                << "another seed moves on its own";
        }
    }
    EXPECT_GT(moved, 100) << "a scanner polling every 5 s sees the channels move";
}
