#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/program_folder.h"
#include "platform/string_grid.h"
#include "settings/characteristic_picker_window.h"
#include "tests/support/dialog_script.h"

namespace {

TFeaturesData feature(const std::string &gas, int kind, const std::string &note)
{
    TFeaturesData f;
    f.mGas = gas;
    f.mtype = uint8_t(kind);
    f.mNote = note;
    f.mRange = "0-500";
    f.mleng = 2;
    f.arrayCount = 2;
    f.data = {{-20, 40}, {1, 1.2f}};
    return f;
}

TFeatureList fiveCO()
{
    return shareFeatures({feature("CO", 1, "a"), feature("CO", 2, "b"), feature("CO", 1, "c"),
                          feature("CO", 2, "d"), feature("CO", 1, "e")});
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A click on a grid row, then a double click on it, as the engineer does.
void doubleClickRow(TfmListFeatures &picker, int row)
{
    platform::TAllStringGrid *grid = picker.listUsbDevise;
    const QPoint at = grid->CellRect(1, row).center();
    sendMouse(grid->viewport(), QEvent::MouseButtonPress, at);
    sendMouse(grid->viewport(), QEvent::MouseButtonRelease, at);
    sendMouse(grid->viewport(), QEvent::MouseButtonDblClick, at);
}

class PickerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (fmListFeatures())
            fmListFeatures()->close();
        flushDeletes();
    }
};

TEST(PickerFilter, KeepsTheSlotsGasAndKindInListOrder)
{
    const TFeatureList list = fiveCO();
    const auto rows = CreateFullListFeatures(list, "CO", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[1].index, 3);
    EXPECT_EQ(rows[1].note, "d");
    EXPECT_TRUE(CreateFullListFeatures(list, "co", 1).empty()); // case counts
    EXPECT_TRUE(CreateFullListFeatures(list, "CO", 4).empty());
    EXPECT_TRUE(CreateFullListFeatures({}, "CO", 1).empty());
}

// An older program stored the sigma of "ΣCH" as "?", the only way Windows-1251 can hold it.
TEST(PickerFilter, GasNamesCompareAsTheFilesStoreThem)
{
    const TFeatureList list =
        shareFeatures({feature("?CH", 1, "old"), feature("ΣCH", 1, "new"), feature("CH", 1, "x")});
    const auto rows = CreateFullListFeatures(list, featureGasName(eCell_sumCH), 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[1].index, 1);
    // Codes past the general list take their catalogue name; no read past the list.
    EXPECT_EQ(featureGasName(250), std::string(C_Text_Unknown));
    EXPECT_EQ(featureGasName(eCell_CO), "CO");
}

// A slot write sends two columns of at most 19 points; an entry that has no such values is not
// offered, however well its gas and kind fit.
TEST(PickerFilter, OffersOnlyWhatASlotWriteTakes)
{
    struct Case
    {
        const char *what;
        int rows;
        int columns;
        int present; // values really held in each column
        bool offered;
    };
    const Case cases[] = {
        {"two points", 2, 2, 2, true},
        {"the most a slot holds", 19, 2, 19, true},
        {"no points", 0, 2, 0, false},
        {"five rows and no columns", 5, 0, 0, false},
        {"one column", 2, 1, 2, false},
        {"more points than a slot holds", 20, 2, 20, false},
        {"fewer values than announced", 3, 2, 2, false},
    };
    TArrayTFeaturesData entries;
    for (const Case &c : cases) {
        TFeaturesData f = feature("CO", 1, c.what);
        f.mleng = c.rows;
        f.arrayCount = c.columns;
        f.data.assign(std::size_t(c.columns), std::vector<float>(std::size_t(c.present), 1.0f));
        EXPECT_EQ(writableToSlot(f), c.offered) << c.what;
        entries.push_back(f);
    }
    std::vector<std::string> offered, expected;
    for (const TPickerRow &row : CreateFullListFeatures(shareFeatures(entries), "CO", 1))
        offered.push_back(row.note);
    for (const Case &c : cases)
        if (c.offered)
            expected.push_back(c.what);
    EXPECT_EQ(offered, expected);
}

