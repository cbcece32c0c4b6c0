// JPEG decoding with libjpeg-turbo, row by row from the stream. libjpeg's errors arrive through
// callbacks that must not return; they jump back to the one setjmp here, and every object
// alive across that jump lives outside that frame.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "exif_orientation.h"
#include "picture_decoding.h"

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: it decodes straight into blue-green-red"
#endif

namespace varnolt {
namespace {

// A JPEG in several scans (progressive ones) is held whole while it is read, 3 bytes a pixel
// with colour subsampled (6 without), however much it is shrunk while decoded; beyond this cap
// libjpeg refuses it instead of growing. It covers a 24-megapixel progressive photo at full
// colour resolution (144 MB) and one of 40 megapixels with colour subsampled, and a small file
// cannot fill it: every block takes at least a bit of data.
constexpr long kWorkingMemoryCap = 256L << 20;

// The Exif segment is an APP1 segment, whose length field allows at most this much payload.
constexpr unsigned kMaxSegmentPayload = 0xFFFF - 2;

int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int orientation = exifOrientation(m->data, m->data_length);
            if (orientation != 1) {
                return orientation;
            }
        }
    }
    return 1;
}

bool hasExifSegment(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return true;
        }
    }
    return false;
}

// libjpeg shrinks by m/8 while decoding, at no cost in quality when the picture is going to be
// scaled down anyway: the smallest m that still gives the size needed.
int shrinkEighths(const jpeg_decompress_struct& info, int orientation, const NeededSize& needed) {
    const long width = static_cast<long>(info.image_width);
    const long height = static_cast<long>(info.image_height);
    const bool turned = swapsSides(orientation);
    const std::pair<int, int> upright = needed(static_cast<int>(turned ? height : width),
                                               static_cast<int>(turned ? width : height));
    const long neededWidth = turned ? upright.second : upright.first;
    const long neededHeight = turned ? upright.first : upright.second;
    for (int m = 1; m < 8; ++m) {
        if ((width * m + 7) / 8 >= neededWidth && (height * m + 7) / 8 >= neededHeight) {
            return m;
        }
    }
    return 8;
}

struct ErrorTrap {
    jpeg_error_mgr base;  // first, so that libjpeg's pointer to it is a pointer to the trap
    std::jmp_buf jump;
    int code;
    char message[JMSG_LENGTH_MAX];
};

struct StreamSource {
    jpeg_source_mgr base;  // first, for the same reason
    PictureStream* stream;
    JOCTET buffer[1 << 16];
};

struct JpegSession {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    StreamSource source;
    bool created;
    std::vector<unsigned char> row;
};

[[noreturn]] void trapError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    trap->code = info->err->msg_code;
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// Warnings are libjpeg's word for damaged data (a premature end, a bad Huffman code) that it
// would paper over with grey; they refuse the file, except padding bytes before a marker,
// which many cameras write and which change no pixel.
void trapWarning(j_common_ptr info, int level) {
    if (level >= 0 || info->err->msg_code == JWRN_EXTRANEOUS_DATA) {
        return;
    }
    trapError(info);
}

