// libjpeg's errors arrive through callbacks that must not return; they jump back to the one
// setjmp here, and every object alive across that jump is a plain C struct owned by the caller.
#include "jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: it decodes straight into blue-green-red"
#endif

namespace varnolt {
namespace {

struct ErrorTrap {
    jpeg_error_mgr base;  // first, so that libjpeg's pointer to it is a pointer to the trap
    std::jmp_buf jump;
    int code;
    char message[JMSG_LENGTH_MAX];
};

// Everything the setjmp frame touches after the jump lives here, outside that frame.
struct JpegSession {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    bool created;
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

JpegOutcome decodeInSession(JpegSession* session, const unsigned char* data, std::size_t size,
                            int maxSide, JpegPicture* picture) {
    jpeg_decompress_struct* info = &session->info;
    if (setjmp(session->trap.jump) != 0) {
        return session->trap.code == JWRN_JPEG_EOF        ? JpegOutcome::Truncated
               : session->trap.code == JERR_OUT_OF_MEMORY ? JpegOutcome::OutOfMemory
                                                          : JpegOutcome::Corrupt;
    }
    jpeg_create_decompress(info);
    session->created = true;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    picture->width = static_cast<int>(std::min<JDIMENSION>(info->image_width, 0x7FFFFFFF));
    picture->height = static_cast<int>(std::min<JDIMENSION>(info->image_height, 0x7FFFFFFF));
    if (picture->width > maxSide || picture->height > maxSide) {
        return JpegOutcome::TooLarge;
    }
    info->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(info);
    if (info->output_components != 3 || info->output_width != info->image_width ||
        info->output_height != info->image_height) {
        return JpegOutcome::Corrupt;
    }
    std::size_t rowBytes = static_cast<std::size_t>(picture->width) * 3;
    // Resizing may throw; the vector belongs to the caller's frame, not to this one.
    try {
        picture->bgr.resize(rowBytes * static_cast<std::size_t>(picture->height));
    } catch (const std::bad_alloc&) {
        return JpegOutcome::OutOfMemory;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->bgr.data() + rowBytes * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return JpegOutcome::Decoded;
}

}  // namespace

JpegOutcome decodeJpeg(const unsigned char* data, std::size_t size, int maxSide,
                       JpegPicture* picture) {
    JpegSession session{};
    session.info.err = jpeg_std_error(&session.trap.base);
    session.trap.base.error_exit = trapError;
    session.trap.base.emit_message = trapWarning;
    JpegOutcome outcome = decodeInSession(&session, data, size, maxSide, picture);
    if (session.created) {
        jpeg_destroy_decompress(&session.info);
    }
    if (outcome != JpegOutcome::Decoded) {
        picture->bgr.clear();
        picture->detail = session.trap.message;
    }
    return outcome;
}

}  // namespace varnolt
