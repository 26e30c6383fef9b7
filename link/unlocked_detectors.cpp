/*
 * Keeps in memory the set of detectors that may be write-enabled, and mirrors it to a text file.
 * The note methods change two lists under m_mutex and count each real change in m_changes. flush
 * compares that count with m_written and rewrites the whole file only when they differ. keepIn
 * merges an earlier file once and gives flush a path to write to. The file holds the union of both
 * lists, in the format unlockedFileText writes and parseUnlockedFile reads back.
 */
#include "link/unlocked_detectors.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "link/exchange_log.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace {

constexpr std::string_view C_Header = "selvor unlocked detectors 1";
// Far more detectors than one engineer meets; a bigger file is none of ours.
constexpr std::size_t C_File_MaxBytes = 64 * 1024;
constexpr int C_Fields = 5;
constexpr int C_Digits = 8;

// Formats the bits as unsigned, so negative words survive the round trip: -1 gives FFFFFFFF and 26
// gives 0000001A, and parseLine casts them back to int32_t.
std::string hexWord(int32_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto u = static_cast<uint32_t>(value);
    std::string out(C_Digits, '0');
    for (int i = 0; i < C_Digits; ++i)
        out[std::size_t(C_Digits - 1 - i)] = digits[(u >> (4 * i)) & 0xF];
    return out;
}

// One line: five words of exactly 8 hexadecimal digits, one blank between them.
bool parseLine(std::string_view line, TDetectorIdentity &id)
{
    // Five 8-digit words with four blanks make 5 × 9 − 1 = 44 characters. Word f starts at f × 9,
    // and the blank before it sits at f × 9 − 1.
    if (line.size() != std::size_t(C_Fields * (C_Digits + 1) - 1))
        return false;
    int32_t words[C_Fields];
    for (int f = 0; f < C_Fields; ++f) {
        const std::string_view word = line.substr(std::size_t(f * (C_Digits + 1)), C_Digits);
        if (f > 0 && line[std::size_t(f * (C_Digits + 1) - 1)] != ' ')
            return false;
        uint32_t value = 0;
        // Parsed as unsigned, so a sign is refused. All 8 characters must be consumed, and any 8
        // hexadecimal digits fit in 32 bits.
        const auto [end, error] =
            std::from_chars(word.data(), word.data() + word.size(), value, 16);
        if (error != std::errc() || end != word.data() + word.size())
            return false;
        words[f] = static_cast<int32_t>(value);
    }
    id.serial = words[0];
    id.dataMake = words[1];
    id.uid = {words[2], words[3], words[4]};
    return true;
}

} // namespace

bool identityOf(const TTypeDevaseStructure &record, TDetectorIdentity &out)
{
    // A record counts as identified once its identity block was read or any serial or identifier
    // word is non-zero; a date of make alone does not count.
    const bool known = record.readState.identity || record.SerialMake != 0 || record.UID[0] != 0 ||
                       record.UID[1] != 0 || record.UID[2] != 0;
    if (!known)
        return false;
    out.serial = record.SerialMake;
    out.dataMake = record.DataMake;
    out.uid = {record.UID[0], record.UID[1], record.UID[2]};
    return true;
}

std::string unlockedFileText(const std::vector<TDetectorIdentity> &ids)
{
    std::string text = std::string(C_Header) + "\r\n";
    for (const TDetectorIdentity &id : ids)
        text += hexWord(id.serial) + ' ' + hexWord(id.dataMake) + ' ' + hexWord(id.uid[0]) + ' ' +
                hexWord(id.uid[1]) + ' ' + hexWord(id.uid[2]) + "\r\n";
    return text;
}

std::string parseUnlockedFile(const std::string &text, std::vector<TDetectorIdentity> &ids)
{
    // Cleared first so that every error return leaves ids empty; the lines build up in a separate
    // vector that replaces ids only at the end.
    ids.clear();
    std::vector<TDetectorIdentity> read;
    std::string_view rest = text;
    int number = 0;
    while (!rest.empty()) {
        ++number;
        const std::size_t end = rest.find("\r\n");
        // Every line, the last one included, must end with CR LF.
        if (end == std::string_view::npos)
            return "строка " + std::to_string(number) + " не закончена";
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        if (number == 1) {
            if (line != C_Header)
                return "это не список газоанализаторов с разрешённой записью";
            continue;
        }
        TDetectorIdentity id;
        if (!parseLine(line, id))
            return "строка " + std::to_string(number) + " не разобрана";
        // A duplicate line is dropped, and the first occurrence keeps its position.
        if (std::find(read.begin(), read.end(), id) == read.end())
            read.push_back(id);
    }
    // Empty text has no header line; a header alone is a valid list of none.
    if (number == 0)
        return "это не список газоанализаторов с разрешённой записью";
    ids = std::move(read);
    return {};
}

