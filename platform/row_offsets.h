#pragma once
// Running offsets of a long list of rows of differing extents (a grid's rows, with their grid
// lines): where a row starts and which row covers an offset, in logarithmic time, so that a
// table of a hundred thousand rows is placed as fast as one of thirty. Rows are added and
// removed at the end in time proportional to the rows added.

#include <cstdint>
#include <vector>

namespace platform {

class RowOffsets
{
public:
    int count() const { return int(m_extents.size()); }
    // Grows with rows of `extent` or drops rows at the end.
    void resize(int count, int extent);
    // Every row takes `extent`.
    void fill(int extent);
    int extent(int row) const { return m_extents[std::size_t(row)]; }
    void setExtent(int row, int extent);
    // Where `row` starts: the extents of the rows before it (row may be count(): the total).
    int64_t offset(int row) const;
    int64_t total() const { return offset(count()); }
    // The row that covers `offset` (offset(row) <= offset < offset(row + 1)), skipping rows of
    // no extent; count() when the offset lies at or past the end, 0 when it is negative.
    int rowAt(int64_t offset) const;

private:
    void append(int extent);

    std::vector<int> m_extents;
    // A binary indexed tree over the extents: m_tree[i - 1] holds the sum of the extents of rows
    // i - lowbit(i) to i - 1.
    std::vector<int64_t> m_tree;
};

} // namespace platform
