#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "archive/archive_settings_dialog.h"
#include "archive/archive_window.h"
#include "archive/chart_data.h"
#include "archive/legend_colour_box.h"
#include "archive/legend_panel_group.h"
#include "data/codes.h"
#include "platform/string_grid.h"
#include "tests/app/test_device_connect_fixture.h"
#include "tests/archive/archive_test_records.h"
#include "tests/archive/button_ways.h"
#include "tests/archive/chart_picture_checks.h"
#include "tests/support/record_setup.h"

namespace {

using namespace connection_test;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TTypeHistoryR4 record(uint8_t kind, const QDateTime &t)
{
    TTypeHistoryR4 r = archivetest::recordAt(kind, t);
    return r;
}

// A small archive of a detector with CO on channel 0 and O2 on channel 2, saved a year ago: two
// events, three measurements (one over a threshold), no external memory; and, when given, one
// more event (a power-off) at `extra`, as the detector's newest.
QByteArray knownArchive(const std::optional<QDateTime> &extra = std::nullopt)
{
    TTypeDevaseStructure d;
    d.nameGA = "ГА №7";
    d.SerialMake = 0x0457;
    d.cell[0].gas = d.cell[0].gas_scrin = 2;
    d.cell[2].gas = d.cell[2].gas_scrin = 1;
    d.cell[0].EndRange = d.cell[2].EndRange = 50;
    const QDateTime t(QDate(2023, 6, 1), QTime(10, 0, 0));
    TArchiveLists l;
    if (extra)
        l.events.push_back(record(7, *extra));
    l.events.push_back(record(7, t.addSecs(-60)));
    l.events.push_back(record(6, t.addSecs(-3600)));
    for (int i = 0; i < 3; ++i) {
        TTypeHistoryR4 m = record(0, t.addSecs(-600 * (i + 1)));
        for (std::size_t s : {0u, 2u}) {
            const std::size_t at = hr4::MeasCh + s * hr4::ChannelSize;
            m.setFloatAt(at, float(i) + (s ? 20.7f : 0.4f));
            m.setByteAt(at + 4, s ? 1 : 2);
            m.setByteAt(at + 5, 3);
        }
        if (i == 1)
            m.setByteAt(hr4::MeasCh + 2 * hr4::ChannelSize + 6, 2);
        l.measures.push_back(m);
    }
    return encodeArchiveFile(encodeImage(d), 0, l);
}

class ArchiveWindowTest : public LinkFixture
{
protected:
    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    static TfmHistory *viewer()
    {
        ToolWindowContext ctx;
        ctx.link = &deviceListLink();
        return new TfmHistory(ctx);
    }

    static void click(TfmHistory &w, int button)
    {
        w.SpeedButton[std::size_t(button - 1)]->click();
    }

    // A window bound to a simulated detector, shown, that has read its archive with the table
    // visible.
    std::unique_ptr<TfmHistory> shownAfterATableRead()
    {
        sim::DetectorConfig c;
        c.clock = QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30));
        bus->addDetector("A1", c);
        connectAll();
        // The channels as synchronisation reads them: the simulated detector's gases on 0 and 1.
        EXPECT_TRUE(testsupport::arrangeRecord(*ListDevice, pairAt(0), [](TTypeDevaseStructure &r) {
            r.cell[0].gas = r.cell[0].gas_scrin = 3;
            r.cell[1].gas = r.cell[1].gas_scrin = 1;
            for (int ch : {0, 1}) {
                r.cell[ch].startRange = 0;
                r.cell[ch].EndRange = 50;
            }
        }));
        ToolWindowContext ctx;
        ctx.link = &deviceListLink();
        ctx.pair = pairAt(0);
        std::unique_ptr<TfmHistory> w(new TfmHistory(ctx));
        w->resize(1000, 640);
        w->show();
        w->RadioItems[0]->click();
        click(*w, 1);
        EXPECT_TRUE(waitUntil([&] {
            w->run().tick();
            return !w->model().reading();
        }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->Panel2->isHidden());
        EXPECT_GT(w->Diagram->data().CountRecordUse, 2);
        return w;
    }

