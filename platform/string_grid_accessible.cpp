/*
 * Exposes a TStringGrid to Qt accessibility as a table whose children are per-cell interfaces.
 * Once installStringGridAccessibility has registered gridFactory, Qt asks it for a GridAccessible
 * for each grid. That table creates GridCellAccessible objects on first request, registers them
 * with QAccessible and keeps their ids in m_cells under a key packed from column and row. A cell
 * holds only a guarded grid pointer and its coordinates, and reads its text, geometry and
 * selection from the grid on every query. The free functions at the end turn grid changes into
 * accessibility events; a single-cell text change is reported only for a cell a tool has already
 * requested.
 */
#include "platform/string_grid_accessible.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include "platform/string_grid.h"

namespace platform {

namespace {

class GridAccessible;

GridAccessible *gridAccessible(TStringGrid *grid);

// One cell. A body cell is a table cell; a fixed one is a header and has no table place.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // Takes no ownership. The grid is held through a QPointer, so the cell becomes invalid rather
    // than dangling once the grid is destroyed.
    GridCellAccessible(TStringGrid *grid, int col, int row) : m_grid(grid), m_col(col), m_row(row)
    {}

    TStringGrid *grid() const { return m_grid; }
    int col() const { return m_col; }
    int row() const { return m_row; }

    bool isValid() const override
    {
        // Checked against the grid's current counts, so an existing cell turns invalid when the
        // grid shrinks below it; modelChange then drops it.
        return m_grid && m_col < m_grid->ColCount() && m_row < m_grid->RowCount();
    }
    // A cell is not a QObject; window and parent are supplied from the grid instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        // This yields the GridAccessible the factory made for the grid, so a cell's parent is its
        // table.
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        // Only Name has text. It is read from Cells at each call, so there is no cached copy to go
        // stale.
        return m_grid->Cells(m_col, m_row);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // CellRect is in viewport coordinates and is empty for a cell scrolled out of view. Tools
        // expect screen coordinates, hence mapToGlobal.
        const QRect r = m_grid->CellRect(m_col, m_row);
        if (r.isEmpty())
            return QRect();
        return QRect(m_grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        if (!isValid() || isBody())
            return QAccessible::Cell;
        // A cell inside the fixed rows is a column header, corner cells included; one only in the
        // fixed columns is a row header. With one fixed row and column: (0,0) and (3,0) give
        // ColumnHeader, (0,3) gives RowHeader.
        return m_row < m_grid->FixedRows() ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect r = m_grid->CellRect(m_col, m_row);
        s.invisible = !m_grid->isVisible();
        // Offscreen covers both a scrolled-out cell (empty rect) and one lying outside the visible
        // viewport area.
        s.offscreen = r.isEmpty() || !m_grid->viewport()->rect().intersects(r);
        s.disabled = !m_grid->isEnabled();
        if (isBody()) {
            s.selectable = true;
            s.focusable = true;
            s.selected = isSelected();
            // Header cells stay neither selectable nor focusable. Focus follows the grid's current
            // cell only while the grid itself has focus.
            s.focused = s.selected && m_grid->hasFocus();
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Header cells have no place in the table's row and column numbering, so only body cells
        // offer the table-cell interface.
        if (t == QAccessible::TableCellInterface && isValid() && isBody())
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        // The grid's only selection is its current cell (Col, Row).
        return isValid() && m_grid->Col() == m_col && m_grid->Row() == m_row;
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return headerCells(true); }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return headerCells(false); }
    // Table indices count from the first scrolling column. With FixedCols 1, grid column 1 is
    // column index 0.
    int columnIndex() const override { return m_grid ? m_col - m_grid->FixedCols() : -1; }
    int rowIndex() const override { return m_grid ? m_row - m_grid->FixedRows() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // The fixed cells above it in its column, or left of it in its row.
    QList<QAccessibleInterface *> headerCells(bool ofColumn) const;
    // A body cell lies past the fixed columns and past the fixed rows.
    bool isBody() const { return m_col >= m_grid->FixedCols() && m_row >= m_grid->FixedRows(); }

    QPointer<TStringGrid> m_grid;
    int m_col;
    int m_row;
};

// The grid as a table. Cell interfaces are made when a tool first asks for them and kept under
// their ids, so that a tool holding one keeps talking to the same cell.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(TStringGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}

