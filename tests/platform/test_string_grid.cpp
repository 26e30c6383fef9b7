#include "platform/string_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

using platform::TAllStringGrid;
using platform::TStringGrid;
namespace colors = platform::colors;

namespace {

// A 4 x 4 grid of 60 x 20 cells on its own owner, big enough to show every cell.
struct GridFixture
{
    QWidget owner;
    TAllStringGrid *grid;

    GridFixture() : grid(new TAllStringGrid(&owner))
    {
        owner.resize(400, 200);
        grid->setColCount(4);
        grid->setRowCount(4);
        grid->setFixedCols(0);
        for (int c = 0; c < 4; ++c)
            grid->setColWidth(c, 60);
        grid->setDefaultRowHeight(20);
        grid->SetDimension(300, 120);
        owner.show();
    }

    QImage image() { return grid->viewport()->grab().toImage(); }
    // A pixel near a cell's bottom right corner, where no text reaches.
    QColor cornerColour(int col, int row)
    {
        const QRect r = grid->CellRect(col, row);
        return image().pixelColor(r.right() - 1, r.bottom() - 1);
    }
    // The first x inside the cell at which a dark (text) pixel appears; -1 when none.
    int firstInkX(int col, int row)
    {
        const QImage img = image();
        const QRect r = grid->CellRect(col, row);
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(img.pixel(x, y)) < 100)
                    return x - r.left();
        return -1;
    }
};

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(StringGrid, ColoursBeforeAndAfterTheStandardLook)
{
    GridFixture f;
    for (const QColor &c :
         {f.grid->TopColor, f.grid->TopColorText, f.grid->CelColor, f.grid->CelColorText})
        EXPECT_EQ(c, colors::clBlack());
    EXPECT_EQ(f.cornerColour(1, 0), colors::clBlack());
    EXPECT_EQ(f.cornerColour(1, 2), colors::clBlack());

    f.grid->SetupWariand_one();
    EXPECT_EQ(f.cornerColour(1, 0), colors::clBtnShadow());
    EXPECT_EQ(f.cornerColour(0, 0), colors::clBtnShadow()) << "column 0 gets no colour of its own";
    EXPECT_EQ(f.cornerColour(1, 1), colors::clBtnFace());
    // The area beyond the last cell takes the body colour.
    const QImage img = f.image();
    EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), colors::clBtnFace());
}

TEST(StringGrid, OnlyTheChosenBodyRowIsHighlighted)
{
    struct Case
    {
        int select;
        int highlightedRow; // 0 = none
    };
    const Case cases[] = {{2, 2}, {0, 0}, {3, 3}, {7, 0}, {-1, 0}};
    for (const Case &c : cases) {
        GridFixture f;
        f.grid->SetupWariand_one();
        f.grid->SelectRow(c.select);
        for (int row = 0; row < 4; ++row) {
            const QColor expected = row == 0                  ? colors::clBtnShadow()
                                    : row == c.highlightedRow ? colors::clSkyBlue()
                                                              : colors::clBtnFace();
            EXPECT_EQ(f.cornerColour(2, row), expected)
                << "SelectRow(" << c.select << ") row " << row;
        }
    }
}

TEST(StringGrid, AnAssignedDrawHandlerReplacesTheOwnDrawing)
{
    GridFixture f;
    f.grid->SetupWariand_one();
    EXPECT_EQ(f.grid->cellLook(1, 0).brush, colors::clBtnShadow());
    f.grid->OnDrawCell = [](QPainter &painter, int, int row, const QRect &rect) {
        painter.fillRect(rect, row == 1 ? colors::clRed() : colors::clNavy());
    };
    f.grid->SelectRow(2);
    EXPECT_EQ(f.cornerColour(1, 0), colors::clNavy());
    EXPECT_EQ(f.cornerColour(1, 1), colors::clRed());
    EXPECT_EQ(f.cornerColour(1, 2), colors::clNavy()) << "no sky-blue row of its own";
}

TEST(StringGrid, HighlightKeepsBodyTextColourAndClickedCellsChangeNothing)
{
    GridFixture f;
    f.grid->SetupWariand_one();
    f.grid->setFixedRows(1);
    f.grid->SelectRow(2);
    const auto look = f.grid->cellLook(1, 2);
    EXPECT_EQ(look.brush, colors::clSkyBlue());
    EXPECT_EQ(look.text, colors::clBlack());
    EXPECT_EQ(f.grid->cellLook(1, 0).text, colors::clWhite());

    // The grid's own current cell paints no selection colour.
    ASSERT_TRUE(f.grid->selectCell(1, 3));
    EXPECT_EQ(f.cornerColour(1, 3), colors::clBtnFace());
    EXPECT_EQ(f.cornerColour(1, 2), colors::clSkyBlue());
}

