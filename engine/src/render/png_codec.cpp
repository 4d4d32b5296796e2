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
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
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
