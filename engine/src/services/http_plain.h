// Plain http to a loopback peer on the engine's own non-blocking sockets, so that the launch's
// device report never needs libcurl (and the TLS libraries behind it) in the process. Only
// numeric addresses and "localhost" are served here: a name lookup would block the frame.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/services/http_client.h"

namespace trellis::http {

using Clock = std::chrono::steady_clock;

/// One socket address to connect to.
struct PeerAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string text;  ///< the address as written, for messages
};

/// Where a plain-http URL points.
struct PlainTarget {
    std::vector<PeerAddress> addresses;  ///< tried in turn until one accepts
    std::string hostHeader;              ///< host[:port] as in the URL, brackets kept
    std::string target;                  ///< the request target: path and query, never empty
};

enum class PlainRoute {
    kPlain,      ///< served by PlainExchange; target is filled
    kNotPlain,   ///< a host name that needs a lookup, or a URL form left to libcurl
    kMalformed,  ///< an http URL to a numeric host or localhost that cannot be sent
};

/// Decides whether url (any scheme) goes over the built-in transport; error says why on kMalformed.
PlainRoute routePlain(std::string_view url, PlainTarget& target, std::string& error);

/// Reads one HTTP/1.x reply incrementally: status line, headers (at most kMaxHeadBytes), then a
/// body framed by Content-Length, by the chunked coding or by the end of the connection.
/// Bodies of replies other than 2xx are read and dropped; a 2xx body over maxBodyBytes stops
/// the reply. Every count from the peer is checked against overflow.
class ReplyParser {
public:
    static constexpr size_t kMaxHeadBytes = 64 * 1024;  ///< status line, headers and trailers
    static constexpr size_t kMaxLineBytes = 8 * 1024;   ///< one chunk-size line

    enum class State { kReading, kDone, kFailed, kTooLarge };

    explicit ReplyParser(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    /// Consumes the next bytes of the reply; anything after a finished reply is ignored.
    State feed(std::string_view data);
    /// Tells the parser the peer closed the connection; a reply not yet whole fails.
    State finishAtClose();

    State state() const { return state_; }
    /// The final status code once the head has been read (100 to 599 when kDone).
    long status() const { return status_; }
    /// The 2xx body read so far; moved out by the caller once kDone.
    std::string& body() { return body_; }
    /// Why the reply failed, once kFailed or kTooLarge.
    const std::string& error() const { return error_; }

private:
    enum class Phase {
        kHead,
        kLengthBody,
        kCloseBody,
        kChunkSize,
        kChunkData,
        kChunkEnd,
        kTrailers
    };

    State fail(std::string why);
    State done();
    bool takeLine(std::string_view& data, size_t limit, bool& tooLong);
    bool headLine(std::string_view line);
    bool statusLine(std::string_view line);
    bool headerLine(std::string_view line);
    void headEnded();
    bool chunkSizeLine(std::string_view line);
    void deliver(std::string_view bytes);

    size_t maxBodyBytes_;
    State state_ = State::kReading;
    Phase phase_ = Phase::kHead;
    std::string line_;      ///< the line being gathered (head line, chunk size or chunk end)
    size_t headBytes_ = 0;  ///< bytes of the current head, and of the trailers
    bool sawStatus_ = false;
    bool anyBytes_ = false;
    long status_ = 0;
    bool hasLength_ = false;
    uint64_t length_ = 0;
    bool hasCoding_ = false;  ///< a Transfer-Encoding header came
    bool chunked_ = false;    ///< and its last coding is chunked
    uint64_t remaining_ = 0;  ///< bytes left of the Content-Length body or the current chunk
    std::string body_;
    std::string error_;
};

/// One POST over a non-blocking socket, advanced by step() without ever waiting.
class PlainExchange {
public:
    /// Sends head (from buildRequestHead) and the request's body; starts connecting at once,
    /// and the clock for both time-outs starts at start.
    PlainExchange(PlainTarget target, std::string head, const HttpRequest& request,
                  Clock::time_point start);
    ~PlainExchange();
    PlainExchange(const PlainExchange&) = delete;
    PlainExchange& operator=(const PlainExchange&) = delete;

    /// Moves the exchange on as far as the socket allows; true once it is over, with out set
    /// (its requestId left to the caller).
    bool step(Clock::time_point now, HttpResponse& out);

private:
    bool connectNext();
    bool awaitConnect();
    void sendSome();
    bool receiveSome(HttpResponse& out);
    bool finishWith(ReplyParser::State state, HttpResponse& out);
    void closeSocket();

    PlainTarget target_;
    size_t nextAddress_ = 0;
    int fd_ = -1;
    bool connected_ = false;
    bool sendClosed_ = false;  ///< sent in full, or the peer stopped reading
    std::string outgoing_;     ///< request head and body
    size_t sent_ = 0;
    ReplyParser parser_;
    Clock::time_point connectDeadline_;
    Clock::time_point totalDeadline_;
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    std::string lastConnectError_;
};

/// The request's head for target: request line, Host, Content-Type (form-urlencoded unless
/// given), Content-Length, the request's own headers, Connection: close. False, with error,
/// when a header line cannot be sent as it is.
bool buildRequestHead(const PlainTarget& target, const HttpRequest& request, std::string& head,
                      std::string& error);

}  // namespace trellis::http