    // The chart fills its panel and its picture has the chart's size with curves in it.
    static void expectDrawnAtPanelSize(const TfmHistory &w, const char *when)
    {
        SCOPED_TRACE(when);
        const TAllDiagram *chart = w.Diagram->control();
        EXPECT_TRUE(chart->isVisible());
        EXPECT_EQ(chart->size(), w.Panel2->size());
        EXPECT_EQ(chart->picture().size(), chart->size());
        EXPECT_GT(charttest::curvePixels(chart->picture(), chart->geometryNow()), 100);
    }
};

TEST_F(ArchiveWindowTest, AViewerLoadsOnlyAndReportsItsOwnRecord)
{
    std::unique_ptr<TfmHistory> w(viewer());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Просмотр архива"));
    dialogs->expectMessage(C_Msg_History_ViewOnly);
    for (int b : {2, 3, 5})
        (void)b, dialogs->expectMessage(C_Msg_History_NoData);
    for (int b : {1, 2, 3, 5})
        click(*w, b);
    const TDevicePair reported = w->reportedPair();
    EXPECT_TRUE(reported.dev);
    EXPECT_FALSE(reported.adapter);
    EXPECT_TRUE(w->StringGrid1->isHidden());
}

// Loading shows the file by its own record and anchors the view to its newest record, so a file
// a year old shows; the table export matches its fixture; save, load and save again give the
// same bytes.
TEST_F(ArchiveWindowTest, LoadShowExportAndSaveBackByteForByte)
{
    const QString original = path("known.arch");
    writeAll(original, knownArchive());
    std::unique_ptr<TfmHistory> w(viewer());
    dialogs->expectOpenFile(original);
    click(*w, 4);
    THistoryModel &m = w->model();
    EXPECT_EQ(m.view().nameGA, " архив ");
    ASSERT_EQ(m.merged().size(), 5u);
    EXPECT_EQ(w->StringGrid1->RowCount(), 6);
    EXPECT_EQ(w->StringGrid1->ColCount(), 5);
    EXPECT_EQ(w->StringGrid1->Cells(3, 0), QStringLiteral("CO"));

    const QString text = path("known.txt");
    platform::DialogStep step;
    step.kind = platform::DialogKind::SaveFile;
    step.value = text;
    step.onShow = [](const platform::DialogRecord &r) {
        EXPECT_TRUE(r.fileName.startsWith(QStringLiteral(" архив __"))) << r.fileName.toStdString();
    };
    dialogs->expect(step);
    click(*w, 3);
    const QByteArray exported = readAll(text);
    QByteArray fixture =
        readAll(QStringLiteral(SELVOR_TEST_DATA "/files/archive_table_export.txt"));
    // The title line carries the moment of the export.
    const auto body = [](const QByteArray &b) {
        return b.mid(b.indexOf("\r\n"));
    };
    EXPECT_EQ(body(exported), body(fixture));

    // The chart holds the three measurements on two channels; the picture export writes a JPEG.
    EXPECT_EQ(w->Diagram->data().CountRecordUse, 3);
    EXPECT_EQ(w->Diagram->data().CountRecordChannal, 2);
    // The picture export draws the chart, never shown yet, at its place in the window as designed:
    // the size its panel takes when the window is shown at its designed size.
    const QString picture = path("known.jpg");
    dialogs->expectSaveFile(picture);
    click(*w, 5);
    const QImage jpeg = charttest::decodeJpeg(readAll(picture));
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_GT(charttest::curvePixels(jpeg, w->Diagram->control()->geometryNow()), 50);
    w->resize(w->sizeHint());
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(jpeg.size(), w->Panel2->size());

    const QString saved = path("saved.arch");
    dialogs->expectSaveFile(saved);
    click(*w, 2);
    EXPECT_EQ(readAll(saved), readAll(original));

    // A hostile file is refused and the window keeps what it shows.
    const QString hostile = path("scan.arch");
    writeAll(hostile, QByteArray(4000, '1'));
    dialogs->expectOpenFile(hostile);
    dialogs->expectMessageContaining(QStringLiteral("не является архивом"));
    click(*w, 4);
    EXPECT_EQ(m.merged().size(), 5u);
    EXPECT_EQ(readAll(saved), readAll(original));
}

