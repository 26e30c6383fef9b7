// Reads arbitrary bytes as a firmware image. An accepted image is the file's bytes unchanged,
// padded with 0xFF to whole words, and never more than 1 MiB; an empty or larger file is refused
// with a reason and no bytes. An input starting with "BIG" is extended with zeros to a size a few
// bytes either side of the limit, so that the bound itself is crossed.
//
// Settings backups (".bk") get no target: a restore takes the file only when it has exactly the
// size of the settings area, and sends its bytes as they are, with nothing in them parsed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/firmware_model.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string source = fuzzing::scratchPath("input.bin");
    fuzzing::writeBytes(source, data, size);
    std::size_t fileSize = size;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (text.starts_with("BIG")) {
        fileSize = C_Image_Max - 4 + size % 8;
        std::filesystem::resize_file(source, fileSize);
    }
    const std::string file = fuzzing::readBytes(source);

    const FirmwareImage image = readFirmwareImage(QString::fromStdString(source));
    const bool acceptable = fileSize > 0 && fileSize <= C_Image_Max;
    if (image.error.isEmpty() != acceptable)
        __builtin_trap();
    if (!acceptable) {
        if (!image.bytes.empty())
            __builtin_trap();
    } else {
        if (image.bytes.size() != (fileSize + 3) / 4 * 4 ||
            std::string_view(reinterpret_cast<const char *>(image.bytes.data()), fileSize) != file)
            __builtin_trap();
        for (std::size_t i = fileSize; i < image.bytes.size(); ++i)
            if (image.bytes[i] != 0xFF)
                __builtin_trap();
    }
    fuzzing::removeFile(source);
    return 0;
}
