/*
 * Tests the archive filtering steps with fixed moments. periodStart gives a period's first second,
 * and filterArchive splits event, measurement and external records into newest-first lists inside
 * that period. mergeArchive joins those lists oldest first for the shown channels, recordKindShown
 * applies the per-kind visibility table, and newestRecordMoment picks the moment that anchors a
 * file's view. Each record carries a tag byte, so every expectation compares tag lists and checks
 * both which records survive and in what order.
 */
#include <gtest/gtest.h>

#include "archive/archive_filter.h"
#include "tests/archive/archive_test_records.h"

namespace {

// One fixed clock for every test, so each period bound and expected list is exact; now() gives it
// in history seconds.
const QDateTime kNow(QDate(2024, 5, 5), QTime(12, 0, 30));

// The tag written here is what tags() reads back; records that differ only in tag still have the
// same kind and moment.
TTypeHistoryR4 rec(uint8_t kind, const QDateTime &t, uint8_t tag = 0)
{
    TTypeHistoryR4 r = archivetest::recordAt(kind, t);
    r.setByteAt(70, tag); // an otherwise unused byte to tell records apart
    return r;
}

// Keeps the order of the list, so an expected vector states both membership and order.
std::vector<int> tags(const std::vector<TTypeHistoryR4> &list)
{
    std::vector<int> out;
    for (const auto &r : list)
        out.push_back(r.byteAt(70));
    return out;
}

// Fills the first indexCell slots in order and sets CountChannal to their number: channels({0, 2})
// gives indexCell[0] = 0, indexCell[1] = 2 and a count of 2.
TShownChannels channels(std::initializer_list<uint8_t> idx)
{
    TShownChannels s;
    int n = 0;
    for (uint8_t c : idx)
        s.indexCell[std::size_t(n++)] = c;
    s.CountChannal = n;
    return s;
}

THistorySeconds now()
{
    return historySeconds(kNow);
}

TEST(ArchiveFilter, PeriodStartsByHoursAndCalendarMonthsClamped)
{
    struct Case
    {
        // Periods 0, 1 and 2 step back 12, 24 and 168 hours; 3 steps back one calendar month and 4
        // two, clamped to the target month's length: 31 March 2023 gives 28 February, in 2024 it
        // gives 29 February, and 30 April 2024 less two months gives 29 February; period 9 follows
        // the two-month rule.
        int period;
        QDateTime t, start;
    } cases[] = {
        {0, kNow, kNow.addSecs(-12 * 3600)},
        {1, kNow, kNow.addSecs(-24 * 3600)},
        {2, kNow, kNow.addSecs(-168 * 3600)},
        {3, QDateTime(QDate(2023, 3, 31), QTime(8, 0)), QDateTime(QDate(2023, 2, 28), QTime(8, 0))},
        {3, QDateTime(QDate(2024, 3, 31), QTime(8, 0)), QDateTime(QDate(2024, 2, 29), QTime(8, 0))},
        {4, QDateTime(QDate(2023, 12, 31), QTime(1, 2, 3)),
         QDateTime(QDate(2023, 10, 31), QTime(1, 2, 3))},
        {4, QDateTime(QDate(2024, 4, 30), QTime(0, 0)), QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {9, QDateTime(QDate(2023, 4, 30), QTime(0, 0)), QDateTime(QDate(2023, 2, 28), QTime(0, 0))},
    };
    // The streamed period and moment name the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(periodStart(c.period, historySeconds(c.t)), historySeconds(c.start))
            << c.period << " " << c.t.toString().toStdString();
}

// Both bounds are excluded exactly; invalid dates drop out of every list.
TEST(ArchiveFilter, BoundsExcludedAndInvalidDatesDropped)
{
    // Period 0 starts 12 hours back: tag 1 at now and tag 3 at from sit on the bounds and drop,
    // while tags 2 and 4, a second inside each bound, are kept.
    const QDateTime from = kNow.addSecs(-12 * 3600);
    std::vector<TTypeHistoryR4> ev = {rec(6, kNow, 1), rec(6, kNow.addSecs(-1), 2), rec(6, from, 3),
                                      rec(6, from.addSecs(1), 4)};
    TTypeHistoryR4 bad = rec(6, kNow.addSecs(-5), 5);
    // Hour 24 makes the record's date invalid, though its moment lies inside the period.
    bad.setByteAt(hr4::Hour, 24);
    ev.push_back(bad);
    std::vector<TTypeHistoryR4> me = {rec(0, kNow, 11), rec(0, kNow.addSecs(-2), 12),
                                      rec(0, from, 13)};
    TTypeHistoryR4 badMe = rec(0, kNow.addSecs(-3), 14);
    // Month 0 is likewise an invalid date.
    badMe.setByteAt(hr4::Month, 0);
    me.push_back(badMe);
    const TArchiveFiltered f = filterArchive(ev, me, {}, false, 0, now());
    EXPECT_EQ(tags(f.events), (std::vector<int>{2, 4}));
    // Of the measurements only tag 12 remains: 11 is on the upper bound, 13 on the lower, 14 is
    // invalid.
    EXPECT_EQ(tags(f.measures), (std::vector<int>{12}));
    // The kept record's date converts back to the second it was built at.
    EXPECT_DOUBLE_EQ(f.events[0].Data(), historyDateTime(now() - 1));
    EXPECT_FALSE(f.externalsTakePart);
}

// The events sort newest first and stably; the merge puts an event before a measurement or an
// external record of the same second.
TEST(ArchiveFilter, SortIsStableAndTiesGoToEvents)
{
    const QDateTime t = kNow.addSecs(-3600);
    std::vector<TTypeHistoryR4> ev = {rec(6, t.addSecs(-60), 1), rec(7, t, 2), rec(8, t, 3),
                                      rec(9, t.addSecs(60), 4)};
    std::vector<TTypeHistoryR4> me = {rec(0, t.addSecs(30), 11), rec(0, t, 12)};
    const TArchiveFiltered f = filterArchive(ev, me, {}, false, 0, now());
    // Tags 2 and 3 share a second and keep their input order in the newest-first list.
    EXPECT_EQ(tags(f.events), (std::vector<int>{4, 2, 3, 1}));
    const auto merged = mergeArchive(f, 0, now(), channels({0}), {});
    // Oldest first: the tied events come out as 3 then 2, and measurement 12, of the same second,
    // follows both.
    EXPECT_EQ(tags(merged), (std::vector<int>{1, 3, 2, 12, 11, 4}));

    // An external record of the same second as an event follows it.
    const QDateTime old = kNow.addDays(-2);
    std::vector<TTypeHistoryR4> ev2 = {rec(6, old, 1)};
    std::vector<TTypeHistoryR4> ext = {rec(0, old.addSecs(-60), 20), rec(0, old, 21)};
    // Externals take part here, with period 2 (a week), so two-day-old records are inside; ext is
    // given oldest first.
    const TArchiveFiltered f2 = filterArchive(ev2, {}, ext, true, 2, now());
    // External 20 is a minute older than event 1, and external 21 shares event 1's second, so it
    // follows it.
    EXPECT_EQ(tags(mergeArchive(f2, 2, now(), channels({0}), {})), (std::vector<int>{20, 1, 21}));
}

TEST(ArchiveFilter, ExternalRecordsReversedOddAndEvenAndBeforeMeasurements)
{
    // An odd and an even count, so a reversal that swaps pairs around a middle is checked both
    // ways.
    for (int n : {3, 4}) {
        std::vector<TTypeHistoryR4> ext;
        // Read oldest first from the ring.
        for (int p = 0; p < n; ++p)
            ext.push_back(rec(0, kNow.addSecs(-13 * 3600 - (n - p) * 60), uint8_t(p + 1)));
        std::vector<TTypeHistoryR4> me = {rec(0, kNow.addSecs(-60), 30)};
        const TArchiveFiltered f = filterArchive({}, me, ext, true, 1, now());
        std::vector<int> newestFirst;
        for (int p = n; p >= 1; --p)
            newestFirst.push_back(p);
        // Stored newest first, so the ring's oldest-first order is reversed.
        EXPECT_EQ(tags(f.externals), newestFirst);
        std::vector<int> merged;
        for (int p = 1; p <= n; ++p)
            merged.push_back(p);
        merged.push_back(30);
        // Merged oldest first, the externals all precede measurement 30, taken a minute before
        // now.
        EXPECT_EQ(tags(mergeArchive(f, 1, now(), channels({0}), {})), merged);
    }
}

// With a, b, c, d newest first and c, d older than the merge's start, a and b are merged: the
// oldest external record inside the period is kept, as for the events.
TEST(ArchiveFilter, ExternalCursorKeepsTheOldestRecordInsideThePeriod)
{
    TArchiveFiltered f;
    // Without this flag mergeArchive would be given no externals to consider.
    f.externalsTakePart = true;
    const THistorySeconds from = periodStart(1, now());
    // Dates are set through setData relative to from, which is now less 24 hours; tags 3 and 4 lie
    // 1 and 50 seconds before it.
    for (auto [s, tag] :
         {std::pair{from + 100, 1}, {from + 50, 2}, {from - 1, 3}, {from - 50, 4}}) {
        TTypeHistoryR4 r = rec(0, kNow, uint8_t(tag));
        r.setData(historyDateTime(s));
        f.externals.push_back(r);
    }
    EXPECT_EQ(tags(mergeArchive(f, 1, now(), channels({0}), {})), (std::vector<int>{2, 1}));
}

// A re-merge with a shorter period (the settings dialog after choosing another period) drops
// the external records and older events but keeps every filtered measurement.
TEST(ArchiveFilter, ReMergeWithShorterPeriodKeepsMeasurements)
{
    std::vector<TTypeHistoryR4> ev = {rec(6, kNow.addSecs(-3600), 1), rec(6, kNow.addDays(-20), 2)};
    std::vector<TTypeHistoryR4> me = {rec(0, kNow.addSecs(-600), 11),
                                      rec(0, kNow.addSecs(-11 * 3600), 12)};
    std::vector<TTypeHistoryR4> ext = {rec(0, kNow.addDays(-30), 21), rec(0, kNow.addDays(-3), 22)};
    const TArchiveFiltered f = filterArchive(ev, me, ext, true, 4, now());
    // Two months keep everything: 21 at −30 days, 2 at −20 days, 22 at −3 days, 12 at −11 h, 1 at
    // −1 h and 11 at −10 min.
    EXPECT_EQ(tags(mergeArchive(f, 4, now(), channels({0}), {})),
              (std::vector<int>{21, 2, 22, 12, 1, 11}));
    // Period 0 covers 12 hours, so 12, 1 and 11 stay, and event 2 and both externals drop.
    EXPECT_EQ(tags(mergeArchive(f, 0, now(), channels({0}), {})), (std::vector<int>{12, 1, 11}));
}

TEST(ArchiveFilter, WithoutExternalMemoryMeasurementsCoverAWeekAtMost)
{
    std::vector<TTypeHistoryR4> ev = {rec(6, kNow.addDays(-50), 1)};
    std::vector<TTypeHistoryR4> me = {rec(0, kNow.addDays(-6), 11), rec(0, kNow.addDays(-8), 12)};
    // Period 4 keeps the event 50 days back, but measurement 12, 8 days back, is over the week.
    const TArchiveFiltered f = filterArchive(ev, me, {}, false, 4, now());
    EXPECT_EQ(tags(f.events), (std::vector<int>{1}));
    EXPECT_EQ(tags(f.measures), (std::vector<int>{11}));
}

TEST(ArchiveFilter, KindFilterTable)
{
    // withPorog writes byte 6 of the slot's channel block, which decides whether the measurement
    // counts as a threshold record.
    const TShownChannels shown = channels({0, 2});
    auto withPorog = [](int slot) {
        TTypeHistoryR4 r = rec(0, kNow);
        r.setByteAt(hr4::MeasCh + std::size_t(slot) * hr4::ChannelSize + 6, 1);
        return r;
    };
    // Kinds 0 and 2 map to entry 0; a threshold on shown slot 2 maps to entry 2, one on unshown
    // slot 1 stays at entry 0; kinds 3–5 map to 3, 6–7 to 4, 8 to 1, 9, 10 and 12 to 5, and 11 to
    // 6.
    struct Case
    {
        TTypeHistoryR4 record;
        int entry; // -1: always kept
    } cases[] = {
        {rec(0, kNow), 0},  {rec(2, kNow), 0},  {withPorog(2), 2},   {withPorog(1), 0},
        {rec(3, kNow), 3},  {rec(4, kNow), 3},  {rec(5, kNow), 3},   {rec(6, kNow), 4},
        {rec(7, kNow), 4},  {rec(8, kNow), 1},  {rec(9, kNow), 5},   {rec(10, kNow), 5},
        {rec(12, kNow), 5}, {rec(11, kNow), 6}, {rec(13, kNow), -1}, {rec(255, kNow), -1},
    };
    // Each case is tried with each of the seven entries hidden alone; the record must vanish for
    // its own entry and only for it.
    for (const Case &c : cases) {
        for (int off = 0; off < 7; ++off) {
            TTypehistoryTable table;
            table.Rec_visible[std::size_t(off)] = false;
            const bool expected = c.entry != off;
            EXPECT_EQ(recordKindShown(c.record, shown, table), expected)
                << "kind " << int(c.record.TypeRecord()) << " entry " << off;
        }
    }
}

TEST(ArchiveFilter, MergeStopsAtCapacity)
{
    TArchiveFiltered f;
    // Ten events and ten measurements, one to ten seconds before now; the capacity argument 7 cuts
    // the merged 20 to 7.
    for (int n = 0; n < 10; ++n) {
        TTypeHistoryR4 r = rec(6, kNow.addSecs(-n - 1), uint8_t(n));
        r.setData(historyDateTime(now() - n - 1));
        f.events.push_back(r);
        f.measures.push_back(r);
    }
    EXPECT_EQ(mergeArchive(f, 0, now(), channels({0}), {}, 7).size(), 7u);
}

TEST(ArchiveFilter, NewestRecordMomentAnchorsAnOldFile)
{
    std::vector<TTypeHistoryR4> ev = {rec(6, kNow.addDays(-400), 1)};
    std::vector<TTypeHistoryR4> me = {rec(0, kNow.addDays(-400).addSecs(-3600), 2)};
    // The moment is the newest record's second plus one, since the upper bound is excluded and the
    // newest record would otherwise drop.
    const auto moment = newestRecordMoment(ev, me, {});
    ASSERT_TRUE(moment);
    EXPECT_EQ(*moment, historySeconds(kNow.addDays(-400)) + 1);
    const TArchiveFiltered f = filterArchive(ev, me, {}, false, 1, *moment);
    // Period 1 from that moment keeps the measurement an hour older and the event, oldest first.
    EXPECT_EQ(tags(mergeArchive(f, 1, *moment, channels({0}), {})), (std::vector<int>{2, 1}));
    // With no records there is no moment.
    EXPECT_FALSE(newestRecordMoment({}, {}, {}));
}

// One event dated years ahead of the file's own time neither anchors the view nor hides the
// others: it is kept after them, where its date puts it.
TEST(ArchiveFilter, AFutureRecordIsNoAnchorAndStaysInTheView)
{
    const QDateTime saved = kNow.addDays(-400);
    std::vector<TTypeHistoryR4> ev = {rec(7, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), 9),
                                      rec(6, saved.addSecs(-120), 1)};
    std::vector<TTypeHistoryR4> me = {rec(0, saved.addSecs(-60), 3),
                                      rec(0, saved.addSecs(-360), 2)};
    // Without a limit the 2030 event anchors the view.
    EXPECT_EQ(*newestRecordMoment(ev, me, {}),
              historySeconds(QDateTime(QDate(2030, 1, 1), {})) + 1);
    // With the limit saved, the newest record not later than it is measurement 3 at saved − 60 s,
    // so the moment is one second after that.
    const auto moment = newestRecordMoment(ev, me, {}, historySeconds(saved));
    ASSERT_TRUE(moment);
    EXPECT_EQ(*moment, historySeconds(saved.addSecs(-60)) + 1);
    // All three records dated before saved are later than saved − 3600 s, and the 2030 event is
    // later still, so no record qualifies.
    EXPECT_FALSE(newestRecordMoment(ev, me, {}, historySeconds(saved.addSecs(-3600))));

    // The last argument keeps records after the moment, so 9 follows 2, 1 and 3, which are at
    // −360, −120 and −60 seconds.
    const TArchiveFiltered kept = filterArchive(ev, me, {}, false, 0, *moment, true);
    EXPECT_EQ(tags(mergeArchive(kept, 0, *moment, channels({0}), {})),
              (std::vector<int>{2, 1, 3, 9}));
    const TArchiveFiltered cut = filterArchive(ev, me, {}, false, 0, *moment);
    EXPECT_EQ(tags(mergeArchive(cut, 0, *moment, channels({0}), {})), (std::vector<int>{2, 1, 3}));
}

} // namespace
