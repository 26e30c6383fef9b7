/*
 * Dates each record in whole local seconds since 1899-12-30, keeps the records strictly inside
 * each list's window, and builds the one shown list by walking the filtered lists from their
 * oldest ends. filterArchive has to run before mergeArchive, because the merge compares the Data
 * values that keepInside writes into its copies, and it expects events newest first and externals
 * reversed. Records whose fields are no valid date get a fixed date: 2000-01-01 for events,
 * 0001-01-01 for measurements and externals.
 */
#include "archive/archive_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;

const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

// Example: 1899-12-31 01:00:00 gives 1 * 86400 + 3600 = 90000.
THistorySeconds secondsOf(const QDate &date, int hour, int minute, int second)
{
    return (epoch().daysTo(date)) * kDay + hour * kHour + minute * 60 + second;
}

// Rounds toward minus infinity where `/` truncates. Example: floorDiv(-1, 86400) is -1, not 0, so
// a moment one second before the epoch falls on the previous day at time of day 86399.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The seconds a dated record carries in Data (exact: Data was made from whole seconds).
THistorySeconds datedSeconds(const TTypeHistoryR4 &record)
{
    return static_cast<THistorySeconds>(std::llround(record.Data() * double(kDay)));
}

// Dates a record: the seconds of its fields, or the stand-in of an invalid date.
THistorySeconds dateRecord(TTypeHistoryR4 &record, THistorySeconds invalid)
{
    // This writes Data, which is why keepInside dates a copy and leaves the caller's const list
    // untouched.
    const THistorySeconds s = recordSeconds(record).value_or(invalid);
    record.setData(historyDateTime(s));
    return s;
}

const THistorySeconds kInvalidEvent = secondsOf(QDate(2000, 1, 1), 0, 0, 0);
const THistorySeconds kInvalidMeasure = secondsOf(QDate(1, 1, 1), 0, 0, 0);

// The records of `list` dated inside (from, to), both bounds excluded, in their order.
void keepInside(const std::vector<TTypeHistoryR4> &list, THistorySeconds invalid,
                THistorySeconds from, THistorySeconds to, std::vector<TTypeHistoryR4> &kept)
{
    kept.clear();
    kept.reserve(list.size());
    for (const TTypeHistoryR4 &r : list) {
        TTypeHistoryR4 copy = r;
        const THistorySeconds s = dateRecord(copy, invalid);
        // Both bounds are strict, so a record at exactly `from` or exactly `to` is dropped.
        if (from < s && s < to)
            kept.push_back(copy);
    }
}

// The cursor a list newest first starts from: one before the first record earlier than `from`,
// the oldest record when none is.
int startCursor(const std::vector<TTypeHistoryR4> &list, THistorySeconds from)
{
    // The list is newest first and is compared by the Data that keepInside set. Example: dates 50,
    // 40, 30 with `from` 35 stop at p = 2 and return 1, the record at 40. A newest record already
    // before `from` gives -1, which means nothing to walk.
    for (std::size_t p = 0; p < list.size(); ++p)
        if (datedSeconds(list[p]) < from)
            return static_cast<int>(p) - 1;
    return static_cast<int>(list.size()) - 1;
}

} // namespace

// Milliseconds are dropped, so every moment in one second compares equal.
THistorySeconds historySeconds(const QDateTime &local)
{
    const QTime t = local.time();
    return secondsOf(local.date(), t.hour(), t.minute(), t.second());
}

std::optional<THistorySeconds> recordSeconds(const TTypeHistoryR4 &record)
{
    const TTypeHistoryR4_Head h = record.head();
    // The year range keeps QDate inside the years it accepts; hour, minute and second are checked
    // here because QDate checks only the day.
    if (h.Year < 1 || h.Year > 9999 || !QDate::isValid(h.Year, h.Month, h.Day) || h.Hour > 23 ||
        h.Min > 59 || h.Sec > 59)
        return std::nullopt;
    return secondsOf(QDate(h.Year, h.Month, h.Day), h.Hour, h.Min, h.Sec);
}

THistorySeconds periodStart(int period, THistorySeconds t)
{
    switch (period) {
    case 0:
        return t - 12 * kHour;
    case 1:
        return t - 24 * kHour;
    case 2:
        return t - 168 * kHour;
    default:
        break;
    }
    // Splitting with floorDiv keeps the time of day in 0..86399 even before the epoch, so only the
    // calendar day moves by months and the clock time is carried over unchanged.
    const int64_t days = floorDiv(t, kDay);
    const int64_t timeOfDay = t - days * kDay;
    const QDate earlier = epoch().addDays(days).addMonths(period == 3 ? -1 : -2);
    return epoch().daysTo(earlier) * kDay + timeOfDay;
}

double historyDateTime(THistorySeconds s)
{
    return double(s) / double(kDay);
}

bool recordHasThreshold(const TTypeHistoryR4 &record, const TShownChannels &shown)
{
    // Both limits hold: a count above five stops at the array's end, and a slot of 255 or any slot
    // past the record's channels is skipped.
    for (int n = 0; n < shown.CountChannal && n < int(shown.indexCell.size()); ++n) {
        const std::size_t slot = shown.indexCell[std::size_t(n)];
        if (slot < C_HistoryR4_Channels &&
            record.byteAt(hr4::MeasCh + slot * hr4::ChannelSize + 6) != 0)
            return true;
    }
    return false;
}

