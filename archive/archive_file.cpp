/*
 * Converts gas-analyser archives between memory and the .arch format, and builds the names and
 * text of exported files. An archive file is the device record image with the archive period and
 * the three record counts written into it at fixed offsets, followed by the event, measure and
 * external records back to back, each a fixed-length image. decodeArchiveFile reverses
 * encodeArchiveFile after checking the counts, the period and the exact length against that
 * layout.
 */
#include "archive/archive_file.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_filter.h"
#include "data/characteristic_file.h"
#include "data/text_format.h"
#include "platform/codepage.h"

namespace {

// Reads four bytes as a little-endian 32-bit value whatever the host's byte order; putLe32 writes
// the same layout.
int32_t getLe32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

void putLe32(uint8_t *p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

// Each record adds exactly C_Length_TTypeHistoryR4 bytes of its image with no separator, so where
// one list ends is known only from the header's counts.
void appendRecords(QByteArray &out, const std::vector<TTypeHistoryR4> &list)
{
    for (const TTypeHistoryR4 &r : list)
        out.append(reinterpret_cast<const char *>(r.image().data()),
                   qsizetype(C_Length_TTypeHistoryR4));
}

std::vector<TTypeHistoryR4> readRecords(const uint8_t *at, int32_t count)
{
    // decodeArchiveFile refuses negative counts before calling, so the cast to size_t never sees
    // one.
    std::vector<TTypeHistoryR4> list(static_cast<std::size_t>(count));
    for (TTypeHistoryR4 &r : list) {
        std::memcpy(r.image().data(), at, C_Length_TTypeHistoryR4);
        at += C_Length_TTypeHistoryR4;
    }
    return list;
}

QString fileNamePart(const QString &text)
{
    return QString::fromStdString(safeFileNamePart(text.toStdString()));
}

QString stamp(const QDateTime &now)
{
    return QString::fromStdString(all_GetTimeDataFile(now));
}

TArchiveFileRead refused(const QString &why)
{
    // A refusal carries no file and a message ending in the reason given.
    return {std::nullopt, QStringLiteral("Файл не является архивом газоанализатора: %1.").arg(why)};
}

} // namespace

QByteArray encodeArchiveFile(const TDeviceImage &header, int period, const TArchiveLists &lists)
{
    // The header is copied so the caller's image keeps its own period and counts.
    TDeviceImage head = header;
    putLe32(head.data() + C_Offset_ComboBox_interval, period);
    putLe32(head.data() + C_Offset_HistoryCount_Ev, int32_t(lists.events.size()));
    putLe32(head.data() + C_Offset_HistoryCount_Me, int32_t(lists.measures.size()));
    putLe32(head.data() + C_Offset_HistoryCount_Ext, int32_t(lists.externals.size()));
    QByteArray out;
    out.reserve(qsizetype(C_Length_TTypeDevaseStructure +
                          C_Length_TTypeHistoryR4 * (lists.events.size() + lists.measures.size() +
                                                     lists.externals.size())));
    out.append(reinterpret_cast<const char *>(head.data()), qsizetype(head.size()));
    appendRecords(out, lists.events);
    appendRecords(out, lists.measures);
    appendRecords(out, lists.externals);
    return out;
}

TArchiveFileRead decodeArchiveFile(const QByteArray &bytes)
{
    if (std::size_t(bytes.size()) < C_Length_TTypeDevaseStructure)
        return refused(QStringLiteral("файл короче записи газоанализатора"));
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const int32_t period = getLe32(data + C_Offset_ComboBox_interval);
    const int32_t ev = getLe32(data + C_Offset_HistoryCount_Ev);
    const int32_t me = getLe32(data + C_Offset_HistoryCount_Me);
    const int32_t ext = getLe32(data + C_Offset_HistoryCount_Ext);
    // Negative counts, counts over a list's capacity and a period outside 0 to C_History_Periods -
    // 1 are refused before any record is read.
    if (ev < 0 || me < 0 || ext < 0 || std::size_t(ev) > C_History_Event_Capacity ||
        std::size_t(me) > C_History_Means_Capacity || std::size_t(ext) > C_History_Ext_Capacity)
        return refused(QStringLiteral("число записей вне допустимых пределов"));
    if (period < 0 || period >= C_History_Periods)
        return refused(QStringLiteral("интервал архива вне допустимых пределов"));
    // The file must hold exactly the header plus one record image per counted record; e.g. counts
    // 2, 3 and 0 require the header length plus 5 record lengths, and a byte more or less is
    // refused.
    const uint64_t expected =
        C_Length_TTypeDevaseStructure + uint64_t(C_Length_TTypeHistoryR4) * uint64_t(ev + me + ext);
    if (uint64_t(bytes.size()) != expected)
        return refused(QStringLiteral("длина файла не соответствует числу записей"));

    TArchiveFile file;
    // The header is kept whole, with the period and counts just read from it.
    std::memcpy(file.header.data(), data, C_Length_TTypeDevaseStructure);
    file.period = period;
    const uint8_t *at = data + C_Length_TTypeDevaseStructure;
    file.lists.events = readRecords(at, ev);
    at += std::size_t(ev) * C_Length_TTypeHistoryR4;
    file.lists.measures = readRecords(at, me);
    at += std::size_t(me) * C_Length_TTypeHistoryR4;
    file.lists.externals = readRecords(at, ext);
    return {std::move(file), QString()};
}

TTypeDevaseStructure loadedArchiveRecord(const TDeviceImage &header)
{
    TTypeDevaseStructure record = decodeImage(header);
    // The name becomes the archive label, and the UID string is recomputed from the decoded record
    // instead of kept from the image.
    record.nameGA = " архив ";
    record.UID_str = makeUidString(record);
    return record;
}

QByteArray encodeTableText(const QString &name, const QDateTime &now, int cols, int rows,
                           const std::function<QString(int col, int row)> &cell)
{
    // A title line with the name, time and date, then a blank line; each cell is followed by a
    // comma and five spaces, the last of a row too, and rows end in CR LF.
    QString text = QStringLiteral("Запись архива ") + name + QLatin1Char(' ') +
                   QString::fromStdString(all_GetTime(now)) + QLatin1Char(' ') +
                   QString::fromStdString(all_GetDate(now)) + QStringLiteral("\r\n  \r\n");
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            text += cell(col, row);
            text += QStringLiteral(",     ");
        }
        text += QStringLiteral("\r\n");
    }
    // The whole text is converted to code page 1251 before it is returned.
    return QByteArray::fromStdString(platform::toCp1251(text.toStdString()));
}

QString archiveFileName(const QString &name, const QString &uid, const QDateTime &now)
{
    // Sanitised name and uid joined by underscores, then the time stamp, e.g. name_uid_stamp.arch;
    // table text and chart pictures put a double underscore where the uid would be.
    return fileNamePart(name) + QLatin1Char('_') + fileNamePart(uid) + QLatin1Char('_') +
           stamp(now) + QStringLiteral(".arch");
}

QString tableTextFileName(const QString &name, const QDateTime &now)
{
    return fileNamePart(name) + QStringLiteral("__") + stamp(now) + QStringLiteral(".txt");
}

QString chartPictureFileName(const QString &name, const QDateTime &now)
{
    return fileNamePart(name) + QStringLiteral("__") + stamp(now) + QStringLiteral(".jpg");
}
