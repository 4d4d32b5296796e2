// Opens the desktop window through the desktop module beside the program.
#pragma once

#include <functional>

namespace pomaria::host {

/// Loads the desktop module from the program's own folder and runs the program in its window
/// (as runDesktop does); -1 with a line on standard error when the module cannot be loaded or
/// no window could be opened.
int runDesktopFromModule(int frameWidth, int frameHeight, const std::function<bool()>& launch);

}  // namespace pomaria::host
