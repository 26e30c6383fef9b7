// Reads arbitrary bytes as the access password file. The password read is never empty and holds
// no character that cannot be typed; storing it again either succeeds and reads back the same,
// keeping every other key, or is refused with a reason and leaves the file's bytes as they were.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/password_file.h"
#include "fuzz/support.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace {

const std::string kSection = "Data";

// The names compared here are ASCII, so Latin case folding is enough.
bool sameAsciiName(const std::string &a, std::string_view b)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Every value of the file except the stored password, in listing order.
std::vector<std::string> otherValues(const std::string &path)
{
    const platform::IniFile ini(path);
    std::vector<std::string> values;
    for (const std::string &section : ini.sections()) {
        for (const std::string &key : ini.keys(section)) {
            if (sameAsciiName(section, kSection) && sameAsciiName(key, name_QZV_password))
                continue;
            values.push_back(section + '\n' + key + '\n' + ini.readString(section, key));
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string path = fuzzing::scratchPath(std::string(C_Password_File));
    fuzzing::writeBytes(path, data, size);
    const std::string before(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> others = otherValues(path);

    const std::string password = ReadPasswordFromFile();
    if (password.empty())
        __builtin_trap();
    // Whatever the damage, the password in force can be typed at the prompt.
    for (const char c : platform::toCp1251(password)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || u == 0x98)
            __builtin_trap();
    }

    const std::string problem = passwordProblem(password);
    const TPasswordWriteResult result = WritePasswordToFile(password);
    if (result.ok != problem.empty() || result.ok != result.message.empty())
        __builtin_trap();
    if (!result.ok) {
        if (fuzzing::readBytes(path) != before)
            __builtin_trap();
    } else {
        const platform::IniFile ini(path);
        if (ini.readString(kSection, std::string(name_QZV_password)) != convertPassword(password))
            __builtin_trap();
        if (ReadPasswordFromFile() != password || otherValues(path) != others)
            __builtin_trap();
    }

    fuzzing::removeFile(path);
    return 0;
}
