// Reads arbitrary bytes as a characteristic file. A refused file gives a reason and an empty
// characteristic; an accepted one fits a detector slot, holds every value it announces, and
// written to a new file reads back the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "fuzz/support.h"

namespace {

std::size_t characterCount(const std::string &utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool isEmptyFeature(const TFeaturesData &f)
{
    return f.mtype == 0 && f.mleng == 0 && f.arrayCount == 0 && f.data.empty() && f.mNote.empty() &&
           f.mGas.empty() && f.mRange.empty() && f.nUnit.empty();
}

void checkShape(const TFeaturesData &f)
{
    if (f.mtype >= C_Count_TTypeFeatures || f.arrayCount < 0 ||
        f.arrayCount > C_Feature_MaxColumns || f.mleng < 0 || f.mleng > C_Feature_MaxRows)
        __builtin_trap();
    if (f.columns() != f.arrayCount || f.rows() != (f.arrayCount > 0 ? f.mleng : 0))
        __builtin_trap();
    for (const auto &column : f.data) {
        if (column.size() != static_cast<std::size_t>(f.mleng))
            __builtin_trap();
        for (const float value : column)
            if (!std::isfinite(value))
                __builtin_trap();
    }
    for (const std::string *text : {&f.mNote, &f.mGas, &f.mRange, &f.nUnit})
        if (!fuzzing::isValidUtf8(*text) || characterCount(*text) > C_Feature_MaxText)
            __builtin_trap();
}

// Line breaks and NUL cannot stay in a one-line ini value; any other text must come back as is.
bool sameText(const std::string &read, const std::string &reread)
{
    return read.find_first_of(std::string("\r\n\0", 3)) != std::string::npos || read == reread;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const fuzzing::SourceAndCopy files("input.feature", "copy.feature", data, size);
    const std::string &source = files.source;
    const std::string &copy = files.copy;

    TFeaturesData read;
    read.nameFile = source;
    const TFeatureFileResult result = ReadFeaturesFromFile(read);
    if (read.nameFile != source || result.ok != result.message.empty())
        __builtin_trap();
    if (!result.ok) {
        if (!isEmptyFeature(read))
            __builtin_trap();
        return 0;
    }
    checkShape(read);

    TFeaturesData written = read;
    written.nameFile = copy;
    if (!WriteFeaturesToFile(written).ok)
        __builtin_trap();
    TFeaturesData reread;
    reread.nameFile = copy;
    if (!ReadFeaturesFromFile(reread).ok)
        __builtin_trap();
    checkShape(reread);
    if (reread.mtype != read.mtype || reread.mleng != read.mleng ||
        reread.arrayCount != read.arrayCount || reread.data != read.data ||
        !sameText(read.mNote, reread.mNote) || !sameText(read.mGas, reread.mGas) ||
        !sameText(read.mRange, reread.mRange) || !sameText(read.nUnit, reread.nUnit))
        __builtin_trap();
    return 0;
}
