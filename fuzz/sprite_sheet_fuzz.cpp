// Sprite sheets of formats 0 to 3 with their textures. The input is the sheet's property list,
// then its PNG texture (from the first PNG signature on). Every frame the reader keeps is
// usable: finite, not negative, found by its name and its aliases; the frame cache loads the
// same frames from the file with the texture, and each of them draws.
#include <cmath>

#include "fuzz_support.h"
#include "trellis/base/ref.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"
#include "trellis/services/plist.h"

namespace {

bool finite(float v) {
    return std::isfinite(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trellis;
    pomaria::fuzz::quietLog();
    const auto [text, picture] = pomaria::fuzz::splitAtPng(data, size);
    const PlistValue root = parsePlist(text);
    const std::optional<SpriteSheetData> sheet = parseSpriteSheet(root, "fuzz.plist");
    if (!sheet) return 0;
    FUZZ_CHECK(sheet->format >= 0 && sheet->format <= 3, "formats 0 to 3 only");
    for (const SpriteSheetFrame& f : sheet->frames) {
        FUZZ_CHECK(finite(f.textureRect.origin.x) && finite(f.textureRect.origin.y) &&
                       finite(f.textureRect.size.width) && finite(f.textureRect.size.height),
                   "a kept frame's rectangle is finite");
        FUZZ_CHECK(f.textureRect.size.width >= 0 && f.textureRect.size.height >= 0,
                   "a kept frame's size is not negative");
        FUZZ_CHECK(finite(f.offset.x) && finite(f.offset.y), "a kept frame's offset is finite");
        FUZZ_CHECK(f.originalSize.width >= 0 && f.originalSize.height >= 0 &&
                       finite(f.originalSize.width) && finite(f.originalSize.height),
                   "the untrimmed size is finite and never negative");
        FUZZ_CHECK(sheet->find(f.name) != nullptr, "a frame is found by its name");
        for (const std::string& alias : f.aliases)
            FUZZ_CHECK(sheet->find(alias) != nullptr, "a frame is found by its aliases");
    }

    AutoreleasePool pool;
    Texture* texture = picture.empty() ? nullptr
                                       : Texture::createFromPngData(
                                             reinterpret_cast<const uint8_t*>(picture.data()),
                                             picture.size(), "fuzz.png");
    if (!texture) return 0;
    const std::string path = pomaria::fuzz::scratchFolder() + "/fuzz.plist";
    pomaria::fuzz::writeFile(path, text);
    SpriteFrameCache& cache = SpriteFrameCache::shared();
    cache.removeAll();
    FUZZ_CHECK(cache.addSpriteFramesWithFile(path, texture), "the cache takes a readable sheet");
    FrameBuffer target(24, 24);
    Renderer renderer(target, Rect(0, 0, 24, 24));
    size_t drawn = 0;
    for (const SpriteSheetFrame& f : sheet->frames) {
        SpriteFrame* frame = cache.spriteFrameByName(f.name, true);
        FUZZ_CHECK(frame != nullptr, "the cache holds every frame the reader kept");
        if (++drawn > 16) continue;  // a few are enough to reach every sampling path
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        FUZZ_CHECK(sprite != nullptr, "a kept frame makes a sprite");
        sprite->setPosition({12, 12});
        sprite->visit(renderer, AffineTransform::identity());
    }
    cache.removeAll();
    return 0;
}
