/*
 * Sends one HTTP/1.1 POST over a non-blocking TCP socket and parses the reply piece by piece, with
 * no name lookup and no thread of its own. routePlain decides whether a URL can go this way and
 * yields the addresses; buildRequestHead then turns that target and the request into the text to
 * send. A PlainExchange takes both, starts connecting at once and moves on only when step is
 * called: connect, send, receive. Received bytes go to its ReplyParser, whose state ends the
 * exchange. Once step has returned true, the exchange is over and must not be stepped again.
 */
#include "http_plain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

namespace trellis::http {

namespace {

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char above 0x7f can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, the blanks HTTP allows around a header value. The result is a view
// into s and lives no longer than the text behind it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, which chunkSizeLine uses to find where the
// number ends.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal digits only, no sign; false when empty, not a number or beyond 64 bits.
bool parseDecimal(std::string_view text, uint64_t& value, bool& overflow) {
    // Set on every path, so that a caller can tell a number that is too big from text that is no
    // number.
    overflow = false;
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, as the product itself could wrap. With 1844674407370955161 so
        // far, a next digit 5 gives exactly the 64-bit maximum and passes, while 6 lowers the
        // bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            overflow = true;
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

// Fills out from a numeric address and never does a lookup: inet_pton takes only the full dotted
// form for IPv4, so "127.1" is refused just like a host name. On false, out has been overwritten
// but its length is not set for use.
bool makeAddress(int family, std::string_view host, uint16_t port, PeerAddress& out) {
    // inet_pton needs a terminated string, which a view into the URL is not.
    std::string text(host);
    out = PeerAddress{};
    out.text = text;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
        if (::inet_pton(AF_INET, text.c_str(), &in->sin_addr) != 1) return false;
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        out.length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
        if (::inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) != 1) return false;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        out.length = sizeof(sockaddr_in6);
    }
    return true;
}

// Bytes that may not appear in a URL sent as it is on the request line.
bool hasUnsendableByte(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace

PlainRoute routePlain(std::string_view url, PlainTarget& target, std::string& error) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos ||
        !equalsIgnoringCase(url.substr(0, schemeEnd), "http"))
        return PlainRoute::kNotPlain;
    std::string_view rest = url.substr(schemeEnd + 3);
    // The authority ends at the first of these three, since a query or fragment may follow it
    // without any path. If none is there, find_first_of gives npos and substr takes the whole
    // rest.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view afterAuthority = rest.substr(authority.size());
    // User information before the host would have to become an Authorization header, which
    // buildRequestHead does not make.
    if (authority.find('@') != std::string_view::npos) return PlainRoute::kNotPlain;

