#pragma once
// Turning the three record lists of the archive window into the one list that its table and
// chart show: each list is dated and cut to the chosen period, the events sorted newest first,
// the external records reversed, then all three merged oldest first and the record kinds the
// table settings switch off dropped. Plain code over vectors, so that tests and the benchmark
// drive it without a window.
//
// Date-times are compared in whole seconds on the local calendar (as the detector writes them),
// so "exactly at the start of the period" and "exactly now" are dropped exactly; the Data field
// of each record still receives the date-time as days since 1899-12-30, since files keep it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>

#include "data/archive_record.h"

// List capacities of the archive window.
constexpr std::size_t C_History_Event_Capacity = 20001;
constexpr std::size_t C_History_Means_Capacity = 20001;
constexpr std::size_t C_History_Ext_Capacity = 100001;
constexpr std::size_t C_History_Merged_Capacity = 140001;

// The period items of the window's period box.
constexpr int C_History_Periods = 5;

// What the table shows: the record kinds and, per column position, the gas name and unit.
struct TTypehistoryTable
{
    // 0 "Норма", 1 "Заряд", 2 "ПОРОГ", 3 "Корректировка", 4 "Питание вкл/выкл", 5 "Служебные",
    // 6 "Ошибки"
    std::array<bool, 7> Rec_visible{true, true, true, true, true, true, true};
    std::array<bool, 6> name_visible{};
    std::array<bool, 6> unit_visible{};
};

// The channels a window shows: detector channel numbers in order, 255 past the count.
struct TShownChannels
{
    std::array<uint8_t, 5> indexCell{255, 255, 255, 255, 255};
    int CountChannal = 0;
};

// Seconds since 1899-12-30 00:00:00 on the local calendar.
using THistorySeconds = int64_t;

THistorySeconds historySeconds(const QDateTime &local);
// The date-time of a record's own fields, or nothing when they are no valid date and time.
std::optional<THistorySeconds> recordSeconds(const TTypeHistoryR4 &record);
// The period's start before `t`: 12, 24 or 168 hours, one or (item 4 and any other) two
// calendar months earlier, the day clamped to the month's end.
THistorySeconds periodStart(int period, THistorySeconds t);
double historyDateTime(THistorySeconds s);

// The threshold test: a shown channel's slot has a non-zero porog.
bool recordHasThreshold(const TTypeHistoryR4 &record, const TShownChannels &shown);
// Whether the kind filter keeps a record.
bool recordKindShown(const TTypeHistoryR4 &record, const TShownChannels &shown,
                     const TTypehistoryTable &table);

// The three lists filtered to their periods (the working copies), newest first.
struct TArchiveFiltered
{
    std::vector<TTypeHistoryR4> events;
    std::vector<TTypeHistoryR4> measures; // in detector order: index 0 the newest
    std::vector<TTypeHistoryR4> externals;
    bool externalsTakePart = false;
};

// The stages that work on the lists as read or loaded; `now` is the moment the periods end at.
// With `keepLater` the events and measurements dated at or after `now` are kept too (a loaded
// file viewed from a record of its own: records dated later than that are shown, not dropped).
// The form with `out` refills working copies a window keeps, reusing their memory (as the
// fixed lists of the design did), so a refilter touches no fresh pages.
void filterArchive(const std::vector<TTypeHistoryR4> &events,
                   const std::vector<TTypeHistoryR4> &measures,
                   const std::vector<TTypeHistoryR4> &externals, bool externFlash, int period,
                   THistorySeconds now, TArchiveFiltered &out, bool keepLater = false);
TArchiveFiltered filterArchive(const std::vector<TTypeHistoryR4> &events,
                               const std::vector<TTypeHistoryR4> &measures,
                               const std::vector<TTypeHistoryR4> &externals, bool externFlash,
                               int period, THistorySeconds now, bool keepLater = false);

// Merge and kind filter: the list the table and chart show, oldest first, never more than the
// merged capacity. The form with `merged` refills a list the window keeps.
void mergeArchive(const TArchiveFiltered &filtered, int period, THistorySeconds now,
                  const TShownChannels &shown, const TTypehistoryTable &table,
                  std::vector<TTypeHistoryR4> &merged,
                  std::size_t capacity = C_History_Merged_Capacity);
std::vector<TTypeHistoryR4> mergeArchive(const TArchiveFiltered &filtered, int period,
                                         THistorySeconds now, const TShownChannels &shown,
                                         const TTypehistoryTable &table,
                                         std::size_t capacity = C_History_Merged_Capacity);

// The moment a loaded file is viewed at: one second after its newest valid record not later than
// `notAfter` (the file's own time, when known), so that a file stays viewable after its period
// and one record dated in the future does not move the view past all the others; nothing when
// no valid record qualifies.
std::optional<THistorySeconds>
newestRecordMoment(const std::vector<TTypeHistoryR4> &events,
                   const std::vector<TTypeHistoryR4> &measures,
                   const std::vector<TTypeHistoryR4> &externals,
                   std::optional<THistorySeconds> notAfter = std::nullopt);
