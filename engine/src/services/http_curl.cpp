#include "http_curl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace trellis::http {

// The functions the client calls, looked up in the loaded library. The types come from
// libcurl's own declarations, which are only named here, never linked.
struct CurlApi {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
};

namespace {

// Loads the library once; the handle is never closed, since libcurl keeps global state.
const CurlApi* load(std::string& why) {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = ::dlerror();
        why = "libcurl could not be loaded: " + std::string(text ? text : "libcurl.so.4 not found");
        return nullptr;
    }
    static CurlApi api;
    // Each entry's slot is one of api's function pointers, filled with the symbol's address
    // (POSIX guarantees that a dlsym result converts to the function's type).
    struct Symbol {
        const char* name;
        void* slot;
    };
    const Symbol symbols[] = {
        {"curl_global_init", &api.globalInit},
        {"curl_easy_init", &api.easyInit},
        {"curl_easy_cleanup", &api.easyCleanup},
        {"curl_easy_setopt", &api.easySetopt},
        {"curl_easy_getinfo", &api.easyGetinfo},
        {"curl_easy_strerror", &api.easyStrerror},
        {"curl_slist_append", &api.slistAppend},
        {"curl_slist_free_all", &api.slistFreeAll},
        {"curl_multi_init", &api.multiInit},
        {"curl_multi_cleanup", &api.multiCleanup},
        {"curl_multi_add_handle", &api.multiAddHandle},
        {"curl_multi_remove_handle", &api.multiRemoveHandle},
        {"curl_multi_perform", &api.multiPerform},
        {"curl_multi_info_read", &api.multiInfoRead},
    };
    for (const Symbol& s : symbols) {
        void* address = ::dlsym(library, s.name);
        if (!address) {
            why = "libcurl could not be loaded: it has no " + std::string(s.name);
            return nullptr;
        }
        static_assert(sizeof(void (*)()) == sizeof address);
        std::memcpy(s.slot, &address, sizeof address);
    }
    if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        why = "libcurl could not be loaded: curl_global_init failed";
        return nullptr;
    }
    return &api;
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

}  // namespace

const CurlApi* loadCurl(std::string& error) {
    static std::string why;
    static const CurlApi* api = load(why);
    if (!api) error = why;
    return api;
}

// One request from add() until it finished or was removed.
struct CurlTransfers::Transfer {
    const CurlApi& api;
    uint64_t id = 0;
    HttpRequest request;  ///< its body is what libcurl sends, so it lives as long as the handle
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    std::string received;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    explicit Transfer(const CurlApi& functions) : api(functions) {}
    ~Transfer() {
        if (easy) api.easyCleanup(easy);
        if (headers) api.slistFreeAll(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

namespace {

using Transfer = CurlTransfers::Transfer;

size_t onReplyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    // Data only arrives after the headers, so the status is known: a failure's body is never
    // handed on, so it is read and dropped rather than kept against the size limit.
    long status = 0;
    t->api.easyGetinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status >= 300)) return length;
    if (length >
        t->request.maxReplyBytes - std::min(t->received.size(), t->request.maxReplyBytes)) {
        t->tooLarge = true;
        return 0;  // anything but length aborts the transfer
    }
    t->received.append(data, length);
    return length;
}

// Sets up the easy handle; false when libcurl refuses the request outright.
bool configure(Transfer& t, std::string& error) {
    const CurlApi& api = t.api;
    t.easy = api.easyInit();
    if (!t.easy) {
        error = "cannot create a transfer";
        return false;
    }
    for (const auto& h : t.request.headers) t.headers = api.slistAppend(t.headers, h.c_str());
    // libcurl otherwise sends "Expect: 100-continue" for larger bodies and waits for a go-ahead
    // that simple servers never send.
    if (!hasHeader(t.request.headers, "Expect:")) t.headers = api.slistAppend(t.headers, "Expect:");

    CURL* e = t.easy;
    auto set = api.easySetopt;
    bool ok = set(e, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK;
    set(e, CURLOPT_PRIVATE, &t);
    set(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    set(e, CURLOPT_NOSIGNAL, 1L);
    set(e, CURLOPT_POST, 1L);
    set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    set(e, CURLOPT_POSTFIELDS, t.request.body.data());
    set(e, CURLOPT_HTTPHEADER, t.headers);
    set(e, CURLOPT_WRITEFUNCTION, onReplyData);
    set(e, CURLOPT_WRITEDATA, &t);
    set(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Nothing on the machine goes through a proxy: a plain-http peer must be the loopback host
    // itself. The CIDR entry needs libcurl 7.86; older ones keep 127.0.0.1 from the plain entry.
    set(e, CURLOPT_NOPROXY, "127.0.0.1,127.0.0.0/8,localhost,::1");
    // A zero time-out would mean "wait for ever" to libcurl.
    set(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(t.request.connectTimeoutMs, 1L));
    set(e, CURLOPT_TIMEOUT_MS, std::max(t.request.totalTimeoutMs, 1L));
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && set(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok &&
         set(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    if (!ok) error = "libcurl refused the request";
    return ok;
}

HttpResponse responseFor(Transfer& t, CURLcode result) {
    HttpResponse r;
    r.requestId = t.id;
    if (result == CURLE_OK) {
        long status = 0;
        t.api.easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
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
    r.error = t.errorBuffer[0] ? t.errorBuffer : t.api.easyStrerror(result);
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

CurlTransfers::CurlTransfers(const CurlApi& api) : api_(api), multi_(api.multiInit()) {}

CurlTransfers::~CurlTransfers() {
    for (auto& t : transfers_) {
        if (t->inMulti) api_.multiRemoveHandle(multi_, t->easy);
    }
    transfers_.clear();
    if (multi_) api_.multiCleanup(multi_);
}

bool CurlTransfers::add(uint64_t id, const HttpRequest& request, std::string& error) {
    if (!multi_) {
        error = "no libcurl transfer set";
        return false;
    }
    auto t = std::make_unique<Transfer>(api_);
    t->id = id;
    t->request = request;
    if (!configure(*t, error)) return false;
    if (api_.multiAddHandle(multi_, t->easy) != CURLM_OK) {
        error = "cannot start the transfer";
        return false;
    }
    t->inMulti = true;
    transfers_.push_back(std::move(t));
    return true;
}

void CurlTransfers::remove(uint64_t id) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const auto& t) { return t->id == id; });
    if (it == transfers_.end()) return;
    if ((*it)->inMulti) api_.multiRemoveHandle(multi_, (*it)->easy);
    transfers_.erase(it);
}

void CurlTransfers::perform(std::vector<HttpResponse>& finished) {
    if (transfers_.empty()) return;
    int running = 0;
    api_.multiPerform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = api_.multiInfoRead(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURLcode result = msg->data.result;
        auto it = std::find_if(transfers_.begin(), transfers_.end(),
                               [&](const auto& t) { return t->easy == msg->easy_handle; });
        if (it == transfers_.end()) continue;
        finished.push_back(responseFor(**it, result));
        api_.multiRemoveHandle(multi_, (*it)->easy);
        transfers_.erase(it);
    }
}

}  // namespace trellis::http
