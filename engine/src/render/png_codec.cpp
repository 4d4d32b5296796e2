#include "png_codec.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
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

// A stretch of the file handed to libpng: [offset, offset + length).
struct Span {
    size_t offset = 0;
    size_t length = 0;
};

// libpng allocates what a chunk declares before it finds out that the file holds less, and
// inflates compressed text and profiles it does not need. So every chunk's declared length is
// checked against the bytes left first, and only the chunks that shape the pixels are handed
// on: a file of N bytes then costs at most its pixel buffer plus a few N.
// Fills `spans` with the stretches of the file to decode; false and a reason when a chunk runs
// past the end.
bool pixelChunkSpans(const uint8_t* bytes, size_t size, std::vector<Span>& spans,
                     std::string& error) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    spans.clear();
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) {
        spans.push_back({0, size});  // not a PNG: libpng says so in its own words
        return true;
    }
    spans.push_back({0, sizeof kSignature});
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
        if (critical || keepAncillary(type)) {
            if (spans.back().offset + spans.back().length == at)
                spans.back().length += whole;  // adjacent to the last kept stretch
            else
                spans.push_back({at, whole});
        }
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (at < size && size - at < 8) spans.push_back({at, size - at});
    return true;
}

// The kept stretches copied into one buffer, for the simplified reader.
std::vector<uint8_t> joined(const uint8_t* bytes, const std::vector<Span>& spans) {
    size_t total = 0;
    for (const Span& s : spans) total += s.length;
    std::vector<uint8_t> kept;
    kept.reserve(total);
    for (const Span& s : spans)
        kept.insert(kept.end(), bytes + s.offset, bytes + s.offset + s.length);
    return kept;
}

// Decodes the whole picture of the kept stretches through the simplified reader.
bool decodeWhole(const uint8_t* bytes, const std::vector<Span>& spans, Decoded& out,
                 std::string& error) {
    const std::vector<uint8_t> kept = joined(bytes, spans);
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

// --- Row by row through the full interface ---------------------------------------------------
// libpng reports errors by longjmp to the setjmp in streamRows or writeRows. Only libpng's own
// frames and the plain callbacks below lie between them, so no C++ object is ever skipped; the
// row buffers and the sink live in the callers' frames.

// What libpng said when it failed.
struct Failure {
    char message[128] = {};
};

struct Stream {
    const uint8_t* bytes = nullptr;
    const Span* spans = nullptr;
    size_t count = 0;
    size_t span = 0;  // the stretch being read
    size_t at = 0;    // bytes of it already read
    Failure failure;
};

void readSpans(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<Stream*>(png_get_io_ptr(png));
    while (n > 0) {
        if (s->span == s->count) png_error(png, "the file ends too soon");
        const Span& span = s->spans[s->span];
        const size_t take = std::min(n, span.length - s->at);
        std::memcpy(out, s->bytes + span.offset + s->at, take);
        out += take, n -= take, s->at += take;
        if (s->at == span.length) ++s->span, s->at = 0;
    }
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* f = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(f->message, sizeof f->message, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}  // the simplified reader drops them too

enum class Rows { Done, Failed, Whole };

// True when the simplified reader would change the colours of an 8-bit file: a gamma other than
// sRGB's (the whole-picture path then decodes it, so that both paths give the same pixels).
bool needsColourWork(png_structp png, png_infop info) {
    if (png_get_valid(png, info, PNG_INFO_sRGB)) return false;
    png_fixed_point gamma = 0;
    constexpr png_fixed_point kSrgbGamma = 45455;  // 1 / 2.2 in units of 1e-5
    if (png_get_gAMA_fixed(png, info, &gamma)) return gamma != kSrgbGamma;
    return false;
}

// Decodes into sink one row at a time through `row`; Whole when the file needs the whole-picture
// path instead, Failed with stream.message or `error` set otherwise.
Rows streamRows(Stream& stream, RowSink& sink, std::vector<uint8_t>& row, std::string& error) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream.failure, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return Rows::Failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = stream.failure.message;
        return Rows::Failed;
    }
    png_set_read_fn(png, &stream, readSpans);
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > Image::kMaxSide || height > Image::kMaxSide) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "unsupported size " + std::to_string(width) + " x " + std::to_string(height);
        return Rows::Failed;
    }
    const int type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) > 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || needsColourWork(png, info)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Rows::Whole;
    }
    // The simplified reader's own steps for 8-bit RGBA out: palette, low bit depths and tRNS
    // expanded, grey widened to RGB, an opaque alpha added where the file has none.
    png_set_expand(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Rows::Whole;
    }
    row.resize(size_t{width} * 4);
    if (!sink.start(static_cast<int>(width), static_cast<int>(height))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "refused by the reader";
        return Rows::Failed;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        sink.row(static_cast<int>(y), row.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Rows::Done;
}

// Writes the rows through the full interface, as the simplified writer would write them (an
// sRGB chunk, default filters and compression) but without a whole packed copy of the picture
// when the alpha channel is dropped: libpng strips each row's fourth byte itself. False with
// failure's message set when libpng fails.
bool writeRows(std::FILE* file, const uint8_t* rgba, int width, int height, size_t rowBytes,
               bool withAlpha, Failure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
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
    std::vector<Span> spans;
    if (!pixelChunkSpans(bytes, size, spans, error)) return false;
    return decodeWhole(bytes, spans, out, error);
}

bool decodeFileRows(const std::string& path, RowSink& sink, std::string& error) {
    auto bytes = FileUtils::readWholeFile(path, &error);
    if (!bytes) return false;
    return decodeMemoryRows(bytes->data(), bytes->size(), sink, error);
}

bool decodeMemoryRows(const uint8_t* bytes, size_t size, RowSink& sink, std::string& error) {
    if (!bytes || size == 0) {
        error = "no data";
        return false;
    }
    std::vector<Span> spans;
    if (!pixelChunkSpans(bytes, size, spans, error)) return false;
    Stream stream;
    stream.bytes = bytes;
    stream.spans = spans.data();
    stream.count = spans.size();
    std::vector<uint8_t> row;
    switch (streamRows(stream, sink, row, error)) {
        case Rows::Done:
            return true;
        case Rows::Failed:
            return false;
        case Rows::Whole:
            break;
    }
    Decoded whole;
    if (!decodeWhole(bytes, spans, whole, error)) return false;
    if (!sink.start(whole.width, whole.height)) {
        error = "refused by the reader";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(whole.width) * 4;
    for (int y = 0; y < whole.height; ++y) sink.row(y, whole.rgba.data() + y * rowBytes);
    return true;
}

bool encodeFile(const std::string& path, const uint8_t* rgba, int width, int height,
                size_t rowBytes, bool withAlpha, std::string& error) {
    if (!rgba || width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    Failure failure;
    const bool written = writeRows(file, rgba, width, height, rowBytes, withAlpha, failure);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = written ? std::string("cannot write: ") + std::strerror(errno) : failure.message;
        std::remove(path.c_str());  // never leave a part-written file
        return false;
    }
    return true;
}

}  // namespace trellis::png