    std::string_view host;
    std::string_view portText;
    bool hasPort = false;
    int family = AF_INET;
    // An IPv6 address has colons of its own, so it stands in brackets and the port is looked for
    // only after the closing one.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "malformed URL: no closing bracket after the IPv6 address";
            return PlainRoute::kMalformed;
        }
        host = authority.substr(1, close - 1);
        std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') {
                error = "malformed URL: text after the IPv6 address";
                return PlainRoute::kMalformed;
            }
            hasPort = true;
            portText = tail.substr(1);
        }
        // Zone identifiers ("fe80::1%25eth0") are left to libcurl, which knows their forms.
        if (host.find('%') != std::string_view::npos) return PlainRoute::kNotPlain;
        family = AF_INET6;
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
    }
    if (host.empty()) {
        error = "malformed URL: no host";
        return PlainRoute::kMalformed;
    }

    uint16_t port = 80;
    if (hasPort && !portText.empty()) {  // "host:" means the default port
        uint64_t value = 0;
        bool overflow = false;
        // parseDecimal allows 64 bits, so the range is checked here, before the cast to 16 bits
        // would cut the value: 65616 would otherwise become port 80.
        if (!parseDecimal(portText, value, overflow) || value == 0 || value > 65535) {
            error = "malformed URL: bad port";
            return PlainRoute::kMalformed;
        }
        port = static_cast<uint16_t>(value);
    }

    PlainTarget t;
    PeerAddress address;
    if (family == AF_INET6) {
        if (!makeAddress(AF_INET6, host, port, address)) {
            error = "malformed URL: bad IPv6 address";
            return PlainRoute::kMalformed;
        }
        t.addresses.push_back(std::move(address));
    } else if (equalsIgnoringCase(host, "localhost")) {
        // "localhost" is the loopback host by definition; no lookup is needed to know it.
        makeAddress(AF_INET, "127.0.0.1", port, address);
        t.addresses.push_back(address);
        makeAddress(AF_INET6, "::1", port, address);
        t.addresses.push_back(address);
    } else if (makeAddress(AF_INET, host, port, address)) {
        t.addresses.push_back(std::move(address));
    } else {
        return PlainRoute::kNotPlain;  // a name to look up
    }

    // The URL text goes into the request line and the Host header unescaped, where a space or line
    // break would end the field early. The check comes after the host is known to be numeric or
    // localhost, so URLs with other names reach libcurl unjudged.
    if (hasUnsendableByte(url)) {
        error = "malformed URL: spaces or control characters";
        return PlainRoute::kMalformed;
    }
    // The fragment is for the client only and is not sent to the server.
    std::string_view pathAndQuery = afterAuthority.substr(0, afterAuthority.find('#'));
    t.hostHeader = std::string(authority);
    // The request target must begin with a slash, so one is put before an empty path or a bare
    // query: "?x=1" becomes "/?x=1".
    t.target = pathAndQuery.empty() || pathAndQuery.front() != '/' ? "/" : "";
    t.target += pathAndQuery;
    // Assigned only at the end, so the caller's target stays untouched on every other outcome.
    target = std::move(t);
    return PlainRoute::kPlain;
}

// Checks the request's headers first and writes head only when all of them pass, so head is
// unchanged on false. The body is not included; PlainExchange appends it, and Content-Length here
// must match the size it appends.
bool buildRequestHead(const PlainTarget& target, const HttpRequest& request, std::string& head,
                      std::string& error) {
    std::string own;  // the request's own header lines, already checked
    bool ownHost = false;
    bool ownType = false;
    for (const std::string& line : request.headers) {
        // A line break inside a header would split it into further lines and so change the
        // request.
        if (line.find_first_of("\r\n") != std::string::npos) {
            error = "a request header holds a line break";
            return false;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // "Name;" sends the header with an empty value, as it does through libcurl.
            if (!line.empty() && line.back() == ';') {
                own += line.substr(0, line.size() - 1) + ":\r\n";
                continue;
            }
            error = "a request header has no colon: " + line;
            return false;
        }
        std::string_view name = trimmed(std::string_view(line).substr(0, colon));
        std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
        // The framing is this transport's: it sends the whole body and closes afterwards.
        if (equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Connection"))
            continue;
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            error = "a Transfer-Encoding for the request body is not supported";
            return false;
        }
        bool isHost = equalsIgnoringCase(name, "Host");
        bool isType = equalsIgnoringCase(name, "Content-Type");
        // Noted before the empty-value test below, so "Content-Type:" with no value also
        // suppresses the default line instead of bringing it back.
        ownHost = ownHost || isHost;
        ownType = ownType || isType;
        if (value.empty()) continue;  // "Name:" means "do not send it", as for libcurl
        own += line + "\r\n";
    }
    head = "POST " + target.target + " HTTP/1.1\r\n";
    if (!ownHost) head += "Host: " + target.hostHeader + "\r\n";
    if (!ownType) head += "Content-Type: application/x-www-form-urlencoded\r\n";
    head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    head += own;
    // With this the server closes after its reply, which is what ends a body that has neither a
    // length nor chunks. The blank line closes the head.
    head += "Connection: close\r\n\r\n";
    return true;
}

// ---- ReplyParser

ReplyParser::State ReplyParser::fail(std::string why) {
    // A failure is final: feed and finishAtClose return at once when the state is no longer
    // kReading.
    state_ = State::kFailed;
    error_ = std::move(why);
    return state_;
}

ReplyParser::State ReplyParser::done() {
    state_ = State::kDone;
    return state_;
}

