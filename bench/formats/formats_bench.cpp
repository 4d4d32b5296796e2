// Costs of the resource loaders a scene change pays (fonts, sheets, emitters) and of making a
// system-font label's bitmap.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "trellis/formats/particle_config.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/services/plist.h"
#include "trellis/text/bmfont.h"
#include "trellis/text/system_font.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers must check before
// timing. Binary mode keeps CR LF pairs as stored.
std::string readSample(const char* relative) {
    std::ifstream in(std::string(POMARIA_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_ParseBMFont(benchmark::State& state, const char* file) {
    const std::string text = readSample(file);
    if (text.empty()) return state.SkipWithError("sample absent");
    // The parsed result is a temporary, so each iteration also pays for destroying it.
    for (auto _ : state) benchmark::DoNotOptimize(trellis::parseBMFont(text, file));
    // Iterations times the file's size gives bytes per second, which makes samples of different
    // lengths comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ParseBMFont, heavy_kerning, "fnt/letter_quotes_heavy_kerning.fnt");
BENCHMARK_CAPTURE(BM_ParseBMFont, unicode_1111, "fnt/crlf_unicode_no_kernings.fnt");

void BM_LayoutBMFont(benchmark::State& state) {
    // Parsed once before the loop, so only the layout is timed.
    auto font = trellis::parseBMFont(readSample("fnt/letter_quotes_heavy_kerning.fnt"));
    if (!font) return state.SkipWithError("sample absent");
    // The newline makes the layout handle two lines.
    const std::string text = "Level 105  Score 1234567\nTarget 98765  Moves 30";
    for (auto _ : state) benchmark::DoNotOptimize(trellis::layoutBMFontText(*font, text));
}
BENCHMARK(BM_LayoutBMFont);

void BM_SystemFontRender(benchmark::State& state) {
    // One renderer serves all iterations; its construction is not timed.
    trellis::SystemFontRenderer renderer;
    trellis::SystemTextStyle style;
    // The argument given at registration, 36 or 60, is the pixel size.
    style.pixelSize = static_cast<float>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(renderer.render("Loading...", style));
}
BENCHMARK(BM_SystemFontRender)->Arg(36)->Arg(60);

void BM_SpriteSheetFromTree(benchmark::State& state) {
    // The plist text becomes a tree outside the loop, leaving only the step from tree to sheet in
    // the measurement.
    const trellis::PlistValue root =
        trellis::parsePlist(readSample("sheet/fmt2_rotated_npot.plist"));
    if (root.isNull()) return state.SkipWithError("sample absent");
    for (auto _ : state) benchmark::DoNotOptimize(trellis::parseSpriteSheet(root, "npot.plist"));
}
BENCHMARK(BM_SpriteSheetFromTree);

void BM_ParticleConfigEmbeddedPng(benchmark::State& state) {
    // As with the sheet, reading the plist is left out of the time; only parseParticleConfig is
    // measured.
    const trellis::PlistValue root =
        trellis::parsePlist(readSample("particle/gravity_embedded_gzip_png.plist"));
    if (root.isNull()) return state.SkipWithError("sample absent");
    for (auto _ : state) benchmark::DoNotOptimize(trellis::parseParticleConfig(root, "fx.plist"));
}
BENCHMARK(BM_ParticleConfigEmbeddedPng);

}  // namespace
