// PNG decoding and encoding through libpng's simplified interface (no setjmp in our code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trellis::png {

/// A decoded picture: straight RGBA8888, top row first.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// Decodes a PNG file into `out`; false and a reason in `error` when it cannot.
bool decodeFile(const std::string& path, Decoded& out, std::string& error);
/// Decodes a PNG held in memory into `out`; false and a reason in `error` when it cannot.
bool decodeMemory(const uint8_t* bytes, size_t size, Decoded& out, std::string& error);
/// Writes width x height straight RGBA pixels (rowBytes apart, top row first) to a PNG file,
/// keeping the alpha channel when withAlpha is true; false and a reason in `error` on failure.
bool encodeFile(const std::string& path, const uint8_t* rgba, int width, int height,
                size_t rowBytes, bool withAlpha, std::string& error);

}  // namespace trellis::png
