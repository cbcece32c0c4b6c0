// A stand-in for the credits dialog: a modal window with the dialog's caption that closes with
// its close box.
#include "credits_dialog.h"

#include "forms_win32.h"

namespace varnolt {

namespace {

class Varnolt_P : public forms::Form {
public:
    Varnolt_P()
        : Form({L"Varnolt(ScreenSaver)", WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0,
                RGB(0, 0, 0), nullptr}) {}
};

}  // namespace

void showCreditsDialog() {
    Varnolt_P dialog;
    dialog.showModal();
}

}  // namespace varnolt
