#include "archive/scanner_model.h"

#include <cstdio>

#include "data/characteristic_file.h"
#include "data/text_format.h"
#include "ui/qt_text.h"
#include "ui/write_failure.h"

QString scanPeriodText(int index)
{
    return QString::number(index + 1) + QStringLiteral(" c");
}

int scanPeriodMs(int index)
{
    if (index < 0 || index >= C_Scan_PeriodCount)
        index = C_Scan_DefaultPeriodIndex;
    return (index + 1) * 1000;
}

float scanScaled(int row, float conc)
{
    if (row == 17)
        return conc * 0.75f;
    if (row >= 18 && row <= 21)
        return conc / 1000.0f;
    return conc;
}

QString scanAddrText(int row)
{
    if (row < 0 || row > listScanCount)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "     +%.2d", int(listScan[std::size_t(row)].addr));
    return QString::fromLatin1(buf);
}

QString scanValueText(int row, float conc)
{
    return QString::fromStdString(ConvertRangeSingleToStringADC(scanScaled(row, conc)));
}

TScanChannel scanChannelFor(int row, std::size_t channelsBefore)
{
    TScanChannel c;
    if (row < 0 || row > listScanCount)
        row = 0;
    const TScanReg &reg = listScan[std::size_t(row)];
    c.row = row;
    c.name = q(reg.nName);
    c.max = reg.max;
    c.min = reg.min;
    c.colour = chartChannelColour(channelsBefore);
    return c;
}

QString scanTextFileName(const std::string &nameGA, const std::string &uid, const QDateTime &t)
{
    return QString::fromStdString(safeFileNamePart(nameGA) + "_" + safeFileNamePart(uid) + "_" +
                                  all_GetTimeDataFile(t) + ".arch");
}

QString scanPictureFileName(const std::string &nameGA, const QDateTime &t)
{
    return QString::fromStdString(safeFileNamePart(nameGA) + "__" + all_GetTimeDataFile(t) +
                                  ".jpg");
}

TScanPoller::TScanPoller(DetectorLink *link, const TDevicePair &pair, QObject *timerParent)
    : m_link(link), m_run(link, scanPeriodMs(C_Scan_DefaultPeriodIndex), timerParent)
{
    m_periodMs = scanPeriodMs(C_Scan_DefaultPeriodIndex);
    m_run.setPair(pair);
    m_run.setKeepTicking(true);
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        finished(outcome);
    };
    m_run.onTick = [this] {
        onTick();
    };
}

bool TScanPoller::bound() const
{
    return m_link && bool(m_run.pair());
}

void TScanPoller::setPeriodIndex(int index)
{
    if (index < 0 || index >= C_Scan_PeriodCount)
        return;
    m_periodMs = scanPeriodMs(index);
    m_run.setInterval(m_periodMs);
}

bool TScanPoller::setScanning(bool on)
{
    if (!bound())
        return false;
    m_scanning = on;
    // While polling the timer runs on between polls; the last poll after the release stops it.
    m_run.setKeepTicking(on);
    if (!m_run.running())
        startPoll();
    if (on)
        m_run.startTicking();
    return true;
}

QString TScanPoller::statusText() const
{
    if (!bound() || !m_link->accepting(m_run.pair()))
        return q(C_Scan_LinkError);
    return q(m_link->operation(m_run.pair()).loader ? C_Scan_LinkLoader : C_Scan_LinkOk);
}

void TScanPoller::finished(const TBatchOutcome &outcome)
{
    // Only this window's own poll, answered and accepted, brings new values; a refused start,
    // a give-up or a dropped reply leaves the record's values as they were, and they are not
    // shown again as if they were new.
    m_fresh = !outcome.failed();
    if (m_fresh) {
        ++m_counters.accepted;
        m_problem.clear();
    } else {
        ++m_counters.failed;
        m_problem = QString::fromStdString(failedReadLine(outcome, outcome.describe()));
    }
}

void TScanPoller::onTick()
{
    if (!m_scanning || !bound())
        return;
    if (m_run.running()) {
        ++m_counters.skipped;
    } else if (!m_fresh) {
        startPoll();
    } else if (const std::optional<TScanValues> values = readValues()) {
        m_fresh = false;
        if (m_answered) {
            ++m_counters.shown;
            if (onValues)
                onValues(*values);
        }
        startPoll();
    } else {
        // Another window's batch took the worker in between: shown at the next tick.
        ++m_counters.skipped;
    }
    if (onStatus)
        onStatus(statusText(), m_problem);
}

std::optional<TScanValues> TScanPoller::readValues()
{
    const std::optional<TTypeDevaseStructure> r = m_link->idleRecordCopy(m_run.pair());
    if (!r)
        return std::nullopt;
    // Only a live reply counted since this window's poll started is this poll's answer.
    m_answered = r->readState.liveReplies != m_repliesBefore;
    TScanValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = r->MeasurParametr.Conc[i];
    return values;
}

void TScanPoller::startPoll()
{
    if (const std::optional<TTypeDevaseStructure> r = m_link->recordCopy(m_run.pair()))
        m_repliesBefore = r->readState.liveReplies;
    // While another window's operation or batch has the detector the tick is skipped.
    m_run.startPoll({BatchCommand::reg(Read_Scan_parametr)});
    if (m_run.running())
        ++m_counters.started;
    else
        ++m_counters.skipped;
}