TEST(StringGrid, LongTextIsCutAndEmptyCellsAreFilled)
{
    GridFixture f;
    f.grid->SetupWariand_one();
    f.grid->setCell(2, 1, QString(300, QChar('x')));
    EXPECT_EQ(f.grid->cellLook(2, 1).shown, QString(255, QChar('x')));
    EXPECT_EQ(f.grid->Cells(2, 1).size(), 300) << "the cell keeps its whole text";
    // An empty cell still gets its background, in every corner.
    const QImage img = f.image();
    const QRect r = f.grid->CellRect(3, 2);
    EXPECT_EQ(img.pixelColor(r.topLeft()), colors::clBtnFace());
    EXPECT_EQ(img.pixelColor(r.bottomRight()), colors::clBtnFace());
}

TEST(StringGrid, FormatAppliesToColumnsFromOneOnly)
{
    GridFixture f;
    f.grid->SetupWariand_one();
    for (int c = 0; c < 4; ++c)
        f.grid->setCell(c, 1, QStringLiteral("ii"));
    const int leftCol0 = f.firstInkX(0, 1);
    const int centredCol1 = f.firstInkX(1, 1);
    ASSERT_GE(leftCol0, 0);
    EXPECT_LT(leftCol0, 6);
    EXPECT_GT(centredCol1, 20);
    EXPECT_LT(centredCol1, 40);

    f.grid->FormatStringCell = platform::DT_RIGHT | platform::DT_VCENTER | platform::DT_SINGLELINE;
    f.grid->viewport()->update();
    EXPECT_EQ(f.firstInkX(0, 1), leftCol0);
    EXPECT_GT(f.firstInkX(1, 1), 45);
}

TEST(StringGrid, FixedRowIsNotSelectableAndEventsFire)
{
    GridFixture f;
    f.grid->setFixedRows(1);
    int selects = 0;
    int doubleClicks = 0;
    bool refuseRow3 = true;
    f.grid->OnSelectCell = [&](int, int row, bool &canSelect) {
        ++selects;
        if (refuseRow3 && row == 3)
            canSelect = false;
    };
    f.grid->OnDblClick = [&] {
        ++doubleClicks;
    };

    EXPECT_FALSE(f.grid->selectCell(1, 0));
    EXPECT_EQ(selects, 0) << "row 0 never reaches OnSelectCell";
    EXPECT_FALSE(f.grid->selectCell(1, 4)) << "past the last row";
    EXPECT_FALSE(f.grid->selectCell(1, 3));
    EXPECT_EQ(f.grid->Row(), -1);

    // A click on a body cell selects it; one on the header does not.
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress, f.grid->CellRect(2, 2).center());
    EXPECT_EQ(f.grid->Row(), 2);
    EXPECT_EQ(f.grid->Col(), 2);
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress, f.grid->CellRect(2, 0).center());
    EXPECT_EQ(f.grid->Row(), 2);
    sendMouse(f.grid->viewport(), QEvent::MouseButtonDblClick, f.grid->CellRect(2, 2).center());
    EXPECT_EQ(doubleClicks, 1);

    // Shrinking the grid past the current row forgets it.
    f.grid->setRowCount(2);
    EXPECT_EQ(f.grid->Row(), -1);
    EXPECT_EQ(f.grid->Cells(0, 3), QString());
    f.grid->setCell(0, 3, QStringLiteral("ignored"));
}

TEST(StringGrid, HeaderStaysWhileBodyScrolls)
{
    QWidget owner;
    auto *grid = new TAllStringGrid(&owner);
    grid->setColCount(2);
    grid->setRowCount(25);
    grid->setDefaultRowHeight(20);
    grid->SetDimension(200, 110);
    owner.resize(200, 110);
    owner.show();
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);

    grid->setTopRow(10);
    EXPECT_EQ(grid->TopRow(), 10);
    EXPECT_EQ(grid->CellRect(0, 0).top(), 0);
    EXPECT_EQ(grid->CellRect(0, 10).top(), grid->RowHeights(0) + grid->GridLineWidth());
    EXPECT_TRUE(grid->CellRect(0, 5).isEmpty());

    // Selecting a row below the view scrolls it into view.
    ASSERT_TRUE(grid->selectCell(1, 24));
    const QRect r = grid->CellRect(1, 24);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_LE(r.bottom(), grid->viewport()->height());
}
