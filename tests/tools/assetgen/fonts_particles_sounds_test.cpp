// Checks on the generated bitmap fonts, particle files and sounds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "image.h"
#include "plist_read.h"
#include "test_support.h"
#include "trellis/services/base64.h"

using namespace assetgen;
using namespace assetgen_test;

namespace {

bool haveResources() {
    return std::filesystem::exists(resourceDir() + "/main.plist");
}

// key=value pairs of one .fnt line.
std::map<std::string, std::string> fields(const std::string& line) {
    // Splits at whitespace, then at the first '='; a token without one, such as the leading tag,
    // is dropped. "char id=65 x=10" gives id 65 and x 10. Quotes stay in the value, and a quoted
    // value holding a space would be cut there.
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    std::string tok;
    while (in >> tok) {
        size_t eq = tok.find('=');
        if (eq != std::string::npos) out[tok.substr(0, eq)] = tok.substr(eq + 1);
    }
    return out;
}

TEST(GeneratedFonts, EveryPrintableCharacterIsOnThePageInWhite) {
    ASSERT_TRUE(haveResources()) << "build the pomaria_resources target";
    for (const std::string& name : gameFonts()) {
        std::istringstream in(readText(resourceDir() + "/" + name));
        std::string line, pageFile;
        std::map<int, std::map<std::string, std::string>> chars;
        int lineHeight = 0;
        while (std::getline(in, line)) {
            // rfind at position 0 is a prefix test. The space in each tag matters: "char " must
            // not match a "chars count=..." line, which has no id for stoi.
            if (line.rfind("page ", 0) == 0) {
                auto f = fields(line);
                // Drops the quotes around the file name: "a.png" is 7 characters with them, so 5
                // are kept from index 1.
                pageFile = f["file"].substr(1, f["file"].size() - 2);
            } else if (line.rfind("common ", 0) == 0) {
                lineHeight = std::stoi(fields(line)["lineHeight"]);
            } else if (line.rfind("char ", 0) == 0) {
                auto f = fields(line);
                chars[std::stoi(f["id"])] = f;
            }
        }
        EXPECT_GT(lineHeight, 0) << name;
        ASSERT_FALSE(pageFile.empty()) << name;
        Image page = readPng(resourceDir() + "/" + pageFile);
        ASSERT_FALSE(page.empty()) << pageFile;
        for (int c = 32; c < 127; ++c) {
            // Fatal because chars[c] below would insert an empty entry for an absent character,
            // and stoi throws on its empty fields.
            ASSERT_TRUE(chars.count(c)) << name << " lacks character " << c;
            auto& f = chars[c];
            int x = std::stoi(f["x"]), y = std::stoi(f["y"]), w = std::stoi(f["width"]),
                h = std::stoi(f["height"]);
            EXPECT_GT(std::stoi(f["xadvance"]), 0) << name << " " << c;
            EXPECT_LE(x + w, page.width());
            EXPECT_LE(y + h, page.height());
            // A space needs an advance but no ink, so the width and colour checks skip it.
            if (c == ' ') continue;
            EXPECT_GT(w, 0) << name << " " << c;
            // The glyph body is white so that a label's tint gives its colour.
            int brightest = 0;
            for (int py = y; py < y + h; ++py)
                for (int px = x; px < x + w; ++px) {
                    const uint8_t* p = page.at(px, py);
                    // Only fully opaque pixels count, which leaves out soft edges. The smallest
                    // channel measures whiteness: (255, 255, 0) scores 0, (252, 255, 251) scores
                    // 251. Adding 0 turns the uint8_t into an int, as std::max needs both
                    // arguments of one type.
                    if (p[3] == 255)
                        brightest = std::max(brightest, std::min({p[0], p[1], p[2]}) + 0);
                }
            EXPECT_GE(brightest, 250) << name << " character " << c;
        }
    }
}

std::vector<uint8_t> base64Decode(const std::string& s) {
    std::vector<uint8_t> out;
    // EXPECT and not ASSERT: gtest's fatal macros return void, so they do not compile in a
    // function that returns a value.
    EXPECT_TRUE(trellis::decodeBase64(s, out)) << "the embedded texture is not valid base64";
    return out;
}

std::vector<uint8_t> gunzip(const std::vector<uint8_t>& in) {
    z_stream zs{};
    // The whole output must fit in this 1 MiB, because inflate gets a single call with Z_FINISH
    // and no second buffer.
    std::vector<uint8_t> out(1 << 20);
    // 15 is the largest window; adding 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return {};
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&zs, Z_FINISH);
    // Anything but a complete stream, whether corrupt, cut short or too big for the buffer, gives
    // an empty vector, which the caller's size check catches.
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    inflateEnd(&zs);
    return out;
}

