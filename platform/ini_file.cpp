#include "platform/ini_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <utility>

#include <QString>
#include <QStringDecoder>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/regular_file.h"
#include "platform/text_util.h"

namespace platform {

namespace {

const char *const kLineEnd = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// A value as a read gives it: trimmed, and one pair of matching quotes around it dropped, as
// the Windows profile routines do.
std::string_view readValue(std::string_view stored)
{
    stored = trimmed(stored);
    if (stored.size() >= 2 && isQuote(stored.front()) && stored.back() == stored.front())
        stored = stored.substr(1, stored.size() - 2);
    return stored;
}

// The text to store for a value, so that a read gives the value back: a line break would start
// a new line of the file, and blanks or quotes at the ends would be dropped by the read, so
// such a value is put in quotes (which the read removes again).
std::string storedValue(const std::string &value)
{
    std::string text = value;
    for (const char lineEnd : {'\r', '\n'})
        for (std::size_t at = text.find(lineEnd); at != std::string::npos;
             at = text.find(lineEnd, at + 1))
            text[at] = ' ';
    const bool needsQuotes =
        !text.empty() &&
        (isBlank(text.front()) || isBlank(text.back()) ||
         (text.size() >= 2 && isQuote(text.front()) && text.back() == text.front()));
    return needsQuotes ? '"' + text + '"' : text;
}

bool isAscii(std::string_view text)
{
    return asciiPrefixLength(text) == text.size();
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Names compare without regard to case, Cyrillic ones included: by their case-folded forms,
// which every section and line keeps beside its name, so a look-up compares plain strings.
std::string IniFile::folded(std::string_view name)
{
    if (isAscii(name)) {
        std::string out(name);
        for (char &c : out)
            c = asciiLower(c);
        return out;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .toCaseFolded()
        .toStdString();
}

namespace {

// A name the file can hold: not empty, on one line, and not read back as something else.
bool isStorableKey(std::string_view key)
{
    return !key.empty() && key.front() != '[' && key.front() != ';' &&
           key.find_first_of("=\r\n") == std::string_view::npos;
}

bool isStorableSection(std::string_view name)
{
    return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos;
}

} // namespace

std::string IniFile::decode(std::string_view bytes) const
{
    return m_utf8 ? std::string(bytes) : fromCp1251(bytes);
}

std::string IniFile::encode(std::string_view text) const
{
    return m_utf8 ? std::string(text) : toCp1251(text);
}

std::string IniFile::line(std::string_view key, std::string_view stored) const
{
    std::string text = encode(key);
    text.reserve(key.size() + 1 + stored.size());
    text += '=';
    // ASCII is the same in both encodings: appended as it stands, without a copy between.
    if (m_utf8 || isAscii(stored))
        text += stored;
    else
        text += toCp1251(stored);
    return text;
}

IniFile::IniFile(std::string path, std::size_t maxBytes, std::size_t minBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_minBytes(minBytes)
{
    load();
}

void IniFile::load()
{
    const FileReadResult read = readRegularFile(m_path, m_maxBytes, m_minBytes);
    if (read.missing)
        return;
    m_existed = true;
    if (!read) {
        // Something is there that must be neither read nor replaced by a save.
        m_unreadable = true;
        m_problem = read.reason.toStdString();
        return;
    }
    const QByteArray &bytes = read.bytes;

    std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A file saved as UTF-8 by an editor keeps that encoding rather than turning to mojibake.
    // Behind a mark that is not followed by UTF-8 the file is still Windows-1251: its texts must
    // not reach callers as broken UTF-8, which would also make distinct names compare equal.
    if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        m_mark = true;
        all.remove_prefix(kUtf8Bom.size());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded =
            utf8(QByteArrayView(all.data(), static_cast<qsizetype>(all.size())));
        m_utf8 = !utf8.hasError();
    }
    Section *current = nullptr;
    std::size_t start = 0;
    std::size_t nextCr = all.find('\r');
    std::size_t nextLf = all.find('\n');
    while (start < all.size()) {
        // CR LF, LF and a bare CR all end a line: a file with bare CR ends would otherwise read
        // as one line and lose every key but the first. Each line keeps its own end on saving.
        // The next CR and the next LF, each found once with memchr and kept until passed:
        // looking for either of two characters at every byte costs a call per byte.
        if (nextCr != std::string_view::npos && nextCr < start)
            nextCr = all.find('\r', start);
        if (nextLf != std::string_view::npos && nextLf < start)
            nextLf = all.find('\n', start);
        const std::size_t end = std::min(nextCr, nextLf);
        std::string_view line;
        std::string_view eol;
        if (end == std::string_view::npos) {
            line = all.substr(start);
            start = all.size();
        } else {
            line = all.substr(start, end - start);
            const std::size_t endLength =
                all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1;
            eol = all.substr(end, endLength);
            start = end + endLength;
        }

        const std::string_view text = trimmed(line);
        if (!text.empty() && text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close != std::string_view::npos) {
                Section section;
                section.name = decode(trimmed(text.substr(1, close - 1)));
                section.folded = folded(section.name);
                section.raw = std::string(line);
                section.eol = std::string(eol);
                section.verbatim = true;
                m_sections.push_back(std::move(section));
                current = &m_sections.back();
                continue;
            }
        }
        if (!current) {
            Section preamble;
            preamble.header = false;
            m_sections.push_back(std::move(preamble));
            current = &m_sections.back();
        }
        Entry entry;
        entry.raw = std::string(line);
        entry.eol = std::string(eol);
        entry.verbatim = true;
        // A comment line stays in the file and is never taken for a key.
        const std::size_t equals = text.find('=');
        if (!text.empty() && text.front() != ';' && equals != std::string_view::npos) {
            const std::string_view key = trimmed(text.substr(0, equals));
            if (!key.empty()) {
                entry.key = decode(key);
                entry.folded = folded(entry.key);
                entry.value = decode(readValue(text.substr(equals + 1)));
            }
        }
        current->entries.push_back(std::move(entry));
    }
}

const IniFile::Section *IniFile::findSection(const std::string &name) const
{
    // An index of the first section of each name, built at the first look-up after a change:
    // readers ask for dozens of sections, and a scan of every section for each would make a
    // file of many sections take time in proportion to their number times the look-ups.
    if (!m_indexed) {
        m_index.clear();
        for (std::size_t i = 0; i < m_sections.size(); ++i)
            if (m_sections[i].header)
                m_index.emplace(m_sections[i].folded, i);
        m_indexed = true;
    }
    const auto found = m_index.find(folded(trimmed(name)));
    return found == m_index.end() ? nullptr : &m_sections[found->second];
}

IniFile::Section *IniFile::findSection(const std::string &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Entry *IniFile::findEntry(const std::string &section, const std::string &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const std::string wanted = folded(trimmed(key));
    for (const Entry &entry : s->entries) {
        if (!entry.key.empty() && entry.folded == wanted)
            return &entry;
    }
    return nullptr;
}

std::string IniFile::readString(const std::string &section, const std::string &key,
                                const std::string &def) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? entry->value : def;
}

const std::string *IniFile::value(const std::string &section, const std::string &key) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? &entry->value : nullptr;
}

int IniFile::readInteger(const std::string &section, const std::string &key, int def) const
{
    if (!valueExists(section, key))
        return def;
    return parseIniInteger(readString(section, key)).value_or(def);
}

bool IniFile::sectionExists(const std::string &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const std::string &section, const std::string &key) const
{
    return findEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Section &section : m_sections) {
        if (section.header && seen.insert(section.folded).second)
            names.push_back(section.name);
    }
    return names;
}

std::vector<std::string> IniFile::keys(const std::string &section) const
{
    std::vector<std::string> names;
    const Section *s = findSection(section);
    if (!s)
        return names;
    std::unordered_set<std::string> seen;
    for (const Entry &entry : s->entries) {
        if (!entry.key.empty() && seen.insert(entry.folded).second)
            names.push_back(entry.key);
    }
    return names;
}

void IniFile::writeString(const std::string &section, const std::string &key,
                          const std::string &value)
{
    const std::string sectionName(trimmed(section));
    const std::string keyName(trimmed(key));
    if (!isStorableSection(sectionName) || !isStorableKey(keyName))
        return;
    const std::string stored = storedValue(value);
    std::string readBack(readValue(stored));

    Section *s = findSection(sectionName);
    if (!s) {
        Section added;
        added.name = sectionName;
        added.folded = folded(sectionName);
        m_sections.push_back(std::move(added));
        // The first of its name, and last in the file: the index only grows by it.
        if (m_indexed)
            m_index.emplace(m_sections.back().folded, m_sections.size() - 1);
        s = &m_sections.back();
    }
    const std::string keyFolded = folded(keyName);
    for (Entry &entry : s->entries) {
        if (entry.key.empty() || entry.folded != keyFolded)
            continue;
        // The same value again leaves the line as it was, spacing and quotes included.
        if (entry.value == readBack)
            return;
        entry.raw = line(entry.key, stored);
        entry.value = std::move(readBack);
        entry.verbatim = false;
        return;
    }
    // A new key goes after the last line of the section that is not blank, so that the blank
    // lines separating it from the next section stay where they are.
    auto at = s->entries.end();
    while (at != s->entries.begin() && trimmed(std::prev(at)->raw).empty())
        --at;
    Entry entry;
    entry.key = keyName;
    entry.folded = keyFolded;
    entry.raw = line(keyName, stored);
    entry.value = std::move(readBack);
    s->entries.insert(at, std::move(entry));
}

void IniFile::writeInteger(const std::string &section, const std::string &key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::eraseSection(const std::string &section)
{
    const std::string wanted = folded(trimmed(section));
    std::erase_if(m_sections, [&](const Section &s) { return s.header && s.folded == wanted; });
    m_indexed = false;
}

void IniFile::deleteKey(const std::string &section, const std::string &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const std::string wanted = folded(trimmed(key));
    std::erase_if(s->entries,
                  [&](const Entry &entry) { return !entry.key.empty() && entry.folded == wanted; });
}

bool IniFile::save()
{
    m_saveProblem.clear();
    if (m_path.empty()) {
        m_saveProblem = "не указано имя файла";
        return false;
    }
    if (m_unreadable) {
        // What stands there is never replaced; why it was not read says why.
        m_saveProblem = m_problem.empty() ? std::string("файл не прочитан") : m_problem;
        return false;
    }

    std::string bytes = m_mark ? std::string(kUtf8Bom) : std::string();
    bool lastHadNoEnd = false;
    auto put = [&](const std::string &line, const std::string &eol, bool verbatim) {
        // A line that ended the old file without a line end gets one when more follows.
        if (lastHadNoEnd)
            bytes += kLineEnd;
        bytes += line;
        const std::string end = verbatim ? eol : std::string(kLineEnd);
        bytes += end;
        lastHadNoEnd = end.empty();
    };
    for (const Section &section : m_sections) {
        if (section.header) {
            if (section.verbatim)
                put(section.raw, section.eol, true);
            else
                put('[' + encode(section.name) + ']', std::string(), false);
        }
        for (const Entry &entry : section.entries)
            put(entry.raw, entry.eol, entry.verbatim);
    }

    const FileWriteResult written =
        writeFileAtomically(QString::fromStdString(m_path),
                            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!written)
        m_saveProblem = written.reason.toStdString();
    return written.ok;
}

std::optional<int> parseIniInteger(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal gives the 32-bit pattern, so 0xFFFFFFFF is -1 as the Windows readers have it.
        const auto bits = static_cast<uint32_t>(magnitude);
        const auto value = static_cast<int32_t>(bits);
        return negative ? static_cast<int>(0u - bits) : value;
    }
    if (negative) {
        if (magnitude > static_cast<uint64_t>(INT_MAX) + 1)
            return std::nullopt;
        return static_cast<int>(-static_cast<int64_t>(magnitude));
    }
    if (magnitude > static_cast<uint64_t>(INT_MAX))
        return std::nullopt;
    return static_cast<int>(magnitude);
}

} // namespace platform
