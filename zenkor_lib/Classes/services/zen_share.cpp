/*
 * Keeps the game's share name, store link and analytics key in file-level state and turns them
 * into calls on the host bridge. The name and link must be stored before a share message can be
 * built, and the key before events are sent. A share passes from the GBK or UTF-8 entry to one
 * "share" event, one message built from the stored parts, and a saved PNG whose path goes to the
 * host. Scene events form a chain: starting one closes the one before, so the open scene's name is
 * held between calls.
 */
#include "services/zen_share.h"

#include <cstring>

#include "layout/zen_screen.h"
#include "services/zen_bridge.h"
#include "services/zen_config.h"
#include "services/zen_services.h"
#include "support/zen_diag.h"
#include "support/zen_encoding.h"
#include "support/zen_scramble.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/render/image.h"
#include "trellis/services/file_utils.h"

namespace {

constexpr const char* kTag = "ZenShare";

std::string g_shareName;
std::string g_shareLink;
// The last message built; zen_get_share_msg falls back to it when the name or link is missing.
std::string g_shareMsg;
// The first byte doubles as the analytics switch, so no separate flag can disagree with the key.
char g_runDataKey[kZenRunDataKeyCapacity] = {};
char g_lastScene[kZenLastSceneCapacity] = {};

// Copies text into a fixed buffer with its terminating zero; refuses (with a log line) text that
// does not fit, leaving the buffer as it was.
bool copyInto(char* buffer, size_t capacity, const std::string& text, const char* what) {
    // The + 1 counts the terminating zero: a 256-byte buffer takes 255 bytes of text and refuses
    // 256.
    if (text.size() + 1 > capacity) {
        trellis::logErrorf(kTag, "%s of %zu bytes refused: at most %zu fit", what, text.size(),
                           capacity - 1);
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool analyticsOn() {
    return g_runDataKey[0] != '\0';
}

}  // namespace

bool zen_scramble_round_trips(const std::string& text) {
    std::string decoded = zenBase64Decode(text);
    // The comparison is exact, so text that decodes but is not written just as the encoder writes
    // it fails. The size is passed because decoded bytes may include zeros.
    return zenBase64Encode(decoded.data(), static_cast<int>(decoded.size())) == text;
}

void zen_set_share_url_android(const char* name, const char* link) {
    std::string l = link ? link : "";
    // A match only shows the message; the link is still stored below.
    if (l.find("itunes.apple.com") != std::string::npos ||
        l.find("apps.apple.com") != std::string::npos)
        zen_msg_utf8("ERROR", "can't use app store on play store.");
    // A null name or link becomes empty, which zen_get_share_msg takes as not configured.
    g_shareName = name ? name : "";
    g_shareLink = l;
}

void zen_set_share_url_iphone(const char* /*name*/, const char* /*link*/) {}

std::string zen_get_share_game_name() {
    return g_shareName;
}

std::string zen_get_share_url() {
    return g_shareLink;
}

void zen_set_collect_run_data_android(const char* key) {
    std::string k = key ? key : "";
    // Tested before storing, so a malformed key leaves the previous one in place.
    if (!zen_scramble_round_trips(k)) {
        zen_msg_utf8("invalid", "zen_set_collect_run_data_android的key参数");
        trellis::Director::instance().end();
        return;
    }
    zen_store_collect_run_data_key(k);
}

void zen_set_collect_run_data_iphone(const char* /*key*/) {}

std::string zen_get_collect_run_data_key() {
    return g_runDataKey;
}

// Does no round-trip test, so the caller answers for the key's form. An empty key turns analytics
// off.
bool zen_store_collect_run_data_key(const std::string& key) {
    return copyInto(g_runDataKey, sizeof g_runDataKey, key, "analytics key");
}

std::string zen_get_share_msg() {
    if (g_shareName.empty() || g_shareLink.empty()) {
        const char* m =
            "please call zen_set_share_url_android() or zen_set_share_url_iphone() first.";
        // The text serves as title and body; it goes through "%s" so that it is not read as a
        // format.
        zen_msg_utf8(m, "%s", m);
        return g_shareMsg;
    }
    g_shareMsg = "Check out " + g_shareName + " on Google Play! " + g_shareLink;
    return g_shareMsg;
}

void zen_share_screen_gbk(const char* text) {
    zen_share_image_gbk(text ? text : "", zen_screen_image());
}

void zen_share_screen_utf8(const char* text) {
    zen_share_image_utf8(text ? text : "", zen_screen_image());
}

void zen_share_image_utf8(const char* /*text*/, trellis::Image* image) {
    // The event is dropped while analytics is off; sharing goes ahead either way.
    zen_platform_log_run_data_event("share");
    zen_platform_share_image(zen_get_share_msg(), image);
}

void zen_share_image_gbk(const char* text, trellis::Image* image) {
    std::string utf8 = zen_gbk_to_utf8(text ? text : "");
    zen_share_image_utf8(utf8.c_str(), image);
}

void zen_platform_share_image(const std::string& message, trellis::Image* image) {
    call_zen_callback();
    std::string path = zen_platform_getSDCardPath("share.png");
    if (!path.empty() && image != nullptr) {
        // Only a path ending in .png or .PNG is written: "/a/share.png" gives ".png", while a path
        // without a dot gives an empty extension and is refused.
        size_t dot = path.rfind('.');
        std::string ext = dot == std::string::npos ? "" : path.substr(dot);
        if (ext == ".png" || ext == ".PNG") {
            // From here on an empty path means no picture, so a failed save clears it and the host
            // gets null instead of the path of a file that was not written.
            if (!image->savePng(path, false)) path.clear();
        } else {
            trellis::logErrorf(kTag, "cannot save a picture as %s", path.c_str());
            path.clear();
        }
    } else if (image == nullptr) {
        path.clear();  // nothing was saved there
    }
    // The host is called even when no picture was saved; the message fills both of the first two
    // arguments.
    zen_bridge_call(ZenBridgeTarget::Admob, "doShare",
                    {ZenBridgeValue::of(message), ZenBridgeValue::of(message),
                     path.empty() ? ZenBridgeValue::null() : ZenBridgeValue::of(path)});
}

std::string zen_platform_getSDCardPath(const char* name) {
    ZenBridgeValue v =
        zen_bridge_call(ZenBridgeTarget::Admob, "getSDCardPath", {ZenBridgeValue::ofText(name)});
    // Any other kind of result counts as no path, so callers need only test for empty.
    return v.kind == ZenBridgeValue::Kind::String ? v.text : std::string();
}

void zen_platform_rate(const std::string& name, const std::string& link) {
    zen_bridge_call(ZenBridgeTarget::Admob, "showRate",
                    {ZenBridgeValue::of(name), ZenBridgeValue::of(link)});
}

void zen_platform_confirm_ad(const std::string& title, const std::string& text,
                             const std::string& link, const std::string& yes,
                             const std::string& no) {
    zen_bridge_call(ZenBridgeTarget::Admob, "showAd",
                    {ZenBridgeValue::of(title), ZenBridgeValue::of(text), ZenBridgeValue::of(link),
                     ZenBridgeValue::of(yes), ZenBridgeValue::of(no)});
}

void zen_platform_log_run_data_event(const char* name) {
    if (!analyticsOn()) return;
    // The flag is false here and true for scene events, which are closed later with
    // "doLogEventEndTimed".
    zen_bridge_call(ZenBridgeTarget::Admob, "doLogEvent",
                    {ZenBridgeValue::ofText(name), ZenBridgeValue::of(false)});
}

void zen_platform_log_scene_event(const char* name) {
    if (!analyticsOn()) return;
    std::string n = name ? name : "";
    // Refused before any host call: a name that could not be kept could not be used to close its
    // timed event later. The scene already open stays open.
    if (n.size() + 1 > sizeof g_lastScene) {
        trellis::logErrorf(kTag, "scene name of %zu bytes refused: at most %zu fit", n.size(),
                           sizeof g_lastScene - 1);
        return;
    }
    // Going from "menu" to "level" ends "menu" and then starts "level"; the first scene has
    // nothing to end.
    if (g_lastScene[0] != '\0')
        zen_bridge_call(ZenBridgeTarget::Admob, "doLogEventEndTimed",
                        {ZenBridgeValue::of(std::string(g_lastScene))});
    zen_bridge_call(ZenBridgeTarget::Admob, "doLogEvent",
                    {ZenBridgeValue::of(n), ZenBridgeValue::of(true)});
    // Recorded last, because the end event above still needs the old name.
    copyInto(g_lastScene, sizeof g_lastScene, n, "scene name");
}

std::string zen_get_last_scene() {
    return g_lastScene;
}

// An open timed event is forgotten without an end call to the host.
void zen_share_reset() {
    g_shareName.clear();
    g_shareLink.clear();
    g_shareMsg.clear();
    g_runDataKey[0] = '\0';
    g_lastScene[0] = '\0';
}
