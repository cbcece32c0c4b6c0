// The form services' controls inside a shown form of the test's own process: sizes in twips,
// clicks reaching their handlers, and text printed into a picture box's image.
#include "forms_win32.h"

#include <gtest/gtest.h>

#include <string>

#include "form_numbers.h"

namespace varnolt::forms {
namespace {

class TestForm : public Form {
public:
    TestForm()
        : Form({L"forms test", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0,
                RGB(0, 0, 0), nullptr}) {}
};

int pixels(double twips, double perPixel) { return twipsToPixels(twips, perPixel).value_or(-1); }

TEST(Forms, InsideSizedInTwipsAndControlsClickable) {
    TestForm form;
    ASSERT_TRUE(form.load());
    ASSERT_TRUE(form.setClientSizeTwips(6270, 4155));
    const TwipsPerPixel perPixel = twipsPerPixel();
    EXPECT_EQ(form.clientWidth(), pixels(6270, perPixel.x));
    EXPECT_EQ(form.clientHeight(), pixels(4155, perPixel.y));
    // Away from the top-left corner, which the preview's test reads off the same screen.
    ASSERT_TRUE(SetWindowPos(form.handle(), nullptr, 560, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(form.show());

    int labelClicks = 0;
    int buttonClicks = 0;
    Label label({L"https://example.test/",
                 {L"Arial", 9.75, false, true},
                 RGB(255, 255, 255),
                 true,
                 RGB(0, 0, 0),
                 LoadCursor(nullptr, IDC_HAND),
                 true});
    Button button({L"OK", RGB(224, 224, 224)});
    ASSERT_TRUE(label.create(form, 8, 8, 300, 100, [&] { ++labelClicks; }));
    ASSERT_TRUE(button.create(form, 8, 150, 97, 25, [&] { ++buttonClicks; }));

    // Sized to its one line of text, not to the place it was given.
    RECT labelArea{};
    GetClientRect(label.handle(), &labelArea);
    EXPECT_GT(labelArea.right, 0);
    EXPECT_LT(labelArea.right, 300);
    EXPECT_LT(labelArea.bottom, 100);

    SendMessageW(label.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(button.handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(labelClicks, 1);
    EXPECT_EQ(buttonClicks, 1);
}

TEST(Forms, PictureBoxPrintsInItsForeColourOverItsBackground) {
    TestForm form;
    ASSERT_TRUE(form.load());
    PictureBox box(RGB(0, 0, 0));
    ASSERT_TRUE(box.create(form, 0, 0, 200, 100));
    ASSERT_TRUE(box.setFont({L"Verdana", 36, true}));
    box.setForeColour(RGB(255, 255, 255));
    const std::optional<SIZE> size = box.textSize(L"by");
    ASSERT_TRUE(size.has_value());
    ASSERT_GT(size->cx, 0);
    ASSERT_LT(size->cx, 150);
    ASSERT_TRUE(box.print(10, 5, L"by"));

    int white = 0;
    int backgroundInside = 0;
    int litOutside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const COLORREF p = GetPixel(box.image().dc(), x, y);
            const bool inside = x >= 10 && x < 10 + size->cx && y >= 5 && y < 5 + size->cy;
            if (!inside) {
                litOutside += p != 0;
            } else if (p == RGB(255, 255, 255)) {
                ++white;
            } else if (p == 0) {
                ++backgroundInside;
            }
        }
    }
    EXPECT_GT(white, 50);
    EXPECT_EQ(litOutside, 0);
    // Printed transparently: between the letters the background still shows.
    EXPECT_GT(backgroundInside, 50);
}

}  // namespace
}  // namespace varnolt::forms
