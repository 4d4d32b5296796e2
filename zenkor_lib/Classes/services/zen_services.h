// The host services that the framework's initialisation and scene stack call into: the ad
// set-up, the device report and the scene event log.
#pragma once

/// Sets up the ad rotation at initialisation: runs the game's configuration callback if it
/// has not run yet, and with a host bridge installed requires the analytics key ("need run data
/// set" and the engine ends without one). Without a bridge the services are off (logged).
void __zen_init_ad();
/// Posts the device report to the report server; the reply is applied when it arrives. Without
/// a host bridge nothing is posted (logged).
void zen_manager_send();
/// Reports that the scene name was created, pushed, popped to or replaced: ends the timed
/// event of the previous scene and starts one for this one (only while an analytics key is set).
void zen_platform_log_scene_event(const char* name);

#include "services/zen_ad.h"
#include "services/zen_app_events.h"
#include "services/zen_bridge.h"
#include "services/zen_config.h"
#include "services/zen_http.h"
#include "services/zen_share.h"
