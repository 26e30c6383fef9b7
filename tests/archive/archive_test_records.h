#pragma once
// Archive records made for tests and benchmarks: a record of a kind stamped with a local time.

#include <QDateTime>

#include "data/archive_record.h"

namespace archivetest {

inline TTypeHistoryR4 recordAt(uint8_t kind, const QDateTime &t)
{
    TTypeHistoryR4 r;
    TTypeHistoryR4_Head h;
    h.Year = t.date().year();
    h.Month = uint8_t(t.date().month());
    h.Day = uint8_t(t.date().day());
    h.Hour = uint8_t(t.time().hour());
    h.Min = uint8_t(t.time().minute());
    h.Sec = uint8_t(t.time().second());
    h.TypeRecord = kind;
    r.setHead(h);
    return r;
}

} // namespace archivetest
