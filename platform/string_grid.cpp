/*
 * Implements a scrollable string grid on a QAbstractScrollArea, plus a self-colouring variant.
 * Fixed rows and columns sit at the top left; the rest scroll by whole rows and columns, and each
 * scroll bar's value counts the scrolling rows or columns hidden above or to the left. Every
 * setter that changes dimensions, sizes or texts repaints and tells the accessibility helpers, and
 * every one that changes geometry recomputes the scroll ranges. A paint builds the list of rows
 * and columns in view, then calls the virtual DrawCell for each cell and draws the grid lines
 * after it; TAllStringGrid overrides DrawCell with its own colours.
 */
#include "platform/string_grid.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/string_grid_accessible.h"

namespace platform {

// The horizontal flags are checked centre first, then right; DT_LEFT is zero, so left is the
// fallback. For example, DT_CENTER | DT_VCENTER | DT_SINGLELINE gives AlignHCenter | AlignVCenter
// | TextSingleLine, and leaving out DT_SINGLELINE gives word wrap instead.
int drawTextFlags(unsigned format)
{
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else
        flags |= Qt::TextWordWrap;
    return flags;
}

TStringGrid::TStringGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    installStringGridAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setColCount(5);
    setRowCount(5);
    viewport()->setBackgroundRole(QPalette::Window);
    updateScrollBars();
}

// A negative count becomes 0. New columns get DefaultColWidth, and every stored row is resized so
// that Cells can index any column below m_colCount.
void TStringGrid::setColCount(int count)
{
    m_colCount = std::max(0, count);
    m_colWidths.resize(std::size_t(m_colCount), DefaultColWidth);
    for (auto &row : m_cells)
        row.resize(std::size_t(m_colCount));
    // The current cell is dropped when its column no longer exists.
    if (m_col >= m_colCount)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
    accessibleGridReset(this);
}

// m_cells is only shrunk here, never grown; setCell adds rows when they are written. New rows get
// the default height, and their offsets get the default height plus the grid line, so both vectors
// stay the same length.
void TStringGrid::setRowCount(int count)
{
    m_rowCount = std::max(0, count);
    m_rowHeights.resize(std::size_t(m_rowCount), m_defaultRowHeight);
    m_rowOffsets.resize(m_rowCount, m_defaultRowHeight + m_gridLineWidth);
    if (m_cells.size() > std::size_t(m_rowCount))
        m_cells.resize(std::size_t(m_rowCount));
    if (m_row >= m_rowCount)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
    accessibleGridReset(this);
}

void TStringGrid::setFixedCols(int count)
{
    m_fixedCols = std::max(0, count);
    updateScrollBars();
    viewport()->update();
    accessibleGridReset(this);
}

void TStringGrid::setFixedRows(int count)
{
    m_fixedRows = std::max(0, count);
    // A current row that has become fixed can no longer be current, so the selection is dropped.
    if (m_row >= 0 && m_row < m_fixedRows)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
    accessibleGridReset(this);
}

QString TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return QString();
    // Only rows below the fixed ones come from the row source; the header rows always read their
    // stored texts.
    if (m_rowSource && row >= m_fixedRows)
        return m_rowSource(col, row);
    // Rows past m_cells were never written, so they read as empty.
    if (std::size_t(row) >= m_cells.size())
        return QString();
    return m_cells[std::size_t(row)][std::size_t(col)];
}

void TStringGrid::setCell(int col, int row, const QString &text)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    // Adds the missing rows, each already m_colCount wide, up to the written one.
    if (std::size_t(row) >= m_cells.size())
        m_cells.resize(std::size_t(row) + 1, std::vector<QString>(std::size_t(m_colCount)));
    m_cells[std::size_t(row)][std::size_t(col)] = text;
    viewport()->update();
    accessibleCellChanged(this, col, row);
}

void TStringGrid::setRowSource(RowSource source)
{
    m_rowSource = std::move(source);
    viewport()->update();
    accessibleRowsChanged(this);
}

void TStringGrid::refreshRows()
{
    viewport()->update();
    accessibleRowsChanged(this);
}

void TStringGrid::clearCells()
{
    // Keeps the stored rows and their widths; only the texts are emptied.
    for (auto &row : m_cells)
        std::fill(row.begin(), row.end(), QString());
    viewport()->update();
    accessibleGridReset(this);
}