namespace {

void putOnce(std::vector<TDetectorIdentity> &ids, const TDetectorIdentity &id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

bool takeOut(std::vector<TDetectorIdentity> &ids, const TDetectorIdentity &id)
{
    const std::size_t before = ids.size();
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    return ids.size() != before;
}

// A link whose target is not there reads as a missing file; said as what it is.
std::string danglingLink(const std::string &path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isSymLink() || info.exists())
        return {};
    return "это ссылка на файл " + info.symLinkTarget().toStdString() + ", которого нет";
}

} // namespace

void TUnlockedDetectors::add(const TDetectorIdentity &id)
{
    noteLeftOpen(id);
    flush();
}

void TUnlockedDetectors::opened(const TDetectorIdentity &id)
{
    noteOpened(id);
    flush();
}

void TUnlockedDetectors::remove(const TDetectorIdentity &id)
{
    noteRemoved(id);
    flush();
}

void TUnlockedDetectors::noteLeftOpen(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
        return;
    m_ids.push_back(id);
    ++m_changes;
}

void TUnlockedDetectors::noteOpened(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_open.begin(), m_open.end(), id) != m_open.end())
        return;
    m_open.push_back(id);
    ++m_changes;
}

void TUnlockedDetectors::noteNotOpened(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    if (takeOut(m_open, id))
        ++m_changes;
}

void TUnlockedDetectors::noteRemoved(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    const bool was = takeOut(m_ids, id);
    // was is computed first, so the open list is searched and cleared even when the left-open list
    // already held the id.
    if (takeOut(m_open, id) || was)
        ++m_changes;
}

bool TUnlockedDetectors::contains(const TDetectorIdentity &id) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

std::vector<TDetectorIdentity> TUnlockedDetectors::namedLocked() const
{
    // The caller holds m_mutex. Left-open ids come first, then the open ones not already among
    // them, so an id in both lists is written once.
    std::vector<TDetectorIdentity> named = m_ids;
    for (const TDetectorIdentity &id : m_open)
        putOnce(named, id);
    return named;
}

std::vector<TDetectorIdentity> TUnlockedDetectors::named() const
{
    std::lock_guard lock(m_mutex);
    return namedLocked();
}

void TUnlockedDetectors::setProblemSink(std::function<void(const std::string &)> sink)
{
    std::lock_guard lock(m_mutex);
    m_problemSink = std::move(sink);
}

std::string TUnlockedDetectors::keepIn(const std::string &path)
{
    // The read is limited to C_File_MaxBytes. A missing file gives no problem unless the path is a
    // link to nothing.
    const platform::FileReadResult read = platform::readRegularFile(path, C_File_MaxBytes);
    std::vector<TDetectorIdentity> kept;
    std::string problem;
    if (read) {
        problem = parseUnlockedFile(read.bytes.toStdString(), kept);
    } else if (!read.missing) {
        problem = read.reason.toStdString();
    } else {
        problem = danglingLink(path);
    }
    std::lock_guard lock(m_mutex);
    // Set even when the file was refused, so the next change overwrites it. Ids noted earlier in
    // the run stay, and the file's ids join them without duplicates.
    m_path = path;
    for (const TDetectorIdentity &id : kept)
        putOnce(m_ids, id);
    // What this run noted before is written with the next change.
    if (problem.empty())
        return {};
    // The reason is wrapped in a read result so that the user's message is formatted like any
    // other read failure.
    platform::FileReadResult failed;
    failed.reason = QString::fromStdString(problem);
    return platform::fileReadMessage(QString::fromStdString(path), failed).toStdString() +
           " Газоанализаторы, оставленные в прошлый раз с разрешённой записью, не будут закрыты "
           "для записи при подключении.";
}

void TUnlockedDetectors::flush()
{
    // Held through the whole write, so two flushes cannot finish out of order and an older
    // snapshot never replaces a newer one.
    std::lock_guard writing(m_writeMutex);
    std::string path;
    std::string text;
    uint64_t changes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_path.empty() || m_changes == m_written)
            return;
        path = m_path;
        changes = m_changes;
        // The snapshot is taken under m_mutex and the disk write runs without it. Notes made
        // meanwhile raise m_changes past changes, and the next flush writes them.
        text = unlockedFileText(namedLocked());
    }
    const QString file = QString::fromStdString(path);
    // An installed program's folder does not exist before its first file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const platform::FileWriteResult written =
        platform::writeFileAtomically(file, QByteArray(text.data(), qsizetype(text.size())));
    std::function<void(const std::string &)> sink;
    {
        std::lock_guard lock(m_mutex);
        // A failed write is tried again with the next change, and not before: the disk would
        // only be asked again before every frame.
        m_written = changes;
        if (!written && !m_failSaid) {
            m_failSaid = true;
            // Only the first failure of the run reaches the sink. The sink is copied here and
            // called after the lock is released, while every failure goes to the exchange log.
            sink = m_problemSink;
        }
    }
    if (written)
        return;
    if (TDebugLog *log = DLog.get())
        log->AddMessageProblem("Список газоанализаторов с разрешённой записью не сохранён: " +
                               written.error.toStdString());
    if (sink)
        sink(written.error.toStdString() +
             " Газоанализаторы, оставленные с разрешённой записью, не будут закрыты для записи "
             "при следующем запуске программы.");
}
