#pragma once
// Windows private-profile (ini) files, byte-compatible: Windows-1251 text with CR LF line ends,
// [sections] and key=value lines, section and key names compared without regard to case, values
// trimmed. Reads give the default when a section or key is missing. Writes change the copy in
// memory; save() writes the whole file through a temporary file, so a good old file is never
// left half overwritten.

#include <string>
#include <vector>

namespace platform {

class IniFile
{
public:
    // Loads `path` if it exists; a missing file is an empty one. Texts in the API are UTF-8.
    explicit IniFile(std::string path);

    const std::string &path() const { return m_path; }
    bool existed() const { return m_existed; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &def = std::string()) const;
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

private:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Entry> entries;
    };
    Section *findSection(const std::string &name);
    const Section *findSection(const std::string &name) const;

    std::string m_path;
    bool m_existed = false;
    std::vector<Section> m_sections;
};

} // namespace platform
