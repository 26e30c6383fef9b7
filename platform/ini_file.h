#pragma once
// Windows private-profile (ini) files, byte-compatible: Windows-1251 text with CR LF line ends
// (LF and a bare CR read as line ends too), [sections] and key=value lines, section and key names
// compared without regard to case, values trimmed. A file that begins with a UTF-8 mark is read
// and kept in UTF-8. Reads give the default when a section or key is missing. Writes change the
// copy in memory; save() writes the whole file through a temporary file, so a good old file is
// never left half overwritten.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class IniFile
{
public:
    // Loads `path` if it exists; a missing file is an empty one. Texts in the API are UTF-8.
    // Something at `path` that is no regular file or is larger than `maxBytes` (or smaller than
    // `minBytes`) is not read, reads as empty, and is never replaced by save().
    explicit IniFile(std::string path, std::size_t maxBytes = C_Ini_MaxBytes,
                     std::size_t minBytes = 0);

    // More than any settings or characteristic file holds.
    static constexpr std::size_t C_Ini_MaxBytes = 64 * 1024;

    const std::string &path() const { return m_path; }
    bool existed() const { return m_existed; }
    // Why an existing file was not read ("это папка, а не файл"); empty when it was read or
    // when there is none.
    const std::string &readProblem() const { return m_problem; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &def = std::string()) const;
    // The value as readString gives it, without a copy; null when missing. Valid until the
    // file changes.
    const std::string *value(const std::string &section, const std::string &key) const;
    // The value as a decimal (or 0x-prefixed hexadecimal) integer; def when missing or malformed.
    int readInteger(const std::string &section, const std::string &key, int def = 0) const;
    bool sectionExists(const std::string &section) const;
    bool valueExists(const std::string &section, const std::string &key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string &section) const;

    void writeString(const std::string &section, const std::string &key, const std::string &value);
    void writeInteger(const std::string &section, const std::string &key, int value);
    void eraseSection(const std::string &section);
    void deleteKey(const std::string &section, const std::string &key);

    // Writes the file atomically; false (and the old file untouched) when it could not be written.
    bool save();
    // Why the last save() failed, in words a message can end with ("на диске не хватает места");
    // empty when it succeeded or none was made.
    const std::string &saveProblem() const { return m_saveProblem; }

    // The form in which names compare: case folded (ASCII and Cyrillic alike).
    static std::string folded(std::string_view name);

private:
    // One line of a section. Lines that hold no key (comments, blank lines, stray text) keep an
    // empty key. A line read from the file is written back exactly as it was until it changes.
    struct Entry
    {
        std::string key;    // UTF-8, trimmed
        std::string folded; // the key as names compare
        std::string value;  // UTF-8, as a read gives it
        std::string raw;    // the line as read (Windows-1251, without its line end)
        std::string eol;    // the line end as read ("\r\n", "\n", "\r", or none at the end)
        bool verbatim = false;
    };
    struct Section
    {
        std::string name;   // UTF-8, trimmed
        std::string folded; // the name as names compare
        std::string raw;    // the header line as read
        std::string eol;
        bool verbatim = false;
        bool header = true; // false for the lines before the first section
        std::vector<Entry> entries;
    };
    Section *findSection(const std::string &name);
    const Section *findSection(const std::string &name) const;
    // The first line of the first section of that name with that key.
    const Entry *findEntry(const std::string &section, const std::string &key) const;
    void load();
    std::string decode(std::string_view bytes) const; // file bytes to UTF-8
    std::string encode(std::string_view text) const;  // UTF-8 to file bytes
    // The line of a key with its stored value, in file bytes.
    std::string line(std::string_view key, std::string_view stored) const;

    std::string m_path;
    std::size_t m_maxBytes = C_Ini_MaxBytes;
    std::size_t m_minBytes = 0;
    std::string m_problem;
    std::string m_saveProblem;
    bool m_existed = false;
    bool m_unreadable = false; // the file exists but could not be read: never overwrite it
    bool m_mark = false;       // the file began with a UTF-8 mark, written back on save
    bool m_utf8 = false;       // ... followed by valid UTF-8: the file is kept in UTF-8
    std::vector<Section> m_sections;
    // Folded name to the first section of that name; rebuilt after sections change.
    mutable std::unordered_map<std::string, std::size_t> m_index;
    mutable bool m_indexed = false;
};

} // namespace platform
