#include "archive/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace chart {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; jump back to the
// encoder instead of letting the library end the program.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr info)
{
    auto *err = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr, int) {}

// The compressed bytes go into a vector the caller owns, grown in blocks; libjpeg's own memory
// destination keeps its buffer to itself until the end, which leaks or double-frees after an
// error part way.
struct VectorDestination
{
    jpeg_destination_mgr pub;
    std::vector<unsigned char> *out;
};
constexpr std::size_t blockSize = 1 << 16;

// No C++ exception may cross libjpeg's C frames: a failed growth becomes libjpeg's own error.
void grow(j_compress_ptr info, std::vector<unsigned char> &out, std::size_t size)
{
    bool failed = false;
    try {
        out.resize(size);
    } catch (...) {
        failed = true;
    }
    if (failed)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

extern "C" void initDestination(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<VectorDestination *>(info->dest);
    grow(info, *dest->out, blockSize);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

extern "C" boolean emptyBuffer(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<VectorDestination *>(info->dest);
    const std::size_t used = dest->out->size();
    grow(info, *dest->out, used + blockSize);
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = blockSize;
    return TRUE;
}

extern "C" void termDestination(j_compress_ptr info)
{
    auto *dest = reinterpret_cast<VectorDestination *>(info->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// Plain C state only between setjmp and longjmp: nothing here has a destructor to skip.
bool encodeRows(const unsigned char *rgb, int width, int height, int stride, int quality,
                std::vector<unsigned char> *out, char *message)
{
    jpeg_compress_struct info;
    ErrorManager err;
    VectorDestination dest;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyBuffer;
    dest.pub.term_destination = termDestination;
    dest.out = out;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.emit_message = onJpegMessage;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &dest.pub;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<long>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

JpegResult encodeJpeg(const QImage &image, int quality)
{
    JpegResult result;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        result.error = QStringLiteral("Пустое изображение");
        return result;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        result.error = QStringLiteral("Недостаточно памяти для изображения");
        return result;
    }
    std::vector<unsigned char> out;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok =
        encodeRows(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()),
                   quality < 1     ? 1
                   : quality > 100 ? 100
                                   : quality,
                   &out, message);
    if (ok)
        result.bytes = QByteArray(reinterpret_cast<const char *>(out.data()),
                                  static_cast<qsizetype>(out.size()));
    else
        result.error = QString::fromLocal8Bit(message);
    return result;
}

} // namespace chart
