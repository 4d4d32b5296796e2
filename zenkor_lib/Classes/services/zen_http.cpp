/*
 * Posts the device report and applies the reply to the stop switch, the ad settings and the
 * promotion list. zen_manager_send collects the host's values and hands them to
 * zen_http_send_post_gbk, which checks the address, encodes the form and ties a ZenHttpPost to the
 * completion closure. When the response arrives, onHttpPostDone parses it into a map and calls the
 * target's member function, which for the report is onManagerPostDone. The host bridge has to be
 * installed before zen_manager_send, or nothing is posted.
 */
#include "services/zen_http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "services/zen_ad.h"
#include "services/zen_bridge.h"
#include "services/zen_config.h"
#include "services/zen_services.h"
#include "support/zen_datetime.h"
#include "support/zen_encoding.h"
#include "support/zen_random.h"
#include "support/zen_scramble.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/core/scheduler.h"
#include "trellis/services/http_client.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr const char* kTag = "ZenHttp";
/// The built-in report address, scrambled: a loopback one, so a fresh install sends nothing off
/// the machine until the host names a server.
constexpr const char* kScrambledReportUrl = "dYiPkmNfZm93g4GKj5idp7e1wsbR0NYeJCkkPDo5DlhSZGp0fQ==";
/// The words the stop key and its go-on value are built from.
constexpr const char* kStopWord = "halt";
constexpr const char* kGoOnWord = "carry";
constexpr size_t kLongestLine = 1022;  // a line of 1023 characters or more ends the reading
constexpr double kLongestSeconds = 120.0;
constexpr long kConnectTimeoutMs = 10000;

bool g_listRebuiltOnce = false;

// Each round encodes the output of the round before, so a reply has to carry the thrice-encoded
// text to match; the plain word does not.
std::string scrambledThrice(const char* word) {
    std::string s = word;
    for (int i = 0; i < 3; ++i) s = zenBase64Encode(s.data(), static_cast<int>(s.size()));
    return s;
}

