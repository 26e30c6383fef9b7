#pragma once
// Frame helpers of the link tests. The CRC here is computed bit by bit, apart from the codec's
// tables, so that frames are never checked against the code that made them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frametest {

using Bytes = std::vector<uint8_t>;

inline uint16_t crc(const Bytes &b, std::size_t n)
{
    uint16_t r = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= b[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? uint16_t((r >> 1) ^ 0xA001) : uint16_t(r >> 1);
    }
    return r;
}

// A request carries its CRC low byte first.
inline bool requestCrcOk(const Bytes &f)
{
    if (f.size() < 3)
        return false;
    const uint16_t c = crc(f, f.size() - 2);
    return f[f.size() - 2] == (c & 0xFF) && f[f.size() - 1] == (c >> 8);
}

// A detector reply: the bytes, then the CRC high byte first.
inline Bytes reply(Bytes b)
{
    const uint16_t c = crc(b, b.size());
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c));
    return b;
}

// "01 03 00 E0" and the like; blanks between bytes are optional.
inline Bytes hex(const std::string &text)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

} // namespace frametest
