// Replays: a recording of a headless run's inputs played back on a fresh game with the clock
// start and frame size it names, each input sent after the same number of frames as when it
// was recorded. Engine thread only.
#pragma once

#include <string>

namespace pomaria::host {

/// How a replay is set up.
struct ReplayOptions {
    std::string file;    ///< the recording
    bool render = true;  ///< draw every frame
    std::string shots;   ///< where the last frame is saved ("last-frame.png"); empty: nowhere
    std::string record;  ///< where the replayed inputs are recorded again; empty: nowhere
};

/// Plays a recording back and prints one line on standard output: the inputs and frames
/// replayed, and whether the recording was cut short (then the run stops after its last
/// input). Returns 0, or 1 when the recording cannot be read or the game cannot be set up.
int runReplay(const ReplayOptions& options);

}  // namespace pomaria::host
