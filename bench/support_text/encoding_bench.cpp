// Throughput of the text conversions the framework runs on every message, log line and
// web form: GBK to UTF-8, UTF-8 to GBK and percent encoding.
#include <benchmark/benchmark.h>

#include <string>

#include "support/zen_encoding.h"

namespace {

// A GBK text of n bytes: Chinese characters with some ASCII, as the framework's messages are.
std::string gbkText(size_t n) {
    static const std::string unit = "\xC4\xE3\xBA\xC3, level 12 \xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3 ";
    std::string s;
    while (s.size() + unit.size() <= n) s += unit;
    return s;
}

void BM_GbkToUtf8(benchmark::State& state) {
    const std::string gbk = gbkText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zen_gbk_to_utf8(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUtf8)->Arg(64)->Arg(1024)->Arg(8192);

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string utf8 = zen_gbk_to_utf8(gbkText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(zen_utf8_to_gbk(utf8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Arg(64)->Arg(1024)->Arg(8192);

void BM_GbkToUrl(benchmark::State& state) {
    const std::string gbk = gbkText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zen_gbk_to_url_utf8(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUrl)->Arg(1024);

}  // namespace
