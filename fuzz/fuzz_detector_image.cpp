// Reads arbitrary bytes as the detector record at the head of an archive file, writes it back,
// and checks that the second round reproduces the first: decoding normalises a foreign image
// once (clamped lengths, indices, flags) and nothing drifts after that.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/detector_record.h"

namespace {

// The last index a stored count names, worked out wide: a count decoded as stored may be any
// int32, INT_MIN included, and the accessor is asked at the clamped value.
int lastIndex(int32_t count)
{
    return int(std::clamp<int64_t>(int64_t(count) - 1, INT_MIN, INT_MAX));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    TDeviceImage image{};
    std::memcpy(image.data(), data, std::min(size, image.size()));

    const TTypeDevaseStructure record = decodeImage(image);
    const TDeviceImage encoded = encodeImage(record);
    if (encodeImage(decodeImage(encoded)) != encoded)
        __builtin_trap();

    // The loaded characteristics announce sizes they do not hold; the accessors must not follow.
    float sum = 0;
    for (const TTypeDataCell &cell : record.cell) {
        for (const TFeaturesData &feature : cell.FeatureRead) {
            if (feature.rows() != 0 || feature.columns() != 0 || !feature.data.empty())
                __builtin_trap();
            sum += feature.value(lastIndex(feature.arrayCount), lastIndex(feature.mleng));
        }
        for (const int32_t index : cell.FeatureIndex)
            if (index < -1 || index > C_FeatureIndex_Max)
                __builtin_trap();
    }
    if (sum != 0 || record.UID_str.size() > 3 * C_ShortString_Max ||
        record.nameGA.size() > 3 * C_ShortString_Max)
        __builtin_trap();
    return 0;
}