// A decimal integer as the reply gives it; text that is not a whole int in range reads as 0.
int replyInt(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a minus sign but no plus sign, so the plus is skipped here: "+5" gives 5,
    // while "12a" stops before the end and gives 0.
    if (begin != end && *begin == '+') ++begin;
    auto [at, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && at == end ? value : 0;
}

// Checks the text alone, without a name lookup: it needs four dot-separated numbers of at most
// three characters, the first being 127. "127.1" has two parts and fails, and "localhost" fails
// because its first part is not a number.
bool isLoopbackIpv4(std::string_view host) {
    int parts = 0;
    int first = -1;
    while (!host.empty()) {
        size_t dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        int value = -1;
        auto [at, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() ||
            at != part.data() + part.size() || value > 255)
            return false;
        if (parts == 0) first = value;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
        if (host.empty()) return false;  // a trailing dot
    }
    return parts == 4 && first == 127;
}

// The promotion index of a key "promote_<i>_appid", or -1.
int promotionIndexOf(const std::string& key) {
    constexpr std::string_view prefix = "promote_", suffix = "_appid";
    // At least one character must stand between prefix and suffix (8 + 6 = 14), so the 15
    // characters of "promote_0_appid" are the shortest key that passes.
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    std::string_view digits(key.data() + prefix.size(), key.size() - prefix.size() - suffix.size());
    // Without this test "promote_01_appid" would read as index 1, and promotionsOf would then look
    // for its other fields under "promote_1".
    if (digits.size() > 1 && digits[0] == '0') return -1;  // not how an index is written
    int i = -1;
    auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    return ec == std::errc() && at == digits.data() + digits.size() && i >= 0 ? i : -1;
}

// The promotions of a reply with indices below count, in index order; entries missing any of
// their six keys are left out. Looks only at the keys the reply has, so a huge count costs
// nothing.
std::vector<ZEN_PROMOTION> promotionsOf(const ZenHttpReply& reply, int count) {
    std::vector<std::pair<int, ZEN_PROMOTION>> found;
    for (const auto& [key, value] : reply) {
        int i = promotionIndexOf(key);
        // A zero or negative count rejects every index, so the result is empty.
        if (i < 0 || i >= count) continue;
        std::string base = "promote_" + std::to_string(i);
        ZEN_PROMOTION p;
        p.appId = value;
        bool complete = true;
        for (auto [suffix, field] : {std::pair{"_yesbtn", &ZEN_PROMOTION::yes},
                                     {"_nobtn", &ZEN_PROMOTION::no},
                                     {"_title", &ZEN_PROMOTION::title},
                                     {"_text", &ZEN_PROMOTION::text},
                                     {"_url", &ZEN_PROMOTION::url}}) {
            // The first missing field ends the search and the partly filled entry is dropped, so a
            // caller gets promotions with all their fields present, though a field's text may be
            // empty.
            auto it = reply.find(base + suffix);
            if (it == reply.end()) {
                complete = false;
                break;
            }
            p.*field = it->second;
        }
        if (complete) found.emplace_back(i, std::move(p));
    }
    // The map walks its keys as text, where "promote_10_appid" comes before "promote_2_appid";
    // sorting by the parsed number restores the index order.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ZEN_PROMOTION> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// Changes just the settings the reply names; the others keep their current values, and the whole
// configuration is then saved.
void applyAdConfig(const ZenHttpReply& reply) {
    ZEN_AD_CONFIG& c = zen_ad_config();
    auto serverAd = reply.find("server_ad");
    if (serverAd != reply.end()) c.serverAd = serverAd->second == "true";
    for (const auto& [key, field] : zen_ad_int_keys()) {
        auto it = reply.find(key);
        // A key that is present with unreadable text stores 0 and does not keep the old value.
        if (it != reply.end()) c.*field = replyInt(it->second);
    }
    zen_ad_config_save();
    trellis::SettingsStore::shared().flush();
}

}  // namespace

// The caller gets no ownership: a manager needed past the next draining of the autorelease pool
// must be retained, as ZenHttpPost::target does for a request.
ZenHttpManager* ZenHttpManager::create() {
    auto* m = new ZenHttpManager();
    m->autorelease();
    return m;
}

ZenHttpReply zen_http_parse_reply(const std::string& body, double seconds, long code) {
    ZenHttpReply reply;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        size_t length = end - at;
        if (length > kLongestLine) break;
        if (length > 0) {
            std::string line = body.substr(at, length);
            size_t eq = line.find('=');
            // A line without "=" becomes a key with an empty value. In both branches emplace keeps
            // the first of repeated keys.
            if (eq == std::string::npos)
                reply.emplace(std::move(line), std::string());
            else
                reply.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        // For a last line without a line feed, end is the body's size, so this steps past it and
        // the loop ends.
        at = end + 1;
    }
    // Written as a negated comparison because each ordered comparison with NaN is false; "seconds
    // < 0.0" would let NaN through.
    if (!(seconds >= 0.0)) seconds = 0.5;  // a clock that went back (or NaN)
    if (seconds > kLongestSeconds) seconds = kLongestSeconds;
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    reply.emplace("__time__", text);
    reply.emplace("__httpcode__", std::to_string(code));
    return reply;
}

void ZenHttpManager::onHttpPostDone(ZenHttpPost& post, const trellis::HttpResponse& response) {
    double seconds = static_cast<double>(zen_now() - post.startMicros) / 1000000.0;
    ZenHttpReply reply = zen_http_parse_reply(response.body, seconds, response.code);
    // Moving the reference into a local keeps the target alive during the callback even when the
    // request held the last reference.
    trellis::RefPtr<trellis::Ref> target = std::move(post.target);  // released after the call
    // zenHttpCallback casts the member pointer down to Ref, so the target must really be an object
    // of the class the function belongs to; any other object makes this call undefined. With a
    // null target or callback the reply is dropped.
    if (target && post.callback) (target.get()->*post.callback)(post.user, reply);
}

void ZenHttpManager::onManagerPostDone(void* /*user*/, ZenHttpReply& reply) {
    auto stop = reply.find(zen_stop_key());
    // The stop switch is tested before anything is applied, so a stopping reply leaves settings
    // and promotions untouched. A missing key lets the app go on, as does the go-on value; any
    // other value, even an empty one, stops it.
    if (stop != reply.end() && stop->second != zen_stop_go_on_value()) {
        float delay = 5.f + zen_rand_float(0.f, 5.f);
        trellis::logErrorf(kTag, "the report server stops the app in %.1f s", delay);
        trellis::Director::instance().scheduler().scheduleOnce(
            this, trellis::timerFn(&ZenHttpManager::onManagerPostDoneHalt), delay);
        return;
    }
    applyAdConfig(reply);
    auto alert = reply.find("alert_count");
    auto size = reply.find("promote_infos_size");
    int count = size == reply.end() ? 0 : replyInt(size->second);
    // Alerts count as on unless the reply says exactly "0"; a missing key leaves them on.
    bool alertsOn = alert == reply.end() || alert->second != "0";
    if (!alertsOn || count == 0) return;
    // Replaces the whole list and does not merge. A reply with alerts off or a count of 0 has
    // returned above, so the earlier list stays.
    zen_ad_promotions() = promotionsOf(reply, count);
    // Later replies still replace the list but do not show it again until zen_http_reset. The flag
    // is set before the call, so a nested reply could not repeat it.
    if (!g_listRebuiltOnce) {
        g_listRebuiltOnce = true;
        __zen_show_my_multi_ad();
    }
}

void ZenHttpManager::onManagerPostDoneHalt(float /*dt*/) {
    trellis::Director::instance().end();
}

bool zen_http_url_allowed(const std::string& url) {
    size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // Schemes are case-insensitive, so "HTTPS" must pass like "https". The cast to unsigned char
    // is needed because tolower is undefined for negative values other than EOF.
    for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    std::string_view rest(url);
    rest.remove_prefix(colon + 3);
    // Cutting at the first "/", "?" or "#" keeps text from the path or query out of the host test.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;  // user info hides the host
    std::string_view host;
    // Bracketed hosts are handled first, because the port cut below stops at the first colon and
    // would split an IPv6 address.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        // Only the spelling "::1" matches, and just a port or nothing may follow the bracket.
        return host == "::1" && (close + 1 == authority.size() || authority[close + 1] == ':');
    }
    host = authority.substr(0, authority.find(':'));
    return isLoopbackIpv4(host);
}

