// The gas-mixture correction through the program, over the real adapter port, against selvor-sim
// run as a program of its own: with a detector that answers its CO correction with failure code
// 3, and with two detectors whose channels of one gas measure in different units.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/device_connect_model.h"
#include "app/main_window.h"
#include "platform/string_grid.h"
#include "settings/gas_mixture_panel.h"
#include "settings/gas_mixture_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/e2e/pty_detector.h"
#include "tests/support/dialog_script.h"
#include "ui/elided_label.h"

namespace {

using namespace connection_test;

QString fullStatus(const TPanelDev &panel)
{
    return static_cast<const ElidedLabel *>(panel.NStatus)->fullText();
}

std::vector<QString> items(const QComboBox &box)
{
    std::vector<QString> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i));
    return out;
}

bool allIdle()
{
    return waitUntil([] { return linktest::allIdle(*ListDevice); });
}

QString simulatorProgram()
{
    return QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
}

// Starts selvor-sim with `args`: the terminals it lists on its first line, empty when it did not
// start.
std::string startSimulator(QProcess &simulator, const QStringList &args)
{
    simulator.start(simulatorProgram(), args);
    if (!simulator.waitForStarted(5000) || !simulator.waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(simulator.readLine()).trimmed().toStdString();
}

// What the engineer does first: a search that connects and synchronises every adapter, then the
// gas-mixture window with a panel for each detector, its timer stopped so that the test ticks it.
// Null, with the failure said, when any of it did not come about.
TfmCorretGas *gasMixtureOverBank(TMainForm &main, int detectors)
{
    Ftdi->ScanListingDevise();
    for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
        ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
    if (!allIdle() || ListDevice->Count() != detectors) {
        ADD_FAILURE() << "the search did not end with " << detectors << " detectors";
        return nullptr;
    }
    for (int i = 0; i < ListDevice->Count(); ++i) {
        for (TTypeCommand command : C_Sync_Commands)
            ListDevice->StartCommada_ThereaD(ListDevice->GetPair(i), command);
        ListDevice->StartCommada_ThereaD_exe(ListDevice->GetPair(i));
    }
    if (!allIdle()) {
        ADD_FAILURE() << "the synchronisation did not end";
        return nullptr;
    }
    main.ToolButton8->trigger();
    const std::vector<TfmCorretGas *> windows = windowsOf<TfmCorretGas>(main);
    if (windows.size() != 1u) {
        ADD_FAILURE() << "the gas-mixture window did not open once";
        return nullptr;
    }
    TfmCorretGas *w = windows.front();
    w->Timer1->stop();
    for (int i = 0; i < 3; ++i) {
        w->Timer1Timer();
        if (!allIdle()) {
            ADD_FAILURE() << "the panels' reads did not end";
            return nullptr;
        }
    }
    if (int(w->panelWidgets().size()) != detectors) {
        ADD_FAILURE() << "not one panel per detector";
        return nullptr;
    }
    return w;
}

// Two four-gas detectors [O2 CO H2S ТХ -], the second rejecting a correction of channel 2 (CO).
// Another window turns the first one's channel 2 into NO2 while the correction window is open:
// the window follows, and a CO mixture reaches the second detector alone, whose rejection its
// panel shows. Pressed again and the program left at once, the rejection is said once before
// the program ends.
TEST(GasMixtureSelvorSim, AChannelChangedElsewhereIsFollowedAndACarriedRejectionIsSaidAtTheExit)
{
    if (!QFileInfo(simulatorProgram()).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    QProcess simulator;
    const std::string paths =
        startSimulator(simulator, {"--count", "2", "--preset", "four-gas,four-gas", "--serial",
                                   "1001,1002", "--correction-result", "2=3:detector=1"});
    ASSERT_FALSE(paths.empty());
    e2e::ScopedPorts ports(paths);
    QTemporaryDir home;
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    testsupport::DialogScript dialogs;
    {
        TMainForm main;
        main.resize(1200, 900);
        main.show();
        TfmCorretGas *opened = gasMixtureOverBank(main, 2);
        ASSERT_TRUE(opened);
        TfmCorretGas &w = *opened;
        const TDevicePair first = ListDevice->GetPair(0);
        const TDevicePair second = ListDevice->GetPair(1);
        const TPanelDev &pa = *w.panelWidgets()[0];
        const TPanelDev &pb = *w.panelWidgets()[1];
        const std::vector<QString> fourGas{"O2, %vol", "CO, mg/m3", "H2S, mg/m3",
                                           QStringLiteral("ТХ(M), %lel")};
        EXPECT_EQ(items(*w.ComboBox1), fourGas);
        w.ComboBox1->setCurrentIndex(1);

        // The factory setup, say, writes NO2 into the first detector's channel 2.
        const std::optional<TBatchOutcome> changed = writeElsewhere(
            deviceListLink(), first, Write_command_Cell_1_do, [](TTypeDevaseStructure &r) {
                r.cell[1].gas = 4;
                r.cell[1].gas_scrin = 4;
            });
        ASSERT_TRUE(changed);
        ASSERT_FALSE(changed->failed()) << changed->describe();
        EXPECT_EQ(pa.StrGr->Cells(1, 0), QStringLiteral("NO2\nmg/m3"));
        std::vector<QString> withNo2 = fourGas;
        withNo2.push_back(QStringLiteral("NO2, mg/m3"));
        EXPECT_EQ(items(*w.ComboBox1), withNo2);
        EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("CO, mg/m3"));

        const auto press = [&] {
            w.Edit1->setText(QStringLiteral("190"));
            w.SpeedButton2->click();
        };
        press();
        EXPECT_EQ(fullStatus(pa), QStringLiteral("Нет канала CO."));
        for (int i = 0; i < 6 && w.model().panels()[1]->pending() != TPanelCommand::None; ++i) {
            ASSERT_TRUE(allIdle());
            w.Timer1Timer();
        }
        EXPECT_EQ(fullStatus(pb), QStringLiteral("Корректировка-ошибка №3"));

        // Pressed again and the program left before the window hears how it ended.
        ASSERT_TRUE(allIdle());
        for (const auto &p : w.model().panels())
            p->run().tick();
        press();
        ASSERT_TRUE(w.model().panels()[1]->run().committed());
        dialogs->expectMessage(C_Msg_ClosedDuringCorrection.arg(deviceListLink().name(second)) +
                               QStringLiteral("\nКорректировка-ошибка №3"));
        main.close();
        ASSERT_TRUE(waitUntil([] { return !ListDevice; })) << "the program ends after it";
        dialogs.expectUsedUp();
    }
    qunsetenv("SELVOR_HOME");
    simulator.kill();
    simulator.waitForFinished(5000);
}

// The corrections selvor-sim received, as its --verbose log (`log`) tells them from line `from` on:
// detector, channel and value; `from` moves past what was read.
struct Received
{
    int detector = 0;
    uint32_t ch = 0;
    float value = 0;
};
std::vector<Received> correctionsLogged(const QString &log, qsizetype &from)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    std::vector<Received> out;
    for (; from < lines.size() - 1; ++from) {
        // "[0] > 01 10 C0 00 ..."
        const QByteArray line = lines[from];
        const qsizetype mark = line.indexOf("] > ");
        if (!line.startsWith('[') || mark < 0)
            continue;
        const QByteArray bytes = QByteArray::fromHex(line.mid(mark + 4).replace(' ', ""));
        const std::vector<uint8_t> frame(bytes.begin(), bytes.end());
        const sim::Request r = sim::parseRequest(frame);
        if (r.cls != sim::CommandClass::Correction)
            continue;
        out.push_back(
            {line.mid(1, mark - 1).toInt(), modbus::getBe32(r.data, 0), modbus::getBcd(r.data, 4)});
    }
    return out;
}

