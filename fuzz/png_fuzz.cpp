// PNG pictures, as every texture, font page and embedded emitter texture is read. A decoded
// picture has a size inside the checked limits and exactly width × height RGBA pixels, the
// texture decoded row by row from the file has the texels of one made from that picture, and
// written back out and read again, it gives the same pixels.
#include "fuzz_support.h"
#include "trellis/base/ref.h"
#include "trellis/render/image.h"
#include "trellis/render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trellis;
    pomaria::fuzz::quietLog();
    AutoreleasePool pool;
    Image* image = Image::createFromPngData(data, size, "fuzz.png");
    if (!image) {
        FUZZ_CHECK(Texture::createFromPngData(data, size, "fuzz.png") == nullptr,
                   "a texture and an image refuse the same files");
        return 0;
    }
    const int w = image->width(), h = image->height();
    FUZZ_CHECK(w >= 1 && h >= 1 && w <= Image::kMaxSide && h <= Image::kMaxSide,
               "a decoded size is inside the limits");
    FUZZ_CHECK(image->data().size() == static_cast<size_t>(w) * h * 4,
               "a decoded picture holds width x height RGBA pixels");
    Texture* texture = Texture::createFromPngData(data, size, "fuzz.png");
    FUZZ_CHECK(texture && texture->width() == w && texture->height() == h,
               "a texture of the same file has the same size");
    Texture* whole = Texture::createFromImage(image);
    FUZZ_CHECK(whole && whole->pixels8888() == texture->pixels8888() &&
                   whole->isOpaque() == texture->isOpaque(),
               "a texture decoded row by row has the texels of one made from the whole picture");
    if (static_cast<long>(w) * h > 4096) return 0;  // round trips of small pictures suffice
    const std::string path = pomaria::fuzz::scratchFolder() + "/round.png";
    FUZZ_CHECK(image->savePng(path, true), "a decoded picture can be written");
    Image* reread = Image::createFromPng(path);
    FUZZ_CHECK(reread && reread->width() == w && reread->height() == h,
               "a written picture is read back at its size");
    FUZZ_CHECK(reread->data() == image->data(), "a re-read equals what was written");
    return 0;
}
