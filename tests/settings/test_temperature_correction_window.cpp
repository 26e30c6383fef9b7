// The temperature correction window on a simulated detector: read, enter readings, recalculate,
// write, read back; the archive written after a write and reloaded; failures of the link and
// of archive files reported, never taken for success.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "archive/scanner_window.h"
#include "data/codes.h"
#include "settings/factory_channel_tab.h"
#include "settings/factory_setup_window.h"
#include "settings/temperature_correction_window.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/support/file_write_limits.h"
#include "tests/support/record_setup.h"
#include "ui/batch_run.h"
#include "ui/detector_link.h"
#include "ui/record_edit.h"
#include "ui/write_failure.h"

using namespace connection_test;

namespace {

std::vector<std::string> memoOf(const TfmFeatureCorrect &w)
{
    std::vector<std::string> lines;
    for (const QString &line : w.Memo1->toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

bool sameBits(const TFeaturesData &a, const TFeaturesData &b)
{
    if (a.mtype != b.mtype || a.rows() != b.rows() || a.columns() < 2 || b.columns() < 2)
        return false;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < a.rows(); ++r)
            if (std::bit_cast<uint32_t>(a.value(c, r)) != std::bit_cast<uint32_t>(b.value(c, r)))
                return false;
    return true;
}

class CorrectionWindow : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_home.isValid());
        const char *old = std::getenv("SELVOR_HOME");
        m_oldHome = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("SELVOR_HOME", m_home.path().toUtf8().constData(), 1);
        adapter = &bus->addDetector("T1", firstFamily());
        connectAll();
        pair = pairAt(0);
        ASSERT_TRUE(testsupport::arrangeRecord(
            *ListDevice, pair, [](TTypeDevaseStructure &r) { r.nameGA = "СЕЛВОР-17Т5 №210123"; }));
    }

    void TearDown() override
    {
        window.reset();
        LinkFixture::TearDown();
        if (m_oldHome)
            setenv("SELVOR_HOME", m_oldHome->c_str(), 1);
        else
            unsetenv("SELVOR_HOME");
    }

    TfmFeatureCorrect &open()
    {
        window = std::make_unique<TfmFeatureCorrect>(ToolWindowContext{pair, {}, nullptr, &link, {}});
        finishBatch();
        return *window;
    }

    // Ticks the window's timer until its batch is over.
    void finishBatch()
    {
        ASSERT_TRUE(waitUntil([&] {
            window->Timer1Timer();
            return !window->GA_scan() && !window->GA_Write();
        }));
    }

    // Channel 2 reads its span mixture 10 % low at the working minimum: entered, applied and
    // computed through the window's controls.
    static void correctColdDrift(TfmFeatureCorrect &w)
    {
        w.ComboBox1->setCurrentIndex(1);
        w.points[Temp_Negative].boxes[5]->setValue(w.points[Temp_Negative].boxes[2]->value() * 0.9);
        w.BitBtn1->click();
        w.Button1->click();
    }

    // The factory window on the same detector, as it stands after its first read; the test
    // ticks it.
    std::unique_ptr<TfmSettingDevice> openFactory()
    {
        dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
        auto factory =
            std::make_unique<TfmSettingDevice>(ToolWindowContext{pair, {}, nullptr, &link, {}});
        factory->Timer1->stop();
        finishFactory(*factory);
        return factory;
    }

    static void finishFactory(TfmSettingDevice &factory)
    {
        ASSERT_TRUE(waitUntil([&] {
            factory.Timer1Timer();
            return !factory.Scan_GA() && !factory.Write_GA() && !factory.run().running();
        }));
    }

    std::string archives() const { return m_home.path().toStdString() + "/archives"; }

    DeviceListLink link;
    sim::SimAdapter *adapter = nullptr;
    TDevicePair pair;
    std::unique_ptr<TfmFeatureCorrect> window;

private:
    QTemporaryDir m_home;
    std::optional<std::string> m_oldHome;
};

