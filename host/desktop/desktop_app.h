// The desktop run: the engine on the real clock in an SDL2 window, with sound.
#pragma once

namespace trellis {
class Scene;
}

namespace pomaria::host {

/// Runs the program in a window of a frameWidth x frameHeight frame until the window is
/// closed or the program ends; makeFirstScene builds the first scene. Returns the exit code,
/// or -1 when no window could be opened.
int runDesktop(int frameWidth, int frameHeight, trellis::Scene* (*makeFirstScene)());

}  // namespace pomaria::host
