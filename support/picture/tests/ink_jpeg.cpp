// CMYK, YCCK and progressive JPEG files for the tests, written with libjpeg: stb writes none.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "test_pictures.h"

namespace varnolt::testing {
namespace {

// A compressor writing into memory; finish() ends the file and hands over its bytes.
struct MemoryJpeg {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    MemoryJpeg() {
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
    }
    MemoryJpeg(const MemoryJpeg&) = delete;
    MemoryJpeg& operator=(const MemoryJpeg&) = delete;
    ~MemoryJpeg() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }

    Bytes finish() {
        jpeg_finish_compress(&info);
        return Bytes(buffer, buffer + size);
    }
};

}  // namespace

Bytes encodeInkJpeg(int width, int height, const Bytes& ink, InkForm form) {
    MemoryJpeg jpeg;
    jpeg_compress_struct& info = jpeg.info;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_set_colorspace(&info, form == InkForm::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    info.write_Adobe_marker = form != InkForm::PlainCmyk;
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            unsigned char amount = ink[static_cast<std::size_t>(y) * row.size() + i];
            // Adobe stores 255 for no ink.
            row[i] = form == InkForm::PlainCmyk ? amount : static_cast<unsigned char>(255 - amount);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    return jpeg.finish();
}

Bytes encodeProgressiveJpeg(const RawPicture& picture) {
    MemoryJpeg jpeg;
    jpeg_compress_struct& info = jpeg.info;
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        JSAMPROW rows[1] = {const_cast<unsigned char*>(&picture.pixels[y * rowBytes])};
        jpeg_write_scanlines(&info, rows, 1);
    }
    return jpeg.finish();
}

}  // namespace varnolt::testing
