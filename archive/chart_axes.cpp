/*
 * Converts between chart time stamps and the integer keys that place them on the horizontal axis,
 * and formats the axes' labels. timeKey sums truncated per-field terms, and stampFromKey peels the
 * same terms off in the same order, rounding only the seconds and carrying any overflow upward.
 * stampFromOffset turns an axis offset into a stamp through that inverse. compareStamps orders
 * stamps field by field without going through a key.
 */
#include "archive/chart_axes.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "data/text_format.h"

namespace chart {

namespace {

// Truncates toward zero. For example, Date 3 gives truncTerm(fkd, 2) = trunc(2 × 29032258.06…) =
// 58064516.
int64_t truncTerm(double units, int count)
{
    return static_cast<int64_t>(std::trunc(count * units));
}

// Stored as a byte, as the stamp's fields are; the inverse never gives more than a few hundred.
uint8_t toByte(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Largest key the inverse accepts: year 2^32 - 1 is far beyond any clock.
constexpr int64_t maxKey = std::numeric_limits<int64_t>::max() / 2;

} // namespace

int64_t timeKey(const TDatagraphTime &t)
{
    int64_t key = static_cast<int64_t>(t.year) * fky;
    if (t.month != 0)
        key += truncTerm(fkm, t.month - 1);
    if (t.Date != 0)
        key += truncTerm(fkd, t.Date - 1);
    key += truncTerm(fkh, t.Hour);
    key += truncTerm(fkmi, t.min);
    key += truncTerm(fks, t.sec);
    return key;
}

TDatagraphTime stampFromKey(int64_t key)
{
    if (key < 0)
        key = 0;
    if (key > maxKey)
        key = maxKey;
    // The year is taken first by integer division, so the remainder r stays below 10^12 and
    // converts to double exactly, since 10^12 < 2^53.
    int64_t year = key / fky;
    double r = static_cast<double>(key - year * fky);
    auto step = [&r](double units) {
        // Floating point may leave r a hair below a whole unit; never let it go negative.
        int64_t n = static_cast<int64_t>(std::trunc(r / units));
        if (n < 0)
            n = 0;
        r -= std::trunc(static_cast<double>(n) * units);
        if (r < 0)
            r = 0;
        return n;
    };
    // Month and day count from 1 in the stamp and from 0 in the key, hence the +1; hour, minute
    // and second already count from 0.
    int64_t month = step(fkm) + 1;
    int64_t day = step(fkd) + 1;
    int64_t hour = step(fkh);
    int64_t minute = step(fkmi);
    int64_t second = std::llround(r / fks);
    // Truncation in the key's terms leaves an earlier field one short and the next one at its
    // limit (14:04:60 for 14:05:00); carry upwards so every field is in its range.
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    // Days carry on a 31-day month, as the key is built. Day 32 gives (32 - 1) / 31 = 1 more month
    // and day (31 % 31) + 1 = 1.
    month += (day - 1) / 31;
    day = (day - 1) % 31 + 1;
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;

    TDatagraphTime t;
    t.year = static_cast<uint32_t>(std::min<int64_t>(year, std::numeric_limits<uint32_t>::max()));
    t.month = toByte(month);
    t.Date = toByte(day);
    t.Hour = toByte(hour);
    t.min = toByte(minute);
    t.sec = toByte(second);
    return t;
}

TDatagraphTime stampFromOffset(int64_t start, long double offset)
{
    if (!std::isfinite(offset))
        offset = 0;
    const long double limit = static_cast<long double>(maxKey);
    // The fraction is dropped toward zero before start is added. Start 5000 with offset -0.7 gives
    // key 5000, and with offset 12.9 gives 5012.
    long double k = std::trunc(offset) + static_cast<long double>(start);
    if (k < 0)
        k = 0;
    if (k > limit)
        k = limit;
    return stampFromKey(static_cast<int64_t>(k));
}

// Example: range 2.5 scales to 25 (n = 1) and then 250 (n = 2), giving 2 decimals. Any range of
// 100 or more gives 0.
int axisDecimals(long double range)
{
    constexpr int maxDecimals = 18;
    if (!std::isfinite(range) || range <= 0)
        return 0;
    int n = 0;
    // The cap ends the loop for tiny ranges such as 1e-30, which would otherwise take 32 steps.
    while (range < 100 && n < maxDecimals) {
        range *= 10;
        ++n;
    }
    return n;
}

QString axisLabel(long double value, int decimals)
{
    // The value is narrowed to double before formatting, so digits beyond double precision are
    // lost.
    return QString::fromStdString(formatFixed(static_cast<double>(value), 4, decimals));
}

QString dateLabel(const TDatagraphTime &t)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " %.2d.%.2d.%.4u", int(t.Date), int(t.month), t.year);
    return QString::fromLatin1(buf);
}

QString timeLabel(const TDatagraphTime &t)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " %.2d. %.2d. %.2d", int(t.Hour), int(t.min), int(t.sec));
    return QString::fromLatin1(buf);
}

QString cursorTimeLabel(const TDatagraphTime &t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.2d:%.2d:%.2d  %.2d.%.2d.%.4u", int(t.Hour), int(t.min),
                  int(t.sec), int(t.Date), int(t.month), t.year);
    return QString::fromLatin1(buf);
}

int axesBaseWidth(int visibleAxes)
{
    switch (visibleAxes) {
    case 0:
        return 135;
    case 1:
        return 85;
    case 2:
        return 45;
    default:
        return 5;
    }
}

} // namespace chart

// Compares year, month, Date, Hour, min and sec in turn and returns -1 or 1 at the first field
// that differs. It returns 0 only when all six fields are equal.
int compareStamps(const TDatagraphTime &a, const TDatagraphTime &b)
{
    auto cmp = [](auto x, auto y) {
        return x < y ? -1 : x > y ? 1 : 0;
    };
    if (int c = cmp(a.year, b.year))
        return c;
    if (int c = cmp(a.month, b.month))
        return c;
    if (int c = cmp(a.Date, b.Date))
        return c;
    if (int c = cmp(a.Hour, b.Hour))
        return c;
    if (int c = cmp(a.min, b.min))
        return c;
    return cmp(a.sec, b.sec);
}
