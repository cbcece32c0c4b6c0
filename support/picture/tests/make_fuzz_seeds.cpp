// Writes the fuzz program's seed files, a small one of each form the loader reads, into the
// folder named on the command line: make_fuzz_seeds support/picture/tests/fuzz_seeds
#include <cstdio>
#include <string>

#include "test_pictures.h"

using namespace varnolt::testing;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto write = [&](const char* name, const Bytes& bytes) {
        writeFile(folder + "/" + name, bytes);
    };
    const RawPicture rgb = patternPicture(12, 9);
    write("rgb.png", encodePng(rgb));
    write("rgba.png", encodePng(patternPicture(7, 5, 4)));
    write("grey.png", encodePng(patternPicture(6, 4, 1)));
    write("grey16-interlaced.png", encodePngByHand(patternPicture(9, 7, 1), 16, true));
    write("rgba16.png", encodePngByHand(patternPicture(5, 3, 4), 16, false));
    write("baseline.jpg", encodeJpeg(rgb, 80));
    write("grey.jpg", encodeJpeg(patternPicture(16, 8, 1), 80));
    write("exif-turned.jpg", withExifOrientation(encodeJpeg(rgb, 80), 6, true));
#if VARNOLT_SEEDS_WITH_LIBJPEG
    write("progressive.jpg", encodeProgressiveJpeg(rgb));
    Bytes ink(static_cast<std::size_t>(16) * 8 * 4);
    for (std::size_t i = 0; i < ink.size(); ++i) {
        ink[i] = static_cast<unsigned char>(i * 37);
    }
    write("adobe-cmyk.jpg", encodeInkJpeg(16, 8, ink, InkForm::AdobeCmyk));
    write("adobe-ycck.jpg", encodeInkJpeg(16, 8, ink, InkForm::AdobeYcck));
    write("plain-cmyk.jpg", encodeInkJpeg(16, 8, ink, InkForm::PlainCmyk));
#endif
    // A few colours for the palette forms.
    RawPicture few{7, 5, 3, {}};
    for (int i = 0; i < 35; ++i) {
        const unsigned char k = static_cast<unsigned char>(i % 2 ? 255 : 0);
        few.pixels.insert(few.pixels.end(), {k, static_cast<unsigned char>(i % 3 ? 255 : 0), k});
    }
    BmpForm form;
    write("rgb24.bmp", encodeBmpForm(rgb, form));
    form.topDown = true;
    write("rgb24-top-down.bmp", encodeBmpForm(rgb, form));
    form = BmpForm{};
    form.headerSize = 12;
    form.bits = 8;
    write("os2-8bit.bmp", encodeBmpForm(few, form));
    form = BmpForm{};
    form.bits = 1;
    write("1bit.bmp", encodeBmpForm(RawPicture{3, 2, 3, Bytes(18, 255)}, form));
    form.bits = 4;
    write("4bit.bmp", encodeBmpForm(few, form));
    form.bits = 16;
    write("16bit.bmp", encodeBmpForm(few, form));
    form.bitfields = true;
    form.masks[0] = 0xF800, form.masks[1] = 0x07E0, form.masks[2] = 0x001F;
    write("16bit-565.bmp", encodeBmpForm(few, form));
    form = BmpForm{};
    form.bits = 32;
    form.headerSize = 124;
    form.bitfields = true;
    form.masks[0] = 0xFF0000, form.masks[1] = 0xFF00, form.masks[2] = 0xFF,
    form.masks[3] = 0xFF000000;
    write("32bit-alpha.bmp", encodeBmpForm(patternPicture(5, 4, 4), form));
    const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    write("rle8.bmp", bmpAround(5, 3, 8, 1, palette,
                                {3, 1, 1, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 2, 1, 1, 2, 3, 0, 1}));
    write("rle4.bmp", bmpAround(6, 2, 4, 2, palette, {5, 0x12, 0, 0, 0, 4, 0x01, 0x23, 0, 1}));
    return 0;
}
