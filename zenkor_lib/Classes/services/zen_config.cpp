/*
 * Runs the game's registered configuration callback once and then lays the host's plain-text
 * overrides over the values it stored. Control goes from call_zen_callback through the callback
 * into applyOverrides, which looks up the ad, analytics and share settings with
 * zen_config_override. The first lookup that needs the file parses it into a map that later
 * lookups share. Until a callback is registered, call_zen_callback has no effect and applies no
 * overrides.
 */
#include "services/zen_config.h"

#include <cstdlib>
#include <map>

#include "services/zen_ad.h"
#include "services/zen_share.h"
#include "support/zen_scramble.h"
#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace {

constexpr const char* kTag = "ZenConfig";

ZenConfigCallback g_callback = nullptr;
bool g_callbackDone = false;
bool g_fileRead = false;
// The transparent comparator lets find take a string_view without building a string for it.
std::map<std::string, std::string, std::less<>> g_fileValues;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

void readConfigFile() {
    // Set before the attempt, so a missing or unreadable file also counts as read and is not tried
    // again until zen_config_reset.
    g_fileRead = true;
    std::string path = trellis::FileUtils::shared().writablePath() + std::string(kConfigFileName);
    if (!trellis::FileUtils::regularFileExists(path)) return;
    std::string error;
    auto bytes = trellis::FileUtils::readWholeFile(path, &error);
    if (!bytes) {
        trellis::logErrorf(kTag, "cannot read %s: %s", path.c_str(), error.c_str());
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            trellis::logErrorf(kTag, "%s: a line without \"=\" ignored", path.c_str());
            continue;
        }
        // The split is at the first "=", so "a = b=c" gives key "a" and value "b=c". For a
        // repeated key emplace keeps the first line's value.
        g_fileValues.emplace(std::string(trimmed(line.substr(0, eq))),
                             std::string(trimmed(line.substr(eq + 1))));
    }
}

// The file holds plain text; the buffers hold the scrambled form the configuration callback
// hands over, so the getters give the host one form whichever source a value came from.
std::string scrambledForm(const std::string& plain) {
    return zenBase64Encode(plain.data(), static_cast<int>(plain.size()));
}

void applyOverrides() {
    auto id = zen_config_override(kOverrideAdmobId);
    auto sign = zen_config_override(kOverrideAdmobSign);
    // Both values are stored in one call, so the one without an override is passed on as its
    // getter gives it, without a second scrambling.
    if (id || sign)
        zen_store_admob(id ? scrambledForm(*id) : zen_get_admob_id(),
                        sign ? scrambledForm(*sign) : zen_get_admob_sign());
    if (auto key = zen_config_override(kOverrideRunDataKey))
        zen_store_collect_run_data_key(scrambledForm(*key));
    if (auto link = zen_config_override(kOverrideShareUrl))
        zen_set_share_url_android(zen_get_share_game_name().c_str(), link->c_str());
}

}  // namespace

void zen_set_config_callback(ZenConfigCallback callback) {
    g_callback = callback;
}

void call_zen_callback() {
    if (g_callbackDone || g_callback == nullptr) return;
    g_callbackDone = true;  // set first: the callback's own calls may come back here
    g_callback();
    applyOverrides();
}

bool zen_config_callback_done() {
    return g_callbackDone;
}

// The registered callback itself is kept, so the game need not register it again.
void zen_config_reset() {
    g_callbackDone = false;
    g_fileRead = false;
    g_fileValues.clear();
}

std::optional<std::string> zen_config_override(std::string_view key) {
    if (key == kOverrideReportUrl) {
        const char* env = std::getenv("POMARIA_REPORT_URL");
        // An empty variable counts as unset, and the lookup goes on to the file.
        if (env && *env) return std::string(env);
    }
    if (!g_fileRead) readConfigFile();
    auto it = g_fileValues.find(key);
    if (it == g_fileValues.end()) return std::nullopt;
    return it->second;
}