    // Each id was registered by cell(). Deleting through QAccessible also removes the interface
    // from Qt's registry.
    ~GridAccessible() override
    {
        for (const auto &[key, id] : m_cells)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The widget is the grid passed to the constructor, so this cast holds.
    TStringGrid *grid() const { return static_cast<TStringGrid *>(widget()); }

    // The cell's interface, or nullptr outside the grid.
    GridCellAccessible *cell(int col, int row) const
    {
        const TStringGrid *g = grid();
        if (col < 0 || row < 0 || col >= g->ColCount() || row >= g->RowCount())
            return nullptr;
        // A stored id whose interface still exists is reused, so a tool keeps the same object. An
        // id whose interface has gone is erased and a new interface is registered. This lookup
        // mutates m_cells even though cell() is const.
        const uint64_t key = cellKey(col, row);
        const auto found = m_cells.find(key);
        if (found != m_cells.end()) {
            if (auto *kept = static_cast<GridCellAccessible *>(
                    QAccessible::accessibleInterface(found->second)))
                return kept;
            m_cells.erase(found);
        }
        auto *made = new GridCellAccessible(grid(), col, row);
        // Registering gives the cell an id by which Qt and the tools address it; that id is what
        // m_cells keeps.
        m_cells.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Whether a tool has asked for the cell, so that a change of it is worth telling.
    bool known(int col, int row) const { return m_cells.count(cellKey(col, row)) != 0; }
    // Child index is row-major over all cells, fixed ones included. With ColCount 5, cell (2,3) is
    // child 17.
    int childIndex(int col, int row) const { return row * grid()->ColCount() + col; }

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    int childCount() const override
    {
        // The product is computed in 64 bits because it can exceed int, then clamped to INT_MAX.
        const int64_t cells = int64_t(grid()->ColCount()) * grid()->RowCount();
        return int(std::min<int64_t>(cells, INT_MAX));
    }
    QAccessibleInterface *child(int index) const override
    {
        const int cols = grid()->ColCount();
        if (index < 0 || cols == 0)
            return nullptr;
        // Inverse of childIndex: with 5 columns, index 17 gives column 2, row 3. cell() returns
        // nullptr for a row past the end.
        return cell(index % cols, index / cols);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The argument may be any interface. A non-cell, a cell of another grid or an invalid cell
        // all give -1.
        const auto *c = dynamic_cast<const GridCellAccessible *>(child);
        if (!c || c->grid() != grid() || !c->isValid())
            return -1;
        return childIndex(c->col(), c->row());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        int col = -1;
        int row = -1;
        // Qt passes screen coordinates, while cellAt works in viewport coordinates.
        const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!grid()->cellAt(at, col, row))
            return nullptr;
        return cell(col, row);
    }
    QAccessibleInterface *focusChild() const override
    {
        return grid()->hasFocus() ? current() : nullptr;
    }

    // QAccessibleTableInterface: rows and columns count from the first scrolling one.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0)
            return nullptr;
        // Table coordinates shift by the fixed counts. With one fixed row and one fixed column,
        // cellAt(0,0) is grid cell (1,1).
        return cell(column + fixedCols(), row + fixedRows());
    }
    // At most one cell is ever selected: the current one.
    int selectedCellCount() const override { return current() ? 1 : 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (QAccessibleInterface *c = current())
            cells.append(c);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        QStringList texts;
        // Joins, top to bottom with newlines, the fixed-row texts above the column. It is empty
        // when there are no fixed rows.
        for (int r = 0; r < fixedRows(); ++r)
            texts.append(grid()->Cells(column + fixedCols(), r));
        return texts.join(QLatin1Char('\n'));
    }
    QString rowDescription(int row) const override
    {
        QStringList texts;
        for (int c = 0; c < fixedCols(); ++c)
            texts.append(grid()->Cells(c, row + fixedRows()));
        return texts.join(QLatin1Char('\n'));
    }
    // Clamped so a grid with no more columns than fixed ones reports 0, not a negative count.
    int columnCount() const override { return std::max(0, grid()->ColCount() - fixedCols()); }
    int rowCount() const override { return std::max(0, grid()->RowCount() - fixedRows()); }
    // The grid selects one cell, so a row is wholly selected only when it has one column, and a
    // column only when it has one row.
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // For example, with one scrolling row, FixedCols 1 and the current cell at grid column 3,
        // table column 2 is reported selected.
        if (current() && rowCount() == 1)
            columns.append(grid()->Col() - fixedCols());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (current() && columnCount() == 1)
            rows.append(grid()->Row() - fixedRows());
        return rows;
    }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // Selecting a row or a column moves the current cell there, as a click would.
    bool selectRow(int row) override
    {
        // Keeps the current column if there is one, otherwise uses the first scrolling column. The
        // result is whatever selectCell reports.
        const int col = grid()->Col() >= 0 ? grid()->Col() : fixedCols();
        return row >= 0 && grid()->selectCell(col, row + fixedRows());
    }
    bool selectColumn(int column) override
    {
        const int row = grid()->Row() >= 0 ? grid()->Row() : fixedRows();
        return column >= 0 && grid()->selectCell(column + fixedCols(), row);
    }
    // There is always a current cell once one was chosen.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Cells keep their place, so only those the grid no longer has go.
    void modelChange(QAccessibleTableModelChangeEvent *) override
    {
        // Entries whose interface is still valid under the new dimensions are kept. Out-of-range
        // interfaces are deleted, and entries whose interface is already gone are dropped. erase
        // returns the next iterator, so the walk goes on safely.
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            QAccessibleInterface *c = QAccessible::accessibleInterface(it->second);
            if (c && c->isValid()) {
                ++it;
                continue;
            }
            if (c)
                QAccessible::deleteAccessibleInterface(it->second);
            it = m_cells.erase(it);
        }
    }

