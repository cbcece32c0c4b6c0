// PNG frames through libpng. Its errors arrive through a callback that must not return; it
// jumps back to the one setjmp here, and what lives across the jump lives outside that frame.
#include "frame_files.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <png.h>

namespace varnolt {
namespace {

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    OutputFile* file = nullptr;
    std::string writeError;  // set when the file refused a write
    int writeErrno = 0;
    std::string message;  // libpng's own, for any other failure
};

void writeToFile(png_structp png, png_bytep data, std::size_t size) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (!writer->file->write(data, size, &writer->writeError)) {
        writer->writeErrno = errno;
        png_error(png, "write failed");
    }
}

void flushFile(png_structp) {}

void trapError(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    writer->message = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

bool encodeInSession(PngWriter* w, const Pixels& frame) {
    if (setjmp(png_jmpbuf(w->png)) != 0) {
        return false;
    }
    png_set_write_fn(w->png, w, writeToFile, flushFile);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    for (int y = 0; y < frame.height; ++y) {
        png_write_row(w->png, frame.bytes.data() + static_cast<std::size_t>(y) * frame.width * 3);
    }
    png_write_end(w->png, w->info);
    return true;
}

}  // namespace

bool writeFramePng(const Pixels& frame, const std::string& path, uint64_t* bytes,
                   std::string* error) {
    OutputFile file;
    if (!file.open(path, error)) {
        return false;
    }
    PngWriter writer;
    writer.file = &file;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, trapError, ignoreWarning);
    writer.info = writer.png != nullptr ? png_create_info_struct(writer.png) : nullptr;
    bool encoded = writer.info != nullptr && encodeInSession(&writer, frame);
    png_destroy_write_struct(&writer.png, &writer.info);
    if (!encoded) {
        if (!writer.writeError.empty()) {
            *error = writer.writeError;
            errno = writer.writeErrno;
        } else {
            file.discard();
            *error = "cannot write '" + path + "': " +
                     (writer.message.empty() ? std::string("not enough memory") : writer.message);
            errno = ENOMEM;
        }
        return false;
    }
    *bytes = file.bytesWritten();
    return file.commit(error);
}

}  // namespace varnolt
