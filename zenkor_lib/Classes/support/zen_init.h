// The framework's one-time initialisation: the framework's scheduler, the ad set-up, the
// texture format, the layout settings and the device report.
#pragma once

/// Initialises the framework for the running engine; only the first call of an engine run
/// acts (a director torn down lets the next one be initialised again).
void zen_init();

/// True once zen_init has run for the current engine run.
bool zen_init_has_run();
