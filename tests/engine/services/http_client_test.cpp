/*
 * Drives HttpClient end to end against loopback servers in the same process, checking both the
 * bytes the server saw and the response the callback got. Most tests take one path: post a request
 * whose callback copies the response into a local, pump the client with runFrames, then assert on
 * that local. Since post only starts work and poll delivers callbacks, an assertion about a result
 * has to come after the pumping. The TEST_P cases run once on each transport, while the death
 * tests use a fresh process because they depend on which libraries it has loaded. The last test
 * leaves the polling to the director's frame loop.
 */
#include "trellis/services/http_client.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "headless/headless_driver.h"
#include "support/loopback_http_server.h"
#include "trellis/core/director.h"

namespace trellis {
namespace {

using pomaria::testing::listenOnLoopback;
using pomaria::testing::ReceivedRequest;
using pomaria::testing::Reply;
using pomaria::testing::TestServer;

// Polls like a frame loop (about 500 frames a second) until no request is pending or a
// generous guard runs out.
void runFrames(HttpClient& client, std::chrono::seconds guard = std::chrono::seconds(10)) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a stuck request ends the loop instead of hanging the test
    // run. The function reports nothing in that case; callers notice because their response is
    // still missing.
    auto until = Clock::now() + guard;
    // The count is read again after each poll, so a request that a callback starts keeps the loop
    // running until that one is done too.
    while (client.pendingCount() > 0 && Clock::now() < until) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The two ways a request can go: the built-in loopback sockets, or libcurl (loaded on demand).
enum class Transport { kSockets, kLibcurl };

// A POST of body to url on the given transport.
HttpRequest postTo(std::string url, Transport transport, std::string body = "a=1") {
    HttpRequest request;
    request.url = std::move(url);
    request.body = std::move(body);
    // The flag is needed because a plain http request to a loopback address otherwise goes over
    // the built-in sockets and would leave libcurl untested.
    request.forceLibcurl = transport == Transport::kLibcurl;
    return request;
}

// Posts "a=1" to a fresh server that answers with reply; the response, if one came.
std::optional<HttpResponse> postOnce(const Reply& reply, Transport transport,
                                     size_t maxReplyBytes = size_t{1} << 20) {
    // The server is declared before the client and so is destroyed after it, which keeps it up for
    // as long as the client may still be talking to it.
    TestServer server([&](const ReceivedRequest&) { return reply; });
    HttpClient client;
    // Stays empty if no callback ran before the guard expired, so callers assert has_value()
    // before they read it. It is destroyed before the client, which is fine because a client that
    // goes away runs no callbacks.
    std::optional<HttpResponse> response;
    HttpRequest request = postTo(server.url(), transport);
    request.maxReplyBytes = maxReplyBytes;
    client.post(request, [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    return response;
}

// Every behaviour below holds on both transports.
class HttpTransports : public ::testing::TestWithParam<Transport> {
protected:
    // Adds the transport of the current test run. The call needs its trellis:: prefix: inside the
    // class the plain name finds this member, which hides the free function.
    HttpRequest postTo(std::string url, std::string body = "a=1") const {
        return trellis::postTo(std::move(url), GetParam(), std::move(body));
    }
};

// Each TEST_P below becomes two tests whose names end in /Sockets or /Libcurl. The names must
// differ and hold only letters, digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Both, HttpTransports,
                         ::testing::Values(Transport::kSockets, Transport::kLibcurl),
                         [](const auto& param) {
                             return param.param == Transport::kSockets ? "Sockets" : "Libcurl";
                         });

// One complete round trip, checking the request id, the pending count, the default headers and the
// exact body in both directions.
TEST_P(HttpTransports, APostArrivesByteForByteAndTheReplyComesBackThroughTheCallback) {
    TestServer server([](const ReceivedRequest&) {
        return Reply{200, "server_ad=true\nafter_count=2\n"};
    });
    HttpClient client;
    // Percent escapes, a plus sign and an empty value are included because a client that encoded,
    // decoded or trimmed the form again would change these bytes.
    std::string form = "app_id=pomaria&os_lang=zh&app_title=%E6%9E%9C&empty=&x=a+b%26c";
    HttpRequest request = postTo(server.url(), form);
    request.headers = {"X-Pomaria-Test: 42"};
    // A vector rather than an optional, so that a callback run twice shows up as a size of 2.
    std::vector<HttpResponse> responses;
    // The id is nonzero and comes back in the response as requestId, which lets one callback tell
    // several requests apart. The request counts as pending at once, before the first poll.
    uint64_t id = client.post(request, [&](const HttpResponse& r) { responses.push_back(r); });
    EXPECT_NE(id, 0u);
    EXPECT_EQ(client.pendingCount(), 1u);
    runFrames(client);

    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].requestId, id);
    EXPECT_EQ(responses[0].code, 200);
    EXPECT_TRUE(responses[0].succeeded());
    EXPECT_EQ(responses[0].body, "server_ad=true\nafter_count=2\n");
    EXPECT_TRUE(responses[0].error.empty());
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, form);
    // With a start position of 0, rfind can match only at index 0, so this asks whether the head
    // begins with the request line.
    EXPECT_EQ(received[0].head.rfind("POST /report HTTP/1.1\r\n", 0), 0u) << received[0].head;
    // The leading line break ties the match to the start of a header line, so the same text inside
    // another header's value would not count.
    EXPECT_NE(received[0].head.find("\r\nX-Pomaria-Test: 42"), std::string::npos);
    EXPECT_NE(received[0].head.find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(received[0].head.find("\r\nHost: 127.0.0.1:"), std::string::npos);
    EXPECT_NE(received[0].head.find("\r\nContent-Length: " + std::to_string(form.size())),
              std::string::npos);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_P(HttpTransports, LargeAndBinaryBodiesArriveWhole) {
    TestServer server([](const ReceivedRequest& r) {
        return Reply{200, std::to_string(r.body.size())};
    });
    HttpClient client;
    std::string body;
    // Because 31 is odd, i * 31 modulo 256 goes through all 256 byte values before it repeats. The
    // body therefore holds NUL, CR and LF bytes, which would expose code that treats it as a C
    // string or as lines.
    for (int i = 0; i < 300000; ++i) body += static_cast<char>(i * 31);
    std::optional<HttpResponse> response;
    HttpRequest request = postTo(server.url(), body);
    // A Content-Type from the caller has to replace the form default, not join it; the last
    // assertion of this test looks for the leftover.
    request.headers = {"Content-Type: application/octet-stream"};
    client.post(request, [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->code, 200);
    EXPECT_EQ(response->body, "300000");
    ASSERT_EQ(server.received().size(), 1u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 300000 bytes.
    EXPECT_TRUE(server.received()[0].body == body);
    EXPECT_EQ(server.received()[0].head.find("x-www-form-urlencoded"), std::string::npos);
}

TEST_P(HttpTransports, RepliesOutsideSuccessAndOversizedRepliesComeWithoutABody) {
    struct Case {
        const char* what;
        Reply reply;
        long code;
        size_t bodySize;
    };
    // Has to equal the default maxReplyBytes of postOnce, since the loop below passes no limit of
    // its own.
    const size_t limit = size_t{1} << 20;
    // A body of exactly 1048576 bytes is delivered, and one byte more turns the result into
    // kHttpReplyTooLarge. The 503 page is three times the limit yet keeps its own code: the body
    // of a failure is dropped anyway, so its size must not hide the status.
    const Case cases[] = {
        {"server error", {500, "stack trace"}, 500, 0},
        {"not found", {404, "missing"}, 404, 0},
        {"exactly the limit", {200, std::string(limit, 'x')}, 200, limit},
        {"one byte over", {200, std::string(limit + 1, 'x')}, kHttpReplyTooLarge, 0},
        {"error page over the limit", {503, std::string(3 * limit, 'e')}, 503, 0},
        {"empty success", {204, ""}, 204, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<HttpResponse> response = postOnce(c.reply, GetParam());
        // ASSERT leaves the test here when no response came, because the lines after it
        // dereference the optional.
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code);
        EXPECT_EQ(response->body.size(), c.bodySize);
    }
}

// The third field of Reply supplies the status as text, so values that no valid server sends can
// be put on the wire. 599 is the upper edge: it is passed on as a status, though without its body,
// while 600 is already a failed request. 099 tests the lower side.
TEST_P(HttpTransports, StatusCodesOutsideTheHttpRangeAreFailedRequests) {
    struct Case {
        const char* status;
        long code;
    };
    // 4294967496 is 200 once wrapped through 32 bits; 2200 and 999 have no meaning in HTTP.
    const Case cases[] = {
        {"099", kHttpFailed},  {"599", 599},          {"600", kHttpFailed},
        {"999", kHttpFailed},  {"2200", kHttpFailed}, {"4294967496", kHttpFailed},
        {"-200", kHttpFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::optional<HttpResponse> response = postOnce(Reply{0, "body", c.status}, GetParam());
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code);
        EXPECT_TRUE(response->body.empty());
        // Real statuses are positive, so a negative code picks out the failures the client reports
        // itself. Those must also carry an explanation.
        if (c.code < 0) {
            EXPECT_FALSE(response->error.empty());
        }
    }
}

TEST_P(HttpTransports, APollAgainstASilentServerReturnsWithTheRequestStillPending) {
    uint16_t port = 0;
    // The kernel completes the handshake for a queued connection, so connecting succeeds and the
    // wait is for the reply. That makes the total time-out the one that ends this request.
    int silent = listenOnLoopback(port);  // connections queue in the backlog, never answered
    ASSERT_GE(silent, 0);
    HttpClient client;
    HttpRequest request = postTo("http://127.0.0.1:" + std::to_string(port) + "/");
    // One second leaves ample time for five polls that return at once, and is well inside the
    // ten-second guard of runFrames.
    request.totalTimeoutMs = 1000;
    std::optional<HttpResponse> response;
    client.post(request, [&](const HttpResponse& r) { response = r; });
    // A poll that waited for the answer would return only once the time-out ended the
    // request, so the request would no longer be pending after it.
    for (int frame = 0; frame < 5; ++frame) {
        // The return value is the number of callbacks run by this poll, so 0 matches the response
        // that is still missing.
        EXPECT_EQ(client.poll(), 0u);
        EXPECT_EQ(client.pendingCount(), 1u);
        EXPECT_FALSE(response.has_value());
    }
    runFrames(client);
    ::close(silent);

    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->code, kHttpTimedOut);
    EXPECT_TRUE(response->body.empty());
    EXPECT_FALSE(response->error.empty());
}

TEST_P(HttpTransports, AConnectThatNeverCompletesTimesOut) {
    // A listener whose backlog is full drops further connection attempts, so the connect
    // hangs until the connect time-out, well before the total one.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialising leaves the port at 0, which lets bind choose a free one. The getsockname
    // call below then writes the chosen port back into addr, where the fillers and the URL pick it
    // up.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The smallest backlog, so that a handful of connections is enough to fill the queue. Nothing
    // here calls accept, so no place becomes free again.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;  // fill the backlog; connects beyond it stay pending
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the test
        // itself. The results are ignored: some of these are expected to stay in progress.
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(f);
    }
    HttpClient client;
    HttpRequest request = postTo("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    // The total time-out outlasts runFrames' guard, so only the connect time-out can answer.
    request.connectTimeoutMs = 300;
    request.totalTimeoutMs = 60000;
    std::optional<HttpResponse> response;
    client.post(request, [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    for (int f : fillers) ::close(f);
    ::close(listener);

    ASSERT_TRUE(response.has_value());
    // A connect time-out gives the same code as a total time-out, unlike a refused connection,
    // which has its own.
    EXPECT_EQ(response->code, kHttpTimedOut) << response->error;
    EXPECT_FALSE(response->error.empty());
}

TEST_P(HttpTransports, ARefusedPortCompletesWithAConnectFailure) {
    uint16_t port = 0;
    // Opening and closing a listener yields a port number that was free a moment ago. A connect to
    // it is refused straight away instead of waiting for a time-out.
    int fd = listenOnLoopback(port);
    ::close(fd);  // nothing listens there now
    HttpClient client;
    std::optional<HttpResponse> response;
    client.post(postTo("http://127.0.0.1:" + std::to_string(port) + "/"),
                [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->code, kHttpConnectFailed);
    EXPECT_FALSE(response->succeeded());
    EXPECT_TRUE(response->body.empty());
    EXPECT_FALSE(response->error.empty());
}

// The URLs cover a missing scheme, an unsupported one, ports outside 1 to 65535, broken IPv6
// brackets, a space, a line break that would add a header, and an empty host.
TEST(HttpClient, BadRequestsFailThroughPollNeverInsidePost) {
    // None of these reaches a server; the loopback ones never need libcurl to say so.
    const char* const urls[] = {
        "not a url at all",     "ftp://127.0.0.1/file",       "http://127.0.0.1:99999/",
        "http://127.0.0.1:0/",  "http://[::1/report",         "http://[::1]x/report",
        "http://127.0.0.1/a b", "http://localhost/a\r\nX: y", "http:///report",
    };
    HttpClient client;
    std::vector<HttpResponse> responses;
    for (const char* url : urls)
        client.post({url, "a=1"}, [&](const HttpResponse& r) { responses.push_back(r); });
    // Even a request that is known to be bad right away must wait for poll. A callback run inside
    // post would come before the caller has received the id.
    EXPECT_TRUE(responses.empty());
    runFrames(client);
    ASSERT_EQ(responses.size(), std::size(urls));
    // Index i names the right URL only if failures arrive in the order they were posted. The
    // expectations are the same for each URL, so the order affects just the trace label.
    for (size_t i = 0; i < responses.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(responses[i].code, kHttpFailed);
        EXPECT_FALSE(responses[i].error.empty());
    }
}

TEST(HttpClient, ACallbackCanCancelARequestThatFinishedInTheSamePoll) {
    HttpClient client;
    std::vector<std::string> ran;
    // Captured by reference because the id is not known when the first callback is created. It is
    // filled in before poll runs that callback.
    uint64_t second = 0;
    // Starts at a value the nested poll should not return, so the check for 0 below also proves
    // that the first callback ran.
    size_t nestedPoll = 99;
    client.post({"no scheme", ""}, [&](const HttpResponse&) {
        ran.push_back("first");
        nestedPoll = client.poll();  // must not run the second callback from in here
        // The second request has already failed but its callback has not run. Until then it still
        // counts as pending, so cancel succeeds and suppresses the callback.
        EXPECT_TRUE(client.cancel(second));
    });
    second = client.post({"no scheme either", ""},
                         [&](const HttpResponse&) { ran.push_back("second"); });
    // Only callbacks that ran are counted, so the cancelled request does not raise the result to
    // 2.
    EXPECT_EQ(client.poll(), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_EQ(nestedPoll, 0u);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_P(HttpTransports, ConcurrentRequestsEachGetTheirOwnReplyAndCancelledOnesStaySilent) {
    TestServer server([](const ReceivedRequest& r) { return Reply{200, "echo:" + r.body}; });
    HttpClient client;
    std::vector<std::string> replies;
    for (int i = 0; i < 3; ++i) {
        client.post(postTo(server.url(), "n=" + std::to_string(i)),
                    [this, &replies, &client, &server, i](const HttpResponse& r) {
                        // Joins the number held by the callback with the body the server echoed. A
                        // reply given to the wrong request would read "0>echo:n=1", for example.
                        replies.push_back(std::to_string(i) + ">" + r.body);
                        if (i == 0) {  // a callback may start another request
                            // Posting from inside a callback must not disturb the delivery in
                            // progress. The new request raises the pending count, which makes
                            // runFrames go on until its reply is in.
                            client.post(postTo(server.url(), "n=late"),
                                        [&replies](const HttpResponse& late) {
                                            replies.push_back("late>" + late.body);
                                        });
                        }
                    });
    }
    bool cancelledRan = false;
    uint64_t doomed = client.post(postTo(server.url(), "n=doomed"),
                                  [&](const HttpResponse&) { cancelledRan = true; });
    // The first cancel removes the request, so the second one finds no such id and returns false.
    // Of the four requests posted, three remain.
    EXPECT_TRUE(client.cancel(doomed));
    EXPECT_FALSE(client.cancel(doomed));
    EXPECT_EQ(client.pendingCount(), 3u);
    runFrames(client);

    EXPECT_FALSE(cancelledRan);
    // Replies to parallel requests can arrive in any order, so they are sorted before the
    // comparison.
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<std::string>{"0>echo:n=0", "1>echo:n=1", "2>echo:n=2",
                                                 "late>echo:n=late"}));
}

TEST_P(HttpTransports, DestroyingTheClientAbandonsPendingRequestsSilently) {
    uint16_t port = 0;
    int silent = listenOnLoopback(port);
    bool ran = false;
    {
        // The inner scope destroys the client while the listener is still open, so the request is
        // abandoned in flight rather than ended by a closed connection.
        HttpClient client;
        client.post(postTo("http://127.0.0.1:" + std::to_string(port) + "/"),
                    [&](const HttpResponse&) { ran = true; });
        // One poll gives the transfer a chance to start, so that the destructor has more to drop
        // than a queued request.
        client.poll();
    }
    ::close(silent);
    EXPECT_FALSE(ran);
}

TEST(HttpClient, TheBuiltInTransportReadsEveryReplyFramingAndRejectsBrokenOnes) {
    // Chunks of 5 and 6 bytes give the 11 bytes of "hello world". The second size line has an
    // extension and the end has a trailer header; both must be parsed and kept out of the body.
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n";
    const std::string lengthReply = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
    struct Case {
        const char* what;
        std::string raw;
        // With 1, line ends, chunk sizes and header names are split across writes, so the parser
        // has to keep its state between reads.
        size_t pieceBytes;  // 0: the reply in one write
        size_t maxReplyBytes;
        long code;
        const char* body;
    };
    const size_t mb = size_t{1} << 20;
    // Some rows sit on numeric edges. With a limit of 8 the first chunk of 5 bytes fits, but the
    // second brings the total to 11. The length 18446744073709551615 is 2^64 - 1, which fits in 64
    // bits but wraps if anything is added to it, and the chunk size of a 1 and sixteen zeros in
    // hex is 2^64, one too many. The header row carries 70000 bytes against 65536. A reply with
    // neither a length nor chunks ends when the connection closes, so there the close is success
    // and not a cut.
    const Case cases[] = {
        {"chunked", chunked, 0, mb, 200, "hello world"},
        {"chunked in 1-byte writes", chunked, 1, mb, 200, "hello world"},
        {"Content-Length in 1-byte writes", lengthReply, 1, mb, 200, "hello world"},
        {"body until the connection closes", "HTTP/1.1 200 OK\r\n\r\nhello world", 0, mb, 200,
         "hello world"},
        {"an interim 100 before the answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 0, mb,
         201, "ok"},
        {"a chunked failure page is dropped",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ngone\r\n0\r\n\r\n", 0,
         mb, 404, ""},
        {"chunked over the size limit", chunked, 0, 8, kHttpReplyTooLarge, ""},
        {"cut short in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, mb,
         kHttpFailed, ""},
        {"cut short inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", 0, mb, kHttpFailed, ""},
        {"cut short in the headers", "HTTP/1.1 200 OK\r\nContent-Le", 1, mb, kHttpFailed, ""},
        {"headers over 64 KiB",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'a') + "\r\nContent-Length: 2\r\n\r\nok",
         0, mb, kHttpFailed, ""},
        {"a Content-Length near 2^64 with a short body",
         "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nshort", 0, mb, kHttpFailed,
         ""},
        {"a Content-Length beyond 64 bits",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nshort", 0, mb,
         kHttpFailed, ""},
        {"conflicting Content-Lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok!", 0, mb, kHttpFailed,
         ""},
        {"a chunk size beyond 64 bits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nabc", 0, mb,
         kHttpFailed, ""},
        {"a chunk size that is not hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 0, mb,
         kHttpFailed, ""},
        {"no HTTP status line", "hello world", 0, mb, kHttpFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply reply;
        // Carries the whole reply, status line and framing included, so that broken ones can be
        // sent too.
        reply.raw = c.raw;
        reply.pieceBytes = c.pieceBytes;
        std::optional<HttpResponse> response =
            postOnce(reply, Transport::kSockets, c.maxReplyBytes);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code) << response->error;
        EXPECT_EQ(response->body, c.body);
        // The error text is empty exactly when a real status came back, so a 404 has none while a
        // body cut short does.
        EXPECT_EQ(response->error.empty(), c.code > 0) << response->error;
    }
}

TEST(HttpClient, TheBuiltInTransportSendsHostLengthAndCloseAndLeavesOutBlankedHeaders) {
    TestServer server([](const ReceivedRequest&) { return Reply{200, "ok"}; });
    HttpClient client;
    std::vector<HttpResponse> responses;
    // localhost needs no lookup; the fragment stays on this side.
    HttpRequest request = postTo(server.url("/path?q=1#fragment"), Transport::kSockets, "abc");
    request.url.replace(request.url.find("127.0.0.1"), 9, "localhost");
    // The list follows libcurl's notation: a name with a bare colon removes that header, and a
    // name with a semicolon sends it with an empty value. The Content-Length is ignored, since the
    // client computes it from the body, 3 bytes here.
    request.headers = {"Accept:", "X-Empty;", "Content-Length: 999"};
    client.post(request, [&](const HttpResponse& r) { responses.push_back(r); });
    HttpRequest broken = postTo(server.url(), Transport::kSockets);
    // The line break would smuggle a second header into the request. The client rejects the whole
    // request, which is why the server receives just one.
    broken.headers = {"X-Evil: a\r\nX-Injected: b"};
    client.post(broken, [&](const HttpResponse& r) { responses.push_back(r); });
    runFrames(client);

    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].code, kHttpFailed);  // the broken one fails before connecting
    EXPECT_EQ(responses[1].code, 200);
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const std::string& head = received[0].head;
    EXPECT_EQ(head.rfind("POST /path?q=1 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nHost: localhost:"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: 3\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("999"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nConnection: close"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Accept"), std::string::npos) << head;
    EXPECT_EQ(received[0].body, "abc");
}

// Whether libcurl is mapped into this process.
bool libcurlLoaded() {
    // RTLD_NOLOAD returns a handle only if the library is already in the process and does not load
    // it, so asking does not change the answer.
    return ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

TEST(HttpClientDeathTest, OnlyRequestsThatNeedLibcurlLoadIt) {
    // Each case runs in a fresh process, so no earlier test can have loaded the library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (Transport transport : {Transport::kSockets, Transport::kLibcurl}) {
        bool wanted = transport == Transport::kLibcurl;
        SCOPED_TRACE(wanted ? "libcurl" : "sockets");
        // Failed expectations inside the child would not reach the parent, so the child folds its
        // checks into the exit code. It also checks that the library was absent beforehand;
        // otherwise finding it afterwards would prove nothing.
        EXPECT_EXIT(
            {
                bool before = libcurlLoaded();
                std::optional<HttpResponse> response = postOnce(Reply{200, "ok"}, transport);
                bool answered = response && response->code == 200 && response->body == "ok";
                std::exit(!before && answered && libcurlLoaded() == wanted ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(HttpClientDeathTest, WithoutALoadableLibcurlSuchRequestsFailThroughPoll) {
    // The child process starts with a folder first on its library path whose libcurl.so.4 is
    // an empty file, so loading libcurl fails there; plain loopback requests do not mind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again and replays this setup in the child. The
    // folder then already exists, so the result of mkdir is ignored, and opening the file simply
    // empties it again.
    std::string folder = ::testing::TempDir() + "http_no_libcurl";
    ::mkdir(folder.c_str(), 0700);
    std::string fake = folder + "/libcurl.so.4";
    ::close(::open(fake.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied before setenv runs, because changing the variable may invalidate the pointer from
    // getenv. Afterwards old serves only to tell whether the variable was set.
    std::string saved = old ? old : "";
    ::setenv("LD_LIBRARY_PATH", old ? (folder + ":" + saved).c_str() : folder.c_str(), 1);
    // The path must be set before this point, since the dynamic loader reads it when a process
    // starts. The first two requests need libcurl, one by its flag and one by its https scheme,
    // and the third does not. The checks rely on order: both load failures are delivered before
    // the answer that crosses a socket.
    EXPECT_EXIT(
        {
            TestServer server([](const ReceivedRequest&) { return Reply{200, "ok"}; });
            HttpClient client;
            std::vector<HttpResponse> responses;
            auto keep = [&](const HttpResponse& r) { responses.push_back(r); };
            client.post(postTo(server.url(), Transport::kLibcurl), keep);
            client.post({"https://127.0.0.1:1/report", "a=1"}, keep);
            client.post(postTo(server.url(), Transport::kSockets), keep);
            bool quiet = responses.empty();
            runFrames(client);
            bool failed = responses.size() == 3;
            for (size_t i = 0; failed && i < 2; ++i) {
                // From here the flag means that both libcurl requests failed as expected; it began
                // as a check that three responses came. The loop stops at the first mismatch.
                failed =
                    responses[i].code == kHttpFailed &&
                    responses[i].error.find("libcurl could not be loaded") != std::string::npos;
            }
            bool plainAnswered = responses.size() == 3 && responses[2].code == 200;
            std::exit(quiet && failed && plainAnswered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // An unset variable and an empty one are different, so it is removed again if it was not there
    // before.
    if (old)
        ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
    ::unlink(fake.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace trellis

namespace trellis {
namespace {

TEST(HttpClient, TheDirectorsFrameLoopDeliversCompletions) {
    TestServer server([](const ReceivedRequest&) { return Reply{200, "ok"}; });
    pomaria::host::HeadlessDriver driver;
    HttpRequest request;
    request.url = server.url();
    request.body = "a=1";
    std::vector<uint64_t> framesAtCompletion;
    // Uses the shared client because that is the one the frame loop must move forward; the test
    // itself does not call poll.
    HttpClient::shared().post(request, [&](const HttpResponse& r) {
        EXPECT_EQ(r.body, "ok");
        framesAtCompletion.push_back(driver.director().frameCount());
    });
    // Only frames move the transfer: nothing completes while no frame runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause is long enough for a loopback reply, so an empty list shows that no background
    // thread delivers callbacks.
    EXPECT_TRUE(framesAtCompletion.empty());
    // Up to 2000 frames with a pause of 2 ms allow at least four seconds before the test gives up.
    for (int i = 0; i < 2000 && framesAtCompletion.empty(); ++i) {
        driver.stepFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(framesAtCompletion.size(), 1u);
    EXPECT_EQ(HttpClient::shared().pendingCount(), 0u);
}

}  // namespace
}  // namespace trellis
