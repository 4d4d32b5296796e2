// Costs of the engine services on the frame thread: reading the largest sample sheet,
// serialising and flushing a settings store the size of the game's, and an idle HTTP poll.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "trellis/services/file_utils.h"
#include "trellis/services/http_client.h"
#include "trellis/services/plist.h"
#include "trellis/services/settings_store.h"

namespace {

std::string samplesDir() {
    const char* dir = std::getenv("POMARIA_SAMPLES");
    return dir ? dir : "../shared/samples";
}

void BM_ParseSheetPlist(benchmark::State& state) {
    auto bytes = trellis::FileUtils::readWholeFile(samplesDir() + "/sheet/fmt2_rotated_npot.plist");
    if (!bytes) {
        state.SkipWithError("sample sheet not found (set POMARIA_SAMPLES)");
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (auto _ : state) {
        trellis::PlistValue v = trellis::parsePlist(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseSheetPlist);

// A store shaped like the game's: the 4328-byte record as base64 plus a few dozen counters.
void fillStore(trellis::SettingsStore& store) {
    store.setString("data", std::string(5772, 'A'));
    for (int i = 0; i < 40; ++i) store.setInt("counter_" + std::to_string(i), i * 1000);
    store.setBool("server_ad", true);
}

void BM_SettingsSerialize(benchmark::State& state) {
    trellis::SettingsStore store("/nonexistent/settings.txt");
    fillStore(store);
    for (auto _ : state) benchmark::DoNotOptimize(store.serialize());
}
BENCHMARK(BM_SettingsSerialize);

void BM_SettingsFlush(benchmark::State& state) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("trellis-bench-" + std::to_string(::getpid())))
            .string();
    {
        trellis::SettingsStore store(dir + "/settings.txt");
        fillStore(store);
        for (auto _ : state) {
            if (!store.flush()) state.SkipWithError("flush failed");
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SettingsFlush)->Unit(benchmark::kMicrosecond);

void BM_HttpPollIdle(benchmark::State& state) {
    trellis::HttpClient client;
    for (auto _ : state) benchmark::DoNotOptimize(client.poll());
}
BENCHMARK(BM_HttpPollIdle);

// One request waiting on a server that accepted the connection but never answers: the cost
// of a frame's poll while the device report is unanswered (the tests assert only that such a
// poll returns with the request pending).
void BM_HttpPollWaiting(benchmark::State& state) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    trellis::HttpClient client;
    trellis::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    request.body = "a=1";
    request.totalTimeoutMs = 600000;
    client.post(request, [](const trellis::HttpResponse&) {});
    for (auto _ : state) benchmark::DoNotOptimize(client.poll());
    ::close(fd);
}
BENCHMARK(BM_HttpPollWaiting);

}  // namespace
