#pragma once
// What the live scanner does without a widget: the poll of the live values at the user's period
// through the window's one batch run, which replies count as fresh, how each parameter is scaled
// and written, the chart channel a parameter gets, and the names of the saved files.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QDateTime>
#include <QString>

#include "data/scan_tables.h"
#include "ui/batch_run.h"

// The texts of the window.
inline constexpr const char *C_Scan_Caption = "Сканер";
inline constexpr const char *C_Scan_NoDetector = "Не выбран газоанализатор.";
inline constexpr const char *C_Scan_NothingToSave = "Нет данных для сохранения.";
inline constexpr const char *C_Scan_LinkOk = "Связь: ОК";
inline constexpr const char *C_Scan_LinkError = "Связь: ошибка";
// In place of "Связь: ОК" while the link knows the detector in its loader, which no poll reaches.
inline constexpr const char *C_Scan_LinkLoader = "Режим программирования";

// The period box: "1 c" .. "10 c" (a Latin c), "2 c" by default.
inline constexpr int C_Scan_PeriodCount = 10;
inline constexpr int C_Scan_DefaultPeriodIndex = 1;
QString scanPeriodText(int index);
// The poll period of a period box item; the default one for an index outside the box.
int scanPeriodMs(int index);

// The value of listScan row `row` as shown: pressure (row 17) x 0.75, rows 18 to 21 / 1000, the
// others as they are.
float scanScaled(int row, float conc);
// Column 0 of the table for listScan row `row`: five blanks, "+" and the offset in two digits.
QString scanAddrText(int row);
// Column 2: the scaled value with decimals by its magnitude.
QString scanValueText(int row, float conc);

// One poll's values, listScan row by row (Conc[0..23]).
using TScanValues = std::array<float, C_Count_listScan>;

// A chart channel for listScan row `row`, added after `channelsBefore` others.
struct TScanChannel
{
    int row = 0;
    QString name; // nName
    long double max = 0;
    long double min = 0;
    uint32_t colour = 0; // 0x00BBGGRR, the colour table repeating past its end
};
TScanChannel scanChannelFor(int row, std::size_t channelsBefore);

// The proposed names of the saved files: "nameGA_UID_yyyymmddHHMMSS.arch" and
// "nameGA__yyyymmddHHMMSS.jpg", the detector's name made safe for a file name.
QString scanTextFileName(const std::string &nameGA, const std::string &uid, const QDateTime &t);
QString scanPictureFileName(const std::string &nameGA, const QDateTime &t);

// The polling. Every tick of the batch run's timer (its interval the period) that finds the
// adapter's worker idle hands on the values of the previous poll, when that poll's reply was
// accepted, and starts the next poll; a tick that finds it busy does neither. An unbound scanner
// polls nothing.
class TScanPoller
{
public:
    TScanPoller(DetectorLink *link, const TDevicePair &pair, QObject *timerParent = nullptr);

    bool bound() const;
    const TDevicePair &pair() const { return m_run.pair(); }
    BatchRun &run() { return m_run; }

    void setPeriodIndex(int index);
    int periodMs() const { return m_periodMs; }

    // Polling on: one poll at once and the timer running. False (and nothing done) without a
    // detector. Off: one last poll, as the toggle's release sends it, after which the timer stops.
    bool setScanning(bool on);
    bool scanning() const { return m_scanning; }

    // One tick of the timer (the window's Timer1Timer).
    void tick() { m_run.tick(); }

    // The values of a poll whose reply was accepted.
    std::function<void(const TScanValues &values)> onValues;
    // After every tick while polling: the status bar's text.
    std::function<void(const QString &status, const QString &problem)> onStatus;

    // The status bar's first panel: the link in words, or the loader the detector runs.
    QString statusText() const;
    // The last failed poll's problem in words, empty after an accepted one.
    const QString &lastProblem() const { return m_problem; }

    struct Counters
    {
        int started = 0;  // polls queued and started (or refused at the start)
        int skipped = 0;  // ticks that found the worker busy
        int accepted = 0; // polls whose reply was accepted
        int failed = 0;   // polls that failed (refused, given up, reply dropped)
        int shown = 0;    // values handed on
    };
    const Counters &counters() const { return m_counters; }

private:
    void onTick();
    void finished(const TBatchOutcome &outcome);
    void startPoll();
    std::optional<TScanValues> readValues();

    DetectorLink *m_link;
    BatchRun m_run;
    int m_periodMs = 0;
    bool m_scanning = false;
    // The reply of the last poll was accepted and its values are not yet handed on.
    bool m_fresh = false;
    // The record's count of live replies when the last poll started, and whether it moved.
    uint32_t m_repliesBefore = 0;
    bool m_answered = false;
    QString m_problem;
    Counters m_counters;
};
