#include "platform/string_grid.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include "tests/platform/small_grid.h"
#include "tests/support/grid_mouse.h"

using platform::TAllStringGrid;
using platform::TStringGrid;
namespace colors = platform::colors;

namespace {

// The small grid with its pixels at hand.
struct GridFixture : gridtest::SmallGrid
{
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

// A grid that offers a pop-up menu selects on a right press, before the menu is asked for, so
// the menu acts on the cell under the pointer; a grid without one keeps right presses for its
// window (the archive table opens a dialog on them) and its selection stays.
TEST(StringGrid, ARightPressSelectsOnlyInAGridWithAPopUpMenu)
{
    struct Case
    {
        Qt::ContextMenuPolicy policy;
        bool selects;
    };
    for (const Case c : {Case{Qt::NoContextMenu, false}, Case{Qt::DefaultContextMenu, false},
                         Case{Qt::PreventContextMenu, false}, Case{Qt::CustomContextMenu, true},
                         Case{Qt::ActionsContextMenu, true}}) {
        SCOPED_TRACE(int(c.policy));
        GridFixture f;
        f.grid->setFixedRows(1);
        ASSERT_TRUE(f.grid->selectCell(1, 1));
        f.grid->setContextMenuPolicy(c.policy);
        int rowAtMenu = -1;
        QObject::connect(f.grid, &QWidget::customContextMenuRequested, f.grid,
                         [&] { rowAtMenu = f.grid->Row(); });
        testsupport::clickCell(f.grid, 2, 3, Qt::RightButton);
        EXPECT_EQ(f.grid->Row(), c.selects ? 3 : 1);
        EXPECT_EQ(f.grid->Col(), c.selects ? 2 : 1);
        EXPECT_EQ(rowAtMenu, c.policy == Qt::CustomContextMenu ? 3 : -1);
        // The header takes no selection whatever the button.
        testsupport::clickCell(f.grid, 2, 0, Qt::RightButton);
        EXPECT_EQ(f.grid->Row(), c.selects ? 3 : 1);
    }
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

namespace {

// The archive's shape: a header row over 140,000 record rows whose texts come from a source.
struct BigGridFixture
{
    static constexpr int kRows = 140001;
    QWidget owner;
    TAllStringGrid *grid;
    std::vector<std::pair<int, int>> asked; // (col, row) in the order the source was asked

    BigGridFixture() : grid(new TAllStringGrid(&owner))
    {
        owner.resize(400, 300);
        grid->setColCount(4);
        grid->setRowCount(kRows);
        grid->setFixedCols(0);
        grid->setFixedRows(1);
        for (int c = 0; c < 4; ++c)
            grid->setColWidth(c, 80);
        grid->setDefaultRowHeight(20);
        grid->SetDimension(300, 230);
        grid->SetupWariand_one();
        for (int c = 0; c < 4; ++c)
            grid->setCell(c, 0, QStringLiteral("H%1").arg(c));
        grid->setRowSource([this](int col, int row) {
            asked.emplace_back(col, row);
            return QStringLiteral("r%1c%2").arg(row).arg(col);
        });
        owner.show();
    }

    QImage image() { return grid->viewport()->grab().toImage(); }
    int rowStep() const { return grid->RowHeights(1) + grid->GridLineWidth(); }
};

} // namespace

TEST(StringGrid, RowSourceGivesTheScrollingRowsAsTheyArePainted)
{
    BigGridFixture f;
    EXPECT_EQ(f.grid->Cells(1, 70000), QStringLiteral("r70000c1"));
    EXPECT_EQ(f.grid->Cells(1, 0), QStringLiteral("H1")) << "the header keeps its stored texts";
    f.asked.clear();
    EXPECT_EQ(f.grid->Cells(1, BigGridFixture::kRows), QString());
    EXPECT_EQ(f.grid->Cells(4, 5), QString());
    EXPECT_TRUE(f.asked.empty()) << "no cell outside the grid is asked for";

    // One paint asks only for the rows and columns in view, each once.
    f.grid->setTopRow(70000);
    f.grid->SelectRow(70002);
    f.asked.clear();
    const QImage img = f.image();
    const int rowsInView = (f.grid->viewport()->height() - f.rowStep()) / f.rowStep() + 1;
    const int colsInView = f.grid->viewport()->width() / 81 + 1;
    ASSERT_FALSE(f.asked.empty());
    EXPECT_LE(int(f.asked.size()), rowsInView * colsInView);
    for (const auto &[col, row] : f.asked) {
        EXPECT_GE(row, 70000);
        EXPECT_LT(row, 70000 + rowsInView);
        EXPECT_LT(col, colsInView);
    }
    const QRect highlighted = f.grid->CellRect(2, 70002);
    EXPECT_EQ(highlighted.top(), 3 * f.rowStep());
    EXPECT_EQ(img.pixelColor(highlighted.right() - 1, highlighted.bottom() - 1),
              colors::clSkyBlue());
    EXPECT_EQ(f.grid->cellLook(2, 70003).shown, QStringLiteral("r70003c2"));

    // Without the source the stored texts (none) show again.
    f.grid->setRowSource({});
    EXPECT_EQ(f.grid->Cells(1, 70000), QString());
    EXPECT_EQ(f.grid->Cells(1, 0), QStringLiteral("H1"));
}

TEST(StringGrid, ClicksKeysAndSelectionFarDownABigGrid)
{
    BigGridFixture f;
    int selectedRow = -1;
    f.grid->OnSelectCell = [&](int, int row, bool &) {
        selectedRow = row;
    };
    EXPECT_GT(f.grid->verticalScrollBar()->maximum(), 139000);

    f.grid->setTopRow(100000);
    ASSERT_EQ(f.grid->TopRow(), 100000);
    EXPECT_TRUE(f.grid->CellRect(0, 99999).isEmpty());
    EXPECT_EQ(f.grid->CellRect(0, 100000).top(), f.rowStep());
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress, f.grid->CellRect(2, 100003).center());
    EXPECT_EQ(f.grid->Row(), 100003);
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(selectedRow, 100003);
    // A click on the grid line between two rows hits neither.
    const QRect below = f.grid->CellRect(2, 100004);
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress,
              QPoint(below.center().x(), below.top() - 1));
    EXPECT_EQ(f.grid->Row(), 100003);