// One event dated years ahead hides nothing: the file is viewed from its newest record not later
// than the file's own time, and the future event is shown after the others. A file whose time
// precedes all its records is still viewed from its newest record.
TEST_F(ArchiveWindowTest, AFutureRecordInALoadedFileHidesNoOther)
{
    const QString file = path("future.arch");
    writeAll(file, knownArchive(QDateTime(QDate(2030, 1, 1), QTime(9, 0))));
    std::unique_ptr<TfmHistory> w(viewer());
    dialogs->expectOpenFile(file);
    click(*w, 4);
    const std::vector<TTypeHistoryR4> &shown = w->model().merged();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.back().head().Year, 2030);
    EXPECT_EQ(shown.front().head().Year, 2023);
    EXPECT_EQ(w->StringGrid1->RowCount(), 7);
    EXPECT_EQ(w->Diagram->data().CountRecordUse, 3);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)),
                              QFileDevice::FileModificationTime));
    f.close();
    dialogs->expectOpenFile(file);
    click(*w, 4);
    ASSERT_EQ(w->model().merged().size(), 1u);
    EXPECT_EQ(w->model().merged().front().head().Year, 2030);
}

TEST_F(ArchiveWindowTest, OneSettingsDialogFiltersKindsAndWidensColumns)
{
    const QString original = path("known.arch");
    writeAll(original, knownArchive());
    std::unique_ptr<TfmHistory> w(viewer());
    dialogs->expectOpenFile(original);
    click(*w, 4);
    w->resize(800, 600);
    w->show();
    auto rightClick = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->StringGrid1->viewport(), &press);
    };
    rightClick();
    TfmTableHistory *dialog = w->TableDialog;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->CheckBox[0]->setChecked(false); // "Норма"
    dialog->CheckBox[7]->setChecked(true);  // names
    dialog->SpeedButton1->click();
    EXPECT_FALSE(dialog->isVisible());
    // The two events and the threshold measurement remain, numbered from 1.
    ASSERT_EQ(w->model().merged().size(), 3u);
    EXPECT_EQ(w->StringGrid1->Cells(0, 3), QStringLiteral("3"));
    EXPECT_EQ(w->StringGrid1->Cells(1, 2), QStringLiteral("ПОРОГ"));
    EXPECT_EQ(w->StringGrid1->ColWidths(3), 140);
    rightClick();
    EXPECT_EQ(w->TableDialog, dialog) << "the dialog is reused";
    EXPECT_FALSE(dialog->CheckBox[0]->isChecked());
}

// Closing the window while blocks are in flight frees nothing the worker still writes.
TEST_F(ArchiveWindowTest, CloseDuringAReadIsSafe)
{
    sim::DetectorConfig c;
    c.clock = QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30));
    bus->addDetector("A1", c);
    connectAll();
    ToolWindowContext ctx;
    ctx.link = &deviceListLink();
    ctx.pair = pairAt(0);
    auto *w = new TfmHistory(ctx);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Архив   ") + deviceListLink().name(pairAt(0)));
    w->ComboBox1->setCurrentIndex(4);
    w->ComboBox1Change();
    click(*w, 1);
    EXPECT_TRUE(w->model().reading());
    delete w;
    EXPECT_TRUE(waitUntil([&] { return deviceListLink().idle(pairAt(0)); }));
}