int TStringGrid::ColWidths(int col) const
{
    return col >= 0 && col < m_colCount ? m_colWidths[std::size_t(col)] : 0;
}

void TStringGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_colWidths[std::size_t(col)] = std::max(0, width);
    updateScrollBars();
    viewport()->update();
}

int TStringGrid::RowHeights(int row) const
{
    return row >= 0 && row < m_rowCount ? m_rowHeights[std::size_t(row)] : 0;
}

void TStringGrid::setRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rowCount)
        return;
    m_rowHeights[std::size_t(row)] = std::max(0, height);
    // The offset extent is the row's height plus its grid line, the same rule rebuildRowOffsets
    // applies.
    m_rowOffsets.setExtent(row, m_rowHeights[std::size_t(row)] + m_gridLineWidth);
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(0, height);
    // This overwrites every row's height, including heights set earlier through setRowHeight.
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    m_rowOffsets.fill(m_defaultRowHeight + m_gridLineWidth);
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setGridLineWidth(int width)
{
    m_gridLineWidth = std::max(0, width);
    rebuildRowOffsets();
    updateScrollBars();
    viewport()->update();
}

// Clears the offsets, refills them with the default extent, then sets only the rows whose own
// height differs. For example, with a default height of 24 and a line of 1 every extent is 25, and
// a row set to 40 gets 41.
void TStringGrid::rebuildRowOffsets()
{
    m_rowOffsets.resize(0, 0);
    m_rowOffsets.resize(m_rowCount, m_defaultRowHeight + m_gridLineWidth);
    for (int r = 0; r < m_rowCount; ++r) {
        const int extent = m_rowHeights[std::size_t(r)] + m_gridLineWidth;
        if (extent != m_rowOffsets.extent(r))
            m_rowOffsets.setExtent(r, extent);
    }
}

bool TStringGrid::selectCell(int col, int row)
{
    // Negative indices also fail here, since m_fixedCols and m_fixedRows are never negative.
    if (col < m_fixedCols || row < m_fixedRows || col >= m_colCount || row >= m_rowCount)
        return false;
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(col, row, canSelect);
    if (!canSelect)
        return false;
    m_col = col;
    m_row = row;
    ensureRowVisible(row);
    viewport()->update();
    accessibleCurrentCellChanged(this);
    emit cellSelected(col, row);
    return true;
}

int TStringGrid::TopRow() const
{
    // Scroll bar value 0 puts the first row after the fixed ones at the top.
    return m_fixedRows + verticalScrollBar()->value();
}

void TStringGrid::setTopRow(int row)
{
    verticalScrollBar()->setValue(row - m_fixedRows);
}

int TStringGrid::leftCol() const
{
    return m_fixedCols + horizontalScrollBar()->value();
}

int TStringGrid::fixedHeight() const
{
    // The offset of the first scrolling row is the sum of the fixed row extents: with one fixed
    // row of 24 and a line of 1, that is 25.
    return int(rowOffset(std::min(m_fixedRows, m_rowCount)));
}

int TStringGrid::fixedWidth() const
{
    int w = 0;
    for (int c = 0; c < std::min(m_fixedCols, m_colCount); ++c)
        w += ColWidths(c) + m_gridLineWidth;
    return w;
}

// Only cells scrolled off the left or the top give an empty rectangle; cells past the right or
// bottom edge still get a rectangle outside the viewport.
QRect TStringGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return QRect();
    int x = 0;
    if (col < m_fixedCols) {
        for (int c = 0; c < col; ++c)
            x += ColWidths(c) + m_gridLineWidth;
    } else {
        if (col < leftCol())
            return QRect();
        x = fixedWidth();
        for (int c = leftCol(); c < col; ++c)
            x += ColWidths(c) + m_gridLineWidth;
    }
    int64_t y = 0;
    if (row < m_fixedRows) {
        y = rowOffset(row);
    } else {
        if (row < TopRow())
            return QRect();
        // With one fixed row, 25-pixel extents and TopRow 10, row 12 lands at 25 + 300 - 250 = 75.
        y = fixedHeight() + rowOffset(row) - rowOffset(TopRow());
    }
    // A row far below the view has no place a widget could hold; it is out of view all the same.
    constexpr int64_t kFarBelow = 1 << 30;
    return QRect(x, int(std::min(y, kFarBelow)), ColWidths(col), RowHeights(row));
}

