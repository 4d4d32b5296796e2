/*
 * Sets up what a windowless run of the game needs and takes it down in order. A run diverts
 * standard output and picks its folders with the free functions, then builds a HeadlessGame, whose
 * constructor launches. Recording is a bracket around the play: startRecording hands the driver a
 * recorder, and finishRecording takes it back and closes the file.
 */
#include "script/headless_game.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/AppDelegate.h"
#include "trellis/services/file_utils.h"

namespace pomaria::host {

std::FILE* keepStandardOutput() {
    // Text still buffered would otherwise come out on standard error after the switch below.
    std::fflush(stdout);
    const int fd = ::dup(STDOUT_FILENO);
    std::FILE* kept = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!kept) {
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "pomaria: cannot keep standard output for the run's lines\n");
        return nullptr;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return kept;
}

void useRunFolders(const std::string& shots) {
    std::error_code ec;
    if (!shots.empty()) std::filesystem::create_directories(shots, ec);
    const std::string data = trellis::FileUtils::writablePathFromEnvironment();
    std::filesystem::create_directories(data, ec);
    trellis::FileUtils::shared().setWritablePath(data);
}

HeadlessGame::HeadlessGame(int frameWidth, int frameHeight, std::optional<int64_t> clockStartUs)
    : driver_({static_cast<float>(frameWidth), static_cast<float>(frameHeight)}) {
    if (clockStartUs) driver_.clock().setEpochMicros(*clockStartUs);
    ZenAdmobNative::init(&bridge_);
    launched_ = driver_.launch(std::make_unique<AppDelegate>());
    if (!launched_) std::fprintf(stderr, "pomaria: the game did not launch\n");
}

HeadlessGame::~HeadlessGame() {
    // Members are destroyed in reverse order, so the recorder goes before the driver, which must
    // not keep a pointer to it.
    driver_.setRecorder(nullptr);
    ZenAdmobNative::shutdown();
}

bool HeadlessGame::startRecording(const std::string& path) {
    if (path.empty()) return true;
    // The header takes the driver's actual clock and size, so it holds even when no clock start
    // was given.
    const trellis::Size frame = driver_.director().frameSize();
    recorder_ = std::make_unique<InputRecorder>(path, driver_.clock().epochMicros(),
                                                static_cast<int>(frame.width),
                                                static_cast<int>(frame.height));
    driver_.setRecorder(recorder_.get());
    return recorder_->ok();
}

bool HeadlessGame::finishRecording() {
    if (!recorder_) return true;
    driver_.setRecorder(nullptr);
    const bool ok = recorder_->finish(driver_.framesStepped());
    recorder_.reset();
    return ok;
}

bool HeadlessGame::saveLastFrame(const std::string& shots) {
    return shots.empty() || driver_.saveCurrentFrame(shots + "/last-frame.png");
}

}  // namespace pomaria::host
