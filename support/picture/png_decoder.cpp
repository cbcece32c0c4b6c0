// PNG decoding with libpng, row by row from the stream: every chunk's CRC and the image data's
// Adler-32 are checked, and only the kept region of each row is stored.
#include <csetjmp>
#include <string>
#include <vector>

#include <png.h>

#include "picture_decoding.h"

namespace varnolt {
namespace {

// Everything the setjmp frame touches after libpng jumps back lives here, outside that frame.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PictureStream* stream = nullptr;
    bool truncated = false;
    std::string message;
    std::vector<unsigned char> row;
};

void readFromStream(png_structp png, png_bytep out, std::size_t size) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (!session->stream->readAll(out, size)) {
        session->truncated = true;
        png_error(png, "the data ends too early");
    }
}

void trapError(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    session->message = message;
    png_longjmp(png, 1);
}

// Warnings concern ancillary data that libpng has already dropped; the pixels are sound.
void ignoreWarning(png_structp, png_const_charp) {}

DecodeOutcome decodeInSession(PngSession* s, int maxSide, KeptRegion* region,
                              DecodeReport* report) {
    if (setjmp(png_jmpbuf(s->png)) != 0) {
        return s->truncated ? DecodeOutcome::Truncated : DecodeOutcome::Corrupt;
    }
    // A damaged byte anywhere, ancillary chunks included, refuses the file.
    png_set_crc_action(s->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(s->png, s->info);

    png_uint_32 width = png_get_image_width(s->png, s->info);
    png_uint_32 height = png_get_image_height(s->png, s->info);
    // libpng itself refuses sides above a million, so these fit an int.
    report->width = static_cast<int>(width);
    report->height = static_cast<int>(height);
    if (report->width > maxSide || report->height > maxSide) {
        return DecodeOutcome::TooLarge;
    }

    // Every form becomes 8-bit red, green, blue, alpha, composited over black below.
    png_set_expand(s->png);
    png_set_scale_16(s->png);
    png_set_gray_to_rgb(s->png);
    png_set_add_alpha(s->png, 0xFFFF, PNG_FILLER_AFTER);
    const bool interlaced = png_get_interlace_type(s->png, s->info) != PNG_INTERLACE_NONE;
    png_read_update_info(s->png, s->info);
    if (png_get_channels(s->png, s->info) != 4 || png_get_bit_depth(s->png, s->info) != 8) {
        png_error(s->png, "unexpected pixel layout after conversion");
    }
    // Interlaced rows come back pass after pass, so only a plain picture can be reduced as it
    // is read.
    if (!region->start(report->width, report->height, !interlaced)) {
        return DecodeOutcome::OutOfMemory;
    }
    s->row.assign(static_cast<std::size_t>(width) * 4, 0);

    // Interlaced rows arrive pass by pass, each a thinned copy of some rows; without
    // interlacing there is one pass holding every row.
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int columns =
            interlaced ? static_cast<int>(PNG_PASS_COLS(width, pass)) : report->width;
        const int rows =
            interlaced ? static_cast<int>(PNG_PASS_ROWS(height, pass)) : report->height;
        // libpng skips a pass that has no pixels.
        if (columns == 0 || rows == 0) {
            continue;
        }
        for (int r = 0; r < rows; ++r) {
            png_read_row(s->png, s->row.data(), nullptr);
            const int y = interlaced ? static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)) : r;
            unsigned char* kept = region->row(y);
            if (kept == nullptr) {
                continue;  // still decoded, so that its data is checked
            }
            for (int c = 0; c < columns; ++c) {
                const int x = interlaced ? static_cast<int>(PNG_COL_FROM_PASS_COL(c, pass)) : c;
                if (x >= region->rowWidth()) {
                    break;
                }
                const unsigned char* p = &s->row[static_cast<std::size_t>(c) * 4];
                unsigned char* q = kept + static_cast<std::size_t>(x) * 3;
                q[0] = overBlack(p[2], p[3]);
                q[1] = overBlack(p[1], p[3]);
                q[2] = overBlack(p[0], p[3]);
            }
        }
    }
    // The rest of the file: the image data's Adler-32, the last CRCs and the end chunk.
    png_read_end(s->png, nullptr);
    return DecodeOutcome::Decoded;
}

}  // namespace

DecodeReport decodePng(PictureStream& stream, int maxSide, KeptRegion* region) {
    DecodeReport report;
    PngSession session;
    session.stream = &stream;
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, trapError, ignoreWarning);
    if (session.png == nullptr) {
        report.outcome = DecodeOutcome::OutOfMemory;
        return report;
    }
    session.info = png_create_info_struct(session.png);
    if (session.info == nullptr) {
        png_destroy_read_struct(&session.png, nullptr, nullptr);
        report.outcome = DecodeOutcome::OutOfMemory;
        return report;
    }
    png_set_read_fn(session.png, &session, readFromStream);
    report.outcome = decodeInSession(&session, maxSide, region, &report);
    png_destroy_read_struct(&session.png, &session.info, nullptr);
    if (report.outcome != DecodeOutcome::Decoded) {
        report.detail = session.message;
    }
    return report;
}

}  // namespace varnolt