TEST_F(CorrectionWindow, ReadEnterComputeWriteAndReadBack)
{
    TfmFeatureCorrect &w = open();
    // Every simulated channel has a gas: all five are listed, the first is shown.
    ASSERT_EQ(w.ComboBox1->count(), 5);
    EXPECT_EQ(w.ComboBox1->currentText(), "1");
    EXPECT_TRUE(w.Button1->isEnabled());
    // The read names the detector after its model row, and the caption follows.
    EXPECT_EQ(w.windowTitle(), link.name(pair));
    EXPECT_NE(w.windowTitle(), QStringLiteral("СЕЛВОР-17Т5 №210123"));

    // Channel 3 (index 2): span reading drifts low in the cold and high in the heat.
    w.ComboBox1->setCurrentIndex(2);
    const float span = w.model().entries()[2].TempMeasure[0].PGS[2];
    w.points[Temp_Negative].boxes[5]->setValue(span * 0.9);
    w.points[Temp_Positive].boxes[5]->setValue(span * 1.1);
    w.BitBtn1->click();
    EXPECT_EQ(memoOf(w).back(), "      Внесены изменения по каналу 3");
    w.Button1->click();
    const TFeaturesDataCell computed = w.model().recalculated()[2];
    ASSERT_EQ(computed[0].mtype, eC_Feat_temp_Kus);  // the detector's own Kus, corrected
    ASSERT_EQ(computed[1].mtype, eC_Feat_temp_Ifon); // added
    EXPECT_NE(computed[0].data, w.model().previous()[2][0].data);

    adapter->handler()->clearLog();
    w.BitBtn5->click();
    EXPECT_TRUE(w.GA_Write());
    EXPECT_FALSE(w.Button1->isEnabled());
    finishBatch();

    // Enable, the two slot writes of the marked channel, the disable.
    std::vector<sim::CommandClass> sent;
    for (const auto &entry : adapter->handler()->log())
        sent.push_back(entry.cls);
    using C = sim::CommandClass;
    EXPECT_EQ(sent, (std::vector<C>{C::WriteKey, C::SlotWrite, C::SlotWrite, C::WriteKey}));
    EXPECT_FALSE(adapter->detector().writeEnabled());

    const auto memo = memoOf(w);
    ASSERT_GE(memo.size(), 2u);
    EXPECT_EQ(memo[memo.size() - 2], "   запись закончена.");
    EXPECT_EQ(memo.back(), "   сохранено в файл - " + w.lastArchive());
    const std::string name =
        QFileInfo(QString::fromStdString(w.lastArchive())).fileName().toStdString();
    EXPECT_TRUE(
        std::regex_match(name, std::regex("СЕЛВОР-17Т5-02 №210123_[0-9A-F]+_[0-9]{14}\\.tmp")))
        << name;
    // The record refers to the characteristics now in the detector, so a later write of the
    // channel from another window sends them again rather than empty slots.
    const TTypeDevaseStructure after = *link.recordCopy(pair);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(after.cell[2].FeatyreVect[k], nullptr);
        EXPECT_TRUE(sameBits(*after.cell[2].FeatyreVect[k], computed[k]));
        EXPECT_TRUE(sameBits(after.cell[2].FeatureRead[k], computed[k]));
        EXPECT_EQ(after.cell[2].Feature[k], computed[k].mtype);
        EXPECT_EQ(after.cell[2].FeatureIndex[k], -1);
    }
    EXPECT_TRUE(after.readState.cell[2]);

    // Read back: the detector holds what was computed, bit for bit.
    w.BitBtn2->click();
    finishBatch();
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(sameBits(w.model().previous()[2][k], computed[k])) << k;

    // The archive holds the previous and new characteristics and the entries.
    TFeaturesDataCellAll news;
    TFeaturesDataCellGA olds;
    TEnterTempMeasureAllCell entries;
    const auto loaded = ReadFile(w.lastArchive(), news, olds, entries);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_TRUE(entries[2].bCorrect);
    EXPECT_TRUE(sameBits(news[2][0], computed[0]));
    EXPECT_TRUE(sameBits(news[2][1], computed[1]));
}

TEST_F(CorrectionWindow, LoadedArchiveIsWhatTheNextWriteSends)
{
    TfmFeatureCorrect &w = open();
    correctColdDrift(w);
    w.BitBtn3->click();
    const std::string saved = w.lastArchive();
    ASSERT_FALSE(saved.empty());
    const TFeaturesDataCell expected = w.model().recalculated()[1];
    window.reset();

    TfmFeatureCorrect &again = open();
    dialogs->expectOpenFile(QString::fromStdString(saved));
    again.BitBtn4->click();
    EXPECT_TRUE(again.model().entries()[1].bCorrect);
    again.BitBtn5->click();
    finishBatch();
    const auto &slot = adapter->detector().slot(1, 0);
    ASSERT_EQ(slot.points.size(), static_cast<std::size_t>(expected[0].rows()));
    for (std::size_t r = 0; r < slot.points.size(); ++r)
        EXPECT_EQ(std::bit_cast<uint32_t>(slot.points[r].second),
                  std::bit_cast<uint32_t>(expected[0].data[1][r]));
}

