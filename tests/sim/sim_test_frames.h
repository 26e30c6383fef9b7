#pragma once
// Small helpers for the simulated detector's tests: hex literals, requests closed with their CRC
// (low byte first) and field reads from replies.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "link/frame_codec.h"

namespace simtest {

inline std::vector<uint8_t> hex(const std::string &text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

// A request from its bytes without CRC.
inline std::vector<uint8_t> req(std::vector<uint8_t> bytes)
{
    modbus::appendCrc(bytes);
    return bytes;
}

inline std::vector<uint8_t> req(const std::string &text)
{
    return req(hex(text));
}

// A block write (function 0x16) of `data` at `start`.
inline std::vector<uint8_t> write16(uint16_t start, uint16_t countWord,
                                    const std::vector<uint8_t> &data, uint8_t reserved = 0)
{
    std::vector<uint8_t> f{0x01, 0x16};
    modbus::putBe16(f, start);
    modbus::putBe16(f, countWord);
    f.push_back(reserved);
    f.insert(f.end(), data.begin(), data.end());
    modbus::appendCrc(f);
    return f;
}

inline std::vector<uint8_t> read3(uint16_t start, uint16_t count)
{
    std::vector<uint8_t> f{0x01, 0x03};
    modbus::putBe16(f, start);
    modbus::putBe16(f, count);
    modbus::appendCrc(f);
    return f;
}

inline std::vector<uint8_t> text19(const std::string &text)
{
    std::vector<uint8_t> d(text.begin(), text.end());
    d.resize(19, ' ');
    d.push_back(0);
    return d;
}

// A loader frame: command, LE(13 + data), LE address, LE length, data.
inline std::vector<uint8_t> loader(uint8_t cmd, uint32_t addr, uint32_t len,
                                   const std::vector<uint8_t> &data = {})
{
    std::vector<uint8_t> f{cmd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    modbus::setLe32(f, 1, static_cast<uint32_t>(13 + data.size()));
    modbus::setLe32(f, 5, addr);
    modbus::setLe32(f, 9, len);
    f.insert(f.end(), data.begin(), data.end());
    modbus::appendCrc(f);
    return f;
}

} // namespace simtest