TEST(GeneratedParticles, EmittersAreFiniteBurstsWithATexture) {
    ASSERT_TRUE(haveResources()) << "build the pomaria_resources target";
    for (const std::string& name : gameParticles()) {
        auto p = readPlistFile(resourceDir() + "/" + name);
        ASSERT_TRUE(p) << name;
        // Checked before the reads below, which dereference find() for these keys.
        for (const char* k : {"maxParticles", "duration", "particleLifespan", "speed",
                              "startParticleSize", "emitterType", "blendFuncSource",
                              "blendFuncDestination", "startColorAlpha", "finishColorAlpha"}) {
            ASSERT_NE(p->find(k), nullptr) << name << " lacks " << k;
        }
        EXPECT_GT(p->find("maxParticles")->number, 0) << name;
        // The game removes these effects when they finish, so none may run for ever (-1).
        double duration = p->find("duration")->number;
        EXPECT_GT(duration, 0) << name;
        EXPECT_LT(duration, 2) << name;
        EXPECT_GT(p->find("particleLifespan")->number, 0) << name;
        EXPECT_EQ(p->find("emitterType")->number, 0) << name;
        std::string tex = p->find("textureFileName")->text;
        EXPECT_FALSE(readPng(resourceDir() + "/" + tex).empty()) << tex;
        std::vector<uint8_t> png = gunzip(base64Decode(p->find("textureImageData")->text));
        ASSERT_GE(png.size(), 8u) << name;
        EXPECT_EQ(png[1], 'P');
        EXPECT_EQ(png[2], 'N');
        EXPECT_EQ(png[3], 'G');
    }
}

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Reads a plain 44-byte header at fixed offsets, with the samples right after it. A file that is
// short, not RIFF/WAVE, not PCM or whose data size runs past its end comes back without samples,
// so callers test samples.empty() before they use the other fields.
Wav readWav(const std::string& path) {
    Wav w;
    std::vector<uint8_t> b = readBytes(path);
    // WAV numbers are little-endian: the hex bytes 22 56 00 00 read as 0x5622, which is 22050.
    auto u32 = [&](size_t i) {
        return static_cast<uint32_t>(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24));
    };
    auto u16 = [&](size_t i) { return static_cast<uint16_t>(b[i] | (b[i + 1] << 8)); };
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return w;
    if (u16(20) != 1) return w;  // PCM only
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    w.bits = u16(34);
    uint32_t n = u32(40);
    if (44 + n > b.size()) return w;
    for (uint32_t i = 0; i + 1 < n; i += 2) w.samples.push_back(static_cast<int16_t>(u16(44 + i)));
    return w;
}