TEST_F(CorrectionWindow, HostileArchiveIsRefusedAndChangesNothing)
{
    TfmFeatureCorrect &w = open();
    QDir().mkpath(QString::fromStdString(archives()));
    const std::string path = archives() + "/hostile.tmp";
    std::ofstream(path, std::ios::binary)
        << "[OLD FEATURES 0]\r\nFeat 0=01000000E803000002000000\r\n";
    const auto before = w.model().previous();
    dialogs->expectOpenFile(QString::fromStdString(path));
    dialogs->expectMessageContaining(QStringLiteral("не является архивом коррекции"));
    w.BitBtn4->click();
    EXPECT_EQ(w.model().previous()[0][0].data, before[0][0].data);
    EXPECT_TRUE(sameBits(pair.dev->cell[0].FeatureRead[0], before[0][0]));
}

TEST_F(CorrectionWindow, FailedWritesAreReportedAndNotArchived)
{
    const struct
    {
        const char *what;
        std::function<void(sim::SimAdapter &)> fault;
        const char *line; // the warning, and the memo's line before the archive's
    } rows[] = {
        {"rejected replies",
         [](sim::SimAdapter &a) {
             a.handler()->addFault(
                 sim::faultOn(sim::CommandClass::SlotWrite, sim::FaultKind::BadCrc, 4));
         },
         "Запись не подтверждена: характеристика 1 канала 1 — ответ газоанализатора не принят."},
        {"adapter pulled mid-write", [](sim::SimAdapter &a) { a.unplugAfterFrames(2); },
         "Запись не подтверждена: характеристика 2 канала 1 — газоанализатор не отвечает."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TfmFeatureCorrect &w = open();
        w.BitBtn1->click();
        w.Button1->click();
        row.fault(*adapter);
        dialogs->expectMessage(QString::fromUtf8(row.line));
        w.BitBtn5->click();
        finishBatch();
        const auto memo = memoOf(w);
        EXPECT_EQ(std::find(memo.begin(), memo.end(), "   запись закончена."), memo.end());
        EXPECT_EQ(memo[memo.size() - 2], "   " + std::string(row.line));
        EXPECT_TRUE(w.lastArchive().empty());
        EXPECT_FALSE(QDir(QString::fromStdString(archives())).exists() &&
                     !QDir(QString::fromStdString(archives())).isEmpty());
        adapter->handler()->clearFaults();
        adapter->replug();
        window.reset();
        ListDevice->SetStatusConnectGA(pair, true);
    }
}

// Closing the window while its write runs: the write is seen to its end and one message, in
// place of the memo, says how it ended. An answered write is archived, since the archive is the
// only record of the characteristics it replaced; a refused one is not, nor is success told when
// the archive could not be written.
TEST_F(CorrectionWindow, AWriteWhoseWindowClosedMeanwhileIsStillArchivedAndSaidSo)
{
    enum class Archive
    {
        Written,
        TooLarge,
        NotWritten,
    };
    const struct
    {
        const char *what;
        std::function<void(sim::SimAdapter &)> fault;
        Archive archive;
        platform::MsgIcon icon;
        std::vector<std::string> lines; // after the first; "%" stands for the archive's path
    } rows[] = {
        {"answered",
         {},
         Archive::Written,
         platform::MsgIcon::Information,
         {"запись закончена.", "сохранено в файл - %"}},
        {"answered, past the file size limit",
         {},
         Archive::TooLarge,
         platform::MsgIcon::Warning,
         {"запись закончена.", "архив коррекции не сохранён: Unable to write to %: файл слишком "
                               "велик для этого диска."}},
        {"refused",
         [](sim::SimAdapter &a) {
             a.handler()->addFault(
                 sim::faultOn(sim::CommandClass::SlotWrite, sim::FaultKind::BadCrc, 4));
         },
         Archive::NotWritten,
         platform::MsgIcon::Warning,
         {"Запись не подтверждена: характеристика 1 канала 2 — ответ газоанализатора не принят.",
          "архив коррекции не сохранён: характеристики записаны не все."}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TfmFeatureCorrect &w = open();
        correctColdDrift(w);
        const TFeaturesDataCellGA before = w.model().previous();
        const TFeaturesDataCell computed = w.model().recalculated()[1];
        const QString caption = w.windowTitle();
        if (row.fault)
            row.fault(*adapter);
        adapter->handler()->clearLog();
        w.BitBtn5->click();
        ASSERT_TRUE(w.GA_Write());
        window.release()->close();
        flushDeletes();

        QPointer<BatchRun> carried = link.recordEvents().findChild<BatchRun *>();
        ASSERT_TRUE(carried);
        dialogs->expectAnyMessage();
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (row.archive == Archive::TooLarge)
                limit.emplace(256);
            ASSERT_TRUE(waitUntil([&] {
                carried->tick();
                return !carried->running();
            }));
        }
        flushDeletes();
        EXPECT_TRUE(carried.isNull());
        dialogs.expectUsedUp();
        const platform::DialogRecord told = dialogs->shown().back();
        EXPECT_EQ(adapter->handler()->count(sim::CommandClass::SlotWrite),
                  row.fault ? 4 : 2); // the refused one tried again, then stopped

        EXPECT_EQ(told.caption, caption);
        EXPECT_EQ(told.icon, row.icon);
        std::vector<std::string> lines;
        for (const QString &line : told.text.split('\n'))
            lines.push_back(line.toStdString());
        // The archive's path, named in the line that holds "%", is one in the archive folder.
        std::string path;
        std::vector<std::string> expected{C_Msg_ClosedDuringWrite};
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            std::string line = row.lines[i];
            const auto at = line.find('%');
            if (at != std::string::npos && i + 1 < lines.size()) {
                const std::string &shown = lines[i + 1];
                const std::size_t tail = line.size() - at - 1;
                if (shown.size() > at + tail)
                    path = shown.substr(at, shown.size() - at - tail);
                line.replace(at, 1, path);
            }
            expected.push_back(line);
        }
        EXPECT_EQ(lines, expected);
        if (row.archive != Archive::NotWritten) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(),
                      archives());
            EXPECT_TRUE(path.ends_with(".tmp")) << path;
        }

        const QStringList files = QDir(QString::fromStdString(archives())).entryList(QDir::Files);
        if (row.archive == Archive::Written) {
            EXPECT_EQ(files, QStringList{QFileInfo(QString::fromStdString(path)).fileName()});
            TFeaturesDataCellAll news;
            TFeaturesDataCellGA olds;
            TEnterTempMeasureAllCell entries;
            const auto loaded = ReadFile(path, news, olds, entries);
            ASSERT_TRUE(loaded.ok) << loaded.message;
            EXPECT_TRUE(entries[1].bCorrect);
            for (int k = 0; k < 2; ++k) {
                // The second slot held nothing before the write; the archive says so too.
                EXPECT_TRUE(before[1][k].mtype == eC_Feat_none ? olds[1][k].mtype == eC_Feat_none
                                                               : sameBits(olds[1][k], before[1][k]))
                    << k;
                EXPECT_TRUE(sameBits(news[1][k], computed[k])) << k;
            }
            ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
        }
        adapter->handler()->clearFaults();
        adapter->replug();
        ListDevice->SetStatusConnectGA(pair, true);
    }
}

