// The monitors the saver runs on: the primary, which the saver window and the renderer take,
// and black windows over every other one, so that none shows the live desktop.
#pragma once

#include <windows.h>

#include <vector>

#include "saver_watch.h"

namespace varnolt {

struct DisplayMonitors {
    ScreenRect primary;
    std::vector<ScreenRect> others;
};

// The monitors as the system lists them now. When they cannot be listed, the primary is the
// screen's size at (0, 0) and there are no others.
DisplayMonitors displayMonitors();

// Black, borderless, topmost windows over monitors, without a task-bar button, that never
// take the focus. They are owned by a window and go with it; destroying the covers takes them
// down earlier.
class MonitorCovers {
public:
    MonitorCovers() = default;
    MonitorCovers(const MonitorCovers&) = delete;
    MonitorCovers& operator=(const MonitorCovers&) = delete;
    ~MonitorCovers();

    // Covers each area, shown at once, in place of the covers made before; false when any of
    // them could not be made or shown.
    bool cover(HWND owner, const std::vector<ScreenRect>& areas);
    // Puts the covers above every topmost window made since, without activating them.
    void raise();
    void remove();

private:
    std::vector<HWND> windows_;
};

}  // namespace varnolt
