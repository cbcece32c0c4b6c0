// The names the screen-saver program's windows and its one message go by, written once for the
// host and the credits dialog: Main's instance test looks for the two captions that the saver
// window and the credits dialog carry.
#pragma once

#include <array>
#include <cstddef>

namespace varnolt {

// An ASCII name as the wide text the forms take.
template <std::size_t N>
constexpr std::array<wchar_t, N> wideName(const char (&name)[N]) {
    std::array<wchar_t, N> wide{};
    for (std::size_t i = 0; i < N; ++i) {
        wide[i] = static_cast<wchar_t>(name[i]);
    }
    return wide;
}

// The saver window's caption.
inline constexpr char kSaverCaption[] = "Varnolt_Main";
inline constexpr auto kSaverCaptionWide = wideName(kSaverCaption);

// The credits dialog's caption.
inline constexpr char kCreditsCaption[] = "Varnolt(ScreenSaver)";
inline constexpr auto kCreditsCaptionWide = wideName(kCreditsCaption);

// The application title: the caption of the message the host shows when the renderer is
// missing.
inline constexpr wchar_t kApplicationTitle[] = L"Varnolt (Screen Saver)";

// The message itself, "Varnolt.dll が同じﾌｫﾙﾀﾞに見つかりません！", as wide text so
// that it reads the same on every system code page.
inline constexpr wchar_t kRendererMissingMessage[] =
    L"Varnolt.dll \u304C\u540C\u3058\uFF8C\uFF6B\uFF99\uFF80\uFF9E\u306B\u898B\u3064\u304B"
    L"\u308A\u307E\u305B\u3093\uFF01";

}  // namespace varnolt
