// The gas-mixture correction through the program, over the real adapter port, against selvor-sim
// run as a program of its own with a detector that answers its CO correction with failure code 3.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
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

// Two four-gas detectors [O2 CO H2S ТХ -], the second rejecting a correction of channel 2 (CO).
// Another window turns the first one's channel 2 into NO2 while the correction window is open:
// the window follows, and a CO mixture reaches the second detector alone, whose rejection its
// panel shows. Pressed again and the program left at once, the rejection is said once before
// the program ends.
TEST(GasMixtureSelvorSim, AChannelChangedElsewhereIsFollowedAndACarriedRejectionIsSaidAtTheExit)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../sim/selvor-sim";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "selvor-sim is not built next to the tests";
    QProcess simulator;
    simulator.start(program, {"--count", "2", "--preset", "four-gas,four-gas", "--serial",
                              "1001,1002", "--correction-result", "2=3:detector=1"});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const std::string paths = QString::fromUtf8(simulator.readLine()).trimmed().toStdString();
    ASSERT_FALSE(paths.empty());
    e2e::ScopedPorts ports(paths);
    QTemporaryDir home;
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    testsupport::DialogScript dialogs;
    {
        TMainForm main;
        main.resize(1200, 900);
        main.show();
        Ftdi->ScanListingDevise();
        for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
            ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
        const auto idle = [] {
            return waitUntil([] { return linktest::allIdle(*ListDevice); });
        };
        ASSERT_TRUE(idle());
        ASSERT_EQ(ListDevice->Count(), 2);
        for (int i = 0; i < ListDevice->Count(); ++i) {
            for (TTypeCommand command : C_Sync_Commands)
                ListDevice->StartCommada_ThereaD(ListDevice->GetPair(i), command);
            ListDevice->StartCommada_ThereaD_exe(ListDevice->GetPair(i));
        }
        ASSERT_TRUE(idle());
        const TDevicePair first = ListDevice->GetPair(0);
        const TDevicePair second = ListDevice->GetPair(1);

        main.ToolButton8->trigger();
        const std::vector<TfmCorretGas *> windows = windowsOf<TfmCorretGas>(main);
        ASSERT_EQ(windows.size(), 1u);
        TfmCorretGas &w = *windows.front();
        w.Timer1->stop();
        for (int i = 0; i < 3; ++i) {
            w.Timer1Timer();
            ASSERT_TRUE(idle());
        }
        ASSERT_EQ(w.panelWidgets().size(), 2u);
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
            ASSERT_TRUE(idle());
            w.Timer1Timer();
        }
        EXPECT_EQ(fullStatus(pb), QStringLiteral("Корректировка-ошибка №3"));

        // Pressed again and the program left before the window hears how it ended.
        ASSERT_TRUE(idle());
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

} // namespace
