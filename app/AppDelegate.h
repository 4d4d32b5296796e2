// The application object: the engine makes one when the host starts the game and calls it
// when launching has finished, when the game goes to the background and when it comes back.
// Engine thread only.
#pragma once

#include <array>

#include "trellis/core/application.h"

class AppDelegate : public trellis::ApplicationDelegate {
public:
    /// The sprite sheets registered at launch, in registration order.
    static constexpr std::array<const char*, 19> kSheets = {
        "main.plist",    "level.plist",   "level2.plist",  "level3.plist",  "level4.plist",
        "level5.plist",  "level6.plist",  "level7.plist",  "level8.plist",  "level9.plist",
        "level10.plist", "level11.plist", "level12.plist", "play.plist",    "tmp.plist",
        "store.plist",   "store2.plist",  "props.plist",   "particle.plist"};

    /// Registers the game's configuration callback with the framework's services.
    AppDelegate();
    /// Ends the audio engine.
    ~AppDelegate() override;

    /// The launch sequence: design resolution, sheets, save record, zen_init, the title page.
    bool applicationDidFinishLaunching() override;
    /// Stops the frame loop and pauses the music if it plays.
    void applicationDidEnterBackground() override;
    /// Restarts the frame loop, resumes the music and runs the framework's foreground hook.
    void applicationWillEnterForeground() override;
};

/// The game's settings for the framework's services: share text and store link, ad ids and
/// signatures, analytics keys (the last three scrambled).
void zen_callback();
