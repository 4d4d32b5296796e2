// The device report's reply: key=value lines that set the ad configuration and the promotion
// list. The parser keeps the first value of each key from the lines before the first over-long
// one, and always adds the reply's time and HTTP code; writing the parsed reply back as lines
// and parsing that gives the same reply. Applied (without its stop switch), the reply leaves
// only complete promotions of indices below the count it gives.
#include <string>

#include "fuzz_support.h"
#include "services/zen_ad.h"
#include "services/zen_http.h"
#include "trellis/base/ref.h"

namespace {

constexpr double kSeconds = 1.5;
constexpr long kCode = 200;

// The reply as the server could have sent it: one line per key.
std::string linesOf(const ZenHttpReply& reply) {
    std::string body;
    for (const auto& [key, value] : reply) {
        // A key without a value is written alone, as it may have come, so no line grows.
        body += value.empty() && !key.empty() ? key : key + "=" + value;
        body += '\n';
    }
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    pomaria::fuzz::useScratchSettings();
    const std::string body(reinterpret_cast<const char*>(data), size);
    ZenHttpReply reply = zen_http_parse_reply(body, kSeconds, kCode);
    FUZZ_CHECK(reply.count("__time__") && reply.count("__httpcode__"),
               "a reply always has its time and code");
    for (const auto& [key, value] : reply) {
        FUZZ_CHECK(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos,
                   "keys and values are parts of one line");
        FUZZ_CHECK(key.find('=') == std::string::npos, "a key ends at the first equals sign");
        if (key == "__time__" || key == "__httpcode__") continue;
        const std::string line = "\n" + key;
        FUZZ_CHECK(("\n" + body).find(line) != std::string::npos, "every key starts a line");
    }
    FUZZ_CHECK(zen_http_parse_reply(linesOf(reply), kSeconds, kCode) == reply,
               "a re-read equals what was written");

    // Applied as the report's reply, minus the stop switch (which would end the engine).
    reply.erase(zen_stop_key());
    trellis::AutoreleasePool pool;
    zen_ad_promotions().clear();
    ZenHttpManager::create()->onManagerPostDone(nullptr, reply);
    int count = 0;
    if (auto it = reply.find("promote_infos_size"); it != reply.end())
        count = std::atoi(it->second.c_str());
    FUZZ_CHECK(
        zen_ad_promotions().empty() || zen_ad_promotions().size() <= static_cast<size_t>(count),
        "no more promotions than the reply counts");
    for (const ZEN_PROMOTION& p : zen_ad_promotions()) {
        bool named = false;
        for (const auto& [key, value] : reply)
            named = named || (key.rfind("promote_", 0) == 0 && value == p.appId);
        FUZZ_CHECK(named, "a promotion comes from the reply");
    }
    return 0;
}
