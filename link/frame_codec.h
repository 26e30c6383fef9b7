#pragma once
// Modbus RTU framing primitives: the CRC-16 (polynomial 0xA001 reflected, initial 0xFFFF), the
// byte-order helpers and the detector's packed-decimal number. Requests carry the CRC low byte
// first; the detector's replies carry it high byte first. Pure functions, independent of host
// byte order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace modbus {

// The CRC register over the bytes (ModBusCRC16_word; one table step per byte as ModBusCRC with
// the tables auchCRCHi and auchCRCLo).
uint16_t crc16(std::span<const uint8_t> bytes);
// Appends the CRC of the whole frame, low byte first (requests; ModBusCRC16).
void appendCrc(std::vector<uint8_t> &frame);
// True when the last two bytes hold the CRC of the bytes before them, high byte first (replies;
// GetResultCRC). Frames shorter than 3 bytes never pass.
bool replyCrcOk(std::span<const uint8_t> frame);

// Field readers return 0 and writers do nothing when the field does not fit in the span.

// Big-endian fields of the Modbus frames (Write_to_Buff_word/_dword, GetIntegerFronAddr,
// SetIntegerToAddr).
void putBe16(std::vector<uint8_t> &out, uint16_t v);
void putBe32(std::vector<uint8_t> &out, uint32_t v);
uint16_t getBe16(std::span<const uint8_t> bytes, std::size_t at);
uint32_t getBe32(std::span<const uint8_t> bytes, std::size_t at);
void setBe32(std::span<uint8_t> bytes, std::size_t at, uint32_t v);

// Little-endian raw fields (SetDataToAddr, GetSingleAddr, SetSingleToAddr).
uint16_t getLe16(std::span<const uint8_t> bytes, std::size_t at);
uint32_t getLe32(std::span<const uint8_t> bytes, std::size_t at);
void setLe16(std::span<uint8_t> bytes, std::size_t at, uint16_t v);
void setLe32(std::span<uint8_t> bytes, std::size_t at, uint32_t v);
float getLeFloat(std::span<const uint8_t> bytes, std::size_t at);
void setLeFloat(std::span<uint8_t> bytes, std::size_t at, float v);

// Reverses the four bytes of a 32-bit word, in either direction (DataToModBus).
uint32_t reverseBytes32(uint32_t v);
// Swaps the two bytes of each 16-bit word in place; an odd last byte stays.
void swapWordBytes(std::span<uint8_t> bytes);

// Packed decimal: bits 0-23 six BCD digits, bits 24-26 the decimal exponent, bit 31 the sign.
// Encoding clamps at 999999 (not-a-number and infinities too) and truncates after adding 0.1
// of the last digit, as the detector expects; minus zero goes out as plus zero (FLOATToBCD).
uint32_t bcdEncode(double value);
// Nibbles above 9 count at face value; bits 27-30 are ignored (BCDToFLOAT).
float bcdDecode(uint32_t word);
// A packed-decimal number as a big-endian 32-bit field (GetFloatFronAddr, SetFloatToAddr).
float getBcd(std::span<const uint8_t> bytes, std::size_t at);
void putBcd(std::vector<uint8_t> &out, double value);
void setBcd(std::span<uint8_t> bytes, std::size_t at, double value);

} // namespace modbus