// A column is listed while its left edge is before `width`, so the last one may be cut off by the
// edge.
std::vector<TStringGrid::Span> TStringGrid::visibleCols(int width) const
{
    std::vector<Span> cols;
    int x = 0;
    for (int c = 0; c < std::min(m_fixedCols, m_colCount) && x < width; ++c) {
        cols.push_back({c, x});
        x += ColWidths(c) + m_gridLineWidth;
    }
    for (int c = leftCol(); c < m_colCount && x < width; ++c) {
        cols.push_back({c, x});
        x += ColWidths(c) + m_gridLineWidth;
    }
    return cols;
}

bool TStringGrid::cellAt(const QPoint &pos, int &col, int &row) const
{
    if (pos.x() < 0 || pos.y() < 0 || m_rowCount == 0)
        return false;
    // The row: among the fixed ones at the top, else counted from the first row in view.
    const int fixedRows = std::min(m_fixedRows, m_rowCount);
    const int fixedH = fixedHeight();
    // A point in the fixed band maps straight to a row offset; a point below it is shifted by the
    // offset of the top row, so it maps to rows further down.
    const int r = pos.y() < fixedH ? m_rowOffsets.rowAt(pos.y())
                                   : m_rowOffsets.rowAt(rowOffset(TopRow()) + (pos.y() - fixedH));
    if (r >= m_rowCount || (pos.y() >= fixedH && r < fixedRows))
        return false;
    // Passing pos.x() + 1 lists exactly the columns that start at or left of the point, so the
    // last of them is the only one that can hold it.
    const std::vector<Span> cols = visibleCols(pos.x() + 1);
    if (cols.empty())
        return false;
    const int c = cols.back().index;
    // Grid lines and cells of no size belong to no cell.
    const QRect rect = CellRect(c, r);
    // Cell rectangles leave out the grid lines, so a point on a line, or on a cell of zero size,
    // hits no cell.
    if (rect.isEmpty() || !rect.contains(pos))
        return false;
    col = c;
    row = r;
    return true;
}

void TStringGrid::ensureRowVisible(int row)
{
    if (row < m_fixedRows)
        return;
    // A row above the view is scrolled to the top; a row below it is handled next, and a row
    // already in view leaves TopRow unchanged.
    if (row < TopRow()) {
        setTopRow(row);
        return;
    }
    // The first top row from which the rows down to `row` fit the view; the row itself when it
    // is taller than the view.
    const int64_t available = viewport()->height() - fixedHeight();
    // wantedTop is where the row's bottom edge, minus the usable height, falls. For example, with
    // 100 usable pixels and 25-pixel extents, row 20 ends at 525, so wantedTop is 425: rows 17 to
    // 20 fill exactly 100 pixels.
    const int64_t wantedTop = rowOffset(row + 1) - available;
    int top = m_rowOffsets.rowAt(wantedTop);
    // If the row found starts above wantedTop, it would push the target row's bottom edge out of
    // view, so the next row is taken.
    if (top < m_rowCount && rowOffset(top) < wantedTop)
        ++top;
    top = std::min(top, row);
    if (top > TopRow())
        setTopRow(top);
}

void TStringGrid::updateScrollBars()
{
    // Scrolling goes by whole rows and columns, as the fixed part stays put.
    const int availableH = viewport()->height() - fixedHeight();
    int h = 0;
    int fittingRows = 0;
    // Counts how many rows from the end fit in the usable height, so the largest scroll value
    // shows the last rows in full. For example, 10 scrolling rows of 25 pixels in 110 pixels: 4
    // fit, the range is 0 to 6 and the page step is 4.
    for (int r = m_rowCount - 1; r >= m_fixedRows; --r) {
        h += RowHeights(r) + m_gridLineWidth;
        if (h > availableH)
            break;
        ++fittingRows;
    }
    const int scrollRows = std::max(0, m_rowCount - m_fixedRows);
    verticalScrollBar()->setRange(0, std::max(0, scrollRows - fittingRows));
    // The page step is at least 1, even when no row fits.
    verticalScrollBar()->setPageStep(std::max(1, fittingRows));

    const int availableW = viewport()->width() - fixedWidth();
    int w = 0;
    int fittingCols = 0;
    for (int c = m_colCount - 1; c >= m_fixedCols; --c) {
        w += ColWidths(c) + m_gridLineWidth;
        if (w > availableW)
            break;
        ++fittingCols;
    }
    const int scrollCols = std::max(0, m_colCount - m_fixedCols);
    horizontalScrollBar()->setRange(0, std::max(0, scrollCols - fittingCols));
    horizontalScrollBar()->setPageStep(std::max(1, fittingCols));
}

