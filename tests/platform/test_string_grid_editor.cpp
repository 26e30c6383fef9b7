/*
 * Tests the cell editor that TStringGridEditor lays over a TStringGrid. Typing, F2 or a double
 * click opens a line edit on the current cell. Enter, an arrow key, a click elsewhere, a selection
 * from code, scrolling or turning editing off writes the text back into the cell the editor was
 * opened for, and Escape drops it. EditorFixture drives the grid with synthetic key and mouse
 * events, sent straight to the widget that would hold focus, and logs through OnKeyDown which keys
 * reach the window. The last test destroys the grid's owner while an edit is open.
 */
#include "platform/string_grid_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include "platform/string_grid.h"

using platform::TStringGrid;
using platform::TStringGridEditor;

namespace {

// A 3 x 30 grid with one fixed row and column, editing on, and a log of the keys it reports.
struct EditorFixture
{
    QWidget owner;
    TStringGrid *grid;
    TStringGridEditor *editor;
    // Filled by OnKeyDown in arrival order, so a test can check how often, and in which order,
    // keys reached the window.
    std::vector<int> keys;

    // The grid is parented to owner, so the fixture's destruction of owner also deletes the grid.
    EditorFixture() : grid(new TStringGrid(&owner)), editor(new TStringGridEditor(grid))
    {
        owner.resize(300, 200);
        // Thirty rows of 20 pixels are taller than the 200-pixel grid, which is what lets the
        // scrolling test move the view.
        grid->resize(300, 200);
        grid->setColCount(3);
        grid->setRowCount(30);
        grid->setDefaultRowHeight(20);
        // Only column 1 of rows 1 to 29 gets text, "v1" to "v29", so column 2 starts empty, which
        // the F2 test relies on.
        for (int r = 1; r < 30; ++r)
            grid->setCell(1, r, QStringLiteral("v%1").arg(r));
        editor->setEnabled(true);
        editor->OnKeyDown = [this](int key, Qt::KeyboardModifiers) {
            keys.push_back(key);
        };
        // The isVisible checks on the line edit need the window tree to be shown.
        owner.show();
    }

