// The non-picture resources: bitmap fonts (AngelCode text format), particle emitters (the
// usual emitter property list) and synthesised 16-bit PCM sound effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "layout.h"
#include "text.h"

namespace assetgen {

/// A bitmap font: the ".fnt" text and its page picture (white glyphs, dark rim).
struct BitmapFont {
    std::string fnt;
    Image page;
};

/// Renders the printable ASCII characters of a font at a pixel size; pageName goes into the
/// "page" line.
BitmapFont makeBitmapFont(const Font& font, const FontSpec& spec, const std::string& pageName);

/// The particle textures every emitter may name: file name and picture.
std::vector<std::pair<std::string, Image>> particleTextures();
/// The emitter property list for one particle file; the texture is named and also embedded.
std::string particlePlist(const ParticleSpec& spec, std::string& error);

/// Synthesises one sound effect as mono 16-bit PCM samples at 22050 Hz.
std::vector<int16_t> synthesise(const SoundSpec& spec, std::string& error);
/// A RIFF WAVE file holding mono 16-bit samples.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int rate = 22050);

/// Gzip stream of bytes, with no time stamp so that it is the same on every run.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& bytes);

}  // namespace assetgen