// The chart was fed while the table was visible: it is drawn when it is shown, and again at every
// new size of its panel.
TEST_F(ArchiveWindowTest, TheChartIsDrawnAtItsPanelsSizeWhenShownAndResized)
{
    std::unique_ptr<TfmHistory> w = shownAfterATableRead();
    w->RadioItems[1]->click();
    QCoreApplication::processEvents();
    expectDrawnAtPanelSize(*w, "shown");
    w->resize(1300, 740);
    QCoreApplication::processEvents();
    expectDrawnAtPanelSize(*w, "resized");
    w->showMaximized();
    QCoreApplication::processEvents();
    expectDrawnAtPanelSize(*w, "maximised");
    w->showNormal();
    QCoreApplication::processEvents();
    expectDrawnAtPanelSize(*w, "restored");

    // The picture export has the panel's size and the curves.
    w->showMaximized();
    QCoreApplication::processEvents();
    const QString picture = path("maximised.jpg");
    dialogs->expectSaveFile(picture);
    click(*w, 5);
    const QImage jpeg = charttest::decodeJpeg(readAll(picture));
    EXPECT_EQ(jpeg.size(), w->Panel2->size());
    EXPECT_GT(charttest::curvePixels(jpeg, w->Diagram->control()->geometryNow()), 100);
}

// A saved archive of the simulated detector with one shown event moved into the future loads and
// shows every record the read showed, the moved one last.
TEST_F(ArchiveWindowTest, ASavedArchiveWithOneRecordMovedAheadShowsAllOthers)
{
    std::unique_ptr<TfmHistory> w = shownAfterATableRead();
    const auto tail = [](const TTypeHistoryR4 &r) {
        return QByteArray(reinterpret_cast<const char *>(r.image().data()) + 8,
                          qsizetype(r.image().size()) - 8);
    };
    std::vector<QByteArray> readShown;
    for (const TTypeHistoryR4 &r : w->model().merged())
        readShown.push_back(tail(r));
    const QString file = path("read.arch");
    dialogs->expectSaveFile(file);
    click(*w, 2);
    QByteArray bytes = readAll(file);

    // The first event of the file that the read showed, dated 2030.
    const std::vector<TTypeHistoryR4> &events = w->model().lists().events;
    std::size_t moved = events.size();
    for (std::size_t k = 0; k < events.size() && moved == events.size(); ++k)
        if (std::find(readShown.begin(), readShown.end(), tail(events[k])) != readShown.end())
            moved = k;
    ASSERT_LT(moved, events.size());
    const QByteArray movedTail = tail(events[moved]);
    const qsizetype at =
        qsizetype(C_Length_TTypeDevaseStructure + C_Length_TTypeHistoryR4 * moved + 8);
    const int32_t year = 2030;
    bytes.replace(at, 4, reinterpret_cast<const char *>(&year), 4);
    writeAll(file, bytes);

    std::unique_ptr<TfmHistory> v(viewer());
    dialogs->expectOpenFile(file);
    click(*v, 4);
    std::vector<QByteArray> loadedShown;
    for (const TTypeHistoryR4 &r : v->model().merged())
        loadedShown.push_back(tail(r));
    ASSERT_FALSE(loadedShown.empty());
    EXPECT_EQ(v->model().merged().back().head().Year, 2030);
    for (const QByteArray &r : readShown) {
        if (r == movedTail)
            continue;
        EXPECT_NE(std::find(loadedShown.begin(), loadedShown.end(), r), loadedShown.end());
    }
}

