// The HTTP client's handling of a reply: a server on the loopback answers the client's POST
// with the input's bytes, as they are, and closes. Whatever it sends, the request completes
// once, through poll, with an HTTP status of 100 to 599 or a failure code; only a 2xx brings
// a body, never larger than the request allows; a failure says what went wrong.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "fuzz_support.h"
#include "trellis/services/http_client.h"

namespace {

// Answers one connection at a time with the reply set for it; lives for the whole process.
class ReplyServer {
public:
    ReplyServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        FUZZ_CHECK(fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                       ::listen(fd_, 8) == 0 &&
                       ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
                   "the harness can listen on 127.0.0.1");
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/report";
        std::thread([this] { run(); }).detach();
    }

    const std::string& url() const { return url_; }
    void setReply(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }

private:
    void run() {
        for (;;) {
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            readRequest(client);
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    // Reads until the head and the client's three-byte body have arrived (or a second passes).
    static void readRequest(int client) {
        std::string data;
        char buffer[4096];
        while (data.find("\r\n\r\na=1") == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<size_t>(n));
        }
    }

    int fd_ = -1;
    std::string url_;
    std::mutex mutex_;
    std::string reply_;
};

constexpr size_t kMaxReply = 2048;

bool isFailureCode(long code) {
    return code == trellis::kHttpConnectFailed || code == trellis::kHttpTimedOut ||
           code == trellis::kHttpReplyTooLarge || code == trellis::kHttpFailed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    static ReplyServer server;
    static trellis::HttpClient client;
    server.setReply(std::string(reinterpret_cast<const char*>(data), size));

    trellis::HttpRequest request;
    request.url = server.url();
    request.body = "a=1";
    request.connectTimeoutMs = 2000;
    request.totalTimeoutMs = 3000;
    request.maxReplyBytes = kMaxReply;
    int calls = 0;
    std::optional<trellis::HttpResponse> response;
    client.post(request, [&](const trellis::HttpResponse& r) {
        ++calls;
        response = r;
    });
    // Like a frame loop, but faster; the total time-out bounds it.
    while (client.pendingCount() > 0) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    FUZZ_CHECK(calls == 1 && response.has_value(), "a request completes exactly once");
    const long code = response->code;
    FUZZ_CHECK((code >= 100 && code <= 599) || isFailureCode(code),
               "the code is an HTTP status of 100 to 599 or a failure code");
    FUZZ_CHECK(response->body.empty() || response->succeeded(), "only a 2xx brings a body");
    FUZZ_CHECK(response->body.size() <= kMaxReply, "a body is never larger than allowed");
    if (code < 0) FUZZ_CHECK(!response->error.empty(), "a failure says what went wrong");
    FUZZ_CHECK(response->body.size() <= size, "a body comes from the reply");
    return 0;
}
