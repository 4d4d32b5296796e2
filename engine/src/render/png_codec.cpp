#include "png_codec.h"

#include <png.h>

#include <cstring>

#include "trellis/render/image.h"
#include "trellis/services/file_utils.h"

namespace trellis::png {

namespace {

// Finishes a read begun on `image`: checks the size, then decodes into `out`.
bool finishRead(png_image& image, Decoded& out, std::string& error) {
    if (image.width == 0 || image.height == 0 || image.width > Image::kMaxSide ||
        image.height > Image::kMaxSide) {
        error = "unsupported size " + std::to_string(image.width) + " x " +
                std::to_string(image.height);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message[0] ? image.message : "decoding failed";
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    png_image_free(&image);
    return true;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Ancillary chunks that change the decoded pixels; libpng never sees any other ancillary one.
bool keepAncillary(const uint8_t* type) {
    for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB", "sBIT"})
        if (std::memcmp(type, kept, 4) == 0) return true;
    return false;
}

// libpng's simplified reader allocates what a chunk declares before it finds out that the file
// holds less, and inflates compressed text and profiles it does not need. So every chunk's
// declared length is checked against the bytes left first, and only the chunks that shape the
// pixels are handed on: a file of N bytes then costs at most its pixel buffer plus a few N.
// Fills `kept` with the file to decode; false and a reason when a chunk runs past the end.
bool keepPixelChunks(const uint8_t* bytes, size_t size, std::vector<uint8_t>& kept,
                     std::string& error) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    kept.clear();
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) {
        kept.assign(bytes, bytes + size);  // not a PNG: libpng says so in its own words
        return true;
    }
    kept.reserve(size);
    kept.insert(kept.end(), bytes, bytes + sizeof kSignature);
    size_t at = sizeof kSignature;
    while (size - at >= 8) {
        const uint32_t length = bigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        // A length field holds at most 2^31 - 1; 12 more bytes frame the data.
        if (size - at < 12 || length > 0x7fffffffu || size - at - 12 < length) {
            error = "chunk \"" + std::string(reinterpret_cast<const char*>(type), 4) +
                    "\" declares " + std::to_string(length) + " bytes, more than the " +
                    std::to_string(size - at) + " left in the file";
            return false;
        }
        const size_t whole = size_t{length} + 12;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical || keepAncillary(type))
            kept.insert(kept.end(), bytes + at, bytes + at + whole);
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (at < size && size - at < 8) kept.insert(kept.end(), bytes + at, bytes + size);
    return true;
}

}  // namespace

bool decodeFile(const std::string& path, Decoded& out, std::string& error) {
    // Through the engine's one reader, which refuses pipes and devices and bounds the size.
    auto bytes = FileUtils::readWholeFile(path, &error);
    if (!bytes) return false;
    return decodeMemory(bytes->data(), bytes->size(), out, error);
}

bool decodeMemory(const uint8_t* bytes, size_t size, Decoded& out, std::string& error) {
    if (!bytes || size == 0) {
        error = "no data";
        return false;
    }
    std::vector<uint8_t> kept;
    if (!keepPixelChunks(bytes, size, kept, error)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, kept.data(), kept.size())) {
        error = image.message[0] ? image.message : "not a PNG";
        png_image_free(&image);
        return false;
    }
    return finishRead(image, out, error);
}

bool encodeFile(const std::string& path, const uint8_t* rgba, int width, int height,
                size_t rowBytes, bool withAlpha, std::string& error) {
    if (!rgba || width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    std::vector<uint8_t> packed;
    const void* source = rgba;
    png_int_32 stride = static_cast<png_int_32>(rowBytes);
    if (!withAlpha) {
        // The simplified writer needs the rows in the output layout: drop the alpha byte.
        packed.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = rgba + static_cast<size_t>(y) * rowBytes;
            uint8_t* d = packed.data() + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                d[x * 3 + 0] = s[x * 4 + 0];
                d[x * 3 + 1] = s[x * 4 + 1];
                d[x * 3 + 2] = s[x * 4 + 2];
            }
        }
        source = packed.data();
        stride = width * 3;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, source, stride, nullptr)) {
        error = image.message[0] ? image.message : "cannot write";
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    return true;
}

}  // namespace trellis::png