private:
    static uint64_t cellKey(int col, int row)
    {
        // Row goes in the high 32 bits and column in the low 32 bits. Cell (2,3) gives
        // 0x0000000300000002.
        return (uint64_t(uint32_t(row)) << 32) | uint32_t(col);
    }
    // Clamped so a fixed count larger than the grid never pushes indices past ColCount or
    // RowCount.
    int fixedCols() const { return std::min(grid()->FixedCols(), grid()->ColCount()); }
    int fixedRows() const { return std::min(grid()->FixedRows(), grid()->RowCount()); }
    GridCellAccessible *current() const
    {
        // A negative Col or Row means there is no current cell.
        if (grid()->Col() < 0 || grid()->Row() < 0)
            return nullptr;
        return cell(grid()->Col(), grid()->Row());
    }

    // Mutable because const queries create and drop cells on demand.
    mutable std::unordered_map<uint64_t, QAccessible::Id> m_cells;
};

GridAccessible *gridAccessible(TStringGrid *grid)
{
    // Gives nullptr when the grid's interface is not a GridAccessible.
    return dynamic_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(grid));
}

QList<QAccessibleInterface *> GridCellAccessible::headerCells(bool ofColumn) const
{
    QList<QAccessibleInterface *> cells;
    GridAccessible *table = m_grid ? gridAccessible(m_grid) : nullptr;
    if (!table)
        return cells;
    // Headers are limited by the cell's own position. With FixedRows 2 and m_row 5, the column
    // headers are rows 0 and 1; for a cell in fixed row 1, only row 0 is returned.
    const int count =
        ofColumn ? std::min(m_grid->FixedRows(), m_row) : std::min(m_grid->FixedCols(), m_col);
    for (int i = 0; i < count; ++i)
        cells.append(ofColumn ? table->cell(m_col, i) : table->cell(i, m_row));
    return cells;
}

QAccessibleInterface *gridFactory(const QString &, QObject *object)
{
    // Any other object gives nullptr, leaving it to Qt's other factories.
    if (auto *grid = qobject_cast<TStringGrid *>(object))
        return new GridAccessible(grid);
    return nullptr;
}

} // namespace

void installStringGridAccessibility()
{
    // A function-local static is initialised once, so the factory is installed once however many
    // grids call this.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

void accessibleGridReset(TStringGrid *grid)
{
    // isActive is false while no tool listens, so no event is built.
    if (!QAccessible::isActive())
        return;
    // Qt passes a table model change to the table's modelChange, which drops cells the grid no
    // longer has.
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void accessibleCellChanged(TStringGrid *grid, int col, int row)
{
    if (!QAccessible::isActive())
        return;
    GridAccessible *table = gridAccessible(grid);
    // Reported only for cells already in m_cells, since tools can only hold cells they have asked
    // for.
    if (table && table->known(col, row)) {
        QAccessibleEvent event(grid, QAccessible::NameChanged);
        // The child is numbered like child(), fixed cells included.
        event.setChild(table->childIndex(col, row));
        QAccessible::updateAccessibility(&event);
    }
}

void accessibleRowsChanged(TStringGrid *grid)
{
    // A grid with no scrolling rows has no table rows to report.
    if (!QAccessible::isActive() || grid->RowCount() <= grid->FixedRows())
        return;
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::DataChanged);
    event.setFirstRow(0);
    // Given in table numbering. RowCount 10 with FixedRows 1 gives rows 0 to 8.
    event.setLastRow(grid->RowCount() - grid->FixedRows() - 1);
    event.setFirstColumn(0);
    event.setLastColumn(std::max(0, grid->ColCount() - grid->FixedCols() - 1));
    QAccessible::updateAccessibility(&event);
}

void accessibleCurrentCellChanged(TStringGrid *grid)
{
    // Without a current cell there is no child to name.
    if (!QAccessible::isActive() || grid->Col() < 0 || grid->Row() < 0)
        return;
    GridAccessible *table = gridAccessible(grid);
    if (!table)
        return;
    const int child = table->childIndex(grid->Col(), grid->Row());
    // A Focus event is sent only while the grid has focus; Selection is sent in every case.
    if (grid->hasFocus()) {
        QAccessibleEvent focus(grid, QAccessible::Focus);
        focus.setChild(child);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(grid, QAccessible::Selection);
    selection.setChild(child);
    QAccessible::updateAccessibility(&selection);
}

} // namespace platform
