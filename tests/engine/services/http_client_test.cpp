#include "trellis/services/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    auto until = Clock::now() + guard;
    while (client.pendingCount() > 0 && Clock::now() < until) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Posts "a=1" to a fresh server that answers with reply; the response, if one came.
std::optional<HttpResponse> postOnce(const Reply& reply) {
    TestServer server([&](const ReceivedRequest&) { return reply; });
    HttpClient client;
    std::optional<HttpResponse> response;
    client.post({server.url(), "a=1"}, [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    return response;
}

TEST(HttpClient, APostArrivesByteForByteAndTheReplyComesBackThroughTheCallback) {
    TestServer server([](const ReceivedRequest&) {
        return Reply{200, "server_ad=true\nafter_count=2\n"};
    });
    HttpClient client;
    std::string form = "app_id=pomaria&os_lang=zh&app_title=%E6%9E%9C&empty=&x=a+b%26c";
    HttpRequest request;
    request.url = server.url();
    request.body = form;
    request.headers = {"X-Pomaria-Test: 42"};
    std::vector<HttpResponse> responses;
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
    EXPECT_EQ(received[0].head.rfind("POST /report HTTP/1.1\r\n", 0), 0u) << received[0].head;
    EXPECT_NE(received[0].head.find("\r\nX-Pomaria-Test: 42"), std::string::npos);
    EXPECT_NE(received[0].head.find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST(HttpClient, LargeAndBinaryBodiesArriveWhole) {
    TestServer server([](const ReceivedRequest& r) {
        return Reply{200, std::to_string(r.body.size())};
    });
    HttpClient client;
    std::string body;
    for (int i = 0; i < 300000; ++i) body += static_cast<char>(i * 31);
    std::optional<HttpResponse> response;
    client.post({server.url(), body, {"Content-Type: application/octet-stream"}},
                [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->code, 200);
    EXPECT_EQ(response->body, "300000");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_TRUE(server.received()[0].body == body);
}

TEST(HttpClient, RepliesOutsideSuccessAndOversizedRepliesComeWithoutABody) {
    struct Case {
        const char* what;
        Reply reply;
        long code;
        size_t bodySize;
    };
    const size_t limit = size_t{1} << 20;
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
        std::optional<HttpResponse> response = postOnce(c.reply);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code);
        EXPECT_EQ(response->body.size(), c.bodySize);
    }
}

TEST(HttpClient, StatusCodesOutsideTheHttpRangeAreFailedRequests) {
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
        std::optional<HttpResponse> response = postOnce(Reply{0, "body", c.status});
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code);
        EXPECT_TRUE(response->body.empty());
        if (c.code < 0) {
            EXPECT_FALSE(response->error.empty());
        }
    }
}

TEST(HttpClient, APollAgainstASilentServerReturnsWithTheRequestStillPending) {
    uint16_t port = 0;
    int silent = listenOnLoopback(port);  // connections queue in the backlog, never answered
    ASSERT_GE(silent, 0);
    HttpClient client;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    request.body = "a=1";
    request.totalTimeoutMs = 1000;
    std::optional<HttpResponse> response;
    client.post(request, [&](const HttpResponse& r) { response = r; });
    // A poll that waited for the answer would return only once the time-out ended the
    // request, so the request would no longer be pending after it.
    for (int frame = 0; frame < 5; ++frame) {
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

TEST(HttpClient, ARefusedPortCompletesWithAConnectFailure) {
    uint16_t port = 0;
    int fd = listenOnLoopback(port);
    ::close(fd);  // nothing listens there now
    HttpClient client;
    std::optional<HttpResponse> response;
    client.post({"http://127.0.0.1:" + std::to_string(port) + "/", "a=1"},
                [&](const HttpResponse& r) { response = r; });
    runFrames(client);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->code, kHttpConnectFailed);
    EXPECT_FALSE(response->succeeded());
    EXPECT_TRUE(response->body.empty());
    EXPECT_FALSE(response->error.empty());
}

TEST(HttpClient, BadRequestsFailThroughPollNeverInsidePost) {
    HttpClient client;
    std::vector<long> codes;
    client.post({"not a url at all", "a=1"},
                [&](const HttpResponse& r) { codes.push_back(r.code); });
    client.post({"ftp://127.0.0.1/file", "a=1"},
                [&](const HttpResponse& r) { codes.push_back(r.code); });
    EXPECT_TRUE(codes.empty());
    runFrames(client);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], kHttpFailed);
    EXPECT_EQ(codes[1], kHttpFailed);
}

TEST(HttpClient, ACallbackCanCancelARequestThatFinishedInTheSamePoll) {
    HttpClient client;
    std::vector<std::string> ran;
    uint64_t second = 0;
    size_t nestedPoll = 99;
    client.post({"no scheme", ""}, [&](const HttpResponse&) {
        ran.push_back("first");
        nestedPoll = client.poll();  // must not run the second callback from in here
        EXPECT_TRUE(client.cancel(second));
    });
    second = client.post({"no scheme either", ""},
                         [&](const HttpResponse&) { ran.push_back("second"); });
    EXPECT_EQ(client.poll(), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_EQ(nestedPoll, 0u);
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST(HttpClient, ConcurrentRequestsEachGetTheirOwnReplyAndCancelledOnesStaySilent) {
    TestServer server([](const ReceivedRequest& r) { return Reply{200, "echo:" + r.body}; });
    HttpClient client;
    std::vector<std::string> replies;
    for (int i = 0; i < 3; ++i) {
        client.post({server.url(), "n=" + std::to_string(i)}, [&replies, &client, &server,
                                                               i](const HttpResponse& r) {
            replies.push_back(std::to_string(i) + ">" + r.body);
            if (i == 0) {  // a callback may start another request
                client.post({server.url(), "n=late"}, [&replies](const HttpResponse& late) {
                    replies.push_back("late>" + late.body);
                });
            }
        });
    }
    bool cancelledRan = false;
    uint64_t doomed =
        client.post({server.url(), "n=doomed"}, [&](const HttpResponse&) { cancelledRan = true; });
    EXPECT_TRUE(client.cancel(doomed));
    EXPECT_FALSE(client.cancel(doomed));
    EXPECT_EQ(client.pendingCount(), 3u);
    runFrames(client);

    EXPECT_FALSE(cancelledRan);
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<std::string>{"0>echo:n=0", "1>echo:n=1", "2>echo:n=2",
                                                 "late>echo:n=late"}));
}

TEST(HttpClient, DestroyingTheClientAbandonsPendingRequestsSilently) {
    uint16_t port = 0;
    int silent = listenOnLoopback(port);
    bool ran = false;
    {
        HttpClient client;
        client.post({"http://127.0.0.1:" + std::to_string(port) + "/", "a=1"},
                    [&](const HttpResponse&) { ran = true; });
        client.poll();
    }
    ::close(silent);
    EXPECT_FALSE(ran);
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
    HttpClient::shared().post(request, [&](const HttpResponse& r) {
        EXPECT_EQ(r.body, "ok");
        framesAtCompletion.push_back(driver.director().frameCount());
    });
    // Only frames move the transfer: nothing completes while no frame runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(framesAtCompletion.empty());
    for (int i = 0; i < 2000 && framesAtCompletion.empty(); ++i) {
        driver.stepFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(framesAtCompletion.size(), 1u);
    EXPECT_EQ(HttpClient::shared().pendingCount(), 0u);
}

}  // namespace
}  // namespace trellis
