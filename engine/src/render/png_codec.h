// PNG decoding and encoding through libpng: whole pictures through its simplified interface, and
// rows one at a time through its full interface (its setjmp error handling stays in png_codec.cpp).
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
/// Receives a decoded picture's rows in order, top row first, as straight RGBA8888.
class RowSink {
public:
    virtual ~RowSink() = default;
    /// The picture's size in pixels, once, before any row; false stops the decoding.
    virtual bool start(int width, int height) = 0;
    /// Row y (0 at the top): width * 4 bytes, valid during the call only.
    virtual void row(int y, const uint8_t* rgba) = 0;
};

/// Decodes a PNG file row by row into `sink`, with pixels identical to decodeFile's; false and
/// a reason in `error` when it cannot (the sink may then have taken some rows). Holds one row at
/// a time for 8-bit, non-interlaced files in sRGB (the game's sheets); other files are decoded
/// whole first.
bool decodeFileRows(const std::string& path, RowSink& sink, std::string& error);
/// The same for a PNG held in memory.
bool decodeMemoryRows(const uint8_t* bytes, size_t size, RowSink& sink, std::string& error);

/// Writes width x height straight RGBA pixels (rowBytes apart, top row first) to a PNG file,
/// keeping the alpha channel when withAlpha is true; false and a reason in `error` on failure.
bool encodeFile(const std::string& path, const uint8_t* rgba, int width, int height,
                size_t rowBytes, bool withAlpha, std::string& error);

}  // namespace trellis::png