TEST(FeatureLibraryReport, CountsInRussian)
{
    const std::pair<std::size_t, const char *> cases[] = {
        {1, "файл"},     {2, "файла"},   {4, "файла"},     {5, "файлов"},   {11, "файлов"},
        {12, "файлов"},  {14, "файлов"}, {21, "файл"},     {22, "файла"},   {111, "файлов"},
        {112, "файлов"}, {1001, "файл"}, {9990, "файлов"}, {9993, "файла"},
    };
    for (const auto &[count, word] : cases)
        EXPECT_EQ(filesWord(count), word) << count;
}

// Paths as long as the system allows, in the folder and inside it, and a reason that runs on:
// every line of the report stays short, and the count of the rest is still there.
TEST(FeatureLibraryReport, LongPathsAndReasonsKeepEveryLineShort)
{
    const std::string folder = "/" + std::string(3000, 'f') + "/features";
    const std::vector<std::string> problems = {
        "Файл характеристики " + folder + "/" + std::string(3000, 's') + "/a.feature: плохо.",
        "Файл характеристики " + folder + "/b.feature: " + std::string(5000, 'x') + ".",
        "Файл характеристики " + folder + "/c.feature\nсодержит перевод строки.",
    };
    std::vector<std::string> many = problems;
    many.resize(C_Report_NamedFiles + 2, problems[0]);
    const QStringList lines = featureLibraryReport(many, folder).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), qsizetype(1 + C_Report_NamedFiles + 1));
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 200) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("f/features):"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Файл характеристики c.feature содержит")));
    EXPECT_EQ(lines.back(), QStringLiteral("… и ещё 2 файла."));
    EXPECT_TRUE(featureLibraryReport({}, folder).isEmpty());
}

// The library as the sensor installation and the factory setup load it, from a features folder
// of a home of its own.
class FeatureLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("SELVOR_HOME", m_home.path().toUtf8());
        ASSERT_TRUE(platform::ensureSubfolder(std::string(C_Features_Folder)));
    }
    void TearDown() override { qunsetenv("SELVOR_HOME"); }

    static std::string folder()
    {
        return platform::programSubfolder(std::string(C_Features_Folder));
    }
    static std::string file(const std::string &name) { return folder() + "/" + name; }
    static void write(const std::string &name, const QByteArray &bytes)
    {
        QFile out(QString::fromStdString(file(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    static void writeGood(const std::string &name)
    {
        TFeaturesData f = feature("CO", 1, name);
        f.nameFile = file(name);
        ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    }
    // Loads the library expecting one report, which it returns.
    static QString loadReported(TFeatureList *list = nullptr)
    {
        testsupport::DialogScript dialogs;
        QString report;
        platform::DialogStep step;
        step.icon = platform::MsgIcon::Warning;
        step.onShow = [&](const platform::DialogRecord &r) {
            report = r.text;
        };
        dialogs->expect(step);
        TFeatureList loaded = loadFeatureLibrary();
        if (list)
            *list = loaded;
        return report;
    }
    static TFeatureList loadSilently()
    {
        testsupport::DialogScript dialogs; // any dialog fails the test
        return loadFeatureLibrary();
    }

private:
    QTemporaryDir m_home;
};

// Thousands of damaged files make a report of a dozen lines: the first ten named with their
// reasons, then the count of the rest, in a box that fits a 1366x768 screen. It is shown once:
// the next window to load the same library is silent, until the damaged files change.
TEST_F(FeatureLibrary, ManyUnreadableFilesMakeOneShortReportShownOnce)
{
    constexpr int kDamaged = 1200;
    const QByteArray damaged("[Description]\r\nGAS=CO\r\ntypeFeature=1\r\nLength=31\r\n"
                             "LengthRow=2\r\n");
    auto name = [](int n) {
        return "m" + std::to_string(10000 + n) + ".feature";
    };
    for (int n = 0; n < kDamaged; ++n)
        write(name(n), damaged);
    writeGood("good.feature");

    TFeatureList list;
    const QString report = loadReported(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->nameFile, file("good.feature"));
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), qsizetype(1 + C_Report_NamedFiles + 1)) << report.toStdString();
    EXPECT_TRUE(lines.front().contains(QString::fromStdString(folder())));
    for (std::size_t i = 0; i < C_Report_NamedFiles; ++i) {
        const QString line = lines[qsizetype(1 + i)];
        // Named inside the folder, whose path the heading gives once.
        EXPECT_TRUE(line.contains(QString::fromStdString(" " + name(int(i)) + " ")))
            << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromStdString(folder()))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("меньше значений"))) << line.toStdString();
    }
    EXPECT_EQ(lines.back(), QStringLiteral("… и ещё %1 файлов.").arg(kDamaged - 10));

    // The box as Qt lays it out when shown, on a screen no wider than a laptop's, which makes
    // it wrap sooner and stand taller than at 1366 pixels.
    QMessageBox box(QMessageBox::Warning, QString(), report, QMessageBox::Ok);
    box.show();
    ASSERT_LE(box.screen()->geometry().width(), 1366);
    EXPECT_LE(box.width(), 1366);
    EXPECT_LE(box.height(), 768 - 100); // with room for the title bar and a task bar
    box.close();

    EXPECT_EQ(loadSilently().size(), 1u);
    EXPECT_EQ(loadSilently().size(), 1u);

    // A damaged file mended: the report changed, so it is shown again.
    writeGood(name(0));
    const QString again = loadReported(&list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(again.contains(QString::fromStdString(" " + name(0) + " ")));
    EXPECT_TRUE(again.endsWith(QStringLiteral("… и ещё %1 файлов.").arg(kDamaged - 11)))
        << again.toStdString();
    loadSilently();
}

