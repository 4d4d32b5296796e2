#include "trellis/services/http_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "http_curl.h"
#include "http_plain.h"
#include "trellis/base/log.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";

// The scheme before "://", lower-cased; empty when there is none.
std::string schemeOf(std::string_view url) {
    size_t end = url.find("://");
    if (end == std::string_view::npos) return {};
    std::string scheme(url.substr(0, end));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

struct HttpClient::Impl {
    // One request from post() until its callback has run or it was cancelled.
    struct Pending {
        uint64_t id = 0;
        HttpCallback callback;
        std::unique_ptr<http::PlainExchange> plain;  ///< null unless on the built-in transport
        bool viaCurl = false;                        ///< in curl's set under id
        bool failedEarly = false;                    ///< could not start; completes at next poll
        std::string earlyError;
    };
    struct Completion {
        uint64_t id;
        HttpCallback callback;  ///< empty once cancelled
        HttpResponse response;
    };

    std::vector<Pending> pending;               ///< in the order posted
    std::vector<Completion> completing;         ///< finished in the current poll
    std::unique_ptr<http::CurlTransfers> curl;  ///< made with the first libcurl request
    uint64_t nextId = 1;
    bool polling = false;

    void finish(size_t index, HttpResponse response) {
        Pending p = std::move(pending[index]);
        pending.erase(pending.begin() + static_cast<ptrdiff_t>(index));
        response.requestId = p.id;
        completing.push_back({p.id, std::move(p.callback), std::move(response)});
    }

    // Hands the request to libcurl, loading it first if need be; false with error if it fails.
    bool startOnCurl(uint64_t id, const HttpRequest& request, std::string& error) {
        if (!curl) {
            const http::CurlApi* api = http::loadCurl(error);
            if (!api) {
                logErrorf(kTag, "HTTP: %s", error.c_str());
                return false;
            }
            curl = std::make_unique<http::CurlTransfers>(*api);
        }
        return curl->add(id, request, error);
    }

    // Chooses the transport and starts the request on it.
    void start(Pending& p, const HttpRequest& request) {
        std::string scheme = schemeOf(request.url);
        std::string error;
        if (scheme != "http" && scheme != "https") {
            error = scheme.empty() ? "malformed URL: no scheme"
                                   : "unsupported URL scheme \"" + scheme + "\"";
        } else if (scheme == "http" && !request.forceLibcurl) {
            http::PlainTarget target;
            switch (http::routePlain(request.url, target, error)) {
                case http::PlainRoute::kPlain: {
                    std::string head;
                    if (http::buildRequestHead(target, request, head, error)) {
                        p.plain = std::make_unique<http::PlainExchange>(
                            std::move(target), std::move(head), request, http::Clock::now());
                        return;
                    }
                    break;
                }
                case http::PlainRoute::kMalformed:
                    break;
                case http::PlainRoute::kNotPlain:
                    p.viaCurl = startOnCurl(p.id, request, error);
                    break;
            }
        } else {
            p.viaCurl = startOnCurl(p.id, request, error);
        }
        if (p.viaCurl) return;
        p.failedEarly = true;
        p.earlyError = error.empty() ? "cannot start the transfer" : error;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

uint64_t HttpClient::post(HttpRequest request, HttpCallback callback) {
    Impl::Pending p;
    p.id = impl_->nextId++;
    p.callback = std::move(callback);
    impl_->start(p, request);
    uint64_t id = p.id;
    impl_->pending.push_back(std::move(p));
    return id;
}

size_t HttpClient::poll() {
    Impl& m = *impl_;
    if (m.polling) return 0;  // a callback polling again would run callbacks out of order
    m.polling = true;

    http::Clock::time_point now = http::Clock::now();
    for (size_t i = 0; i < m.pending.size();) {
        Impl::Pending& p = m.pending[i];
        HttpResponse r;
        if (p.failedEarly) {
            r.code = kHttpFailed;
            r.error = std::move(p.earlyError);
            m.finish(i, std::move(r));
        } else if (p.plain && p.plain->step(now, r)) {
            m.finish(i, std::move(r));
        } else {
            ++i;
        }
    }
    if (m.curl && !m.curl->empty()) {
        std::vector<HttpResponse> finished;
        m.curl->perform(finished);
        for (HttpResponse& r : finished) {
            auto it = std::find_if(m.pending.begin(), m.pending.end(),
                                   [&](const Impl::Pending& p) { return p.id == r.requestId; });
            if (it != m.pending.end())
                m.finish(static_cast<size_t>(it - m.pending.begin()), std::move(r));
        }
    }

    // Callbacks run after the bookkeeping so that they may post or cancel freely; a request
    // cancelled by an earlier callback of this poll stays in the list with no callback.
    size_t ran = 0;
    while (!m.completing.empty()) {
        Impl::Completion c = std::move(m.completing.front());
        m.completing.erase(m.completing.begin());
        if (c.callback) {
            c.callback(c.response);
            ++ran;
        }
    }
    m.polling = false;
    return ran;
}

bool HttpClient::cancel(uint64_t id) {
    Impl& m = *impl_;
    for (size_t i = 0; i < m.pending.size(); ++i) {
        if (m.pending[i].id != id) continue;
        if (m.pending[i].viaCurl) m.curl->remove(id);
        m.pending.erase(m.pending.begin() + static_cast<ptrdiff_t>(i));
        return true;
    }
    for (auto& c : m.completing) {
        if (c.id == id && c.callback) {
            c.callback = nullptr;
            return true;
        }
    }
    return false;
}

size_t HttpClient::pendingCount() const {
    size_t waiting = 0;
    for (const auto& c : impl_->completing) waiting += c.callback ? 1 : 0;
    return impl_->pending.size() + waiting;
}

}  // namespace trellis
