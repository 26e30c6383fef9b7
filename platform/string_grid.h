#pragma once
// A string grid with the behaviour the program's windows were designed around: cells addressed
// as Cells(col, row), fixed rows and columns at the top and left that neither scroll nor take the
// selection, per-column widths, a select-cell event that may refuse the cell, a double-click event
// and a cell-drawing hook that paints every cell. TAllStringGrid is the self-drawing variant with
// its own header, body and highlight colours.
//
// A grid that offers a pop-up menu (context-menu policy CustomContextMenu or ActionsContextMenu)
// selects the cell under the pointer on a right press too, before the menu opens, as Qt's item
// views do, so the menu acts on the cell it was opened on. Other grids select on left presses
// only. Assistive tools see the grid as a table (string_grid_accessible.h).
//
// Big tables (an archive of 140,001 rows) cost no more to show than small ones: painting and
// hit-testing visit only the rows and columns in view, a row's place comes from running offsets
// rather than a sum from the top, and the texts of the scrolling rows may come from a row source
// asked as each row is painted instead of being stored up front.

#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include "platform/colors.h"
#include "platform/row_offsets.h"

class QPainter;

namespace platform {

// Windows DrawText format flags, as the grids store them.
constexpr unsigned DT_LEFT = 0x00;
constexpr unsigned DT_CENTER = 0x01;
constexpr unsigned DT_RIGHT = 0x02;
constexpr unsigned DT_VCENTER = 0x04;
constexpr unsigned DT_BOTTOM = 0x08;
constexpr unsigned DT_SINGLELINE = 0x20;
// Qt alignment and text flags for a DrawText format.
int drawTextFlags(unsigned format);

class TStringGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int DefaultColWidth = 64;
    static constexpr int DefaultRowHeight = 24;

    explicit TStringGrid(QWidget *parent = nullptr);

    int ColCount() const { return m_colCount; }
    int RowCount() const { return m_rowCount; }
    void setColCount(int count);
    void setRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    void setFixedCols(int count);
    void setFixedRows(int count);

    // Cells(col, row); out-of-range reads give an empty text and writes are ignored. With a row
    // source, the rows below the fixed rows read from it.
    QString Cells(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    // Empties every stored cell, keeping the dimensions.
    void clearCells();

    // The texts of the rows below the fixed rows, asked for each cell when it is painted or
    // read, so that a big table stores none of them. Texts stored in those rows are kept but not
    // shown while a source is set; the fixed rows (the header) always show their stored texts.
    // An empty function removes the source. After the source's data change, call refreshRows().
    using RowSource = std::function<QString(int col, int row)>;
    void setRowSource(RowSource source);
    bool hasRowSource() const { return bool(m_rowSource); }
    // Repaints the rows, for a row source whose data changed.
    void refreshRows();

    int ColWidths(int col) const;
    void setColWidth(int col, int width);
    int RowHeights(int row) const;
    void setRowHeight(int row, int height);
    void setDefaultRowHeight(int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void setGridLineWidth(int width);

    // The current cell; -1 when none has been selected (also after the dimensions shrink past it).
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    // Selects a cell as a click would: through OnSelectCell, only outside the fixed rows and
    // columns and inside the grid. Returns whether the cell became current.
    bool selectCell(int col, int row);
    // The first scrollable row shown at the top.
    int TopRow() const;
    void setTopRow(int row);

    // The cell under a point of the viewport, or false when there is none.
    bool cellAt(const QPoint &pos, int &col, int &row) const;
    // A cell's rectangle in viewport coordinates (empty when it is scrolled away).
    QRect CellRect(int col, int row) const;

    // OnSelectCell(col, row, canSelect): may clear canSelect to refuse the cell.
    std::function<void(int col, int row, bool &canSelect)> OnSelectCell;
    std::function<void()> OnDblClick;
    // OnDrawCell(painter, col, row, rect): when set, it paints the cell instead of the default.
    std::function<void(QPainter &, int col, int row, const QRect &rect)> OnDrawCell;

    QSize sizeHint() const override;

signals:
    void cellSelected(int col, int row);
    void doubleClicked();

protected:
    // Paints one cell; the default fills it (fixed cells in the button colour) and draws the text
    // left-aligned, or hands it to OnDrawCell when that is set.
    virtual void DrawCell(QPainter &painter, int col, int row, const QRect &rect);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool selectsOnPress(Qt::MouseButton button) const;
    void updateScrollBars();
    int fixedHeight() const;
    int fixedWidth() const;
    int leftCol() const;
    void ensureRowVisible(int row);
    void rebuildRowOffsets();
    // Where a row starts below the top of row 0, grid lines included.
    int64_t rowOffset(int row) const { return m_rowOffsets.offset(row); }
    // The columns in view, fixed ones first, with their left edges in the viewport, as far as
    // `width` reaches.
    struct Span
    {
        int index;
        int start;
    };
    std::vector<Span> visibleCols(int width) const;

    int m_colCount = 0;
    int m_rowCount = 0;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultRowHeight = DefaultRowHeight;
    int m_gridLineWidth = 1;
    int m_col = -1;
    int m_row = -1;
    // [row][col]; only as many rows as were written, so a big table with a row source holds none.
    std::vector<std::vector<QString>> m_cells;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    // Each row's height plus its grid line, as running offsets.
    RowOffsets m_rowOffsets;
    RowSource m_rowSource;
};

// The self-drawing grid: row 0 in the header colours, other rows in the body colours, one body
// row highlighted in sky blue, column 0 left-aligned and the others in FormatStringCell. A handler
// assigned to OnDrawCell takes the place of this drawing.
class TAllStringGrid : public TStringGrid
{
    Q_OBJECT

public:
    static constexpr int MaxCellText = 255;

    // The grid takes `owner` as its parent and sits at its top left corner.
    explicit TAllStringGrid(QWidget *owner);

    // Black until SetCelor or SetupWariand_one.
    QColor TopColor = colors::clBlack();
    QColor TopColorText = colors::clBlack();
    QColor CelColor = colors::clBlack();
    QColor CelColorText = colors::clBlack();
    int stringRowSelect = 0;
    unsigned FormatStringCell = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

    void SetCelor(const QColor &newTopColor, const QColor &newCelColor,
                  const QColor &newTopColorText, const QColor &newCelColorText);
    void SetupWariand_one();
    void SelectRow(int value);
    void SetDimension(int W, int H);

    // How a cell is drawn: its background, text colour, DrawText format and the text itself
    // (at most MaxCellText characters).
    struct CellLook
    {
        QColor brush;
        QColor text;
        unsigned format = 0;
        QString shown;
    };
    CellLook cellLook(int col, int row) const;

protected:
    void DrawCell(QPainter &painter, int col, int row, const QRect &rect) override;
};

} // namespace platform
