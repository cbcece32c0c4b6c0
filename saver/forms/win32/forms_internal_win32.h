// What the form layer's files share among themselves and nobody else sees: the owner kept in a
// window's data, the window classes, the pointer, the event dispatch and painting from an image.
#pragma once

#include <windows.h>

#include "forms_win32.h"

namespace varnolt::forms {

// The object behind one of the layer's windows, kept in the window's data: nullptr before
// WM_NCCREATE and once forgetOwner has run.
template <typename Owner>
Owner* ownerOf(HWND window) {
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The same, for a window procedure: the owner passes itself as the creation parameter, which
// is stored at WM_NCCREATE.
template <typename Owner>
Owner* ownerOf(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return ownerOf<Owner>(window);
}

// Cuts the window off from its owner, so that the messages of its last moments reach nobody.
inline void forgetOwner(HWND window) { SetWindowLongPtrW(window, GWLP_USERDATA, 0); }

// --- The program (program_win32.cpp) -------------------------------------------------------

// The pointer that setMousePointer chose, and its cursor.
MousePointer currentMousePointer();
HCURSOR pointerCursor();
// One message of an event loop, after the form around the focus has had its dialog keys.
void deliverMessage(MSG& message);

// --- Drawing (drawing_win32.cpp) -----------------------------------------------------------

void fillRect(HDC dc, const RECT& area, COLORREF colour);
// Draws area of window's image into dc, the window's device context.
void paintImageArea(HDC dc, HWND window, const PersistentImage& image, COLORREF background,
                    const RECT& area);
// Answers WM_PAINT from the image.
void paintFromImage(HWND window, const PersistentImage& image, COLORREF background);

// --- Windows (form_win32.cpp) --------------------------------------------------------------

// Registers the class once; true also when it already exists.
bool registerClass(const wchar_t* name, WNDPROC procedure, const wchar_t* iconResource);
int clientWidthOf(HWND window);
int clientHeightOf(HWND window);
// Whether any form is loaded, which the program's event loop runs for.
bool anyFormLoaded();

}  // namespace varnolt::forms
