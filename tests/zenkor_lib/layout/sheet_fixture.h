// Small sprite sheets written into a fresh folder for the registry's tests, and a clean slate
// of the framework's and the engine's frame caches.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "support/scratch_folder.h"
#include "trellis/base/clock.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/image.h"
#include "trellis/render/texture.h"
#include "trellis/services/file_utils.h"

namespace layout_test {

/// A temporary folder of the test's own, removed with its files at the end of the scope.
class TempFolder : public pomaria::testing::ScratchFolder {
public:
    explicit TempFolder(const std::string& name) : ScratchFolder(name) {}
};

/// Writes text to path.
inline void writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

/// The whole content of a file, or empty.
inline std::string readText(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

/// Writes an opaque width x height PNG of one colour.
inline void writePng(const std::string& path, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 200);
    trellis::Image::createFromRgba(rgba.data(), width, height)->savePng(path, true);
}

/// A format-2 frame entry: rectangle in the texture, trim offset and untrimmed size.
inline std::string format2Frame(const std::string& name, const std::string& rect,
                                const std::string& offset, const std::string& sourceSize) {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>" + offset +
           "</string><key>rotated</key><false/><key>sourceSize</key><string>" + sourceSize +
           "</string></dict>";
}

/// A sheet file: the frames' entries, then metadata with the format and texture name.
inline std::string sheetText(const std::string& frames, int format, const std::string& texture) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>frames</key><dict>" +
           frames + "</dict><key>metadata</key><dict><key>format</key><integer>" +
           std::to_string(format) + "</integer><key>textureFileName</key><string>" + texture +
           "</string></dict></dict></plist>";
}

/// Moves the driver's time of day past every earlier test's, so the message-box throttle never
/// drops a box because of a box another test showed.
inline void freshTimeOfDay(pomaria::host::HeadlessDriver& driver) {
    static int64_t epoch = trellis::VirtualClock::kDefaultEpochMicros;
    epoch += 1000LL * 1000000LL;
    driver.clock().setEpochMicros(epoch);
}

/// Forgets every loaded sheet and frame, in the framework and in the engine.
inline void clearFrameCaches() {
    ZenPositionsOfPlist::shareZenPositionsOfPlist()->removeAll();
    trellis::SpriteFrameCache::shared().removeAll();
    trellis::TextureCache::shared().purge();
}

/// Resource names resolve in folder for the lifetime of the object.
class ScopedResourceRoot {
public:
    explicit ScopedResourceRoot(const std::string& folder)
        : previous_(trellis::FileUtils::shared().resourceRoot()) {
        trellis::FileUtils::shared().setResourceRoot(folder);
    }
    ~ScopedResourceRoot() { trellis::FileUtils::shared().setResourceRoot(previous_); }
    ScopedResourceRoot(const ScopedResourceRoot&) = delete;
    ScopedResourceRoot& operator=(const ScopedResourceRoot&) = delete;

private:
    std::string previous_;
};

}  // namespace layout_test
