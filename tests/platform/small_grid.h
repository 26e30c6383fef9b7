#pragma once
// A 4 x 4 self-drawing grid of 60 x 20 cells on its own shown owner, big enough to show every
// cell; one fixed row, no fixed column.

#include <QWidget>

#include "platform/string_grid.h"

namespace gridtest {

struct SmallGrid
{
    QWidget owner;
    platform::TAllStringGrid *grid;

    SmallGrid() : grid(new platform::TAllStringGrid(&owner))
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
};

} // namespace gridtest
