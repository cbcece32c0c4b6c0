// The saver window Varnolt_S: a still copy of the desktop over the whole screen, the renderer
// started half a second later, and the cursor watched until it leaves the corner band.
#pragma once

#include "forms_win32.h"
#include "monitor_covers_win32.h"
#include "process_lookup_win32.h"

namespace varnolt {

class Varnolt_S : public forms::Form {
public:
    // The window starts, finds and ends the renderers, and ends the host, through processes,
    // which outlives it.
    explicit Varnolt_S(SaverProcesses& processes);

protected:
    void onLoad() override;
    void onTimer() override;
    void onClosing() override;
    std::optional<LRESULT> onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What the first tick finds before it starts the renderer, given back after the stop loop.
    struct SystemState {
        BOOL screenSaverActive = TRUE;
        bool screenSaverRead = false;
        DEVMODEW displayMode{};
        bool displayModeRead = false;
    };

    void startRenderer();
    void stopRenderers();
    void restoreSystemState() const;
    // Ends every renderer and gives the system's state back, once, however the window closes.
    void stopAndGiveBack();
    // Gives the state back as soon as the renderer this host started has ended, by itself or
    // from outside.
    void noticeRendererEnd();
    void keepAboveLaterWindows();
    void bringBackRenderer();

    SaverProcesses& processes;
    forms::PictureBox Display;
    // The monitors as the window found them when it loaded: the band's primary, and the first
    // covers' places.
    DisplayMonitors monitors;
    MonitorCovers covers;
    bool firstTick = false;
    std::wstring rendererPath;
    SystemState found;
    // Ends the renderer when the host ends, however it ends; never closed before that.
    HANDLE rendererJob = nullptr;
    // The renderer this host started, until its end has been seen.
    HANDLE rendererProcess = nullptr;
    bool stopped = false;
    // The renderer could not be started from its folder's long path.
    bool unstartable = false;
};

}  // namespace varnolt