// A slot write that fails: refused, the record keeps what was read and a new write may go; sent
// without a valid reply, the channel reads "not read" and no write of it goes out until a read.
TEST_F(CorrectionWindow, AFailedSlotWriteLeavesTheRecordAsTheDetectorMayHoldIt)
{
    const struct
    {
        const char *what;
        sim::FaultKind kind;
        bool readAfter;
        const char *line;
    } rows[] = {
        {"refused", sim::FaultKind::Exception, true,
         "Не записано: характеристика 1 канала 1 — газоанализатор отказал в команде."},
        {"no valid reply", sim::FaultKind::BadCrc, false,
         "Запись не подтверждена: характеристика 1 канала 1 — ответ газоанализатора не принят."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TfmFeatureCorrect &w = open();
        const TTypeDevaseStructure before = *link.recordCopy(pair);
        w.BitBtn1->click(); // channel 1, defaults: its Kus kept, an Ifon added
        w.Button1->click();
        sim::Fault f;
        f.kind = row.kind;
        f.value = 4;
        f.scope.cls = sim::CommandClass::SlotWrite;
        f.count = 4;
        adapter->handler()->addFault(f);
        dialogs->expectMessage(QString::fromUtf8(row.line));
        w.BitBtn5->click();
        finishBatch();
        adapter->handler()->clearFaults();

        const TTypeDevaseStructure after = *link.recordCopy(pair);
        EXPECT_EQ(after.readState.cell[0], row.readAfter);
        // Nothing was confirmed: the slots are as read.
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(after.cell[0].FeatureRead[k].mtype, before.cell[0].FeatureRead[k].mtype);
            EXPECT_EQ(after.cell[0].FeatureRead[k].data, before.cell[0].FeatureRead[k].data);
        }

        adapter->handler()->clearLog();
        if (!row.readAfter)
            dialogs->expectMessage(QStringLiteral("Не прочитано из газоанализатора: канал 1. "
                                                  "Считайте газоанализатор и повторите запись."));
        w.BitBtn5->click();
        finishBatch();
        EXPECT_EQ(adapter->handler()->count(sim::CommandClass::SlotWrite), row.readAfter ? 2 : 0);
        if (!row.readAfter) {
            // Read again, the channel may be written.
            w.BitBtn2->click();
            finishBatch();
            adapter->handler()->clearLog();
            w.BitBtn5->click();
            finishBatch();
            EXPECT_EQ(adapter->handler()->count(sim::CommandClass::SlotWrite), 2);
        }
        EXPECT_EQ(memoOf(w)[memoOf(w).size() - 2], "   запись закончена.");
        dialogs.expectUsedUp();
        window.reset();
    }
}