// Gathers bytes into line_ up to and including a '\n'; true once a whole line is there.
// tooLong is set when the line would pass limit bytes.
bool ReplyParser::takeLine(std::string_view& data, size_t limit, bool& tooLong) {
    // A line may arrive split over several reads. Without a newline all of data moves into line_
    // and the result is false, so feed's loop ends and the next call carries on from there.
    size_t newline = data.find('\n');
    size_t take = newline == std::string_view::npos ? data.size() : newline + 1;
    // The first test keeps limit - take from wrapping below zero in the second. With limit 2 and
    // "\r" already held, one more "\n" still fits, but two more bytes do not.
    if (take > limit || line_.size() > limit - take) {
        tooLong = true;
        return false;
    }
    line_.append(data.substr(0, take));
    data.remove_prefix(take);
    return newline != std::string_view::npos;
}

bool ReplyParser::statusLine(std::string_view line) {
    // "HTTP/1.x SP three digits [SP reason]"
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !isDigit(line[7]) || line[8] != ' ' ||
        !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
        (line.size() > 12 && line[12] != ' ')) {
        fail("no HTTP status in the reply");
        return false;
    }
    // For "HTTP/1.1 404 Not Found" this is 4 * 100 + 0 * 10 + 4 = 404. Three digits can still give
    // 000 or 999, hence the range check after it.
    status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // Callers rely on an answer's code being an HTTP status: anything else the server sent
    // is a failed request, never a code to act on.
    if (status_ < 100 || status_ > 599) {
        fail("HTTP status " + std::to_string(status_) + " is outside 100 to 599");
        return false;
    }
    sawStatus_ = true;
    return true;
}

// Keeps only what decides where the body ends: Content-Length and Transfer-Encoding. The line must
// not be empty, as its first character is read at once; headLine deals with empty lines before
// calling.
bool ReplyParser::headerLine(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') return true;  // a folded line: nothing we read
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    // A blank inside the name or before the colon makes the line malformed, so "Content-Length :
    // 5" fails rather than being passed over as an unknown header.
    if (colon == std::string_view::npos || name.empty() ||
        name.find_first_of(" \t") != std::string_view::npos) {
        fail("malformed header line in the reply");
        return false;
    }
    std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length")) {
        uint64_t length = 0;
        bool overflow = false;
        if (!parseDecimal(value, length, overflow)) {
            fail(overflow ? "Content-Length of the reply is beyond 64 bits"
                          : "malformed Content-Length in the reply");
            return false;
        }
        // A repeated Content-Length is accepted when it says the same. Two different values would
        // leave the end of the body undecided.
        if (hasLength_ && length != length_) {
            fail("conflicting Content-Length headers in the reply");
            return false;
        }
        hasLength_ = true;
        length_ = length;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
        // Only the last coding frames the body; chunked must be the last when present.
        size_t comma = value.rfind(',');
        // "gzip, chunked" gives "chunked" and is read as chunks, while plain "gzip" makes the body
        // run until the connection closes. Nothing is decompressed.
        std::string_view last =
            trimmed(comma == std::string_view::npos ? value : value.substr(comma + 1));
        hasCoding_ = true;
        chunked_ = equalsIgnoringCase(last, "chunked");
    }
    return true;
}

// Takes a line already stripped of its line ending. The result is not needed to spot a failure, as
// fail has put that in state_, which is what feed looks at.
bool ReplyParser::headLine(std::string_view line) {
    if (!sawStatus_) return line.empty() || statusLine(line);  // blank lines before it are noise
    if (line.empty()) {
        headEnded();
        return true;
    }
    return headerLine(line);
}

