// The sensor installation: the sensor entries, a channel filled from the catalogue and the
// variant, the choice cleared by a channel change, and the whole channel written and read back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/sensor_catalogue.h"
#include "data/text_format.h"
#include "settings/factory_setup_window.h"
#include "settings/sensor_installation_window.h"
#include "tests/settings/settings_window_fixture.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"

using namespace settings_test;
using sim::CommandClass;

TEST(SensorInstallationModel, EntriesFillAndRanges)
{
    const std::vector<TSensorEntry> &e = sensorEntries();
    EXPECT_EQ(e.size(), 57u);
    EXPECT_EQ(e[0].row, nullptr);
    EXPECT_EQ(e[33].row, nullptr);
    EXPECT_EQ(e[34].row->gas, 129);

    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.SystemParametr.AKBType = AKB_saft2600;
    CreateNewCell(r, 1, *e[2].row, 0x01020304, {});
    const TTypeDataCell &c = r.cell[1];
    EXPECT_EQ(c.gas, e[2].row->gas);
    EXPECT_EQ(c.porog_enable, 0x101);
    EXPECT_EQ(c.data_correct, 0x01020304);
    EXPECT_FLOAT_EQ(c.press[0], 999.92f);
    EXPECT_EQ(c.autoCalibrovka, 1);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(c.FeatyreVect[s], nullptr); // no files: kind 0 and no file
    CreateNewCell(r, -1, *e[2].row, 0, {});   // no channel: nothing, no crash

    // PGS[1] follows a smaller end of range.
    struct Row
    {
        const char *end;
        float pgsBefore, pgsAfter;
    };
    for (const Row &row : {Row{"50", 45, 45}, Row{"40", 45, 32}}) {
        TTypeDevaseStructure a = r;
        a.cell[1].PGS[1] = row.pgsBefore;
        const std::string ranges[4] = {"0", row.end, "0", "25,5"};
        const TSettingsWrite w = storeInstallation(a, 1, e[2].row, ranges);
        ASSERT_TRUE(w.problem.empty()) << w.problem;
        EXPECT_FLOAT_EQ(a.cell[1].PGS[1], row.pgsAfter);
        EXPECT_FLOAT_EQ(a.cell[1].EndMeasure, 25.5f);
        EXPECT_EQ(w.commands, std::vector<TTypeCommand>{Write_command_Cell_1});
    }
    // One range that does not parse: none is stored.
    TTypeDevaseStructure b = r;
    const std::string bad[4] = {"1", "2", "x", "4"};
    EXPECT_FALSE(storeInstallation(b, 1, e[2].row, bad).problem.empty());
    EXPECT_EQ(b.cell[1].startRange, r.cell[1].startRange);
    EXPECT_EQ(storeInstallation(b, -1, e[2].row, bad).problem, C_Msg_NoChannelOrSensor);
}

// The list as the installation shows it, entry by entry: two separators of dashes, every
// infra-red module named with its maker (the CxHy ones too, which otherwise read alike).
TEST(SensorInstallationModel, EntriesReadAsTheCataloguesGiveThem)
{
    const char *const expected[] = {"--------------------------",
                                    "ЭХД O2",
                                    "ЭХД CO",
                                    "ЭХД NO",
                                    "ЭХД NO2",
                                    "ЭХД SO2",
                                    "ЭХД H2S",
                                    "ЭХД HCl",
                                    "ЭХД NH3",
                                    "ЭХД Cl2",
                                    "ЭХД RSH",
                                    "ТХД ТХ(M)",
                                    "ИКД CO2",
                                    "ИКД C3H8",
                                    "ИКД ΣCH",
                                    "ИКД CH4",
                                    "ЭХД CH3OH",
                                    "ИКД C2H6",
                                    "ЭХД CH2O",
                                    "ЭХД HCN",
                                    "ТХД ТХ(П)",
                                    "ТХД ТХ(Г)",
                                    "ИКД Оптосенс CH4",
                                    "ИКД Оптосенс C3H8",
                                    "ИКД Оптосенс ΣCH",
                                    "ИКД Оптосенс CxHy",
                                    "ИКД Оптосенс CO2",
                                    "ИКД Кордалит CH4",
                                    "ИКД Кордалит C3H8",
                                    "ИКД Кордалит ΣCH",
                                    "ИКД Кордалит CxHy",
                                    "ИКД Кордалит CO2",
                                    "ЭХД СО/Н2S",
                                    "--------------------------",
                                    "ФИД i-C4H8"};
    const std::vector<TSensorEntry> &e = sensorEntries();
    ASSERT_EQ(e.size(), 57u);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(e[i].name, expected[i]) << "entry " << i;
    EXPECT_EQ(e[56].name, "ФИД C8H8");
    for (std::size_t i = 34; i < e.size(); ++i)
        EXPECT_EQ(e[i].name.rfind("ФИД ", 0), 0u) << "entry " << i;
    // No two entries that choose a sensor read alike.
    for (std::size_t i = 0; i < e.size(); ++i)
        for (std::size_t j = i + 1; j < e.size(); ++j)
            if (e[i].row && e[j].row) {
                EXPECT_NE(e[i].name, e[j].name) << i << " and " << j;
            }
}