// Files that hold nothing a slot could take: each is named in the report and none is
// offered for a CO slot of its kind, while the good file beside them is.
TEST_F(FeatureLibrary, FilesThatReadAsNothingAreNamedAndNotOffered)
{
    const QByteArray text("[Description]\r\nGAS=CO\r\nNote=utf16\r\ntypeFeature=1\r\nLength=2\r\n"
                          "LengthRow=2\r\n[Data0]\r\nRow1=1\r\nRow2=2\r\n[Data1]\r\nRow1=3\r\n"
                          "Row2=4\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : text)
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty.feature", QByteArray()},
        {"nul.feature", QByteArray(2048, '\0')},
        {"utf16.feature", utf16},
        {"zero-columns.feature",
         "[Description]\r\nGAS=CO\r\nNote=zero\r\ntypeFeature=1\r\nLength=5\r\nLengthRow=0\r\n"},
    };
    for (const auto &[name, bytes] : cases)
        write(name, bytes);
    writeGood("good.feature");

    TFeatureList list;
    const QString report = loadReported(&list);
    for (const auto &[name, bytes] : cases)
        EXPECT_TRUE(report.contains(QLatin1String(name))) << name << "\n" << report.toStdString();
    std::vector<std::string> offered;
    for (const TPickerRow &row : CreateFullListFeatures(list, "CO", 1))
        offered.push_back(list[std::size_t(row.index)]->nameFile);
    EXPECT_EQ(offered, std::vector<std::string>{file("good.feature")});

    // Gone and come back: the report is shown again.
    for (const auto &[name, bytes] : cases)
        ASSERT_TRUE(QFile::remove(QString::fromStdString(file(name))));
    EXPECT_EQ(loadSilently().size(), 1u);
    for (const auto &[name, bytes] : cases)
        write(name, bytes);
    EXPECT_EQ(loadReported(), report);
}

TEST(PickerLayout, ColumnWidthsFollowTheGridWidth)
{
    struct Case
    {
        int width;
        std::array<int, 5> expected;
    };
    const Case cases[] = {
        {1700, {50, 165, 165, 1315, 0}}, {643, {50, 80, 80, 428, 0}},
        {1650, {50, 160, 160, 1275, 0}}, {1649, {50, 80, 80, 1434, 0}},
        {200, {50, 80, 80, 0, 0}}, // would be negative: clamped
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickerColumnWidths(c.width), c.expected) << c.width;
}