// Zero crossings per second of the loudest 50 ms: a rough pitch.
double crossingRate(const std::vector<int16_t>& s, int rate) {
    // The window moves by half its length, so a loud passage across one window's edge falls well
    // inside the next. At 22050 Hz, win is 1102 samples and the step 551. s must hold at least win
    // samples, as the count below reads a full window.
    size_t win = static_cast<size_t>(rate / 20), best = 0;
    double bestEnergy = -1;
    for (size_t i = 0; i + win < s.size(); i += win / 2) {
        double e = 0;
        for (size_t j = i; j < i + win; ++j) e += static_cast<double>(s[j]) * s[j];
        if (e > bestEnergy) {
            bestEnergy = e;
            best = i;
        }
    }
    int crossings = 0;
    // Counts sign changes, with zero taken as positive. A sine crosses twice a cycle, so a 440 Hz
    // tone scores about 880, not 440; the tests only compare these rates with each other.
    for (size_t j = best + 1; j < best + win; ++j) crossings += (s[j - 1] < 0) != (s[j] < 0);
    return crossings * static_cast<double>(rate) / static_cast<double>(win);
}

TEST(GeneratedSounds, EverySoundIsShortMono16BitPcm) {
    ASSERT_TRUE(haveResources()) << "build the pomaria_resources target";
    // Keyed by the samples themselves, so emplace refuses a second identical sound and returns the
    // entry already there, whose name goes into the message.
    std::map<std::vector<int16_t>, std::string> distinct;
    for (const std::string& name : gameSounds()) {
        Wav w = readWav(resourceDir() + "/" + name);
        ASSERT_FALSE(w.samples.empty()) << name;
        EXPECT_EQ(w.channels, 1) << name;
        EXPECT_EQ(w.bits, 16) << name;
        EXPECT_EQ(w.rate, 22050) << name;
        double seconds = static_cast<double>(w.samples.size()) / w.rate;
        EXPECT_GT(seconds, 0.05) << name;
        EXPECT_LT(seconds, 2.0) << name;
        int peak = 0;
        // Widened to int before abs, so -32768 becomes 32768 and fails the clipping limit.
        for (int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 20000) << name << " is nearly silent";
        EXPECT_LT(peak, 32767) << name << " clips";
        EXPECT_EQ(w.samples.back(), 0) << name << " ends with a click";
        auto [it, fresh] = distinct.emplace(w.samples, name);
        EXPECT_TRUE(fresh) << name << " is the same as " << it->second;
    }
}

TEST(GeneratedSounds, CascadeSoundsRiseInPitch) {
    ASSERT_TRUE(haveResources()) << "build the pomaria_resources target";
    // Starting at 0 means the first sound must have at least one crossing; each later one must be
    // strictly higher than the one before.
    double last = 0;
    for (int i = 1; i <= 5; ++i) {
        Wav w = readWav(resourceDir() + "/Cascade" + std::to_string(i) + ".wav");
        ASSERT_FALSE(w.samples.empty());
        double rate = crossingRate(w.samples, w.rate);
        EXPECT_GT(rate, last) << "Cascade" << i;
        last = rate;
    }
    // The illegal move is a low knock, well below the cascade pops.
    Wav knock = readWav(resourceDir() + "/IllegalMove.wav");
    Wav pop = readWav(resourceDir() + "/Cascade1.wav");
    EXPECT_LT(crossingRate(knock.samples, knock.rate), crossingRate(pop.samples, pop.rate) / 2);
}

TEST(GeneratedSounds, TimeWarningLoopsWithoutAClick) {
    ASSERT_TRUE(haveResources()) << "build the pomaria_resources target";
    Wav w = readWav(resourceDir() + "/time_warning.wav");
    // Keeps the unsigned index from the end, size() - 1 - i, from wrapping below zero in the loop.
    ASSERT_GT(w.samples.size(), 100u);
    // Both ends are silent, so the jump from the last sample back to the first is inaudible.
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_LT(std::abs(static_cast<int>(w.samples[i])), 200) << i;
        EXPECT_LT(std::abs(static_cast<int>(w.samples[w.samples.size() - 1 - i])), 200) << i;
    }
    // One second within 10 ms: at 22050 Hz, 21830 to 22270 samples.
    EXPECT_NEAR(static_cast<double>(w.samples.size()) / w.rate, 1.0, 0.01);
}

}  // namespace
