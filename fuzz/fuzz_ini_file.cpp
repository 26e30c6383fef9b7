// Loads arbitrary bytes as an ini file and checks what the program's files rely on: every name
// and value comes out as UTF-8, every listed key reads as present, a copy written key by key into
// a new file of the same encoding loads back with the same sections, keys and values, and the
// unchanged file saved again keeps every byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/ini_file.h"

namespace {

struct Value
{
    std::string section;
    std::string key;
    std::string value;
};

// Sections, keys and values in listing order, each read through the public calls.
std::vector<Value> contents(const platform::IniFile &ini)
{
    std::vector<Value> values;
    for (const std::string &section : ini.sections()) {
        if (!ini.sectionExists(section))
            __builtin_trap();
        for (const std::string &key : ini.keys(section)) {
            if (!ini.valueExists(section, key))
                __builtin_trap();
            // A listed key reads its own value, whatever default is offered (a file can hold any
            // text, the defaults included).
            const std::string value = ini.readString(section, key, "\x01");
            if (value != ini.readString(section, key, "\x02"))
                __builtin_trap();
            if (!fuzzing::isValidUtf8(section) || !fuzzing::isValidUtf8(key) ||
                !fuzzing::isValidUtf8(value))
                __builtin_trap();
            (void)ini.readInteger(section, key, -1);
            values.push_back({section, key, value});
        }
    }
    return values;
}

bool sameContents(const std::vector<Value> &a, const std::vector<Value> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].section != b[i].section || a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

// Names a private-profile line cannot hold; the writer refuses them instead of storing a line
// that would read back as something else.
bool unstorableName(const Value &v)
{
    return v.section.empty() || v.section.find('\r') != std::string::npos || v.key.empty() ||
           v.key.front() == '[' || v.key.find('\r') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const fuzzing::SourceAndCopy files("source.ini", "copy.ini", data, size);
    const std::string &source = files.source;
    const std::string &copy = files.copy;

    platform::IniFile original(source);
    const std::vector<Value> read = contents(original);

    platform::IniFile rebuilt(copy);
    for (const Value &v : read)
        rebuilt.writeString(v.section, v.key, v.value);
    for (const Value &v : read) {
        if (!rebuilt.valueExists(v.section, v.key)) {
            if (!unstorableName(v))
                __builtin_trap();
            continue;
        }
        // A bare CR ends a line for other readers of these files, so it is stored as a blank.
        std::string expected = v.value;
        for (char &c : expected)
            if (c == '\r')
                c = ' ';
        if (rebuilt.readString(v.section, v.key) != expected)
            __builtin_trap();
    }
    if (!rebuilt.save())
        __builtin_trap();
    if (!sameContents(contents(platform::IniFile(copy)), contents(rebuilt)))
        __builtin_trap();

    if (!original.save())
        __builtin_trap();
    const std::string saved = fuzzing::readBytes(source);
    if (saved.size() != size ||
        (size && saved.compare(0, size, reinterpret_cast<const char *>(data), size) != 0))
        __builtin_trap();
    return 0;
}