// Two four-gas detectors whose added channels measure in different units: CH4 on channel 5 in
// %vol on the first and in %lel on the second, petrol on channel 3 as a photo-ionisation gas in
// mg/m3 and as an infrared one in %lel, and CO on channel 2 in ppm on both. Each CH4 and petrol
// item names its unit and reaches its own detector alone, with the value typed; the other
// detector's panel names the unit its channel measures in; CO in ppm is one item for both.
TEST(GasMixtureSelvorSim, ChannelsOfOneGasInTwoUnitsAreEachCorrectedByTheItemOfTheirUnit)
{
    if (!QFileInfo(simulatorProgram()).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    QTemporaryDir home;
    const QString log = home.filePath(QStringLiteral("selvor-sim.log"));
    QProcess simulator;
    simulator.setStandardErrorFile(log);
    const std::string paths = startSimulator(
        simulator, {"--verbose", "--count", "2", "--preset", "four-gas,four-gas", "--serial",
                    "1001,1002", "--channel", "5:gas=CH4:unit=%vol:detector=0", "--channel",
                    "5:gas=CH4:unit=%lel:detector=1", "--channel",
                    "3:gas=135:unit=mg/m3:sensor=pid:detector=0", "--channel",
                    "3:gas=201:unit=%lel:sensor=ore:detector=1", "--channel", "2:unit=ppm"});
    ASSERT_FALSE(paths.empty());
    e2e::ScopedPorts ports(paths);
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    testsupport::DialogScript dialogs;
    {
        TMainForm main;
        main.resize(1200, 900);
        main.show();
        TfmCorretGas *opened = gasMixtureOverBank(main, 2);
        ASSERT_TRUE(opened);
        TfmCorretGas &w = *opened;
        const QString lel = QStringLiteral("%lel");
        EXPECT_EQ(items(*w.ComboBox1),
                  (std::vector<QString>{"O2, %vol", "CO, ppm", "Бензин, " + lel,
                                        QStringLiteral("ТХ(M), %lel"), "CH4, " + lel,
                                        "Бензин, mg/m3", "CH4, %vol"}));
        // Each panel's header names the unit under the gas.
        EXPECT_EQ(w.panelWidgets()[0]->StrGr->Cells(4, 0), QStringLiteral("CH4\n%vol"));
        EXPECT_EQ(w.panelWidgets()[1]->StrGr->Cells(4, 0), "CH4\n" + lel);
        EXPECT_EQ(w.panelWidgets()[0]->StrGr->Cells(2, 0), QStringLiteral("Бензин\nmg/m3"));

        const struct
        {
            QString item;
            QString value;
            float sent;
            std::array<int, 2> cell; // -1: not corrected
            std::array<QString, 2> status;
        } cases[] = {
            {"CH4, %vol",
             "2.2",
             2.2f,
             {4, -1},
             {C_Status_CorrectOk, "Канал CH4 измеряет в " + lel + ": не корректируется."}},
            {"CH4, " + lel,
             "50",
             50,
             {-1, 4},
             {"Канал CH4 измеряет в %vol: не корректируется.", C_Status_CorrectOk}},
            {"Бензин, mg/m3",
             "7",
             7,
             {2, -1},
             {C_Status_CorrectOk, "Канал Бензин измеряет в " + lel + ": не корректируется."}},
            {"Бензин, " + lel,
             "7,5",
             7.5f,
             {-1, 2},
             {"Канал Бензин измеряет в mg/m3: не корректируется.", C_Status_CorrectOk}},
            {"CO, ppm", "100", 100, {1, 1}, {C_Status_CorrectOk, C_Status_CorrectOk}},
        };
        // Listed in the order of the simulator's terminals: panel d shows detector d.
        qsizetype logged = 0;
        correctionsLogged(log, logged);
        for (const auto &k : cases) {
            SCOPED_TRACE(k.item.toStdString());
            const int index = w.ComboBox1->findText(k.item);
            ASSERT_GE(index, 0);
            w.ComboBox1->setCurrentIndex(index);
            w.Edit1->setText(k.value);
            for (const auto &p : w.model().panels())
                p->run().tick();
            w.SpeedButton2->click();
            for (int i = 0; i < 6; ++i) {
                ASSERT_TRUE(allIdle());
                w.Timer1Timer();
            }
            ASSERT_TRUE(allIdle());
            const std::vector<Received> got = correctionsLogged(log, logged);
            for (int d = 0; d < 2; ++d) {
                SCOPED_TRACE(d);
                EXPECT_EQ(fullStatus(*w.panelWidgets()[std::size_t(d)]), k.status[std::size_t(d)]);
                std::vector<Received> mine;
                std::copy_if(got.begin(), got.end(), std::back_inserter(mine),
                             [d](const Received &r) { return r.detector == d; });
                const int cell = k.cell[std::size_t(d)];
                ASSERT_EQ(mine.size(), cell < 0 ? 0u : 1u);
                if (cell >= 0) {
                    EXPECT_EQ(mine[0].ch, uint32_t(cell));
                    EXPECT_FLOAT_EQ(mine[0].value, k.sent);
                }
            }
        }
        main.close();
        ASSERT_TRUE(waitUntil([] { return !ListDevice; }));
        dialogs.expectUsedUp();
    }
    qunsetenv("SELVOR_HOME");
    simulator.kill();
    simulator.waitForFinished(5000);
}

} // namespace
