#pragma once
// The detector's name as windows, captions and file names show it: the model name, " №" and the
// displayed serial number.

#include <cstddef>
#include <string>

#include "data/detector_record.h"

// Row of the first family's model table whose name is the family's plain model name.
constexpr int C_Row_PlainModelName = 2;
// "СЕЛВОР-17Т5".
std::string plainModelName();

// A text cut to at most `max` characters (UTF-8 aware, as the record's short strings count them).
std::string cutToCharacters(const std::string &text, std::size_t max);

// The provisional name: "СЕЛВОР-17Т5 №<serial>" when a first-family model row (placeholder rows
// left out) matches the model code exactly; nothing when none does.
bool provisionalName(const TTypeDevaseStructure &record, std::string &name);
// The final name: the model row of the code and battery kind, " №" and the displayed serial.
std::string finalName(const TTypeDevaseStructure &record);
