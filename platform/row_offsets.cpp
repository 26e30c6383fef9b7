#include "platform/row_offsets.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::size_t lowbit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

void RowOffsets::resize(int count, int extent)
{
    const std::size_t wanted = std::size_t(std::max(0, count));
    if (wanted <= m_extents.size()) {
        // A node covers only rows at or before its own, so the nodes that stay are still right.
        m_extents.resize(wanted);
        m_tree.resize(wanted);
        return;
    }
    m_extents.reserve(wanted);
    m_tree.reserve(wanted);
    while (m_extents.size() < wanted)
        append(extent);
}

void RowOffsets::append(int extent)
{
    const std::size_t i = m_extents.size() + 1; // the new row's node, counted from 1
    m_extents.push_back(extent);
    // The node sums the rows i - lowbit(i) .. i - 1: the new row and those before it in range.
    m_tree.push_back(extent + offset(int(i - 1)) - offset(int(i - lowbit(i))));
}

void RowOffsets::fill(int extent)
{
    std::fill(m_extents.begin(), m_extents.end(), extent);
    const std::size_t n = m_extents.size();
    for (std::size_t i = 1; i <= n; ++i)
        m_tree[i - 1] = int64_t(extent) * int64_t(lowbit(i));
}

void RowOffsets::setExtent(int row, int extent)
{
    const int64_t delta = int64_t(extent) - m_extents[std::size_t(row)];
    m_extents[std::size_t(row)] = extent;
    for (std::size_t i = std::size_t(row) + 1; i <= m_tree.size(); i += lowbit(i))
        m_tree[i - 1] += delta;
}

int64_t RowOffsets::offset(int row) const
{
    int64_t sum = 0;
    for (std::size_t i = std::size_t(std::clamp(row, 0, count())); i > 0; i -= lowbit(i))
        sum += m_tree[i - 1];
    return sum;
}

int RowOffsets::rowAt(int64_t offset) const
{
    if (offset < 0)
        return 0;
    // The most rows whose extents together do not pass `offset`: the row after them covers it.
    std::size_t rows = 0;
    std::size_t step = 1;
    while (step * 2 <= m_tree.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        const std::size_t next = rows + step;
        if (next <= m_tree.size() && m_tree[next - 1] <= offset) {
            rows = next;
            offset -= m_tree[next - 1];
        }
    }
    return int(rows);
}

} // namespace platform
