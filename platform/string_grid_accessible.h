#pragma once
// What assistive tools (a screen reader, a test driver on the accessibility bus) see of a string
// grid: a table, as Qt's table view shows itself. Its rows and columns are the grid's scrolling
// ones; the fixed rows are the column headers and the fixed columns the row headers. The
// table's children are all the grid's cells, row by row, fixed ones included, so child
// `row * ColCount() + col` is Cells(col, row). Cells read their texts from the grid when asked,
// so the texts of a row source are read as they would be painted.
//
// The grid tells the tools what changed through the functions below; each does nothing while no
// tool listens.

namespace platform {

class TStringGrid;

// Installs the accessible factory of the grid classes; the first grid made calls it.
void installStringGridAccessibility();

// The grid's dimensions, its fixed rows and columns, or all its texts changed.
void accessibleGridReset(TStringGrid *grid);
// A stored cell's text changed.
void accessibleCellChanged(TStringGrid *grid, int col, int row);
// The texts of the scrolling rows may all have changed (a row source's data).
void accessibleRowsChanged(TStringGrid *grid);
// The current cell changed to (Col(), Row()).
void accessibleCurrentCellChanged(TStringGrid *grid);

} // namespace platform