// What the user chose in the legend survives a new read of the same detector; after a file was
// shown, a read sets the legend up again with the detector's own channels.
TEST_F(ArchiveWindowTest, ALegendChoiceSurvivesTheNextRead)
{
    std::unique_ptr<TfmHistory> w = shownAfterATableRead();
    const auto readAgain = [&] {
        click(*w, 1);
        ASSERT_TRUE(waitUntil([&] {
            w->run().tick();
            return !w->model().reading();
        }));
    };
    const auto leftClick = [](QWidget *target) {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    };
    ASSERT_EQ(w->PanelList->PanelGroupList.size(), 2u);
    TPanelGpoup *first = w->PanelList->PanelGroupList[0];
    TPanelGpoup *second = w->PanelList->PanelGroupList[1];
    leftClick(first->V_axis);
    leftClick(second->V_Graf);
    const int red = first->G_Color->findText(QStringLiteral("Red"));
    ASSERT_GE(red, 0);
    emit first->G_Color->activated(red);
    first->ValueMaxEdit->setText(QStringLiteral("80"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(first->ValueMaxEdit, &enter);

    const auto expectChoicesKept = [&](const char *when) {
        SCOPED_TRACE(when);
        const TAllDiagram *chart = w->Diagram->control();
        ASSERT_EQ(chart->axisCount(), 2);
        EXPECT_FALSE(chart->axis(0).visible);
        EXPECT_EQ(double(chart->axis(0).Max), 80.0);
        EXPECT_EQ(chart->axis(0).Color, 0x0000FFu);
        EXPECT_FALSE(w->Diagram->data().Data[1].visible);
        ASSERT_EQ(w->PanelList->PanelGroupList.size(), 2u);
        const TPanelGpoup *p0 = w->PanelList->PanelGroupList[0];
        EXPECT_FALSE(toggleIsOn(p0->V_axis));
        EXPECT_FALSE(toggleIsOn(w->PanelList->PanelGroupList[1]->V_Graf));
        EXPECT_EQ(p0->GetColor(), 0x0000FFu);
        EXPECT_EQ(p0->GetMax().value_or(0), 80.0L);
    };
    expectChoicesKept("chosen");
    readAgain();
    expectChoicesKept("read again");

    // A file of another detector (CO and O2), then a read: the detector's channels again.
    const QString file = path("known.arch");
    writeAll(file, knownArchive());
    dialogs->expectOpenFile(file);
    click(*w, 4);
    EXPECT_EQ(w->Diagram->data().Data[0].name, QStringLiteral("CO"));
    readAgain();
    const std::string_view gas = GetNameCell(3);
    EXPECT_EQ(w->Diagram->data().Data[0].name,
              QString::fromUtf8(gas.data(), qsizetype(gas.size())));
    EXPECT_TRUE(w->Diagram->control()->axis(0).visible);
    EXPECT_TRUE(toggleIsOn(w->PanelList->PanelGroupList[0]->V_axis));
}

TEST_F(ArchiveWindowTest, ABoundWindowReadsAndShowsTheTable)
{
    sim::DetectorConfig c;
    c.clock = QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30));
    bus->addDetector("A1", c);
    connectAll();
    ToolWindowContext ctx;
    ctx.link = &deviceListLink();
    ctx.pair = pairAt(0);
    std::unique_ptr<TfmHistory> w(new TfmHistory(ctx));
    EXPECT_EQ(w->reportedPair(), pairAt(0));
    w->RadioItems[0]->setChecked(true);
    click(*w, 1);
    ASSERT_TRUE(waitUntil([&] {
        w->run().tick();
        return !w->model().reading();
    }));
    EXPECT_GT(w->StringGrid1->RowCount(), 2);
    EXPECT_FALSE(w->StringGrid1->isHidden());
    EXPECT_TRUE(w->Panel2->isHidden());
    EXPECT_FALSE(w->StringGrid1->Cells(2, 1).isEmpty());

    // The view switch answers the keyboard and assistive tools as it does the mouse.
    buttontest::accessibleToggle(w->RadioItems[1]);
    EXPECT_FALSE(w->Panel2->isHidden());
    EXPECT_TRUE(w->StringGrid1->isHidden());
    buttontest::spaceKey(w->RadioItems[0]);
    EXPECT_TRUE(w->Panel2->isHidden());
}

} // namespace
