// The desktop run: the engine on the real clock in an SDL2 window, with sound.
#pragma once

#include <functional>

namespace pomaria::host {

/// Runs the program in a window of a frameWidth x frameHeight frame until the window is
/// closed or the program ends; launch runs the first scene (or launches the game) once the
/// director and the host services are set up, and false from it ends the run with status 1.
/// Returns the exit code, or -1 when no window could be opened.
int runDesktop(int frameWidth, int frameHeight, const std::function<bool()>& launch);

}  // namespace pomaria::host