// Another window writes channel 2's first slot after this window read it and computed its
// correction: the window notes it, refuses to write over it, and after a read computes afresh
// from what the detector holds.
TEST_F(CorrectionWindow, AnotherWindowsConfirmedSlotWriteIsNeverWrittenOver)
{
    TfmFeatureCorrect &w = open();
    correctColdDrift(w);

    auto theirs = std::make_shared<TFeaturesData>();
    theirs->mtype = eC_Feat_temp_Kus;
    theirs->mleng = 3;
    theirs->arrayCount = 2;
    theirs->data = {{-20, 20, 50}, {1.5f, 1.0f, 0.75f}};
    const std::optional<TBatchOutcome> outcome =
        writeElsewhere(link, pair, Write_command_Cell_1_fo_0, [&](TTypeDevaseStructure &r) {
            TTypeDataCell &cell = r.cell[1];
            cell.FeatyreVect[0] = theirs;
            cell.Feature[0] = theirs->mtype;
            cell.FeatureIndex[0] = -1;
        });
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->failed()) << outcome->describe();
    EXPECT_EQ(memoOf(w).back(), "   Характеристики канала 2 в газоанализаторе изменились после "
                                "чтения (записаны другим окном). Прочитайте г/а заново.");

    adapter->handler()->clearLog();
    dialogs->expectMessageContaining(QStringLiteral("изменились после чтения"));
    w.BitBtn5->click();
    EXPECT_FALSE(w.GA_Write());
    EXPECT_TRUE(adapter->handler()->log().empty());
    EXPECT_EQ(adapter->detector().slot(1, 0).points.size(), 3u);

    // Read again: the old recalculation is gone, and the new one starts from their slot.
    w.BitBtn2->click();
    finishBatch();
    EXPECT_TRUE(sameBits(w.model().previous()[1][0], *theirs));
    adapter->handler()->clearLog();
    dialogs->expectMessage(QStringLiteral("Нет пересчитанных характеристик для записи."));
    w.BitBtn5->click();
    EXPECT_TRUE(adapter->handler()->log().empty());
    correctColdDrift(w);
    w.BitBtn5->click();
    finishBatch();
    const auto &slot = adapter->detector().slot(1, 0);
    const TFeaturesData &written = w.model().recalculated()[1][0];
    ASSERT_EQ(slot.points.size(), std::size_t(written.rows()));
    for (int r = 0; r < written.rows(); ++r)
        EXPECT_EQ(std::bit_cast<uint32_t>(slot.points[std::size_t(r)].second),
                  std::bit_cast<uint32_t>(written.value(1, r)));
    EXPECT_EQ(memoOf(w)[memoOf(w).size() - 2], "   запись закончена.");
}