TEST_F(PickerTest, GridShowsTheRowsWithTheirHiddenIndexesAndFollowsResizes)
{
    QObject caller;
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(&caller, fiveCO(), "CO", 2, 1, 3,
                                                                  [](const TPickedFeature &) {});
    ASSERT_EQ(picker, fmListFeatures());
    platform::TAllStringGrid *grid = picker->listUsbDevise;
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral(" №"));
    EXPECT_EQ(grid->Cells(3, 0), QStringLiteral("Описание"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid->Cells(3, 2), QStringLiteral("d"));
    EXPECT_EQ(grid->Cells(4, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->Cells(4, 2), QStringLiteral("3"));
    EXPECT_EQ(grid->ColWidths(4), 0);
    picker->resize(1700, 306);
    EXPECT_EQ(grid->ColWidths(1), 165);
    EXPECT_EQ(grid->ColWidths(3), 1315);

    picker->CreateFullListFeatures(fiveCO(), "NO2", 1, 0, 0);
    EXPECT_EQ(grid->RowCount(), 1); // the header alone
}

TEST_F(PickerTest, ADoubleClickAnswersOnceThenThePickerIsGone)
{
    QObject caller;
    std::vector<TPickedFeature> answers;
    const TFeatureList list = fiveCO();
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        &caller, list, "CO", 2, 1, 3, [&](const TPickedFeature &p) { answers.push_back(p); });
    QPointer<TfmListFeatures> first = picker;
    doubleClickRow(*picker, 2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].index, 3);
    EXPECT_EQ(answers[0].channel, 1);
    EXPECT_EQ(answers[0].slot, 3);
    EXPECT_EQ(answers[0].feature, list[3]);
    EXPECT_EQ(fmListFeatures(), nullptr);
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    TfmListFeatures *again = TfmListFeatures::SelectListFeatures(
        &caller, list, "CO", 1, 0, 0, [&](const TPickedFeature &p) { answers.push_back(p); });
    EXPECT_EQ(fmListFeatures(), again);
    EXPECT_EQ(again->listUsbDevise->RowCount(), 4);
}

// Before any row is chosen, on the header, or after a refill that dropped the chosen row, a
// double click answers nothing and the picker stays open.
TEST_F(PickerTest, NoAnswerWithoutAChosenEntryRow)
{
    QObject caller;
    int calls = 0;
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        &caller, fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++calls; });
    picker->listUsbDeviseDblClick();
    doubleClickRow(*picker, 0);
    EXPECT_EQ(calls, 0);
    picker->listUsbDevise->selectCell(1, 3);
    EXPECT_EQ(picker->model().selectedRow(), 3);
    picker->CreateFullListFeatures(fiveCO(), "CO", 2, 0, 0); // two rows now
    EXPECT_EQ(picker->model().selectedRow(), -1);
    picker->listUsbDeviseDblClick();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fmListFeatures(), picker);
}

TEST_F(PickerTest, ASecondCallerTakesOverTheOpenPicker)
{
    QObject first, second;
    int firstCalls = 0, secondCalls = 0;
    TfmListFeatures *a = TfmListFeatures::SelectListFeatures(
        &first, fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++firstCalls; });
    TfmListFeatures *b = TfmListFeatures::SelectListFeatures(
        &second, fiveCO(), "CO", 2, 4, 1, [&](const TPickedFeature &) { ++secondCalls; });
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->listUsbDevise->RowCount(), 3);
    doubleClickRow(*b, 1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(PickerTest, ACallerClosedFirstIsNeverCalled)
{
    int calls = 0;
    auto caller = std::make_unique<QObject>();
    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        caller.get(), fiveCO(), "CO", 1, 0, 0, [&](const TPickedFeature &) { ++calls; });
    QPointer<TfmListFeatures> watch = picker;
    picker->listUsbDevise->selectCell(1, 1);
    caller.reset();
    // The picker showed that caller's list: it closes with it.
    EXPECT_EQ(fmListFeatures(), nullptr);
    if (watch)
        watch->listUsbDeviseDblClick();
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(calls, 0);
}

} // namespace
