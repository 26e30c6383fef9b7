#include "platform/string_grid.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace platform {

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
    setFocusPolicy(Qt::StrongFocus);
    setColCount(5);
    setRowCount(5);
    viewport()->setBackgroundRole(QPalette::Window);
    updateScrollBars();
}

void TStringGrid::setColCount(int count)
{
    m_colCount = std::max(0, count);
    m_colWidths.resize(std::size_t(m_colCount), DefaultColWidth);
    for (auto &row : m_cells)
        row.resize(std::size_t(m_colCount));
    if (m_col >= m_colCount)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setRowCount(int count)
{
    m_rowCount = std::max(0, count);
    m_rowHeights.resize(std::size_t(m_rowCount), m_defaultRowHeight);
    m_cells.resize(std::size_t(m_rowCount), std::vector<QString>(std::size_t(m_colCount)));
    if (m_row >= m_rowCount)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setFixedCols(int count)
{
    m_fixedCols = std::max(0, count);
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setFixedRows(int count)
{
    m_fixedRows = std::max(0, count);
    if (m_row >= 0 && m_row < m_fixedRows)
        m_col = m_row = -1;
    updateScrollBars();
    viewport()->update();
}

QString TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return QString();
    return m_cells[std::size_t(row)][std::size_t(col)];
}

void TStringGrid::setCell(int col, int row, const QString &text)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    m_cells[std::size_t(row)][std::size_t(col)] = text;
    viewport()->update();
}

void TStringGrid::clearCells()
{
    for (auto &row : m_cells)
        std::fill(row.begin(), row.end(), QString());
    viewport()->update();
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
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(0, height);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::setGridLineWidth(int width)
{
    m_gridLineWidth = std::max(0, width);
    updateScrollBars();
    viewport()->update();
}

bool TStringGrid::selectCell(int col, int row)
{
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
    emit cellSelected(col, row);
    return true;
}

int TStringGrid::TopRow() const
{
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
    int h = 0;
    for (int r = 0; r < std::min(m_fixedRows, m_rowCount); ++r)
        h += RowHeights(r) + m_gridLineWidth;
    return h;
}

int TStringGrid::fixedWidth() const
{
    int w = 0;
    for (int c = 0; c < std::min(m_fixedCols, m_colCount); ++c)
        w += ColWidths(c) + m_gridLineWidth;
    return w;
}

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
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r)
            y += RowHeights(r) + m_gridLineWidth;
    } else {
        if (row < TopRow())
            return QRect();
        y = fixedHeight();
        for (int r = TopRow(); r < row; ++r)
            y += RowHeights(r) + m_gridLineWidth;
    }
    return QRect(x, y, ColWidths(col), RowHeights(row));
}

bool TStringGrid::cellAt(const QPoint &pos, int &col, int &row) const
{
    for (int r = 0; r < m_rowCount; ++r) {
        for (int c = 0; c < m_colCount; ++c) {
            const QRect rect = CellRect(c, r);
            if (!rect.isEmpty() && rect.contains(pos)) {
                col = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

void TStringGrid::ensureRowVisible(int row)
{
    if (row < m_fixedRows)
        return;
    if (row < TopRow()) {
        setTopRow(row);
        return;
    }
    const int available = viewport()->height() - fixedHeight();
    while (TopRow() < row) {
        int h = 0;
        for (int r = TopRow(); r <= row; ++r)
            h += RowHeights(r) + m_gridLineWidth;
        if (h <= available)
            break;
        const int before = TopRow();
        setTopRow(before + 1);
        if (TopRow() == before)
            break;
    }
}

void TStringGrid::updateScrollBars()
{
    // Scrolling goes by whole rows and columns, as the fixed part stays put.
    const int availableH = viewport()->height() - fixedHeight();
    int h = 0;
    int fittingRows = 0;
    for (int r = m_rowCount - 1; r >= m_fixedRows; --r) {
        h += RowHeights(r) + m_gridLineWidth;
        if (h > availableH)
            break;
        ++fittingRows;
    }
    const int scrollRows = std::max(0, m_rowCount - m_fixedRows);
    verticalScrollBar()->setRange(0, std::max(0, scrollRows - fittingRows));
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
    int h = 0;
    for (int r = 0; r < m_rowCount; ++r)
        h += RowHeights(r) + m_gridLineWidth;
    const int frame = 2 * frameWidth();
    return QSize(w + frame, h + frame);
}

void TStringGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    if (OnDrawCell) {
        OnDrawCell(painter, col, row, rect);
        return;
    }
    const bool fixed = col < m_fixedCols || row < m_fixedRows;
    const bool current = !fixed && row == m_row && col == m_col;
    QColor fill = fixed     ? palette().color(QPalette::Button)
                  : current ? palette().color(QPalette::Highlight)
                            : palette().color(QPalette::Base);
    QColor text =
        current ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    painter.fillRect(rect, fill);
    painter.setPen(text);
    painter.drawText(rect.adjusted(2, 0, -2, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Cells(col, row));
}

void TStringGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QColor lineColor = palette().color(QPalette::Mid);
    for (int r = 0; r < m_rowCount; ++r) {
        for (int c = 0; c < m_colCount; ++c) {
            const QRect rect = CellRect(c, r);
            if (rect.isEmpty())
                continue;
            if (rect.top() > viewport()->height() || rect.left() > viewport()->width())
                continue;
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, c, r, rect);
            painter.restore();
            if (m_gridLineWidth > 0) {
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
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), col, row))
        selectCell(col, row);
    QAbstractScrollArea::mousePressEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (OnDblClick)
            OnDblClick();
        emit doubleClicked();
    }
}

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    const int col = m_col >= 0 ? m_col : m_fixedCols;
    switch (event->key()) {
    case Qt::Key_Down:
        selectCell(col, m_row >= 0 ? m_row + 1 : m_fixedRows);
        break;
    case Qt::Key_Up:
        if (m_row > m_fixedRows)
            selectCell(col, m_row - 1);
        break;
    case Qt::Key_Right:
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
    updateScrollBars();
}

void TStringGrid::scrollContentsBy(int, int)
{
    viewport()->update();
}

TAllStringGrid::TAllStringGrid(QWidget *owner) : TStringGrid(owner)
{
    move(0, 0);
    setFrameShape(QFrame::NoFrame);
}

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
    SetCelor(colors::clBtnShadow(), colors::clBtnFace(), colors::clWhite(), colors::clBlack());
}

void TAllStringGrid::SelectRow(int value)
{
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
    look.format = col == 0 ? (DT_LEFT | DT_VCENTER | DT_SINGLELINE) : FormatStringCell;
    if (row == 0) {
        look.brush = TopColor;
        look.text = TopColorText;
    } else {
        look.brush =
            stringRowSelect != 0 && stringRowSelect == row ? colors::clSkyBlue() : CelColor;
        look.text = CelColorText;
    }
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
    painter.drawText(rect, drawTextFlags(look.format), look.shown);
}

} // namespace platform