std::string zen_http_form_body(const std::map<std::string, std::string>& params) {
    std::string body;
    for (const auto& [key, value] : params) {  // std::map orders keys bytewise
        if (!body.empty()) body += '&';
        // Key and value are encoded separately before joining, so an "&" or "=" inside either one
        // is not taken for a separator.
        body += zen_gbk_to_url_utf8(key) + "=" + zen_gbk_to_url_utf8(value);
    }
    return body;
}

uint64_t zen_http_send_post_gbk(const std::string& url,
                                const std::map<std::string, std::string>& params,
                                trellis::Ref* target, ZenHttpCallback callback, void* user) {
    // On refusal the callback is not called, so a caller waiting for a reply has to test for the
    // return value 0.
    if (!zen_http_url_allowed(url)) {
        trellis::logErrorf(kTag, "refused to post to %s: only https, or http to a loopback address",
                           url.c_str());
        return 0;
    }
    // The closure below shares ownership of this object, so the target stays retained for as long
    // as the client keeps the closure, or until the reply moves it out.
    auto post = std::make_shared<ZenHttpPost>();
    post->target = trellis::RefPtr<trellis::Ref>(target);
    post->callback = callback;
    post->user = user;
    // Taken before the form is encoded, so "__time__" includes the encoding as well as the
    // transfer.
    post->startMicros = zen_now();
    trellis::HttpRequest request;
    request.url = url;
    request.body = zen_http_form_body(params);
    request.connectTimeoutMs = kConnectTimeoutMs;
    return trellis::HttpClient::shared().post(std::move(request),
                                              [post](const trellis::HttpResponse& response) {
                                                  ZenHttpManager::onHttpPostDone(*post, response);
                                              });
}

std::map<std::string, std::string> zen_device_report() {
    static const std::pair<const char*, const char*> kGetters[] = {
        {"app_id", "getAppID"},
        {"device_id", "getDeviceID"},
        {"device_manufacturer", "getManufacturer"},
        {"device_model", "getAndroidModelType"},
        {"exe_file", "getExeFile"},
        {"app_title", "getAppTitle"},
        {"app_version", "getAppVersionName"},
        {"os_type", "getAndroidOSType"},
        {"os_version", "getAndroidOSVersion"},
        {"os_lang", "getLanguage"},
        {"os_country", "getCountry"},
        {"os_timezone", "getTimezoneInMinute"},
        {"os_localedate", "getLocaleDate"},
        {"os_localetime", "getLocaleTime"},
        {"os_localeweekday", "getLocaleWeekDay"},
    };
    std::map<std::string, std::string> report;
    // A getter that fails gives an empty string, so its key is still sent with an empty value. The
    // text goes to GBK here because zen_http_form_body expects GBK and converts it to UTF-8.
    for (const auto& [key, getter] : kGetters)
        report[key] = zen_wchar_to_gbk(zen_bridge_get_wstring(getter));
    report["zen_major"] = "2";
    report["zen_minor"] = "140";
    return report;
}

std::string zen_report_url() {
    // The override is returned as it stands, so it still has to pass zen_http_url_allowed; an
    // empty "report_url=" line in the file leads to a refused post, not to the built-in address.
    if (auto url = zen_config_override(kOverrideReportUrl)) return *url;
    return zenBase64Decode(kScrambledReportUrl);
}

std::string zen_stop_key() {
    return scrambledThrice(kStopWord);
}

std::string zen_stop_go_on_value() {
    return scrambledThrice(kGoOnWord);
}

void zen_manager_send() {
    if (zen_bridge() == nullptr) {
        trellis::logError(kTag, "no host bridge: the device report is not sent");
        return;
    }
    // The request's reference is what keeps this manager alive until the reply, since nothing else
    // here retains it.
    ZenHttpManager* manager = ZenHttpManager::create();
    zen_http_send_post_gbk(zen_report_url(), zen_device_report(), manager,
                           zenHttpCallback(&ZenHttpManager::onManagerPostDone), nullptr);
}

// Resets the flag alone; the promotion list and the ad configuration keep what earlier replies
// gave them.
void zen_http_reset() {
    g_listRebuiltOnce = false;
}
