// The game's configuration callback and the host's overrides of configured values.
//
// The framework references no game symbol: the game registers its configuration callback
// (the function that calls zen_set_share_url_android, zen_set_android_admob and
// zen_set_collect_run_data_android) with zen_set_config_callback, and call_zen_callback runs it
// once, the first time a service needs a setting.
//
// After the callback, the host may override configured values from the configuration file
// "services.txt" in the writable folder (lines "key=value", "#" starts a comment line), and the
// report address from $POMARIA_REPORT_URL, which wins over the file. The keys are kOverride*.
// The file's values are plain text; the ad id, signature and analytics key are scrambled on the
// way in, so the getters hand the host the same form as the built-in values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The game's configuration callback.
using ZenConfigCallback = void (*)();

/// Registers the callback call_zen_callback runs (null forgets it; a second one replaces it).
void zen_set_config_callback(ZenConfigCallback callback);
/// Runs the registered callback on its first call with a callback registered, then applies the
/// host's overrides; later calls do nothing.
void call_zen_callback();
/// True once the configuration callback has run.
bool zen_config_callback_done();
/// Forgets that the callback ran and the overrides read, so the next call_zen_callback runs it
/// again (for tests and a host that restarts the library).
void zen_config_reset();

/// Keys of the configuration file.
inline constexpr std::string_view kOverrideReportUrl = "report_url";
inline constexpr std::string_view kOverrideAdmobId = "admob_id";
inline constexpr std::string_view kOverrideAdmobSign = "admob_sign";
inline constexpr std::string_view kOverrideRunDataKey = "run_data_key";
inline constexpr std::string_view kOverrideShareUrl = "share_url";
/// Name of the configuration file in the writable folder.
inline constexpr std::string_view kConfigFileName = "services.txt";

/// The host's override of a configured value (plain text), if any: $POMARIA_REPORT_URL for the
/// report address, otherwise the configuration file's line for key. The file is read once.
std::optional<std::string> zen_config_override(std::string_view key);
