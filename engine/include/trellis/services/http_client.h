// HTTP POST without blocking the frame loop. Plain http to a loopback peer (a numeric IPv4 or
// IPv6 address, or "localhost") goes over the engine's own non-blocking sockets; everything
// else (https, or a host name that needs a lookup) goes through libcurl's multi interface,
// with libcurl loaded on first use, so a run that only posts to loopback never maps it.
// The director drives both by calling poll() once a frame; completion callbacks run inside
// poll(), on the engine thread. The client starts no threads of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trellis {

/// Codes a request completes with when it got no HTTP answer (HTTP codes are 100 to 599).
enum HttpFailure : long {
    kHttpConnectFailed = -1,  ///< refused, unreachable, or the host name did not resolve
    kHttpTimedOut = -2,       ///< the connect or the total time-out ran out
    kHttpReplyTooLarge = -3,  ///< the reply body exceeded the request's maxReplyBytes
    kHttpFailed = -4,         ///< any other fault (malformed URL or reply, libcurl missing, ...)
};

/// What a request completes with.
struct HttpResponse {
    uint64_t requestId = 0;
    /// The HTTP status code, or one of the HttpFailure codes.
    long code = kHttpFailed;
    /// The reply body for a 2xx status; empty for every other status and every failure.
    std::string body;
    /// A short description of a failure; empty on an answer.
    std::string error;
    /// True for a 2xx status.
    bool succeeded() const { return code >= 200 && code < 300; }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

/// One POST. The body is sent as it is; without a Content-Type header it goes as
/// application/x-www-form-urlencoded.
struct HttpRequest {
    std::string url;
    std::string body;
    std::vector<std::string> headers;  ///< "Name: value" lines
    long connectTimeoutMs = 10000;     ///< time allowed to connect, in milliseconds
    long totalTimeoutMs = 30000;       ///< time allowed for the whole exchange, in milliseconds
    size_t maxReplyBytes = size_t{1} << 20;  ///< larger replies fail with kHttpReplyTooLarge
    /// Sends through libcurl even a URL the built-in loopback transport would serve; tests set
    /// it to run the libcurl path against a loopback server. Programs leave it false.
    bool forceLibcurl = false;
};

class HttpClient {
public:
    HttpClient();
    /// Abandons pending requests without calling their callbacks.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client the framework posts through (the director polls it).
    static HttpClient& shared();

    /// Starts a POST and returns its id (never 0). Nothing runs until poll(); even a request
    /// that fails at once completes through poll(), never from inside post().
    uint64_t post(HttpRequest request, HttpCallback callback);
    /// Advances every transfer without waiting and runs the callbacks of those that finished.
    /// Returns the number of callbacks run. Callbacks may post or cancel requests; a poll()
    /// from inside a callback does nothing and returns 0.
    size_t poll();
    /// Drops a pending request; its callback is never called. False when id is not pending.
    bool cancel(uint64_t id);
    /// Number of requests whose callbacks have not run yet.
    size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellis
