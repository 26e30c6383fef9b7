// The string grid as assistive tools read it through QAccessible: a table of the scrolling cells
// with the fixed rows and columns as its headers, every cell a child, the current cell as the
// selection, texts read live (a row source's too), and no stale cell after the grid shrinks.

#include "platform/string_grid.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "tests/platform/small_grid.h"

namespace {

// The small grid with one fixed column too, texts "c<col>r<row>".
struct GridFixture : gridtest::SmallGrid
{
    GridFixture()
    {
        grid->setFixedCols(1);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                grid->setCell(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    }

    QAccessibleInterface *table() const { return QAccessible::queryAccessibleInterface(grid); }
    QAccessibleTableInterface *tableInterface() const
    {
        QAccessibleInterface *t = table();
        return t ? t->tableInterface() : nullptr;
    }
};

QString name(QAccessibleInterface *a)
{
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

TEST(StringGridAccessible, TableOfTheScrollingCellsWithTheFixedOnesAsHeaders)
{
    GridFixture f;
    QAccessibleInterface *table = f.table();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface *t = f.tableInterface();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->columnDescription(1), QStringLiteral("c2r0"));
    EXPECT_EQ(t->rowDescription(2), QStringLiteral("c0r3"));
    EXPECT_EQ(t->cellAt(3, 0), nullptr) << "past the last row";
    EXPECT_EQ(t->cellAt(0, -1), nullptr);

    struct Case
    {
        int row, column; // table place
        const char *text, *columnHeader, *rowHeader;
    };
    for (const Case &c : {Case{0, 0, "c1r1", "c1r0", "c0r1"}, Case{2, 1, "c2r3", "c2r0", "c0r3"},
                          Case{1, 2, "c3r2", "c3r0", "c0r2"}}) {
        SCOPED_TRACE(c.text);
        QAccessibleInterface *cell = t->cellAt(c.row, c.column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(name(cell), QString::fromLatin1(c.text));
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->parent(), table);
        EXPECT_EQ(cell, t->cellAt(c.row, c.column)) << "one interface per cell";
        QAccessibleTableCellInterface *place = cell->tableCellInterface();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->rowIndex(), c.row);
        EXPECT_EQ(place->columnIndex(), c.column);
        EXPECT_EQ(place->table(), table);
        ASSERT_EQ(place->columnHeaderCells().size(), 1);
        EXPECT_EQ(name(place->columnHeaderCells()[0]), QString::fromLatin1(c.columnHeader));
        EXPECT_EQ(place->columnHeaderCells()[0]->role(), QAccessible::ColumnHeader);
        ASSERT_EQ(place->rowHeaderCells().size(), 1);
        EXPECT_EQ(name(place->rowHeaderCells()[0]), QString::fromLatin1(c.rowHeader));
        EXPECT_EQ(place->rowHeaderCells()[0]->role(), QAccessible::RowHeader);

        // The same cell as a child and at its place on the screen.
        const int index = table->indexOfChild(cell);
        EXPECT_EQ(index, (c.row + 1) * 4 + c.column + 1);
        EXPECT_EQ(table->child(index), cell);
        const QRect onScreen = cell->rect();
        const QRect inView = f.grid->CellRect(c.column + 1, c.row + 1);
        EXPECT_EQ(onScreen,
                  QRect(f.grid->viewport()->mapToGlobal(inView.topLeft()), inView.size()));
        EXPECT_EQ(table->childAt(onScreen.center().x(), onScreen.center().y()), cell);
    }

    // Every cell is a child, row by row, the headers first.
    ASSERT_EQ(table->childCount(), 16);
    for (int i = 0; i < 16; ++i) {
        QAccessibleInterface *child = table->child(i);
        ASSERT_TRUE(child);
        EXPECT_EQ(name(child), QStringLiteral("c%1r%2").arg(i % 4).arg(i / 4));
        const QAccessible::Role role = i < 4        ? QAccessible::ColumnHeader
                                       : i % 4 == 0 ? QAccessible::RowHeader
                                                    : QAccessible::Cell;
        EXPECT_EQ(child->role(), role) << "child " << i;
        EXPECT_EQ(child->tableCellInterface() != nullptr, role == QAccessible::Cell);
    }
    EXPECT_EQ(table->child(16), nullptr);
}

TEST(StringGridAccessible, TheCurrentCellIsTheSelectionAndATableSelectionGoesThroughTheGrid)
{
    GridFixture f;
    QAccessibleTableInterface *t = f.tableInterface();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->selectedCellCount(), 0);
    EXPECT_TRUE(t->selectedCells().isEmpty());

    ASSERT_TRUE(f.grid->selectCell(2, 3));
    ASSERT_EQ(t->selectedCellCount(), 1);
    EXPECT_EQ(name(t->selectedCells()[0]), QStringLiteral("c2r3"));
    EXPECT_TRUE(t->cellAt(2, 1)->state().selected);
    EXPECT_TRUE(t->cellAt(2, 1)->tableCellInterface()->isSelected());
    EXPECT_FALSE(t->cellAt(1, 1)->state().selected);
    EXPECT_TRUE(t->selectedRows().isEmpty()) << "one cell of a three-column row";

    // A tool's selection is a click's: the grid's own refusal holds.
    f.grid->OnSelectCell = [](int, int row, bool &canSelect) {
        canSelect = row != 2;
    };
    EXPECT_FALSE(t->selectRow(1));
    EXPECT_EQ(f.grid->Row(), 3);
    EXPECT_TRUE(t->selectRow(0));
    EXPECT_EQ(f.grid->Row(), 1);
    EXPECT_EQ(f.grid->Col(), 2) << "the column stays";
    EXPECT_TRUE(t->selectColumn(2));
    EXPECT_EQ(name(t->selectedCells()[0]), QStringLiteral("c3r1"));
    EXPECT_FALSE(t->unselectRow(0)) << "the grid always keeps a current cell";

    // In a grid of one scrolling column, the current cell is its whole row.
    f.grid->setColCount(2);
    ASSERT_TRUE(f.grid->selectCell(1, 3));
    EXPECT_EQ(t->selectedRows(), QList<int>{2});
    EXPECT_TRUE(t->isRowSelected(2));
    EXPECT_FALSE(t->isRowSelected(0));
}

TEST(StringGridAccessible, TextsAreReadLiveAndNoCellOutlivesTheGridsSize)
{
    GridFixture f;
    QAccessibleTableInterface *t = f.tableInterface();
    ASSERT_TRUE(t);
    QAccessibleInterface *cell = t->cellAt(2, 2);
    ASSERT_TRUE(cell);
    f.grid->setCell(3, 3, QStringLiteral("new"));
    EXPECT_EQ(name(cell), QStringLiteral("new"));
    const QAccessible::Id held = QAccessible::uniqueId(cell);

    // A row source's texts are read as they would be painted; the header keeps its own.
    f.grid->setRowCount(1001);
    f.grid->setRowSource(
        [](int col, int row) { return QStringLiteral("%1:%2").arg(col).arg(row); });
    EXPECT_EQ(t->rowCount(), 1000);
    EXPECT_EQ(name(t->cellAt(999, 0)), QStringLiteral("1:1000"));
    EXPECT_EQ(t->columnDescription(0), QStringLiteral("c1r0"));

    // A tool that still holds a cell the grid no longer has reads nothing from it (while a tool
    // listens, the cell is deleted with the change instead).
    f.grid->setRowCount(3);
    EXPECT_EQ(t->cellAt(2, 2), nullptr);
    if (QAccessibleInterface *gone = QAccessible::accessibleInterface(held)) {
        EXPECT_FALSE(gone->isValid());
        EXPECT_TRUE(name(gone).isEmpty());
        EXPECT_EQ(f.table()->indexOfChild(gone), -1);
    }
}
