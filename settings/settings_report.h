#pragma once
// The settings report (".rep"): the detector's identity, its system settings and, for each of its
// five channels, the channel settings and the characteristics the record holds, one value a line
// behind a 60-character label; a channel the record does not hold as read is marked so.
// Windows-1251, CR LF after every line, written whole or not at all.

#include <string>

#include <QDateTime>
#include <QString>

#include "data/detector_record.h"
#include "platform/atomic_file.h"

// The report's text (UTF-8), each line ended by CR LF; `now` is the creation time it names.
std::string settingsReportText(const TTypeDevaseStructure &record, const QDateTime &now);
// WriteDataGAToFile: the report of `record` at the platform clock's time, in Windows-1251, saved
// atomically (an existing report is replaced only once the new one is complete).
platform::FileWriteResult WriteDataGAToFile(const QString &fname,
                                            const TTypeDevaseStructure &record);
// The proposed file name: nameGA_UID_yyyymmddHHMMSS, made safe for a file name.
std::string reportFileStem(const TTypeDevaseStructure &record, const QDateTime &now);
