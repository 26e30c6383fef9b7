// Reads arbitrary bytes as an archive file (".arch"): as they come, as a file's period, counts
// and records, and laid into a file whose counts and period agree with its length, so that
// accepted files are reached too. A refused file gives a reason and nothing; an accepted one has
// its period in the period box, no list above its capacity, exactly the records its length
// holds, and saves back byte for byte. The record the window builds from its header takes no
// text from it that is not UTF-8, and the moment the window views the file at is found in any
// records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QByteArray>

#include "archive/archive_file.h"
#include "archive/archive_filter.h"
#include "fuzz/support.h"

namespace {

void putLe32(QByteArray &bytes, std::size_t at, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[qsizetype(at + i)] = char(uint8_t(v >> (8 * i)));
}

void checkFile(const QByteArray &bytes)
{
    const TArchiveFileRead read = decodeArchiveFile(bytes);
    if (read.file.has_value() != read.error.isEmpty())
        __builtin_trap();
    if (!read.file)
        return;
    const TArchiveFile &file = *read.file;
    const TArchiveLists &lists = file.lists;
    if (file.period < 0 || file.period >= C_History_Periods ||
        lists.events.size() > C_History_Event_Capacity ||
        lists.measures.size() > C_History_Means_Capacity ||
        lists.externals.size() > C_History_Ext_Capacity)
        __builtin_trap();
    const std::size_t records =
        lists.events.size() + lists.measures.size() + lists.externals.size();
    if (std::size_t(bytes.size()) !=
            C_Length_TTypeDevaseStructure + C_Length_TTypeHistoryR4 * records ||
        std::memcmp(file.header.data(), bytes.constData(), file.header.size()) != 0)
        __builtin_trap();
    if (encodeArchiveFile(file.header, file.period, lists) != bytes)
        __builtin_trap();
    const TTypeDevaseStructure record = loadedArchiveRecord(file.header);
    if (!fuzzing::isValidUtf8(record.nameGA) || !fuzzing::isValidUtf8(record.UID_str))
        __builtin_trap();
    (void)newestRecordMoment(lists.events, lists.measures, lists.externals);
}

// A file whose period and counts are the input's first 16 bytes and whose records are the rest,
// which is also copied to the start of the header: the checks of counts and length are reached
// by inputs far shorter than a record image.
QByteArray countedFile(const uint8_t *data, std::size_t size)
{
    const std::size_t fields = std::min<std::size_t>(size, 16);
    const QByteArray body(reinterpret_cast<const char *>(data + fields), qsizetype(size - fields));
    QByteArray bytes(qsizetype(C_Length_TTypeDevaseStructure), '\0');
    std::memcpy(bytes.data() + C_Offset_ComboBox_interval, data, fields);
    std::memcpy(bytes.data(), body.constData(),
                std::min<std::size_t>(std::size_t(body.size()), C_Offset_ComboBox_interval));
    return bytes + body;
}

// The counted file with its counts split from the whole records it holds (by the input's first
// two bytes) and its period taken modulo the period box, so that it is accepted.
QByteArray laidFile(const uint8_t *data, std::size_t size)
{
    QByteArray bytes = countedFile(data, size);
    const std::size_t records =
        (std::size_t(bytes.size()) - C_Length_TTypeDevaseStructure) / C_Length_TTypeHistoryR4;
    bytes.resize(qsizetype(C_Length_TTypeDevaseStructure + records * C_Length_TTypeHistoryR4));
    const std::size_t events = size > 0 ? data[0] % (records + 1) : 0;
    const std::size_t measures = size > 1 ? data[1] % (records - events + 1) : 0;
    const uint32_t period =
        uint8_t(bytes[qsizetype(C_Offset_ComboBox_interval)]) % uint32_t(C_History_Periods);
    putLe32(bytes, C_Offset_ComboBox_interval, period);
    putLe32(bytes, C_Offset_HistoryCount_Ev, uint32_t(events));
    putLe32(bytes, C_Offset_HistoryCount_Me, uint32_t(measures));
    putLe32(bytes, C_Offset_HistoryCount_Ext, uint32_t(records - events - measures));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    checkFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    checkFile(countedFile(data, size));
    const QByteArray laid = laidFile(data, size);
    if (!decodeArchiveFile(laid).file)
        __builtin_trap();
    checkFile(laid);
    return 0;
}