// The variant's check by kys_PGA_enable of the channel: 0 lets only the default gas or a
// thermocatalytic or infra-red module in, 1 the default gas or anything where there is none,
// any other value everything.
TEST(SensorInstallationModel, TheVariantDecidesWhichSensorsAChannelTakes)
{
    const TTypeDecriptionCell *co = &DecriptionCell[2];
    const TTypeDecriptionCell *h2s = &DecriptionCell[6];
    const TTypeDecriptionCell *thermo = &DecriptionCell[11];
    const TTypeDecriptionCell *opto = &DecriptionCell_R4[0];
    const TTypeDecriptionCell *kordal = &DecriptionCell_R4[5];
    ASSERT_EQ(co->gas, 2);
    ASSERT_EQ(h2s->gas, 6);
    ASSERT_EQ(thermo->physics, eCell_TXD);
    ASSERT_EQ(opto->physics, eCell_ZeduDezuv_UART);
    ASSERT_EQ(kordal->physics, eCell_OptoKordal_UART);
    const struct
    {
        const char *what;
        uint8_t enable;
        const TTypeDecriptionCell *def;
        const TTypeDecriptionCell *sensor;
        bool allowed;
    } rows[] = {
        {"0, default CO: CO", 0, co, co, true},
        {"0, default CO: H2S", 0, co, h2s, false},
        {"0, default CO: thermocatalytic", 0, co, thermo, true},
        {"0, default CO: Optosens", 0, co, opto, true},
        {"0, default CO: Kordalit", 0, co, kordal, true},
        {"1, no default: H2S", 1, nullptr, h2s, true},
        {"1, default CO: CO", 1, co, co, true},
        {"1, default CO: thermocatalytic", 1, co, thermo, false},
        {"2, default CO: H2S", 2, co, h2s, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TTypeDev model{};
        model.Dcell[1] = row.def;
        model.Kus[1].kys_PGA_enable = row.enable;
        EXPECT_EQ(sensorAllowed(model, 1, *row.sensor), row.allowed);
    }
}

// A gain of 200 from the model table becomes 10000, except for oxygen, which keeps 200; a
// channel with kys_PGA_enable takes the sensor's own amplifier gain.
TEST(SensorInstallationModel, TheGainOf200BecomesTenThousandButForOxygen)
{
    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.SystemParametr.AKBType = AKB_saft2600;
    const TTypeDev &M = getIndexDevListing(r.TypeDev, r.SystemParametr.AKBType & 0xFF);
    int channel = -1;
    for (int c = 0; c < 4 && channel < 0; ++c)
        if (M.Kus[c].kys_csh == 200)
            channel = c;
    ASSERT_GE(channel, 0) << "a variant channel with the gain 200";
    CreateNewCell(r, channel, DecriptionCell[2], 0, {}); // CO
    EXPECT_FLOAT_EQ(r.cell[channel].kys_csh, 10000);
    CreateNewCell(r, channel, DecriptionCell[1], 0, {}); // O2
    EXPECT_FLOAT_EQ(r.cell[channel].kys_csh, 200);
    EXPECT_EQ(r.cell[channel].kys_PGA_enable, M.Kus[channel].kys_PGA_enable);
    if (M.Kus[channel].kys_PGA_enable != 0) {
        EXPECT_FLOAT_EQ(r.cell[channel].kys_PGA, float(DecriptionCell[1].Kys));
    } else {
        EXPECT_FLOAT_EQ(r.cell[channel].kys_PGA, M.Kus[channel].kys_PGA);
    }
}

TEST(SensorInstallationModel, KindChangeDropsAChoiceOfAnotherKind)
{
    TTypeDataCell c;
    auto f = std::make_shared<TFeaturesData>();
    f->mtype = 1;
    c.FeatyreVect[0] = f;
    c.FeatureIndex[0] = 3;
    setSlotKind(c, 0, 1);
    EXPECT_EQ(c.FeatyreVect[0], f);
    setSlotKind(c, 0, 0);
    EXPECT_EQ(c.FeatyreVect[0], nullptr);
    EXPECT_EQ(c.FeatureIndex[0], -1);
}

class SensorInstallation : public InstallableDetectorFixture
{
protected:
    std::unique_ptr<TufmSetCell> openInstall()
    {
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &deviceListLink();
        auto w = std::make_unique<TufmSetCell>(ctx);
        w->SetDataDev();
        return w;
    }
    static void choose(QComboBox *box, int pos)
    {
        box->setCurrentIndex(pos);
        Q_EMIT box->activated(pos);
    }
    static bool done(TufmSetCell &w)
    {
        return waitUntil([&] {
            w.Timer1Timer();
            return !w.run.running();
        });
    }
};

// A characteristic file that cannot be read is left out of the window's list and named, with
// its reason, in one message when the window is bound; the readable files are all there. The
// message is shown once, not again by the next window that loads the same files.
TEST_F(SensorInstallation, AnUnreadableCharacteristicFileIsNamedWhenTheListLoads)
{
    TFeaturesData good;
    good.mtype = 1;
    good.mGas = "CO";
    good.mleng = 1;
    good.arrayCount = 2;
    good.data = {{20}, {1}};
    good.nameFile = "temp_Kus_CO_.feature";
    ASSERT_TRUE(WriteFeaturesToNewFile(good).ok);
    const QString features = home.filePath(QStringLiteral("features"));
    QFile(features + QStringLiteral("/empty.feature")).open(QIODevice::WriteOnly);
    QFile big(features + QStringLiteral("/big.feature"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(qsizetype(C_FeatureFile_MaxBytes + 1), ';'));
    big.close();

    platform::DialogStep step;
    step.text = QStringLiteral("empty.feature");
    step.textIsPart = true;
    step.onShow = [](const platform::DialogRecord &r) {
        EXPECT_TRUE(r.text.contains(QStringLiteral("файл пуст"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("big.feature"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("больше допустимого"))) << r.text.toStdString();
    };
    dialogs->expect(step);
    auto w = openInstall();
    dialogs.expectUsedUp();
    ASSERT_EQ(w->features().size(), 1u);
    EXPECT_EQ(w->features()[0]->mGas, "CO");

    // The engineer has been told: the next windows to load the same files stay silent.
    auto again = openInstall();
    EXPECT_EQ(again->features().size(), 1u);
    ToolWindowContext ctx;
    ctx.pair = pair;
    ctx.link = &deviceListLink();
    const std::unique_ptr<TfmSettingDevice> factory = std::make_unique<TfmSettingDevice>(ctx);
    factory->Timer1->stop();
}

TEST_F(SensorInstallation, InstalledAndReadBack)
{
    auto w = openInstall();
    EXPECT_EQ(ufmSetCell(), w.get());
    const TTypeDecriptionCell *row = sensorEntries()[2].row;
    const TTypeDataCell before = record().cell[1];
    ASSERT_NE(before.gas, row->gas);
    choose(w->ComboBox1, 2); // channel 2
    choose(w->ComboBox2, 2);
    // The choice fills the window's copy; the record holds what the detector holds.
    EXPECT_EQ(record().cell[1].gas, before.gas);
    EXPECT_EQ(w->Edit2->text(), QString::fromStdString(ConvertRangeSingleToString(row->EndRange)));

    // A channel change clears the sensor: the write refuses and nothing is sent.
    choose(w->ComboBox1, 3);
    EXPECT_EQ(w->sensor(), nullptr);
    dialogs->expectMessage(QString::fromUtf8(C_Msg_NoChannelOrSensor));
    w->SpeedButton1->click();
    EXPECT_TRUE(adapter->handler()->log().empty());

    choose(w->ComboBox1, 2);
    choose(w->ComboBox2, 2);
    w->Edit4->setText(QStringLiteral("12.5"));
    adapter->detector().behaviour().strictBracket = true;
    dialogs->expectMessage(QString::fromUtf8(C_Msg_InstallDone));
    w->SpeedButton1->click();
    ASSERT_TRUE(done(*w));
    EXPECT_EQ(classes(),
              (std::vector<CommandClass>{CommandClass::WriteKey, CommandClass::WholeChannelWrite,
                                         CommandClass::WriteKey}));
    EXPECT_EQ(adapter->detector().channel(1).word("gas"), row->gas);
    EXPECT_FLOAT_EQ(adapter->detector().channel(1).value("EndMeasure"), 12.5f);
    EXPECT_EQ(adapter->detector().slot(1, 0).points.size(), 0u);
    readSettings();
    EXPECT_EQ(record().cell[1].gas, row->gas);
    EXPECT_FLOAT_EQ(record().cell[1].EndMeasure, 12.5f);

    // The link lost mid-write of another sensor: the record keeps what the detector held, and
    // the window shows it with no sensor chosen.
    choose(w->ComboBox2, 3);
    w->Edit4->setText(QStringLiteral("33"));
    adapter->unplugAfterFrames(1);
    dialogs->expectMessage(
        QStringLiteral("Запись не подтверждена: канал 2 — газоанализатор не отвечает."));
    w->SpeedButton1->click();
    ASSERT_TRUE(done(*w));
    EXPECT_EQ(record().cell[1].gas, row->gas);
    EXPECT_FLOAT_EQ(record().cell[1].EndMeasure, 12.5f);
    EXPECT_EQ(w->sensor(), nullptr);
    EXPECT_EQ(w->Edit4->text(), QString::fromStdString(ConvertRangeSingleToString(12.5f)));
    w.reset();
    EXPECT_EQ(ufmSetCell(), nullptr);
}

// Another window's write of one channel, confirmed by the detector, as any window sends it.
void writeChannelElsewhere(const TDevicePair &pair, int channel,
                           const std::function<void(TTypeDataCell &)> &change)
{
    const std::optional<TBatchOutcome> outcome =
        writeElsewhere(deviceListLink(), pair, TTypeCommand(Write_command_Cell_0 + channel),
                       [&](TTypeDevaseStructure &r) { change(r.cell[channel]); });
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->failed()) << outcome->describe();
}

// The sensor chosen, then another window writes the same channel: the installation goes out onto
// what the detector holds then, so the other window's value that the sensor does not set stays.
// A channel shown without a sensor chosen follows the other window's write.
TEST_F(SensorInstallation, TheWriteGoesOntoTheChannelAsTheDetectorHoldsItThen)
{
    auto w = openInstall();
    const TTypeDecriptionCell *row = sensorEntries()[2].row;
    choose(w->ComboBox1, 2);
    choose(w->ComboBox2, 2);
    const int32_t theirs = record().cell[1].porog_blok_enable ^ 0x0101;
    writeChannelElsewhere(pair, 1, [&](TTypeDataCell &c) { c.porog_blok_enable = theirs; });
    ASSERT_EQ(adapter->detector().channel(1).word("porog_blok_enable"), uint32_t(theirs));

    dialogs->expectMessage(QString::fromUtf8(C_Msg_InstallDone));
    w->SpeedButton1->click();
    ASSERT_TRUE(done(*w));
    EXPECT_EQ(adapter->detector().channel(1).word("gas"), row->gas);
    EXPECT_EQ(adapter->detector().channel(1).word("porog_blok_enable"), uint32_t(theirs));
    EXPECT_EQ(record().cell[1].porog_blok_enable, theirs);

    choose(w->ComboBox1, 3);
    writeChannelElsewhere(pair, 2, [](TTypeDataCell &c) { c.EndMeasure = 42.5f; });
    EXPECT_EQ(w->Edit4->text(), QString::fromStdString(ConvertRangeSingleToString(42.5f)));
}

// A characteristic file chosen for a slot and confirmed by the detector stays the record's
// reference after the window that loaded it is closed: the detector still holds it.
TEST_F(SensorInstallation, AConfirmedCharacteristicOutlivesTheWindow)
{
    auto w = openInstall();
    const TTypeDecriptionCell *row = sensorEntries()[2].row;
    ASSERT_EQ(row->Feature[0], 1);
    auto file = std::make_shared<TFeaturesData>();
    file->mtype = 1;
    file->mleng = 3;
    file->arrayCount = 2;
    file->mGas = featureGasName(row->gas);
    file->mNote = "проба";
    file->data = {{-20, 20, 50}, {1.5f, 1.0f, 0.75f}};
    w->setFeatures({file});
    choose(w->ComboBox1, 2);
    choose(w->ComboBox2, 2);
    EXPECT_EQ(w->Edit5->text(), QStringLiteral("проба"));
    EXPECT_EQ(record().cell[1].FeatyreVect[0], nullptr);
    dialogs->expectMessage(QString::fromUtf8(C_Msg_InstallDone));
    w->SpeedButton1->click();
    ASSERT_TRUE(done(*w));
    w.reset();
    const TTypeDataCell cell = record().cell[1];
    EXPECT_EQ(cell.FeatyreVect[0], file);
    EXPECT_EQ(cell.FeatureRead[0].mleng, 3);
    EXPECT_EQ(cell.FeatureRead[0].value(1, 2), 0.75f);
    EXPECT_EQ(adapter->detector().slot(1, 0).points.size(), 3u);
}
