#pragma once
// The archive window's files: the ".arch" archive (the 2120-byte detector record image, then the
// event, measurement and external records of 72 bytes each, no header or checksum of its own),
// the ".txt" table export (Windows-1251, CR LF) and the names the save dialogs propose.
//
// A file is checked whole before anything of it is taken over: a file shorter than the record,
// counts that are negative, above the list capacities or not matching the file's length, or a
// period outside the period box is refused with its reason and loads nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "archive/archive_filter.h"
#include "data/archive_record.h"
#include "data/detector_record.h"

// The three lists as read from the detector or loaded (the file stores them as they are).
struct TArchiveLists
{
    std::vector<TTypeHistoryR4> events;
    std::vector<TTypeHistoryR4> measures;
    std::vector<TTypeHistoryR4> externals;

    friend bool operator==(const TArchiveLists &, const TArchiveLists &) = default;
};

// Where the four archive fields sit in the record image.
constexpr std::size_t C_Offset_ComboBox_interval = C_Offset_SystemParametr + 132;
constexpr std::size_t C_Offset_HistoryCount_Ev = C_Offset_SystemParametr + 136;
constexpr std::size_t C_Offset_HistoryCount_Me = C_Offset_SystemParametr + 140;
constexpr std::size_t C_Offset_HistoryCount_Ext = C_Offset_SystemParametr + 144;

// The longest file the lists can take: the record and every list full.
constexpr std::size_t C_ArchiveFile_MaxBytes =
    C_Length_TTypeDevaseStructure +
    C_Length_TTypeHistoryR4 *
        (C_History_Event_Capacity + C_History_Means_Capacity + C_History_Ext_Capacity);

// The file's bytes: `header` (the record image the window keeps) with the period and the three
// counts set, then the records.
QByteArray encodeArchiveFile(const TDeviceImage &header, int period, const TArchiveLists &lists);

struct TArchiveFile
{
    TDeviceImage header{}; // as stored, so a loaded file saves again byte for byte
    int period = 0;
    TArchiveLists lists;
};

struct TArchiveFileRead
{
    std::optional<TArchiveFile> file;
    QString error; // why the file was refused, for the user; empty when read
};

TArchiveFileRead decodeArchiveFile(const QByteArray &bytes);

// The window's own record for a loaded file: the image decoded (texts, arrays and slot references
// not taken over), named " архив " with its identifier text rebuilt.
TTypeDevaseStructure loadedArchiveRecord(const TDeviceImage &header);

// The text export: the title line, a line of two blanks, then every table row with each cell
// followed by ",     ", in Windows-1251 with CR LF.
QByteArray encodeTableText(const QString &name, const QDateTime &now, int cols, int rows,
                           const std::function<QString(int col, int row)> &cell);

// Names the save dialogs propose; T is yyyymmddHHMMSS.
QString archiveFileName(const QString &name, const QString &uid, const QDateTime &now);
QString tableTextFileName(const QString &name, const QDateTime &now);
QString chartPictureFileName(const QString &name, const QDateTime &now);

// The subfolder of the program folder that the archive and scanner dialogs open in.
inline const std::string C_Archive_Folder = "archives";
