// Share, rate, the promotion dialog call and the analytics events: the host services the game
// configures once in its configuration callback.
#pragma once

#include <string>

namespace trellis {
class Image;
}

/// Capacity of the analytics key's buffer in bytes, the terminating zero included.
inline constexpr size_t kZenRunDataKeyCapacity = 256;
/// Capacity of the last scene's name in bytes, the terminating zero included.
inline constexpr size_t kZenLastSceneCapacity = 128;

/// Stores the game's display name and store link for share messages and the rate prompt;
/// shows "can't use app store on play store." first when the link is the other platform's store.
void zen_set_share_url_android(const char* name, const char* link);
/// Does nothing on this platform.
void zen_set_share_url_iphone(const char* name, const char* link);
/// The stored game name.
std::string zen_get_share_game_name();
/// The stored store link.
std::string zen_get_share_url();

/// Takes the analytics key in scrambled form and keeps it when it survives an exact decode and
/// encode round trip; otherwise shows "invalid" and ends the engine. A key that does not fit its
/// buffer is refused with a log line and not kept.
void zen_set_collect_run_data_android(const char* key);
/// Does nothing on this platform.
void zen_set_collect_run_data_iphone(const char* key);
/// The analytics key as given (scrambled), empty while analytics is off.
std::string zen_get_collect_run_data_key();
/// Keeps a key in scrambled form as it is (the host's override, scrambled by the caller); false,
/// with a log line, when it does not fit.
bool zen_store_collect_run_data_key(const std::string& key);
/// True when an exact scramble round trip of text gives text back.
bool zen_scramble_round_trips(const std::string& text);

/// "Check out " + name + " on Google Play! " + link; before configuration, shows a message and
/// returns the previous message (empty at first).
std::string zen_get_share_msg();
/// Shares a snapshot of the screen with a GBK text (null counts as empty).
void zen_share_screen_gbk(const char* text);
/// Shares a snapshot of the screen with a UTF-8 text (null counts as empty).
void zen_share_screen_utf8(const char* text);
/// Logs the event "share" and shares image with the built share message (text does not enter
/// it; it is taken for the host's future use).
void zen_share_image_utf8(const char* text, trellis::Image* image);
/// zen_share_image_utf8 after converting text from GBK.
void zen_share_image_gbk(const char* text, trellis::Image* image);
/// Saves image (when given) as RGB at the host's writable path for "share.png" and hands message
/// and path to the host's "doShare" (a null path when the host gives none).
void zen_platform_share_image(const std::string& message, trellis::Image* image);
/// The host's writable path for a file name; empty when the host gives none.
std::string zen_platform_getSDCardPath(const char* name);

/// Asks the host to show the rate prompt for the game name and store link.
void zen_platform_rate(const std::string& name, const std::string& link);
/// Asks the host to show the promotion dialog.
void zen_platform_confirm_ad(const std::string& title, const std::string& text,
                             const std::string& link, const std::string& yes,
                             const std::string& no);

/// Sends a named analytics event while an analytics key is set.
void zen_platform_log_run_data_event(const char* name);
/// The name of the scene whose timed event is open; empty when none.
std::string zen_get_last_scene();
/// Clears the share, analytics and last-scene state (for tests).
void zen_share_reset();