// An archive's previous characteristics are the window's to compute from; the record keeps
// what the detector holds.
TEST_F(CorrectionWindow, ALoadedArchiveLeavesTheRecordAsTheDetectorHoldsIt)
{
    TfmFeatureCorrect &w = open();
    correctColdDrift(w);
    const TFeaturesDataCell old = w.model().previous()[1];
    w.BitBtn5->click(); // written, and archived with the characteristics from before
    finishBatch();
    const std::string saved = w.lastArchive();
    ASSERT_FALSE(saved.empty());
    window.reset();

    TfmFeatureCorrect &again = open();
    const TTypeDevaseStructure held = *link.recordCopy(pair);
    ASSERT_FALSE(sameBits(held.cell[1].FeatureRead[0], old[0]));
    dialogs->expectOpenFile(QString::fromStdString(saved));
    again.BitBtn4->click();
    EXPECT_TRUE(sameBits(again.model().previous()[1][0], old[0]));
    const TTypeDevaseStructure after = *link.recordCopy(pair);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(after.cell[1].FeatureRead[k].mtype, held.cell[1].FeatureRead[k].mtype) << k;
        EXPECT_EQ(after.cell[1].FeatureRead[k].data, held.cell[1].FeatureRead[k].data) << k;
    }
}

// Both windows on one detector, as an engineer works: the factory setup opened first (it reads
// the detector and keeps what it read), a temperature correction of channels 2 and 4 written,
// then the factory setup's full write. The full write sends the corrected characteristics, not
// empty slots, and a read shows them.
TEST_F(CorrectionWindow, AFactoryWriteAfterACorrectionKeepsTheNewCharacteristics)
{
    sim::Slot ifon; // channel 2 holds a Kus and an Ifon, channel 4 a Kus only
    ifon.kind = eC_Feat_temp_Ifon;
    for (int i = 0; i < 5; ++i)
        ifon.points.push_back({-20.0f + 15.0f * i, 0.25f * i});
    adapter->detector().slot(1, 1) = ifon;

    const std::unique_ptr<TfmSettingDevice> factory = openFactory();

    TfmFeatureCorrect &w = open();
    for (int item : {1, 3}) {
        w.ComboBox1->setCurrentIndex(item);
        w.BitBtn1->click(); // unchanged entries
    }
    w.Button1->click();
    const TFeaturesDataCell computed[] = {w.model().recalculated()[1], w.model().recalculated()[3]};
    for (const TFeaturesDataCell &c : computed) {
        ASSERT_EQ(c[0].mtype, eC_Feat_temp_Kus);
        ASSERT_EQ(c[1].mtype, eC_Feat_temp_Ifon);
    }
    w.BitBtn5->click();
    finishBatch();
    ASSERT_EQ(memoOf(w)[memoOf(w).size() - 2], "   запись закончена.");

    dialogs->expectMessage(QStringLiteral("Запись г/а закончена"));
    factory->SpeedButton1->click();
    finishFactory(*factory);
    time->advance(adapter->detector().behaviour().restartMs + 100);
    dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
    factory->SpeedButton3->click();
    finishFactory(*factory);
    dialogs.expectUsedUp();

    const TTypeDevaseStructure read = *link.recordCopy(pair);
    const int cells[] = {1, 3};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "channel " << cells[i] + 1 << ", slot " << k + 1);
            EXPECT_TRUE(sameBits(read.cell[cells[i]].FeatureRead[k], computed[i][k]));
            EXPECT_EQ(adapter->detector().slot(cells[i], k).kind, computed[i][k].mtype);
        }
}

