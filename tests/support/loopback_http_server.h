// A tiny HTTP server on loopback for tests (its own thread, test code only): it listens on
// 127.0.0.1 at a port the system picks and answers each connection in turn with whatever the
// handler returns for the request it read.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pomaria::testing {

// A socket listening on 127.0.0.1 at a port the system picks.
inline int listenOnLoopback(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 16) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1";
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

struct ReceivedRequest {
    std::string head;  ///< request line and headers
    std::string body;
};

struct Reply {
    int code = 200;
    std::string body;
    std::string status;     ///< the status as sent when not empty, in place of code
    std::string raw;        ///< when not empty, sent byte for byte in place of the whole reply
    size_t pieceBytes = 0;  ///< when not 0, the reply goes out in writes of this many bytes
};

// A tiny HTTP server on its own thread (test code only): answers each connection in turn with
// whatever the handler returns for the request it read.
class TestServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~TestServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::string url(std::string_view path = "/report") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    std::vector<ReceivedRequest> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            serve(client);
            ::close(client);
        }
    }

    void serve(int client) {
        std::string data;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        size_t contentLength = 0;
        for (;;) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) break;
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                for (auto& c : head)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                size_t at = head.find("\r\ncontent-length:");
                if (at != std::string::npos) contentLength = std::stoul(head.substr(at + 17));
            }
        }
        ReceivedRequest request{data.substr(0, headEnd), data.substr(headEnd + 4, contentLength)};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(request);
        }
        Reply reply = handler_(request);
        std::string status = reply.status.empty() ? std::to_string(reply.code) : reply.status;
        std::string out = !reply.raw.empty()
                              ? reply.raw
                              : "HTTP/1.1 " + status + " Whatever\r\nContent-Length: " +
                                    std::to_string(reply.body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + reply.body;
        if (reply.pieceBytes > 0) {  // each piece its own segment, so the client sees them apart
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        size_t sent = 0;
        while (sent < out.size()) {
            size_t piece = reply.pieceBytes > 0 ? std::min(reply.pieceBytes, out.size() - sent)
                                                : out.size() - sent;
            ssize_t n = ::send(client, out.data() + sent, piece, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
            if (reply.pieceBytes > 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    Handler handler_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<ReceivedRequest> received_;
};

}  // namespace pomaria::testing
