#include <algorithm>
#include <cmath>
#include <map>

#include "outputs.h"

namespace assetgen {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 6.28318531f;

// A mono float buffer that recipes mix notes and noises into.
struct Track {
    std::vector<float> s;
    uint32_t seed = 0x1234567u;

    explicit Track(float seconds) : s(static_cast<size_t>(seconds * kRate), 0.0f) {}

    float noise() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }

    // A note with an attack, an exponential decay and a few harmonics (weights 1, h2, h3).
    void note(float start, float dur, float freq, float amp, float decay, float h2 = 0.3f,
              float h3 = 0.1f, float vibrato = 0) {
        size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
        float phase = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            float t = static_cast<float>(i) / kRate;
            float env = std::min(1.0f, t / 0.006f) * std::exp(-t * decay) *
                        std::min(1.0f, (dur - t) / 0.02f);
            float f = freq * (1 + vibrato * std::sin(kTau * 5.5f * t));
            phase += kTau * f / kRate;
            s[a + i] +=
                amp * env * (std::sin(phase) + h2 * std::sin(2 * phase) + h3 * std::sin(3 * phase));
        }
    }

    // A pitch sweep from f0 to f1 (exponential), with noise mixed in by the given share.
    void sweep(float start, float dur, float f0, float f1, float amp, float noiseShare) {
        size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
        float phase = 0, low = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            float t = static_cast<float>(i) / kRate, u = t / dur;
            float f = f0 * std::pow(f1 / f0, u);
            phase += kTau * f / kRate;
            low += (noise() - low) * 0.25f;
            float env = std::min(1.0f, t / 0.01f) * (1 - u) * (1 - u);
            s[a + i] += amp * env * ((1 - noiseShare) * std::sin(phase) + noiseShare * low * 2);
        }
    }

    // A noise burst through a one-pole low-pass (cut 0 to 1: higher is brighter).
    void burst(float start, float dur, float amp, float decay, float cut) {
        size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
        float low = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            float t = static_cast<float>(i) / kRate;
            low += (noise() - low) * cut;
            s[a + i] += amp * low * std::exp(-t * decay) * std::min(1.0f, t / 0.002f);
        }
    }

    // Normalises to a peak of 0.8, fades the last 10 ms and converts to 16-bit samples.
    std::vector<int16_t> finish() {
        float peak = 1e-6f;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        std::vector<int16_t> out(s.size());
        size_t fade = kRate / 100;
        for (size_t i = 0; i < s.size(); ++i) {
            float g = 0.8f / peak;
            if (i + fade >= s.size())
                g *= static_cast<float>(s.size() - 1 - i) / static_cast<float>(fade);
            out[i] =
                static_cast<int16_t>(std::lround(std::clamp(s[i] * g, -1.0f, 1.0f) * 32767.0f));
        }
        return out;
    }
};

float midi(float n) {
    return 440.0f * std::pow(2.0f, (n - 69) / 12.0f);
}

// A bright major chord, arpeggiated upwards, with a sparkle on top.
std::vector<int16_t> chord(float root, float length) {
    Track t(length);
    const float steps[4] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i)
        t.note(i * 0.06f, length - i * 0.06f, midi(root + steps[i]), 0.3f, 3.5f, 0.25f, 0.12f);
    t.note(0.24f, length - 0.24f, midi(root + 24), 0.12f, 6, 0, 0);
    return t.finish();
}

}  // namespace