    // A taller row moves every row below it, and takes the clicks over its whole height.
    f.grid->setRowHeight(100001, 60);
    EXPECT_EQ(f.grid->CellRect(0, 100002).top(), 2 * f.rowStep() + 61);
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress,
              f.grid->CellRect(1, 100001).bottomLeft() + QPoint(3, -2));
    EXPECT_EQ(f.grid->Row(), 100001);
    f.grid->setRowHeight(100001, 20);

    // The last row: scrolled into view, and the key moves on from it.
    ASSERT_TRUE(f.grid->selectCell(1, BigGridFixture::kRows - 1));
    const QRect last = f.grid->CellRect(1, BigGridFixture::kRows - 1);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.bottom(), f.grid->viewport()->height());
    EXPECT_GT(f.grid->TopRow(), BigGridFixture::kRows - 20);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(f.grid, &up);
    EXPECT_EQ(f.grid->Row(), BigGridFixture::kRows - 2);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(f.grid, &down);
    QApplication::sendEvent(f.grid, &down);
    EXPECT_EQ(f.grid->Row(), BigGridFixture::kRows - 1) << "no row past the last";

    // A row above the view scrolls up to the top.
    ASSERT_TRUE(f.grid->selectCell(0, 5));
    EXPECT_EQ(f.grid->TopRow(), 5);
    // The header is never selected, far down or not.
    sendMouse(f.grid->viewport(), QEvent::MouseButtonPress, f.grid->CellRect(1, 0).center());
    EXPECT_EQ(f.grid->Row(), 5);
}
