// Filtering and merging a full archive: 8000 events, 12000 measurements and 84649 external
// records (the ring read once), for a two-month period with external memory, the events once
// delivered newest first and once in the worst order (oldest first). Each is compared with a
// std::stable_sort by time of the same 104649 records, the least a time-ordered result costs;
// the target is a ratio of at most 2. The ratio of the worse case is printed last; nothing here
// passes or fails.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "archive/archive_filter.h"
#include "bench/best_time.h"
#include "tests/archive/archive_test_records.h"

namespace {

constexpr double kTargetRatio = 2.0;
constexpr int kRuns = 15;

const QDateTime kNow(QDate(2024, 5, 5), QTime(12, 0, 30));

TTypeHistoryR4 record(uint8_t kind, const QDateTime &t)
{
    TTypeHistoryR4 r = archivetest::recordAt(kind, t);
    return r;
}

struct Archive
{
    std::vector<TTypeHistoryR4> events, measures, externals;
};

Archive makeArchive(bool eventsOldestFirst)
{
    Archive a;
    // Events every 10 minutes over two months, newest first as the detector numbers them.
    for (int i = 0; i < 8000; ++i)
        a.events.push_back(record(uint8_t(3 + i % 9), kNow.addSecs(-600 * (i + 1))));
    if (eventsOldestFirst)
        std::reverse(a.events.begin(), a.events.end());
    for (int i = 0; i < 12000; ++i)
        a.measures.push_back(record(0, kNow.addSecs(-3 * (i + 1))));
    // The ring read oldest first, one record a minute up to 12 hours ago.
    for (int i = 0; i < 84649; ++i)
        a.externals.push_back(record(0, kNow.addSecs(-12 * 3600 - 60 * (84649 - i))));
    return a;
}

std::size_t g_sink = 0;

} // namespace

int main()
{
    TShownChannels shown;
    shown.indexCell = {0, 1, 2, 255, 255};
    shown.CountChannal = 3;
    const TTypehistoryTable table;
    const THistorySeconds now = historySeconds(kNow);

    double worst = 0;
    for (bool oldestFirst : {false, true}) {
        const Archive a = makeArchive(oldestFirst);
        // The window keeps its working copies and merged list between filterings.
        TArchiveFiltered f;
        std::vector<TTypeHistoryR4> merged;
        const double filterMs = bestMs(kRuns, [&] {
            filterArchive(a.events, a.measures, a.externals, true, 4, now, f);
            mergeArchive(f, 4, now, shown, table, merged);
            g_sink += merged.size();
        });
        std::vector<TTypeHistoryR4> all;
        for (const auto *list : {&a.events, &a.measures, &a.externals})
            all.insert(all.end(), list->begin(), list->end());
        for (TTypeHistoryR4 &r : all)
            r.setData(historyDateTime(recordSeconds(r).value_or(0)));
        std::vector<TTypeHistoryR4> copy;
        const double sortMs = bestMs(kRuns, [&] {
            copy = all;
            std::stable_sort(copy.begin(), copy.end(),
                             [](const TTypeHistoryR4 &x, const TTypeHistoryR4 &y) {
                                 return x.Data() < y.Data();
                             });
            g_sink += copy.size();
        });
        const double ratio = filterMs / sortMs;
        worst = std::max(worst, ratio);
        std::printf("events %s: filter and merge %.2f ms, stable_sort of %zu records %.2f ms, "
                    "ratio %.3f\n",
                    oldestFirst ? "oldest first" : "newest first", filterMs, all.size(), sortMs,
                    ratio);
    }
    std::printf("(%zu)\narchive filter: ratio %.3f (target at most %.1f%s)\n", g_sink % 10, worst,
                kTargetRatio, worst <= kTargetRatio ? "" : ", above it");
    return 0;
}