QSize TStringGrid::sizeHint() const
{
    int w = 0;
    for (int c = 0; c < m_colCount; ++c)
        w += ColWidths(c) + m_gridLineWidth;
    // The total height of all rows, grid lines included, is clamped so that large tables still
    // give a valid size.
    const int h = int(std::min<int64_t>(m_rowOffsets.total(), QWIDGETSIZE_MAX));
    const int frame = 2 * frameWidth();
    return QSize(std::min(w + frame, QWIDGETSIZE_MAX), std::min(h + frame, QWIDGETSIZE_MAX));
}

void TStringGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    if (OnDrawCell) {
        OnDrawCell(painter, col, row, rect);
        return;
    }
    const bool fixed = col < m_fixedCols || row < m_fixedRows;
    // Fixed cells are never drawn as current, even if m_row or m_col points at one.
    const bool current = !fixed && row == m_row && col == m_col;
    QColor fill = fixed     ? palette().color(QPalette::Button)
                  : current ? palette().color(QPalette::Highlight)
                            : palette().color(QPalette::Base);
    QColor text =
        current ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    painter.fillRect(rect, fill);
    painter.setPen(text);
    // The text is inset by 2 pixels on each side and always drawn on a single line.
    painter.drawText(rect.adjusted(2, 0, -2, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Cells(col, row));
}

void TStringGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QColor lineColor = palette().color(QPalette::Mid);
    const QRect dirty = event->rect();
    const std::vector<Span> cols = visibleCols(viewport()->width());
    // The fixed rows, then the scrolling rows from the top row down to the bottom of the view.
    std::vector<Span> rows;
    int y = 0;
    const int fixedRows = std::min(m_fixedRows, m_rowCount);
    for (int r = 0; r < fixedRows && y < viewport()->height(); ++r) {
        rows.push_back({r, y});
        y += RowHeights(r) + m_gridLineWidth;
    }
    // Scrolling rows are listed from TopRow on, in the same way visibleCols lists the columns.
    for (int r = TopRow(); r < m_rowCount && y < viewport()->height(); ++r) {
        rows.push_back({r, y});
        y += RowHeights(r) + m_gridLineWidth;
    }
    for (const Span &row : rows) {
        for (const Span &col : cols) {
            const int r = row.index;
            const int c = col.index;
            const QRect rect(col.start, row.start, ColWidths(c), RowHeights(r));
            if (rect.isEmpty())
                continue;
            // The test includes the cell's right and bottom grid lines, so a dirty region that
            // touches only a line still repaints it.
            if (!rect.adjusted(0, 0, m_gridLineWidth, m_gridLineWidth).intersects(dirty))
                continue;
            // Saving the painter keeps the clip and any pen changes made by DrawCell or OnDrawCell
            // from reaching the next cell.
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, c, r, rect);
            painter.restore();
            if (m_gridLineWidth > 0) {
                // The right line is drawn one line width taller than the cell, so it also fills
                // the corner where the lines cross.
                painter.fillRect(QRect(rect.right() + 1, rect.top(), m_gridLineWidth,
                                       rect.height() + m_gridLineWidth),
                                 lineColor);
                painter.fillRect(QRect(rect.left(), rect.bottom() + 1,
                                       rect.width() + m_gridLineWidth, m_gridLineWidth),
                                 lineColor);
            }
        }
    }
}

void TStringGrid::mousePressEvent(QMouseEvent *event)
{
    int col = -1;
    int row = -1;
    if (selectsOnPress(event->button()) && cellAt(event->position().toPoint(), col, row))
        selectCell(col, row);
    // The event still goes to the base class after the selection attempt.
    QAbstractScrollArea::mousePressEvent(event);
}

