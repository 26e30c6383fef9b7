#pragma once
// Helpers of the fuzz targets. Readers that take a path get a private folder, made once per
// process, set as the program folder (SELVOR_HOME) so that nothing reaches a real one; it goes at
// exit, and also when the process dies some other way (a crashing input, a time-out, an
// interrupt: libFuzzer then ends without running exit handlers). Targets write each input into it
// and remove what they create before returning.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A child process that removes `folder` once this process is gone, however it went: it waits
// for the end of a pipe whose writing side only this process holds. It ignores the signals a
// terminal or a job control sends the whole group, so that it outlives an interrupted fuzzer.
inline void removeWhenGone(const std::string &folder)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    const pid_t pid = ::fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: the fuzzer may have threads.
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::close(fds[1]);
        char byte;
        while (::read(fds[0], &byte, 1) != 0 && errno == EINTR) {
        }
        ::execl("/bin/rm", "rm", "-rf", "--", folder.c_str(), static_cast<char *>(nullptr));
        ::_exit(1);
    }
    ::close(fds[0]);
}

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
        // Named after the target and the first free number rather than at random: the folder's
        // name reaches comparisons that libFuzzer learns from, so a random one would make
        // counted runs drift apart. Each process still gets a folder of its own.
        std::string folder;
        for (int n = 0;; ++n) {
            folder = base + "/selvor-fuzz-" + program_invocation_short_name + "-" +
                     std::to_string(n);
            if (::mkdir(folder.c_str(), 0700) == 0)
                break;
            if (errno != EEXIST)
                std::abort();
        }
        ::setenv("SELVOR_HOME", folder.c_str(), 1);
        removeWhenGone(folder);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return new std::string(folder);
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

// An input written as a source file, and an empty copy beside it in the source's encoding (the
// UTF-8 mark when the source starts with it), so that every text read from the source can be
// stored in the copy. Both files go with it.
struct SourceAndCopy
{
    SourceAndCopy(const std::string &sourceName, const std::string &copyName, const uint8_t *data,
                  std::size_t size)
        : source(scratchPath(sourceName)), copy(scratchPath(copyName))
    {
        writeBytes(source, data, size);
        if (startsWithUtf8Mark(data, size))
            writeBytes(copy, reinterpret_cast<const uint8_t *>(kUtf8Mark.data()),
                       kUtf8Mark.size());
        else
            removeFile(copy);
    }
    ~SourceAndCopy()
    {
        removeFile(source);
        removeFile(copy);
    }
    SourceAndCopy(const SourceAndCopy &) = delete;
    SourceAndCopy &operator=(const SourceAndCopy &) = delete;

    const std::string source;
    const std::string copy;
};

} // namespace fuzzing