void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info) {
    auto* source = reinterpret_cast<StreamSource*>(info->src);
    std::size_t got = source->stream->read(source->buffer, sizeof source->buffer);
    if (got == 0) {
        // The end came before the end marker: libjpeg's own fake marker, with the warning
        // that refuses the file.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = got;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<StreamSource*>(info->src);
    while (count > 0) {
        if (source->base.bytes_in_buffer == 0) {
            fillSource(info);
        }
        std::size_t step =
            std::min<std::size_t>(static_cast<std::size_t>(count), source->base.bytes_in_buffer);
        source->base.next_input_byte += step;
        source->base.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void endSource(j_decompress_ptr) {}

// Ink amounts to light: Adobe's files store each CMYK channel inverted (255 is no ink).
void cmykToBgr(const unsigned char* cmyk, int count, bool inverted, unsigned char* bgr) {
    for (int i = 0; i < count; ++i, cmyk += 4, bgr += 3) {
        unsigned c = inverted ? cmyk[0] : 255u - cmyk[0];
        unsigned m = inverted ? cmyk[1] : 255u - cmyk[1];
        unsigned y = inverted ? cmyk[2] : 255u - cmyk[2];
        unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        bgr[0] = static_cast<unsigned char>((y * k + 127) / 255);
        bgr[1] = static_cast<unsigned char>((m * k + 127) / 255);
        bgr[2] = static_cast<unsigned char>((c * k + 127) / 255);
    }
}

DecodeOutcome decodeInSession(JpegSession* session, int maxSide, KeptRegion* region,
                              DecodeReport* report) {
    jpeg_decompress_struct* info = &session->info;
    if (setjmp(session->trap.jump) != 0) {
        switch (session->trap.code) {
            case JWRN_JPEG_EOF:
                return DecodeOutcome::Truncated;
            case JERR_OUT_OF_MEMORY:
                return DecodeOutcome::OutOfMemory;
            case JERR_NO_BACKING_STORE:
                return DecodeOutcome::TooMuchMemory;
            default:
                return DecodeOutcome::Corrupt;
        }
    }
    jpeg_create_decompress(info);
    session->created = true;
    info->mem->max_memory_to_use = kWorkingMemoryCap;
    info->src = &session->source.base;
    jpeg_save_markers(info, JPEG_APP0 + 1, kMaxSegmentPayload);
    jpeg_read_header(info, TRUE);
    report->width = static_cast<int>(std::min<JDIMENSION>(info->image_width, 0x7FFFFFFF));
    report->height = static_cast<int>(std::min<JDIMENSION>(info->image_height, 0x7FFFFFFF));
    if (report->width > maxSide || report->height > maxSide) {
        return DecodeOutcome::TooLarge;
    }
    report->orientation = orientationOf(*info);
    report->exif = hasExifSegment(*info);
    if (region->whole() && region->needed()) {
        info->scale_num =
            static_cast<unsigned>(shrinkEighths(*info, report->orientation, region->needed()));
        info->scale_denom = 8;
    }
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but goes no further; the last step to light is ours.
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(info);
    const JDIMENSION outputWidth = info->output_width;
    const JDIMENSION outputHeight = info->output_height;
    jpeg_start_decompress(info);
    const int components = cmyk ? 4 : 3;
    if (info->output_components != components || info->output_width != outputWidth ||
        info->output_height != outputHeight || outputWidth > info->image_width ||
        outputHeight > info->image_height) {
        return DecodeOutcome::Corrupt;
    }
    const int width = static_cast<int>(outputWidth);
    if (!region->start(width, static_cast<int>(outputHeight))) {
        return DecodeOutcome::OutOfMemory;
    }
    // Resizing may throw; the vector belongs to the session, not to this frame.
    try {
        session->row.resize(static_cast<std::size_t>(width) * components);
    } catch (const std::bad_alloc&) {
        return DecodeOutcome::OutOfMemory;
    }
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        JSAMPROW row = session->row.data();
        jpeg_read_scanlines(info, &row, 1);
        unsigned char* kept = region->row(y);
        if (kept == nullptr) {
            continue;  // still decoded, so that its data is checked
        }
        if (cmyk) {
            cmykToBgr(row, region->width(), info->saw_Adobe_marker != 0, kept);
        } else {
            std::copy(row, row + static_cast<std::size_t>(region->width()) * 3, kept);
        }
    }
    jpeg_finish_decompress(info);
    return DecodeOutcome::Decoded;
}

}  // namespace

DecodeReport decodeJpeg(PictureStream& stream, int maxSide, KeptRegion* region) {
    DecodeReport report;
    auto session = std::make_unique<JpegSession>();
    session->info.err = jpeg_std_error(&session->trap.base);
    session->trap.base.error_exit = trapError;
    session->trap.base.emit_message = trapWarning;
    session->source.stream = &stream;
    session->source.base.init_source = startSource;
    session->source.base.fill_input_buffer = fillSource;
    session->source.base.skip_input_data = skipSource;
    session->source.base.resync_to_restart = jpeg_resync_to_restart;
    session->source.base.term_source = endSource;
    report.outcome = decodeInSession(session.get(), maxSide, region, &report);
    if (session->created) {
        jpeg_destroy_decompress(&session->info);
    }
    if (report.outcome == DecodeOutcome::TooMuchMemory) {
        report.detail = "more than " + std::to_string(kWorkingMemoryCap >> 20) + " MB";
    } else if (report.outcome != DecodeOutcome::Decoded) {
        report.detail = session->trap.message;
    }
    return report;
}

}  // namespace varnolt