void ReplyParser::headEnded() {
    if (status_ < 200) {  // an interim answer (100 Continue, ...): the real one follows
        // Everything learnt from the interim head is dropped so that it cannot frame the real
        // reply, and the size limit starts afresh. phase_ is still kHead, so the next line is read
        // as a status line.
        sawStatus_ = false;
        hasLength_ = false;
        hasCoding_ = false;
        chunked_ = false;
        headBytes_ = 0;
        return;
    }
    if (status_ == 204 || status_ == 304) {
        // These two statuses have no body whatever their headers say; waiting for a Content-Length
        // given with a 304 would hang until the time-out.
        done();
    } else if (hasCoding_) {  // Transfer-Encoding overrides any Content-Length
        phase_ = chunked_ ? Phase::kChunkSize : Phase::kCloseBody;
    } else if (hasLength_) {
        remaining_ = length_;
        phase_ = Phase::kLengthBody;
        // feed only reaches the body code when more data comes, so an empty body must be completed
        // here.
        if (remaining_ == 0) done();
    } else {
        phase_ = Phase::kCloseBody;
    }
}

// Reads the hex size and ignores any extension after a semicolon: "1a;x=y" gives 1 * 16 + 10 = 26
// bytes.
bool ReplyParser::chunkSizeLine(std::string_view line) {
    uint64_t size = 0;
    size_t digits = 0;
    for (; digits < line.size() && hexValue(line[digits]) >= 0; ++digits) {
        // Shifting by four would push out the top bits of any size above this bound. Leading zeros
        // do no harm, as size stays 0.
        if (size > (std::numeric_limits<uint64_t>::max() >> 4)) {
            fail("chunk size in the reply is beyond 64 bits");
            return false;
        }
        size = (size << 4) | static_cast<uint64_t>(hexValue(line[digits]));
    }
    std::string_view tail = trimmed(line.substr(digits));
    if (digits == 0 || (!tail.empty() && tail.front() != ';')) {
        fail("malformed chunk size in the reply");
        return false;
    }
    if (size == 0) {
        // A chunk of size zero ends the body, but trailer lines up to a blank one still follow.
        // They get a header budget of their own.
        phase_ = Phase::kTrailers;
        headBytes_ = 0;
    } else {
        remaining_ = size;
        phase_ = Phase::kChunkData;
    }
    return true;
}

void ReplyParser::deliver(std::string_view bytes) {
    // A failure's body is never handed on, so it is read and dropped rather than kept
    // against the size limit.
    if (status_ < 200 || status_ >= 300) return;
    // body_ never grows past maxBodyBytes_, so the subtraction cannot wrap. With a limit of 10 and
    // 8 bytes held, 2 more fit exactly and 3 fail.
    if (bytes.size() > maxBodyBytes_ - body_.size()) {
        state_ = State::kTooLarge;
        error_ = "reply larger than " + std::to_string(maxBodyBytes_) + " bytes";
        body_.clear();
        return;
    }
    body_.append(bytes);
}

// Accepts the reply cut at any point and keeps its place in phase_, line_ and remaining_. Each
// turn of the loop consumes a line or a stretch of body and may change the phase. Bytes after the
// end of the reply are ignored.
ReplyParser::State ReplyParser::feed(std::string_view data) {
    if (state_ != State::kReading) return state_;
    anyBytes_ = anyBytes_ || !data.empty();
    while (!data.empty() && state_ == State::kReading) {
        bool tooLong = false;
        switch (phase_) {
            case Phase::kHead:
            case Phase::kTrailers: {
                // The lines of one head share the limit, and headBytes_ counts those already
                // finished. It cannot pass kMaxHeadBytes because takeLine refuses a line that
                // would.
                if (!takeLine(data, kMaxHeadBytes - headBytes_, tooLong)) {
                    if (tooLong)
                        fail("reply headers larger than " + std::to_string(kMaxHeadBytes) +
                             " bytes");
                    break;
                }
                headBytes_ += line_.size();
                std::string_view line(line_);
                line.remove_suffix(1);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (phase_ == Phase::kHead) {
                    headLine(line);
                } else if (line.empty()) {
                    done();  // trailers are read and dropped
                }
                // Cleared only now, because line is a view into line_.
                line_.clear();
                break;
            }
            case Phase::kLengthBody:
            case Phase::kChunkData: {
                // The smaller value is taken in 64 bits first, so a huge remaining_ is not cut by
                // the cast. What is left of data belongs to the next phase.
                size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, data.size()));
                deliver(data.substr(0, take));
                data.remove_prefix(take);
                remaining_ -= take;
                // The state is checked too, since deliver may just have found the reply too large,
                // and that must not be turned into kDone.
                if (remaining_ == 0 && state_ == State::kReading) {
                    if (phase_ == Phase::kLengthBody)
                        done();
                    else
                        phase_ = Phase::kChunkEnd;
                }
                break;
            }
            case Phase::kCloseBody:
                deliver(data);
                data = {};
                break;
            case Phase::kChunkSize:
            case Phase::kChunkEnd: {
                // Only "\r\n" or "\n" may follow a chunk's data, so two bytes are enough there.
                // More than that without a newline means the chunk size was wrong.
                if (!takeLine(data, phase_ == Phase::kChunkEnd ? 2 : kMaxLineBytes, tooLong)) {
                    if (tooLong) fail("malformed chunk in the reply");
                    break;
                }
                std::string_view line(line_);
                line.remove_suffix(1);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (phase_ == Phase::kChunkSize) {
                    chunkSizeLine(line);
                } else if (!line.empty()) {
                    fail("malformed chunk in the reply");
                } else {
                    phase_ = Phase::kChunkSize;
                }
                line_.clear();
                break;
            }
        }
    }
    return state_;
}

