// The one symbol the program looks up in the desktop module.
#pragma once

#include <functional>

/// The module's name for pomaria::host::runDesktop (same arguments and answer; launch is not
/// null). C linkage, so that the program finds it by this name.
extern "C" int pomaria_run_desktop(int frameWidth, int frameHeight,
                                   const std::function<bool()>* launch);
