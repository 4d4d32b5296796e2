// The device report and remote configuration: a POST of a GBK key-value form through the
// engine's HTTP client, the reply parsed into a key-value map, and the report's reply applied
// to the ad configuration, the promotion list and the stop switch.
//
// The reply can stop and reconfigure the app, so it is taken only from a verified peer: https
// (the certificate checked, as the HTTP client always does) to any address, plain http only to
// 127.0.0.0/8 and [::1]. Other addresses are refused before anything is sent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "trellis/base/ref.h"

namespace trellis {
struct HttpResponse;
}

/// A parsed reply: key to value, plus "__time__" and "__httpcode__".
using ZenHttpReply = std::map<std::string, std::string>;
/// A member function receiving a reply with the user value of its request.
using ZenHttpCallback = void (trellis::Ref::*)(void* user, ZenHttpReply& reply);

/// Converts a member function of T (a Ref subclass) to ZenHttpCallback.
template <class T>
ZenHttpCallback zenHttpCallback(void (T::*fn)(void*, ZenHttpReply&)) {
    return static_cast<ZenHttpCallback>(fn);
}

/// One request in flight: owned by the request until its reply (or its abandonment).
struct ZenHttpPost {
    trellis::RefPtr<trellis::Ref> target;  ///< retained until the reply
    ZenHttpCallback callback = nullptr;
    void* user = nullptr;
    int64_t startMicros = 0;  ///< zen_now() when the request started
};

/// The object whose member functions receive the report's replies.
class ZenHttpManager : public trellis::Ref {
public:
    /// A new, autoreleased manager.
    static ZenHttpManager* create();
    /// The engine's completion of a request: parses the reply and calls the request's callback.
    static void onHttpPostDone(ZenHttpPost& post, const trellis::HttpResponse& response);
    /// Applies a report reply: stop switch, ad configuration, promotion list.
    void onManagerPostDone(void* user, ZenHttpReply& reply);
    /// Ends the engine (scheduled by the stop switch).
    void onManagerPostDoneHalt(float dt);
};

/// Parses a reply body into a map, adding "__time__" (seconds, 0.5 when negative, at most 120)
/// and "__httpcode__" unless the server sent them.
ZenHttpReply zen_http_parse_reply(const std::string& body, double seconds, long code);
/// True when url may carry the report: https to any host, http only to a loopback address.
bool zen_http_url_allowed(const std::string& url);
/// POSTs params (GBK keys and values) as a percent-encoded UTF-8 form, keys in byte order, with
/// a 10 s connect time-out; the reply goes to target's callback. Returns the request id, or 0
/// when the address is refused.
uint64_t zen_http_send_post_gbk(const std::string& url,
                                const std::map<std::string, std::string>& params,
                                trellis::Ref* target, ZenHttpCallback callback, void* user);
/// The form body of params: key=value pairs in ascending byte order of the keys, joined by "&",
/// each side converted from GBK to percent-encoded UTF-8.
std::string zen_http_form_body(const std::map<std::string, std::string>& params);
/// The device report's 17 keys and their GBK values, read from the host.
std::map<std::string, std::string> zen_device_report();
/// The report server's address: $POMARIA_REPORT_URL, the configuration file, or the built-in.
std::string zen_report_url();
/// The stop key the reply is tested for.
std::string zen_stop_key();
/// The go-on value of the stop key.
std::string zen_stop_go_on_value();
/// Forgets that a reply rebuilt the promotion list (for tests).
void zen_http_reset();