bool TStringGrid::selectsOnPress(Qt::MouseButton button) const
{
    if (button == Qt::LeftButton)
        return true;
    const Qt::ContextMenuPolicy menu = contextMenuPolicy();
    // A right press selects only when the grid raises a menu of its own; with the other policies
    // it selects nothing.
    return button == Qt::RightButton &&
           (menu == Qt::CustomContextMenu || menu == Qt::ActionsContextMenu);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The OnDblClick handler runs first, then the signal; the event is not passed to the base
    // class.
    if (event->button() == Qt::LeftButton) {
        if (OnDblClick)
            OnDblClick();
        emit doubleClicked();
    }
}

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    // With no current cell, keys act on the first scrolling column; Down then selects the first
    // scrolling row.
    const int col = m_col >= 0 ? m_col : m_fixedCols;
    switch (event->key()) {
    case Qt::Key_Down:
        selectCell(col, m_row >= 0 ? m_row + 1 : m_fixedRows);
        break;
    case Qt::Key_Up:
        // Up and Left stop at the fixed boundary. Down and Right rely on selectCell rejecting
        // cells past the last row or column.
        if (m_row > m_fixedRows)
            selectCell(col, m_row - 1);
        break;
    case Qt::Key_Right:
        // Right does nothing until a cell is current.
        if (m_row >= 0)
            selectCell(m_col + 1, m_row);
        break;
    case Qt::Key_Left:
        if (m_row >= 0 && m_col > m_fixedCols)
            selectCell(m_col - 1, m_row);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TStringGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of rows and columns that fit depends on the viewport size, so the ranges are
    // recomputed after every resize.
    updateScrollBars();
}

void TStringGrid::scrollContentsBy(int, int)
{
    // Cell positions are computed from the scroll values at each paint, so a full repaint takes
    // the place of scrolling pixels.
    viewport()->update();
}

TAllStringGrid::TAllStringGrid(QWidget *owner) : TStringGrid(owner)
{
    move(0, 0);
    setFrameShape(QFrame::NoFrame);
}

// The colours are stored for cellLook at the next paint. The viewport's Window colour, with
// auto-fill, paints the area that no cell covers.
void TAllStringGrid::SetCelor(const QColor &newTopColor, const QColor &newCelColor,
                              const QColor &newTopColorText, const QColor &newCelColorText)
{
    TopColor = newTopColor;
    CelColor = newCelColor;
    TopColorText = newTopColorText;
    CelColorText = newCelColorText;
    // The area outside the cells takes the body colour.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, newCelColor);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

void TAllStringGrid::SetupWariand_one()
{
    // Header in the button-shadow colour with white text, body in the button-face colour with
    // black text.
    SetCelor(colors::clBtnShadow(), colors::clBtnFace(), colors::clWhite(), colors::clBlack());
}

void TAllStringGrid::SelectRow(int value)
{
    // Row 0 is the header, so 0 leaves no row highlighted; cellLook checks for that.
    stringRowSelect = value;
    viewport()->update();
}

void TAllStringGrid::SetDimension(int W, int H)
{
    resize(W, H);
}

TAllStringGrid::CellLook TAllStringGrid::cellLook(int col, int row) const
{
    CellLook look;
    // Column 0 is always left-aligned on a single line, whatever FormatStringCell holds.
    look.format = col == 0 ? (DT_LEFT | DT_VCENTER | DT_SINGLELINE) : FormatStringCell;
    if (row == 0) {
        look.brush = TopColor;
        look.text = TopColorText;
    } else {
        look.brush =
            stringRowSelect != 0 && stringRowSelect == row ? colors::clSkyBlue() : CelColor;
        look.text = CelColorText;
    }
    // Texts longer than MaxCellText characters are cut to their first 255 characters.
    look.shown = Cells(col, row).left(MaxCellText);
    return look;
}

void TAllStringGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    // The grid's own drawing is only its default cell-drawing handler: a window that assigns a
    // handler of its own (the detector chooser) replaces it.
    if (OnDrawCell) {
        OnDrawCell(painter, col, row, rect);
        return;
    }
    const CellLook look = cellLook(col, row);
    painter.fillRect(rect, look.brush);
    painter.setPen(look.text);
    // Unlike the base DrawCell, the text is drawn without an inset and aligned by the stored
    // DrawText format.
    painter.drawText(rect, drawTextFlags(look.format), look.shown);
}

} // namespace platform
