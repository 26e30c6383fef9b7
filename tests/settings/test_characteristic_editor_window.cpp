/*
 * Drives the characteristic editor window with synthetic key and mouse events, as a user would,
 * and checks what it shows and what it writes to disk. For each test the fixture points
 * SELVOR_HOME at a fresh temporary folder and forces '.' as the decimal separator. It then builds
 * and shows a TfmEditFeatures, and TearDown undoes all three in reverse order. The helpers send
 * events synchronously, so each test can check the window as soon as a helper returns. Typed
 * characters go to the grid or to its in-place editor, depending on whether editing has started.
 * The last test builds the main form instead and checks that its menu item opens a single editor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/main_window.h"
#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/decimal.h"
#include "platform/string_grid.h"
#include "platform/string_grid_editor.h"
#include "settings/characteristic_editor_window.h"
#include "tests/link/test_adapter_worker_support.h"
#include "tests/support/dialog_script.h"

namespace fs = std::filesystem;

namespace {

class EditorWindowTest : public ::testing::Test
{
protected:
    // The window is built only after SELVOR_HOME points at the temporary folder, so whatever it
    // saves lands under featurePath rather than in a real home.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // A missing variable is remembered as an empty string, which TearDown treats as "was
        // unset" and removes again.
        m_oldHome = std::getenv("SELVOR_HOME") ? std::getenv("SELVOR_HOME") : "";
        setenv("SELVOR_HOME", m_home.path().toStdString().c_str(), 1);
        m_separator = platform::decimalSeparator();
        // A fixed '.' keeps shown numbers such as "0.100000001490116" and typed ones such as "2.5"
        // the same on any locale; the previous separator is put back in TearDown.
        platform::setDecimalSeparator('.');
        window = std::make_unique<TfmEditFeatures>();
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the separator and home it was built with are still in
        // force.
        window.reset();
        platform::setDecimalSeparator(m_separator);
        if (m_oldHome.empty())
            unsetenv("SELVOR_HOME");
        else
            setenv("SELVOR_HOME", m_oldHome.c_str(), 1);
    }

    std::string featurePath(const std::string &name) const
    {
        // featurePath("") yields the features folder with a trailing slash, whose parent_path is
        // the folder itself; one test uses this to create it.
        return m_home.path().toStdString() + "/features/" + name;
    }
    static std::string bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file in binary mode, so two snapshots compare equal only when every byte
        // is unchanged.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Key code 0 with a text stands for a printable character. sendEvent delivers the event before
    // returning, so its effect can be checked at once.
    static void key(QWidget *target, int key, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        // Selecting everything first makes typing replace the old text: Edit2 showing "5" becomes
        // "3", not "53".
        edit->selectAll();
        for (const QChar c : text)
            key(edit, 0, QString(c));
    }
    void clickCell(int col, int row)
    {
        platform::TStringGrid *grid = window->StringGrid1;
        // The centre of the cell rectangle, in viewport coordinates. Only a press is sent, which
        // is enough to move the current cell.
        const QPoint pos = grid->CellRect(col, row).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos),
                          grid->viewport()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The event goes to the viewport, not to the grid widget itself, because the cells are
        // drawn there.
        QApplication::sendEvent(grid->viewport(), &press);
    }
    // Types into the grid's current cell as a user would, then Enter.
    void typeCell(int col, int row, const QString &text)
    {
        clickCell(col, row);
        ASSERT_EQ(window->StringGrid1->Col(), col);
        ASSERT_EQ(window->StringGrid1->Row(), row);
        for (const QChar c : text) {
            // The first character goes to the grid, which is expected to open its in-place editor.
            // Once Editing() is true, the rest go to that editor.
            QWidget *target = window->GridEditor->Editing()
                                  ? static_cast<QWidget *>(window->GridEditor->Editor())
                                  : window->StringGrid1;
            key(target, 0, QString(c));
        }
        // If the grid never opened its editor, the test stops here instead of sending Return to a
        // null editor.
        ASSERT_TRUE(window->GridEditor->Editing());
        key(window->GridEditor->Editor(), Qt::Key_Return);
    }
    QString cell(int col, int row) const { return window->StringGrid1->Cells(col, row); }

    // Lets a test name the message box a step must raise, with expectMessage, and confirm with
    // expectUsedUp that every expected box appeared.
    testsupport::DialogScript dialogs;
    std::unique_ptr<TfmEditFeatures> window;

private:
    QTemporaryDir m_home;
    std::string m_oldHome;
    // The initial value is used only until SetUp reads the current separator.
    char m_separator = '.';
};

} // namespace

TEST_F(EditorWindowTest, OpensWithTheDesignedControls)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Редактор характеристик"));
    EXPECT_EQ(window->ComboBox1->count(), 5);
    EXPECT_EQ(window->ComboBox1->currentText(), QStringLiteral("не выбран"));
    EXPECT_EQ(window->ComboBox1->itemText(3), QStringLiteral("линеаризация а*х*х+в*х+с"));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("нет"));
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("0"));
    EXPECT_EQ(window->Edit3->text(), QStringLiteral("нет"));
    EXPECT_EQ(window->Edit4->text(), QStringLiteral("0 - 0"));
    EXPECT_EQ(window->ComboBox2->currentText(), QStringLiteral("нет"));
    EXPECT_TRUE(window->ComboBox2->isEditable());
    QStringList units;
    for (int i = 0; i < window->ComboBox2->count(); ++i)
        units << window->ComboBox2->itemText(i);
    EXPECT_EQ(units, (QStringList{"мг/м3", "%об.дол.", "%НКПР", "ppm"}));
    // The designed width at least; wider where the buttons' texts need it.
    EXPECT_GE(window->SpeedButton1->parentWidget()->width(), TfmEditFeatures::C_PanelWidth);
    QStringList buttons;
    for (QToolButton *b : {window->SpeedButton1, window->SpeedButton2, window->SpeedButton3,
                           window->SpeedButton4, window->SpeedButton5})
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"Новая", "Сохранить", "Список", "Копия", "Редакт."}));
}

TEST_F(EditorWindowTest, NewCharacteristicTypedAndSavedThroughTheControls)
{
    // The signal is emitted directly, as a user's choice of kind would emit it. The grid then has
    // a header row plus one row for each of the 5 points shown in Edit2, giving 6 rows.
    emit window->ComboBox1->activated(eC_Feat_temp_Kus);
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("5"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("T,C"));
    EXPECT_EQ(cell(2, 0), QStringLiteral("Kyc,%"));
    EXPECT_EQ(window->StringGrid1->RowCount(), 6);

    typeInto(window->Edit2, QStringLiteral("3"));
    // Return in Edit2 applies the new count: 3 points plus the header make 4 rows, and the last
    // row holds 20 and 100.
    key(window->Edit2, Qt::Key_Return);
    ASSERT_EQ(window->StringGrid1->RowCount(), 4);
    EXPECT_EQ(cell(1, 3), QStringLiteral("20"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("100"));

    typeCell(1, 1, QStringLiteral("-38"));
    // The comma is accepted as well as the separator: "0,8" is saved as 0.8.
    typeCell(2, 1, QStringLiteral("0,8"));
    dialogs->expectMessage(QStringLiteral("'abc' is not a valid floating point value"));
    // An invalid number raises exactly this message and the cell falls back to "0".
    typeCell(2, 2, QStringLiteral("abc"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("0"));
    dialogs.expectUsedUp();
    typeCell(2, 2, QStringLiteral("0,0"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("0"));

    typeInto(window->Edit3, QStringLiteral("CO"));
    typeInto(window->Edit1, QStringLiteral("новая"));
    window->ComboBox2->setEditText(QStringLiteral("ppm"));
    window->SpeedButton2->click();
    // The name is built from the kind, the gas and a counter; the first save of this
    // characteristic takes counter 0.
    const std::string path = featurePath("temp_Kus_CO_0.feature");
    ASSERT_TRUE(fs::exists(path));
    TFeaturesData back;
    back.nameFile = path;
    ASSERT_TRUE(ReadFeaturesFromFile(back).ok);
    EXPECT_EQ(back.mtype, eC_Feat_temp_Kus);
    EXPECT_EQ(back.mGas, "CO");
    EXPECT_EQ(back.mNote, "новая");
    EXPECT_EQ(back.nUnit, "ppm");
    EXPECT_EQ(back.mRange, "0 - 0");
    // Data is stored column by column: temperatures {-38, 20, 20} from column 1 and values {0.8,
    // 0, 100} from column 2. Row 2 keeps its default temperature of 20.
    EXPECT_EQ(back.data, (std::vector<std::vector<float>>{{-38, 20, 20}, {0.8f, 0, 100}}));

    // Saved again, the same file; no second one appears.
    typeCell(1, 3, QStringLiteral("60"));
    window->SpeedButton2->click();
    ASSERT_TRUE(ReadFeaturesFromFile(back).ok);
    EXPECT_EQ(back.data[0][2], 60.0f);
    EXPECT_FALSE(fs::exists(featurePath("temp_Kus_CO_1.feature")));
}

TEST_F(EditorWindowTest, ListedFileOpensCopiesAndNeverTakesTheListAsValues)
{
    TFeaturesData f;
    f.mtype = eC_Feat_temp_Ifon;
    f.mGas = "H2S";
    f.mNote = "исходная";
    f.mleng = 2;
    f.arrayCount = 2;
    f.data = {{-20, 40}, {0.1f, 2}};
    // WriteFeaturesToFile is given an existing folder, so the test creates it first.
    fs::create_directories(fs::path(featurePath("")).parent_path());
    f.nameFile = featurePath("temp_Ifon_H2S_0.feature");
    ASSERT_TRUE(WriteFeaturesToFile(f).ok);
    // A byte snapshot taken before the editor touches anything, so that saving the copy can be
    // shown to leave this file alone.
    const std::string before = bytes(f.nameFile);

    window->SpeedButton3->click();
    // The list view has 7 columns, with a wide description in column 4. Save stays disabled while
    // the list is shown.
    ASSERT_EQ(window->StringGrid1->ColCount(), 7);
    EXPECT_EQ(window->StringGrid1->ColWidths(4), 300);
    EXPECT_EQ(cell(1, 1), QStringLiteral("H2S"));
    EXPECT_EQ(cell(4, 1), QStringLiteral("зависимость Iфон от температуры"));
    EXPECT_FALSE(window->SpeedButton2->isEnabled());

    // A click on a list row loads that entry's gas, note, point count and kind into the controls
    // without replacing the list.
    clickCell(2, 1);
    EXPECT_EQ(window->Edit3->text(), QStringLiteral("H2S"));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("исходная"));
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("2"));
    EXPECT_EQ(window->ComboBox1->currentIndex(), eC_Feat_temp_Ifon);
    EXPECT_EQ(window->StringGrid1->ColCount(), 7) << "the list stays shown";
    EXPECT_FALSE(window->SpeedButton2->isEnabled()) << "the list is never saved as values";
    // The list is not edited in place.
    key(window->StringGrid1, 0, QStringLiteral("x"));
    EXPECT_FALSE(window->GridEditor->Editing());
    EXPECT_EQ(cell(2, 1), QString());

    // The copy button turns the chosen entry into an editable 3-column table and enables Save
    // again.
    window->SpeedButton4->click();
    ASSERT_EQ(window->StringGrid1->ColCount(), 3);
    EXPECT_EQ(cell(2, 0), QStringLiteral("Iфон,%"));
    // The stored 0.1f, widened to double and shown with 15 significant digits, appears as
    // 0.100000001490116.
    EXPECT_EQ(cell(2, 1), QStringLiteral("0.100000001490116"));
    EXPECT_TRUE(window->SpeedButton2->isEnabled());
    typeCell(2, 2, QStringLiteral("2.5"));
    // The copy is saved under the next free counter, _1, while the listed file keeps its bytes.
    window->SpeedButton2->click();
    EXPECT_EQ(bytes(f.nameFile), before) << "the original is unchanged";
    TFeaturesData copy;
    copy.nameFile = featurePath("temp_Ifon_H2S_1.feature");
    ASSERT_TRUE(ReadFeaturesFromFile(copy).ok);
    EXPECT_EQ(copy.data, (std::vector<std::vector<float>>{{-20, 40}, {0.1f, 2.5f}}));
    EXPECT_EQ(copy.mNote, "исходная");
}

TEST_F(EditorWindowTest, RefusedKindChoiceShowsTheKindInForce)
{
    emit window->ComboBox1->activated(eC_Feat_temp_Kus);
    window->Edit2->setText(QStringLiteral("x"));
    // The point count "x" cannot be read as an integer, so any change of kind raises this message.
    dialogs->expectMessage(QStringLiteral("'x' is not a valid integer value"));
    // The combo box is moved first, as a real selection would move it, so the check below proves
    // that the window moves it back.
    window->ComboBox1->setCurrentIndex(eC_Feat_lianer);
    emit window->ComboBox1->activated(eC_Feat_lianer);
    EXPECT_EQ(window->ComboBox1->currentIndex(), eC_Feat_temp_Kus);
    EXPECT_EQ(window->StringGrid1->ColCount(), 3);
}

TEST_F(EditorWindowTest, FixedCellsAreShadedAndValueColumnsFillTheGrid)
{
    emit window->ComboBox1->activated(eC_Feat_temp_Kus);
    platform::TStringGrid *grid = window->StringGrid1;
    const int client = grid->viewport()->width();
    EXPECT_EQ(grid->ColWidths(0), 40);
    // Column 0 is fixed at 40 and the two value columns share the rest. For example, with a client
    // width of 600 each gets (600 - 42) / 2 = 279.
    EXPECT_EQ(grid->ColWidths(1), (client - 42) / 2);
    const QImage image = grid->viewport()->grab().toImage();
    auto corner = [&](int col, int row) {
        const QRect r = grid->CellRect(col, row);
        // A pixel just inside the bottom-right corner of the cell is sampled.
        return image.pixelColor(r.right() - 1, r.bottom() - 1);
    };
    // The header row and the number column, including header cell (1,0), are shaded; an ordinary
    // data cell uses the palette's Base colour.
    EXPECT_EQ(corner(0, 0), platform::colors::clBtnShadow());
    EXPECT_EQ(corner(1, 0), platform::colors::clBtnShadow());
    EXPECT_EQ(corner(0, 3), platform::colors::clBtnShadow());
    EXPECT_EQ(corner(2, 3), grid->palette().color(QPalette::Base));

    window->resize(window->width() + 200, window->height());
    // The resize is handled through the event loop, so the column widths are read only after
    // pending events run.
    QApplication::processEvents();
    EXPECT_EQ(grid->ColWidths(1), (grid->viewport()->width() - 42) / 2);
    EXPECT_GT(grid->ColWidths(1), (client - 42) / 2);
}

TEST_F(EditorWindowTest, MenuItemOpensOneEditorThatClosingLetsOpenAgain)
{
    // The fixture's own editor is dropped, so the only editor left is the one the main form
    // creates.
    window.reset();
    linktest::SimBench sim;
    TMainForm form;
    form.show();
    form.EditFeatures->trigger();
    // Returns the sub-window of that kind, or nullptr when none is open.
    QMdiSubWindow *sub = form.singleInstance(ToolWindowKind::EditFeatures);
    ASSERT_NE(sub, nullptr);
    auto *editor = qobject_cast<TfmEditFeatures *>(sub->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Редактор характеристик"));

    // A second choice of the menu item keeps the one editor and what it holds.
    emit editor->ComboBox1->activated(eC_Feat_temp_Kus);
    form.EditFeatures->trigger();
    EXPECT_EQ(form.singleInstance(ToolWindowKind::EditFeatures), sub);
    int editors = 0;
    for (QMdiSubWindow *w : form.MdiArea->subWindowList())
        editors += qobject_cast<TfmEditFeatures *>(w->widget()) != nullptr;
    EXPECT_EQ(editors, 1);
    // Still 6 rows from the kind chosen above, so the second trigger did not rebuild the editor.
    EXPECT_EQ(editor->StringGrid1->RowCount(), 6);

    const QPointer<TfmEditFeatures> gone(editor);
    sub->close();
    // Closing only schedules deletion, so deferred deletes are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "closing frees the editor";
    EXPECT_EQ(form.singleInstance(ToolWindowKind::EditFeatures), nullptr);
    form.EditFeatures->trigger();
    ASSERT_NE(form.singleInstance(ToolWindowKind::EditFeatures), nullptr);
    auto *fresh = qobject_cast<TfmEditFeatures *>(
        form.singleInstance(ToolWindowKind::EditFeatures)->widget());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Edit2->text(), QStringLiteral("0")) << "a new editor starts afresh";
}
