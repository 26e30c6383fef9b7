#pragma once
// Helpers of the fuzz targets. Readers that take a path get a private folder, made once per
// process, set as the program folder (SELVOR_HOME) so that nothing reaches a real one, and
// removed at exit; targets write each input into it and remove what they create before returning.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzzing {

inline const std::string &scratchFolder()
{
    // Never destroyed, so that the removal at exit can still read it.
    static const std::string *const folder = [] {
        // tmpfs when there is one: every save syncs the file, and the fuzzer saves thousands.
        std::error_code ec;
        const char *tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (!tmp && std::filesystem::is_directory("/dev/shm", ec))
            base = "/dev/shm";
        std::string pattern = base + "/selvor-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("SELVOR_HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

inline std::string scratchPath(const std::string &name)
{
    return scratchFolder() + "/" + name;
}

inline void writeBytes(const std::string &path, const uint8_t *data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void removeFile(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Strict UTF-8: no stray continuation bytes, overlong forms, surrogates or values past U+10FFFF.
inline bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

inline bool startsWithUtf8Mark(const uint8_t *data, std::size_t size)
{
    return size >= kUtf8Mark.size() &&
           std::string_view(reinterpret_cast<const char *>(data), kUtf8Mark.size()) == kUtf8Mark;
}

} // namespace fuzzing
