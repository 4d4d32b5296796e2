// The game launched on a headless driver for a run of the program (the scripted run, the
// player bot, a replay): standard output kept for the run's own lines, the data folder from
// the environment, the driver on its virtual clock, the host bridge, and the launch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bridge/headless_bridge.h"
#include "headless/headless_driver.h"
#include "headless/input_recording.h"

namespace pomaria::host {

/// Keeps standard output for the run's own lines and sends everything else the program
/// prints there (the engine's log, message boxes, the services) to standard error. Returns
/// the kept stream, or null after printing why it cannot.
std::FILE* keepStandardOutput();

/// Makes the pictures' folder shots (when named) and uses the writable folder the environment
/// names (POMARIA_DATA_DIR), made when missing.
void useRunFolders(const std::string& shots);

/// The launched game: lives for one run.
class HeadlessGame {
public:
    /// Starts a driver with the frame size (pixels) and the clock start (the driver's default
    /// when absent), connects the bridge and launches the game; launched() tells how it went.
    HeadlessGame(int frameWidth, int frameHeight, std::optional<int64_t> clockStartUs);
    /// Disconnects the bridge before the driver tears the engine down.
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    /// The driver of the run.
    HeadlessDriver& driver() { return driver_; }
    /// True when the game launched.
    bool launched() const { return launched_; }

    /// Records every input from now on to path (empty: records nothing); false when the file
    /// cannot be written.
    bool startRecording(const std::string& path);
    /// Ends the recording with the frames stepped (true when there is none); false when a
    /// write failed.
    bool finishRecording();
    /// Saves the frame as it stands into shots + "/last-frame.png" (true when shots is empty);
    /// false when it cannot be saved.
    bool saveLastFrame(const std::string& shots);

private:
    HeadlessDriver driver_;
    std::unique_ptr<InputRecorder> recorder_;
    HeadlessBridge bridge_;
    bool launched_ = false;
};

}  // namespace pomaria::host