// The factory window's full write is running (its channel 2 refused by the detector) when "Запись
// в г/а" is pressed here: this window says the detector is busy and sends nothing, the factory
// window reports its own refusal alone, and once it is over the same press writes and ends well.
TEST_F(CorrectionWindow, AWritePressedDuringTheFactoryWindowsWriteIsRefusedAndNeitherTakesTheOthers)
{
    using CC = sim::CommandClass;
    const std::unique_ptr<TfmSettingDevice> factory = openFactory();

    TfmFeatureCorrect &w = open();
    w.BitBtn1->click(); // channel 1, defaults
    w.Button1->click();
    const std::vector<std::string> computedMemo = memoOf(w);
    factory->tab(0)->Edit_Porog[2]->setText(QStringLiteral("7"));
    refuseOnce(*adapter->handler(), CC::WholeChannelWrite, 1);
    adapter->handler()->clearLog();
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    factory->SpeedButton1->click();
    ASSERT_TRUE(factory->run().running());
    w.BitBtn5->click();
    // Told at this window's next tick, while the factory's write still runs.
    dialogs->expectMessage(QString::fromUtf8(C_Msg_DetectorBusy));
    finishBatch();
    EXPECT_FALSE(w.GA_Write());
    dialogs.expectUsedUp();
    dialogs->expectMessage(
        QStringLiteral("Не записано: канал 2 — газоанализатор отказал в команде."));
    gate.release();
    finishFactory(*factory);
    dialogs.expectUsedUp();
    EXPECT_EQ(adapter->handler()->count(CC::SlotWrite), 0);
    EXPECT_EQ(memoOf(w), computedMemo);
    EXPECT_EQ(link.recordCopy(pair)->cell[0].Porog[2], 7.0f); // the factory's confirmed channel

    adapter->handler()->clearLog();
    w.BitBtn5->click();
    finishBatch();
    dialogs.expectUsedUp();
    EXPECT_EQ(adapter->handler()->count(CC::SlotWrite), 2);
    EXPECT_EQ(memoOf(w)[memoOf(w).size() - 2], "   запись закончена.");
}

TEST_F(CorrectionWindow, RegisteredKindOpensTheWindowForItsPair)
{
    const ToolWindowType *type =
        ToolWindowRegistry::instance().find(ToolWindowKind::FeatureCorrect);
    ASSERT_NE(type, nullptr);
    std::unique_ptr<QWidget> created(type->create(ToolWindowContext{pair, {}, nullptr, &link, {}}));
    ASSERT_NE(qobject_cast<TfmFeatureCorrect *>(created.get()), nullptr);
    EXPECT_EQ(type->pairOf(created.get()), std::optional<TDevicePair>(pair));
    auto *w = static_cast<TfmFeatureCorrect *>(created.get());
    ASSERT_TRUE(waitUntil([&] {
        w->Timer1Timer();
        return !w->GA_scan();
    }));
}

// A read pressed while a scanner's poll is in flight waits for it with an empty bar, not the
// busy animation of a bar without a length, and goes out after it.
TEST_F(CorrectionWindow, AReadWaitingForAScannersPollShowsAnEmptyBar)
{
    TfmFeatureCorrect &w = open();
    TfmScan scan(ToolWindowContext{pair, {}, nullptr, &link, {}});
    scan.SetDataDev(pair);
    SleepGate gate;
    gate.install(time.clock());
    gate.hold();
    scan.SpeedButton1->click();
    scan.Timer1->stop(); // the test gives the ticks
    ASSERT_TRUE(scan.poller().run().running());
    const int reads = adapter->handler()->count(sim::CommandClass::SystemRead);
    w.BitBtn2->click();
    EXPECT_TRUE(w.GA_scan());
    EXPECT_FALSE(w.BitBtn2->isEnabled());
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    EXPECT_LT(w.ProgressBar1->minimum(), w.ProgressBar1->maximum());
    EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->minimum());
    gate.release();
    time->setSleepHook(nullptr);
    finishBatch();
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    EXPECT_EQ(adapter->handler()->count(sim::CommandClass::SystemRead), reads + 1);
    EXPECT_TRUE(w.BitBtn2->isEnabled());
    scan.SpeedButton1->click();
    ASSERT_TRUE(waitUntil([&] { return link.idle(pair); }));
}

TEST_F(CorrectionWindow, NothingNeedingTheDetectorBeforeItsReadEnded)
{
    sim::Fault silence;
    silence.kind = sim::FaultKind::Silence;
    adapter->handler()->addFault(silence);
    TfmFeatureCorrect &w = open();
    EXPECT_NE(memoOf(w).back().find("Чтение г/а не завершено"), std::string::npos);
    for (QPushButton *b : {w.Button1, w.BitBtn5, w.BitBtn3, w.BitBtn4})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.BitBtn2->isEnabled());
}

} // namespace