std::vector<int16_t> synthesise(const SoundSpec& spec, std::string& error) {
    const std::string& k = spec.look;
    float pitch = paramNum(spec.params, "note", 72);
    if (k == "pop") {  // a short marimba-like pop; the note rises through the cascade
        Track t(0.2f);
        t.note(0, 0.2f, midi(pitch), 0.5f, 22, 0.15f, 0.35f);
        t.note(0, 0.05f, midi(pitch + 12), 0.2f, 60, 0, 0);
        return t.finish();
    }
    if (k == "knock") {  // a dull wooden knock
        Track t(0.18f);
        t.note(0, 0.18f, 110, 0.6f, 30, 0.2f, 0);
        t.note(0, 0.18f, 170, 0.3f, 40, 0, 0);
        t.burst(0, 0.05f, 0.4f, 80, 0.08f);
        return t.finish();
    }
    if (k == "chord") return chord(pitch, paramNum(spec.params, "length", 0.8f));
    if (k == "readygo") {
        Track t(0.9f);
        t.note(0, 0.25f, midi(67), 0.4f, 6, 0.3f, 0.1f);
        t.note(0.3f, 0.25f, midi(67), 0.4f, 6, 0.3f, 0.1f);
        for (float n : {72.0f, 76.0f, 79.0f}) t.note(0.6f, 0.3f, midi(n), 0.3f, 5, 0.3f, 0.1f);
        return t.finish();
    }
    if (k == "flute") {  // a breathy flute tune going up
        Track t(1.3f);
        const float tune[5] = {72, 74, 76, 79, 84};
        for (int i = 0; i < 5; ++i)
            t.note(i * 0.2f, i == 4 ? 0.5f : 0.22f, midi(tune[i]), 0.35f, i == 4 ? 2.5f : 1.5f,
                   0.08f, 0.03f, 0.006f);
        t.burst(0, 1.2f, 0.03f, 1, 0.6f);
        return t.finish();
    }
    if (k == "sparkle") {  // a quick rising sweep with glitter
        Track t(0.4f);
        t.sweep(0, 0.35f, 600, 2400, 0.35f, 0.3f);
        for (int i = 0; i < 4; ++i)
            t.note(0.05f + i * 0.06f, 0.15f, midi(pitch + i * 5), 0.15f, 18, 0, 0);
        return t.finish();
    }
    if (k == "zap") {  // a beam: a falling sweep with noise
        Track t(0.45f);
        t.sweep(0, 0.42f, 1800, 180, 0.45f, 0.45f);
        return t.finish();
    }
    if (k == "shimmer") {  // the colour blast: a fast arpeggio up and down
        Track t(0.6f);
        const float steps[8] = {0, 4, 7, 12, 16, 12, 7, 4};
        for (int i = 0; i < 8; ++i)
            t.note(i * 0.05f, 0.2f, midi(pitch + steps[i]), 0.25f, 12, 0.2f, 0);
        t.sweep(0, 0.5f, 300, 1200, 0.15f, 0.6f);
        return t.finish();
    }
    if (k == "sad") {  // lost a life: slow falling notes
        Track t(1.0f);
        const float tune[3] = {67, 63, 60};
        for (int i = 0; i < 3; ++i)
            t.note(i * 0.28f, i == 2 ? 0.6f : 0.3f, midi(tune[i]), 0.4f, 3, 0.3f, 0.1f, 0.01f);
        return t.finish();
    }
    if (k == "crack") {  // ice breaking: a bright crack and glassy partials
        Track t(0.35f);
        t.burst(0, 0.12f, 0.6f, 35, 0.9f);
        const float parts[4] = {2350, 3170, 4020, 5230};
        for (float f : parts) t.note(0.005f, 0.3f, f, 0.08f, 14, 0, 0);
        return t.finish();
    }
    if (k == "levelup") {
        Track t(0.9f);
        const float steps[5] = {0, 4, 7, 12, 16};
        for (int i = 0; i < 5; ++i)
            t.note(i * 0.09f, 0.9f - i * 0.09f, midi(pitch + steps[i]), 0.28f, 4, 0.25f, 0.1f);
        return t.finish();
    }
    if (k == "chime") {  // a bell: inharmonic partials
        Track t(0.6f);
        t.note(0, 0.6f, midi(pitch), 0.4f, 5, 0, 0);
        t.note(0, 0.6f, midi(pitch) * 2.76f, 0.15f, 9, 0, 0);
        t.note(0, 0.6f, midi(pitch) * 5.4f, 0.06f, 14, 0, 0);
        return t.finish();
    }
    if (k == "tick") {  // a loop of two soft ticks; both ends are silent so that it loops cleanly
        Track t(1.0f);
        t.note(0.02f, 0.08f, 1500, 0.4f, 60, 0, 0);
        t.burst(0.02f, 0.03f, 0.2f, 120, 0.5f);
        t.note(0.52f, 0.08f, 1100, 0.35f, 60, 0, 0);
        t.burst(0.52f, 0.03f, 0.2f, 120, 0.5f);
        return t.finish();
    }
    if (k == "click") {
        Track t(0.09f);
        t.note(0, 0.09f, midi(pitch), 0.5f, 45, 0.4f, 0);
        t.burst(0, 0.02f, 0.2f, 150, 0.5f);
        return t.finish();
    }
    error = "unknown sound look '" + k + "' for " + spec.name;
    return {};
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    tag("data");
    u32(data);
    for (int16_t v : samples) u16(static_cast<uint16_t>(v));
    return out;
}

}  // namespace assetgen
