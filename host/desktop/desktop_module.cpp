// The desktop run's entry point when the window and its sound are built as a module of their
// own: the program loads it only when it opens a window (see host/desktop_loader.cpp), so that
// headless runs never map SDL2 and the many libraries it pulls in.
#include "desktop/desktop_module.h"
#include "desktop/desktop_app.h"

extern "C" int pomaria_run_desktop(int frameWidth, int frameHeight,
                                   const std::function<bool()>* launch) {
    return pomaria::host::runDesktop(frameWidth, frameHeight, *launch);
}