bool recordKindShown(const TTypeHistoryR4 &record, const TShownChannels &shown,
                     const TTypehistoryTable &table)
{
    const auto &on = table.Rec_visible;
    // Kinds 0 to 2 fall under "ПОРОГ" when a shown channel has a threshold and under "Норма"
    // otherwise. Any kind not listed is always kept.
    switch (record.TypeRecord()) {
    case 0:
    case 1:
    case 2:
        return recordHasThreshold(record, shown) ? on[2] : on[0];
    case 3:
    case 4:
    case 5:
        return on[3];
    case 6:
    case 7:
        return on[4];
    case 8:
        return on[1];
    case 9:
    case 10:
    case 12:
        return on[5];
    case 11:
        return on[6];
    default:
        return true;
    }
}

TArchiveFiltered filterArchive(const std::vector<TTypeHistoryR4> &events,
                               const std::vector<TTypeHistoryR4> &measures,
                               const std::vector<TTypeHistoryR4> &externals, bool externFlash,
                               int period, THistorySeconds now, bool keepLater)
{
    TArchiveFiltered out;
    filterArchive(events, measures, externals, externFlash, period, now, out, keepLater);
    return out;
}

void filterArchive(const std::vector<TTypeHistoryR4> &events,
                   const std::vector<TTypeHistoryR4> &measures,
                   const std::vector<TTypeHistoryR4> &externals, bool externFlash, int period,
                   THistorySeconds now, TArchiveFiltered &out, bool keepLater)
{
    // With `keepLater` the upper bound can never exclude a record, so only the start bound
    // filters.
    const THistorySeconds end = keepLater ? std::numeric_limits<THistorySeconds>::max() : now;
    keepInside(events, kInvalidEvent, periodStart(period, now), end, out.events);
    // Newest first; records of equal time keep the order the detector delivered them in.
    std::stable_sort(
        out.events.begin(), out.events.end(),
        [](const TTypeHistoryR4 &a, const TTypeHistoryR4 &b) { return a.Data() > b.Data(); });

    // Example: period 3 without the external flash gives 168 hours. With the flash, measurements
    // always cover only the last 12 hours.
    const int64_t measureHours = externFlash ? 12 : period == 0 ? 12 : period == 1 ? 24 : 168;
    keepInside(measures, kInvalidMeasure, now - measureHours * kHour, end, out.measures);

    // Example, period 1: the externals cover from now-36h up to now-12h, both bounds excluded.
    out.externalsTakePart = externFlash && period >= 1;
    if (out.externalsTakePart) {
        // The external window ends where the measurement window begins.
        const THistorySeconds to = now - 12 * kHour;
        keepInside(externals, kInvalidMeasure, periodStart(period, to), to, out.externals);
        // The merge reads its cursor from the back as the oldest record, so this turns the kept
        // order around.
        std::reverse(out.externals.begin(), out.externals.end());
    } else {
        out.externals.clear();
    }
}

std::vector<TTypeHistoryR4> mergeArchive(const TArchiveFiltered &filtered, int period,
                                         THistorySeconds now, const TShownChannels &shown,
                                         const TTypehistoryTable &table, std::size_t capacity)
{
    std::vector<TTypeHistoryR4> merged;
    mergeArchive(filtered, period, now, shown, table, merged, capacity);
    return merged;
}

void mergeArchive(const TArchiveFiltered &filtered, int period, THistorySeconds now,
                  const TShownChannels &shown, const TTypehistoryTable &table,
                  std::vector<TTypeHistoryR4> &merged, std::size_t capacity)
{
    const THistorySeconds from = periodStart(period, now);
    const auto &ev = filtered.events;
    const auto &me = filtered.measures;
    const auto &ext = filtered.externals;
    // All three cursors start at the oldest end; `j` is the last measurement because index 0 is
    // the newest.
    int i = startCursor(ev, from);
    int k = filtered.externalsTakePart ? startCursor(ext, from) : -1;
    int j = static_cast<int>(me.size()) - 1;

    merged.clear();
    merged.reserve(
        std::min(capacity, std::size_t(std::max(i, 0) + std::max(k, 0) + std::max(j, 0) + 3)));
    auto append = [&](const TTypeHistoryR4 &r) {
        if (recordKindShown(r, shown, table))
            merged.push_back(r);
    };
    // Only records that pass the kind filter count toward the capacity, so the walk may stop with
    // records still left.
    while ((i >= 0 || j >= 0 || k >= 0) && merged.size() < capacity) {
        // While externals remain, measurements wait: with the flash on, the externals end where
        // the 12-hour measurement window starts, so they are older.
        if (k >= 0) {
            // Equal date-times: the event first.
            if (i >= 0 && ev[std::size_t(i)].Data() <= ext[std::size_t(k)].Data())
                append(ev[std::size_t(i--)]);
            else
                append(ext[std::size_t(k--)]);
        } else if (i >= 0 && j >= 0) {
            // A tie puts the event first here as well.
            if (me[std::size_t(j)].Data() < ev[std::size_t(i)].Data())
                append(me[std::size_t(j--)]);
            else
                append(ev[std::size_t(i--)]);
        } else if (i >= 0) {
            append(ev[std::size_t(i--)]);
        } else {
            append(me[std::size_t(j--)]);
        }
    }
}

std::optional<THistorySeconds> newestRecordMoment(const std::vector<TTypeHistoryR4> &events,
                                                  const std::vector<TTypeHistoryR4> &measures,
                                                  const std::vector<TTypeHistoryR4> &externals,
                                                  std::optional<THistorySeconds> notAfter)
{
    std::optional<THistorySeconds> newest;
    // Uses each record's own fields, not Data, so it works on lists that have not been filtered.
    for (const auto *list : {&events, &measures, &externals})
        for (const TTypeHistoryR4 &r : *list)
            if (const auto s = recordSeconds(r);
                s && (!notAfter || *s <= *notAfter) && (!newest || *s > *newest))
                newest = s;
    if (newest)
        *newest += 1;
    return newest;
}
