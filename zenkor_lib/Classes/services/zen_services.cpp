// Placeholders until the host services land: nothing is set up, posted or logged yet.
#include "services/zen_services.h"

void __zen_init_ad() {}

void zen_manager_send() {}

void zen_platform_log_scene_event(const char* /*name*/) {}
