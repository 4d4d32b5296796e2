// What the host tells the program about its life: launched, gone to the background, back.
#pragma once

namespace trellis {

/// The program's handler of host life events (the game's application object implements it).
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    /// The engine is ready: set the view up and run the first scene. False aborts the launch.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The program went to the background.
    virtual void applicationDidEnterBackground() = 0;
    /// The program is about to come back to the foreground.
    virtual void applicationWillEnterForeground() = 0;
};

}  // namespace trellis