    // Sends a press with no release, delivered synchronously; a key code of 0 with text stands for
    // a typed character rather than a special key.
    static void key(QWidget *target, int key, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    void type(const QString &text)
    {
        // Routes each character as focus would: for "4,5" the '4' goes to the grid and opens the
        // editor, then ',' and '5' go to the line edit.
        for (const QChar c : text)
            key(editor->Editing() ? static_cast<QWidget *>(editor->Editor()) : grid, 0, QString(c));
    }
    void mouse(QEvent::Type type, int col, int row)
    {
        // Aims at the cell's centre in viewport coordinates, so the event lands on that cell; the
        // global position is mapped from the same point.
        const QPoint pos = grid->CellRect(col, row).center();
        QMouseEvent event(type, QPointF(pos), grid->viewport()->mapToGlobal(QPointF(pos)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    }
};

} // namespace

TEST(StringGridEditor, TypingOpensTheCellAndEnterWritesItThenReportsTheKey)
{
    EditorFixture f;
    ASSERT_TRUE(f.grid->selectCell(1, 2));
    f.type(QStringLiteral("4,5"));
    ASSERT_TRUE(f.editor->Editing());
    EXPECT_TRUE(f.editor->Editor()->isVisible());
    EXPECT_EQ(f.editor->Editor()->geometry(), f.grid->CellRect(1, 2));
    EXPECT_EQ(f.editor->Editor()->text(), QStringLiteral("4,5")) << "the first key replaces";
    EXPECT_EQ(f.grid->Cells(1, 2), QStringLiteral("v2")) << "nothing written while typing";

    // Drops the keys logged while typing, so the next check sees the Enter alone.
    f.keys.clear();
    EditorFixture::key(f.editor->Editor(), Qt::Key_Return);
    EXPECT_FALSE(f.editor->Editing());
    EXPECT_FALSE(f.editor->Editor()->isVisible());
    EXPECT_EQ(f.grid->Cells(1, 2), QStringLiteral("4,5"));
    EXPECT_EQ(f.keys, std::vector<int>{Qt::Key_Return}) << "Enter reaches the window once";

    // Enter on a closed editor is the window's alone.
    EditorFixture::key(f.grid, Qt::Key_Enter);
    EXPECT_EQ(f.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
    EXPECT_FALSE(f.editor->Editing());
}

TEST(StringGridEditor, EscapeKeepsTheCellAndF2OrADoubleClickEditsItsText)
{
    EditorFixture f;
    ASSERT_TRUE(f.grid->selectCell(2, 3));
    EditorFixture::key(f.grid, Qt::Key_F2);
    ASSERT_TRUE(f.editor->Editing());
    EXPECT_EQ(f.editor->Editor()->text(), QString());
    f.editor->Editor()->setText(QStringLiteral("x"));
    EditorFixture::key(f.editor->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(f.editor->Editing());
    EXPECT_EQ(f.grid->Cells(2, 3), QString());

    // The press makes (1,4) current first, as a real double click would, so the double click opens
    // that cell.
    f.mouse(QEvent::MouseButtonPress, 1, 4);
    f.mouse(QEvent::MouseButtonDblClick, 1, 4);
    ASSERT_TRUE(f.editor->Editing());
    EXPECT_EQ(f.editor->Editor()->text(), QStringLiteral("v4"));
    EXPECT_EQ(f.editor->Editor()->selectedText(), QStringLiteral("v4"));
}

TEST(StringGridEditor, LeavingTheCellWritesItIntoTheCellItWasOpenedFor)
{
    EditorFixture f;
    // A click on another cell.
    ASSERT_TRUE(f.grid->selectCell(1, 1));
    f.type(QStringLiteral("a"));
    // Besides writing 'a' away, the press makes (2,2) current, so the 'b' below opens on it.
    f.mouse(QEvent::MouseButtonPress, 2, 2);
    EXPECT_EQ(f.grid->Cells(1, 1), QStringLiteral("a"));
    EXPECT_EQ(f.grid->Cells(2, 2), QString());
    EXPECT_FALSE(f.editor->Editing());

    // The arrow down moves on as well.
    f.type(QStringLiteral("b"));
    EditorFixture::key(f.editor->Editor(), Qt::Key_Down);
    EXPECT_EQ(f.grid->Cells(2, 2), QStringLiteral("b"));
    // The arrow writes (2,2) and moves the current row from 2 to 3, where 'c' opens next.
    EXPECT_EQ(f.grid->Row(), 3);

    // A cell selected from code, and scrolling.
    f.type(QStringLiteral("c"));
    f.grid->selectCell(1, 5);
    EXPECT_EQ(f.grid->Cells(2, 3), QStringLiteral("c"));
    f.type(QStringLiteral("d"));
    // Scrolling to the bottom alone closes the editor on (1,5) and writes it.
    f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
    EXPECT_FALSE(f.editor->Editing());
    EXPECT_EQ(f.grid->Cells(1, 5), QStringLiteral("d"));

    // Editing turned off writes what is open and opens nothing more.
    f.grid->setTopRow(1);
    f.grid->selectCell(1, 6);
    f.type(QStringLiteral("e"));
    f.editor->setEnabled(false);
    EXPECT_EQ(f.grid->Cells(1, 6), QStringLiteral("e"));
    f.type(QStringLiteral("f"));
    EXPECT_FALSE(f.editor->Editing());
    EXPECT_EQ(f.grid->Cells(1, 6), QStringLiteral("e"));
    // ShowEditor reports false while editing is disabled, the same refusal that typing meets.
    EXPECT_FALSE(f.editor->ShowEditor());
}

TEST(StringGridEditor, NoCellNoEditor)
{
    // No selectCell call, so the typed key has no cell to open.
    EditorFixture f;
    f.type(QStringLiteral("z"));
    EXPECT_FALSE(f.editor->Editing()) << "no cell is current yet";
    EXPECT_EQ(f.keys.size(), 1u) << "the key still reaches the window";
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NE(f.grid->Cells(c, r), QStringLiteral("z"));
}

TEST(StringGridEditor, AGridClosedWhileEditingGoesQuietly)
{
    // The unique_ptr lets the test choose the moment of destruction: with the editor open and its
    // line edit focused.
    auto owner = std::make_unique<QWidget>();
    auto *grid = new TStringGrid(owner.get());
    grid->setColCount(2);
    grid->setRowCount(2);
    auto *editor = new TStringGridEditor(grid);
    editor->setEnabled(true);
    int keys = 0;
    editor->OnKeyDown = [&keys](int, Qt::KeyboardModifiers) {
        ++keys;
    };
    owner->show();
    ASSERT_TRUE(grid->selectCell(1, 1));
    ASSERT_TRUE(editor->ShowEditor());
    editor->Editor()->setFocus();
    // Under the sanitizers, an editor that handled the grid's destruction would be caught here.
    owner.reset();
    // No key reaches OnKeyDown while the grid is torn down.
    EXPECT_EQ(keys, 0);
}
