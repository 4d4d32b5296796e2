#include "trellis/services/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "trellis/base/log.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";

// One request from post() until its callback has run.
struct Transfer {
    uint64_t id = 0;
    HttpRequest request;
    HttpCallback callback;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string received;
    bool tooLarge = false;
    bool failedEarly = false;  ///< could not be started; completes at the next poll
    std::string earlyError;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

size_t onReplyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    // Data only arrives after the headers, so the status is known: a failure's body is never
    // handed on, so it is read and dropped rather than kept against the size limit.
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status >= 300)) return length;
    if (length >
        t->request.maxReplyBytes - std::min(t->received.size(), t->request.maxReplyBytes)) {
        t->tooLarge = true;
        return 0;  // anything but length aborts the transfer
    }
    t->received.append(data, length);
    return length;
}

bool hasHeader(const std::vector<std::string>& headers, std::string_view name) {
    for (const auto& h : headers) {
        if (h.size() >= name.size() &&
            std::equal(name.begin(), name.end(), h.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

// Sets up the easy handle; false when libcurl refuses the request outright.
bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) {
        t.earlyError = "cannot create a transfer";
        return false;
    }
    for (const auto& h : t.request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    // libcurl otherwise sends "Expect: 100-continue" for larger bodies and waits for a go-ahead
    // that simple servers never send.
    if (!hasHeader(t.request.headers, "Expect:"))
        t.headers = curl_slist_append(t.headers, "Expect:");

    CURL* e = t.easy;
    bool ok = curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(t.request.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onReplyData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Nothing on the machine goes through a proxy: a plain-http peer must be the loopback host
    // itself. The CIDR entry needs libcurl 7.86; older ones keep 127.0.0.1 from the plain entry.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,127.0.0.0/8,localhost,::1");
    // A zero time-out would mean "wait for ever" to libcurl.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(t.request.connectTimeoutMs, 1L));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(t.request.totalTimeoutMs, 1L));
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS) == CURLE_OK;
#endif
    if (!ok) t.earlyError = "libcurl refused the request";
    return ok;
}

HttpResponse responseFor(Transfer& t, CURLcode result) {
    HttpResponse r;
    r.requestId = t.id;
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        // Callers rely on an answer's code being an HTTP status: anything else the server
        // sent is a failed request, never a code to act on.
        if (status >= 100 && status <= 599) {
            r.code = status;
            if (r.succeeded()) r.body = std::move(t.received);
        } else if (status == 0) {
            r.code = kHttpFailed;
            r.error = "no HTTP status in the reply";
        } else {
            r.code = kHttpFailed;
            r.error = "HTTP status " + std::to_string(status) + " is outside 100 to 599";
        }
        return r;
    }
    r.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    if (t.tooLarge) {
        r.code = kHttpReplyTooLarge;
        r.error = "reply larger than " + std::to_string(t.request.maxReplyBytes) + " bytes";
    } else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
               result == CURLE_COULDNT_RESOLVE_PROXY) {
        r.code = kHttpConnectFailed;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        r.code = kHttpTimedOut;
    } else {
        r.code = kHttpFailed;
    }
    return r;
}

}  // namespace

struct HttpClient::Impl {
    struct Completion {
        uint64_t id;
        HttpCallback callback;  ///< empty once cancelled
        HttpResponse response;
    };

    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers;  ///< started, callbacks not run
    std::vector<Completion> completing;                ///< finished in the current poll
    uint64_t nextId = 1;
    bool polling = false;

    void finish(size_t index, HttpResponse response) {
        std::unique_ptr<Transfer> t = std::move(transfers[index]);
        transfers.erase(transfers.begin() + static_cast<ptrdiff_t>(index));
        if (t->easy && !t->failedEarly) curl_multi_remove_handle(multi, t->easy);
        completing.push_back({t->id, std::move(t->callback), std::move(response)});
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) logError(kTag, "HTTP: libcurl could not be initialised");
    impl_->multi = curl_multi_init();
    if (!impl_->multi) logError(kTag, "HTTP: cannot create the transfer set");
}

HttpClient::~HttpClient() {
    for (auto& t : impl_->transfers) {
        if (t->easy && !t->failedEarly && impl_->multi)
            curl_multi_remove_handle(impl_->multi, t->easy);
    }
    impl_->transfers.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

uint64_t HttpClient::post(HttpRequest request, HttpCallback callback) {
    auto t = std::make_unique<Transfer>();
    t->id = impl_->nextId++;
    t->request = std::move(request);
    t->callback = std::move(callback);
    if (!impl_->multi) {
        t->failedEarly = true;
        t->earlyError = "no transfer set";
    } else if (!configure(*t) || curl_multi_add_handle(impl_->multi, t->easy) != CURLM_OK) {
        t->failedEarly = true;
        if (t->earlyError.empty()) t->earlyError = "cannot start the transfer";
    }
    uint64_t id = t->id;
    impl_->transfers.push_back(std::move(t));
    return id;
}

size_t HttpClient::poll() {
    Impl& m = *impl_;
    if (m.polling) return 0;  // a callback polling again would run callbacks out of order
    m.polling = true;

    for (size_t i = 0; i < m.transfers.size();) {
        Transfer& t = *m.transfers[i];
        if (!t.failedEarly) {
            ++i;
            continue;
        }
        HttpResponse r;
        r.requestId = t.id;
        r.code = kHttpFailed;
        r.error = t.earlyError;
        m.finish(i, std::move(r));
    }
    if (m.multi && !m.transfers.empty()) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURLcode result = msg->data.result;
            auto it = std::find_if(m.transfers.begin(), m.transfers.end(),
                                   [&](const auto& t) { return t->easy == msg->easy_handle; });
            if (it == m.transfers.end()) continue;
            size_t index = static_cast<size_t>(it - m.transfers.begin());
            m.finish(index, responseFor(**it, result));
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
    for (size_t i = 0; i < m.transfers.size(); ++i) {
        if (m.transfers[i]->id != id) continue;
        std::unique_ptr<Transfer> t = std::move(m.transfers[i]);
        m.transfers.erase(m.transfers.begin() + static_cast<ptrdiff_t>(i));
        if (t->easy && !t->failedEarly) curl_multi_remove_handle(m.multi, t->easy);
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
    return impl_->transfers.size() + waiting;
}

}  // namespace trellis
