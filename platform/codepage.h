#pragma once
// Texts are UTF-8 in memory and Windows-1251 in detector records and files. Our own table maps
// every one of the 256 bytes to one character and back (0x98 included), so any byte string
// survives a round trip; a character outside the code page becomes '?'.

#include <string>
#include <string_view>

namespace platform {

std::string toCp1251(std::string_view utf8);
std::string fromCp1251(std::string_view cp1251);
// How many bytes at the start of `text` are ASCII (below 0x80), the same in both encodings.
std::size_t asciiPrefixLength(std::string_view text);

} // namespace platform