// Called when the peer has closed. That is a proper end only for a body with no other framing; a
// length or chunks left incomplete mean lost data and must not pass as success.
ReplyParser::State ReplyParser::finishAtClose() {
    if (state_ != State::kReading) return state_;
    if (phase_ == Phase::kCloseBody) return done();
    if (phase_ == Phase::kHead)
        return fail(anyBytes_ ? "reply cut short in its headers"
                              : "the server closed the connection without replying");
    return fail("reply cut short: the connection closed before the body ended");
}

// ---- PlainExchange

PlainExchange::PlainExchange(PlainTarget target, std::string head, const HttpRequest& request,
                             Clock::time_point start)
    : target_(std::move(target)),
      outgoing_(std::move(head)),
      parser_(request.maxReplyBytes),
      // A zero time-out would never let the exchange start; one millisecond is the least.
      connectTimeoutMs_(std::max(request.connectTimeoutMs, 1L)),
      totalTimeoutMs_(std::max(request.totalTimeoutMs, 1L)) {
    // Head and body form one buffer owned by the exchange, so the caller's request need not
    // outlive the constructor.
    outgoing_ += request.body;
    // Both deadlines run from the same start, and the one for connecting covers all addresses
    // together, not each one anew.
    connectDeadline_ = start + std::chrono::milliseconds(connectTimeoutMs_);
    totalDeadline_ = start + std::chrono::milliseconds(totalTimeoutMs_);
    // The result can be ignored: on failure fd_ stays -1, and the first step calls connectNext
    // again, gets false and reports lastConnectError_.
    connectNext();
}

PlainExchange::~PlainExchange() {
    closeSocket();
}

void PlainExchange::closeSocket() {
    if (fd_ >= 0) ::close(fd_);
    // The value -1 marks that no attempt is open. It lets this be called twice without closing a
    // descriptor that has since been reused, and tells step to try the next address.
    fd_ = -1;
}

// Starts connecting to the next address; false once every address has failed.
bool PlainExchange::connectNext() {
    while (nextAddress_ < target_.addresses.size()) {
        const PeerAddress& a = target_.addresses[nextAddress_++];
        fd_ = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastConnectError_ = "cannot open a socket: " + errnoText(errno);
            continue;
        }
        int one = 1;  // the request goes out in one piece; no reason to hold it back
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
            connected_ = true;
            return true;
        }
        // The connect goes on in the background: fd_ stays open with connected_ false, and
        // awaitConnect picks up the outcome.
        if (errno == EINPROGRESS) return true;
        // Written before closeSocket, as close may change errno.
        lastConnectError_ = "connect to " + a.text + " failed: " + errnoText(errno);
        closeSocket();
    }
    return false;
}

