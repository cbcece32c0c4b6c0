// The preview window Varnolt_R: the saver's still picture inside the display settings' preview
// area, a window of another process.
#pragma once

#include <optional>
#include <string>

#include "forms_win32.h"

namespace varnolt {

class Varnolt_R : public forms::Form {
public:
    Varnolt_R();

    // Places Img_Prev at (0, 0) of the window, width x height pixels.
    bool placeImage(int width, int height);

protected:
    void onLoad() override;
    void onUnload() override;

private:
    void drawImage();

    std::optional<forms::Picture> picture;
    RECT Img_Prev{0, 0, 0, 0};
};

// Sets up and shows the preview inside the window whose handle the argument text gives from its
// fourth character on. Returns false, having made nothing that lasts, when that names no window.
bool setUpPreview(const std::wstring& argumentText, Varnolt_R& window);

}  // namespace varnolt
