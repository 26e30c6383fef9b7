#include "platform/row_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using platform::RowOffsets;

namespace {

// Checks every offset and, for every offset up to past the end, the covering row against plain
// sums over `extents`.
void expectMatches(const RowOffsets &rows, const std::vector<int> &extents)
{
    ASSERT_EQ(rows.count(), int(extents.size()));
    int64_t sum = 0;
    for (int r = 0; r < int(extents.size()); ++r) {
        ASSERT_EQ(rows.extent(r), extents[std::size_t(r)]) << r;
        ASSERT_EQ(rows.offset(r), sum) << r;
        sum += extents[std::size_t(r)];
    }
    ASSERT_EQ(rows.total(), sum);
    int covering = 0;
    for (int64_t at = 0; at <= sum + 2; ++at) {
        // The first row that ends past `at`; rows of no extent cover nothing.
        while (covering < int(extents.size()) &&
               rows.offset(covering) + extents[std::size_t(covering)] <= at)
            ++covering;
        ASSERT_EQ(rows.rowAt(at), covering) << "offset " << at;
    }
    ASSERT_EQ(rows.rowAt(-5), 0);
}

} // namespace

TEST(RowOffsets, AgreesWithPlainSumsThroughGrowingShrinkingAndChanges)
{
    RowOffsets rows;
    std::vector<int> extents;
    expectMatches(rows, extents);
    std::mt19937 random(20);
    for (int round = 0; round < 60; ++round) {
        switch (random() % 4) {
        case 0: { // grow, one row at a time or many at once
            const int count = int(extents.size()) + 1 + int(random() % 40);
            const int extent = int(random() % 4) * 7; // zero now and then
            rows.resize(count, extent);
            extents.resize(std::size_t(count), extent);
            break;
        }
        case 1: { // shrink
            const int count = extents.empty() ? 0 : int(random() % extents.size());
            rows.resize(count, 99);
            extents.resize(std::size_t(count));
            break;
        }
        case 2: // change single rows
            for (int i = 0; i < 5 && !extents.empty(); ++i) {
                const int row = int(random() % extents.size());
                const int extent = int(random() % 30);
                rows.setExtent(row, extent);
                extents[std::size_t(row)] = extent;
            }
            break;
        default: { // every row alike
            const int extent = 1 + int(random() % 25);
            rows.fill(extent);
            std::fill(extents.begin(), extents.end(), extent);
        }
        }
        expectMatches(rows, extents);
        if (HasFatalFailure())
            return;
    }
}