// True once the pending connect has resolved: connected_, or failed with the socket closed.
bool PlainExchange::awaitConnect() {
    pollfd p{fd_, POLLOUT, 0};
    // A time-out of 0 makes poll return at once, so the caller's loop is never held up. A failed
    // connect also wakes it, which is why the socket's own error is asked for next.
    if (::poll(&p, 1, 0) <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
        connected_ = true;
        return true;
    }
    // connectNext has already moved nextAddress_ on, so the address being tried is the one before
    // it.
    lastConnectError_ =
        "connect to " + target_.addresses[nextAddress_ - 1].text + " failed: " + errnoText(error);
    closeSocket();
    return true;
}

// Sends as much as the socket takes now and keeps the position in sent_ for the next step.
// sendClosed_ ends sending for good, both when all is sent and when the peer no longer accepts
// data.
void PlainExchange::sendSome() {
    while (!sendClosed_ && sent_ < outgoing_.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error result; otherwise SIGPIPE would by
        // default kill the process.
        ssize_t n = ::send(fd_, outgoing_.data() + sent_, outgoing_.size() - sent_, MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            sendClosed_ = true;  // the peer stopped reading; what it answered still decides
        }
    }
    if (!sendClosed_) {
        sendClosed_ = true;
        // Swapping with an empty string gives the memory back while the reply is awaited; clear
        // would normally keep it.
        std::string().swap(outgoing_);
    }
}

// Takes a final parser state, never kReading. Always returns true so that receiveSome can return
// its result directly. Any HTTP status is an answer, so a 404 gives code 404 with no error text
// and no body.
bool PlainExchange::finishWith(ReplyParser::State state, HttpResponse& out) {
    closeSocket();
    if (state == ReplyParser::State::kDone) {
        out.code = parser_.status();
        if (out.succeeded()) out.body = std::move(parser_.body());
        return true;
    }
    out.code = state == ReplyParser::State::kTooLarge ? kHttpReplyTooLarge : kHttpFailed;
    out.error = parser_.error();
    return true;
}

// True means the exchange is over and out is filled; false means nothing more to read for now. One
// step reads at most 64 * 16384 = 1048576 bytes, and the rest waits in the socket for the next
// step.
bool PlainExchange::receiveSome(HttpResponse& out) {
    // At most this many reads a step, so that a fast peer cannot hold one frame for long.
    constexpr int kReadsPerStep = 64;
    char buffer[16384];
    for (int read = 0; read < kReadsPerStep; ++read) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            auto state = parser_.feed({buffer, static_cast<size_t>(n)});
            if (state != ReplyParser::State::kReading) return finishWith(state, out);
        } else if (n == 0) {
            return finishWith(parser_.finishAtClose(), out);
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return false;
        } else {
            // Saved first, because close in closeSocket may overwrite errno.
            int error = errno;
            closeSocket();
            out.code = kHttpFailed;
            out.error = "receiving the reply failed: " + errnoText(error);
            return true;
        }
    }
    return false;
}

// Does what can be done without waiting; true once out holds the result, be it an answer or a
// failure. The deadlines are checked only after trying, so a connection or reply that is already
// there still counts when the caller polls late.
bool PlainExchange::step(Clock::time_point now, HttpResponse& out) {
    while (!connected_) {
        if (fd_ < 0 && !connectNext()) {
            out.code = kHttpConnectFailed;
            out.error = lastConnectError_;
            return true;
        }
        if (connected_ || !awaitConnect()) break;
    }
    if (!connected_) {
        // Whichever deadline is earlier ends the wait, so the message names the smaller one: with
        // 5000 to connect and 3000 in total it says 3000.
        if (now < connectDeadline_ && now < totalDeadline_) return false;
        closeSocket();
        out.code = kHttpTimedOut;
        out.error = "connection timed out after " +
                    std::to_string(std::min(connectTimeoutMs_, totalTimeoutMs_)) + " milliseconds";
        return true;
    }
    sendSome();
    if (receiveSome(out)) return true;
    if (now < totalDeadline_) return false;
    closeSocket();
    out.code = kHttpTimedOut;
    out.error = "the exchange timed out after " + std::to_string(totalTimeoutMs_) + " milliseconds";
    return true;
}

}  // namespace trellis::http
