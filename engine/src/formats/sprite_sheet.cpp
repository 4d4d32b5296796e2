/*
 * Reads sprite sheet property lists in formats 0 to 3 into one common list of frames. The sheet
 * parser settles the format, texture name and texture size, then passes each frame entry to the
 * reader for its format. Those readers share a helper that checks types and logs the first
 * problem. A bad frame is dropped while the others are kept; a missing "frames" dictionary or an
 * unknown format rejects the sheet. Rotated frames end up with their upright size, whichever way
 * the file stored it.
 */
#include "trellis/formats/sprite_sheet.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "trellis/base/log.h"
#include "trellis/formats/geometry_text.h"
#include "trellis/services/plist.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";

// Reports the first problem of one frame entry; the frame is then left out.
class FrameReader {
public:
    FrameReader(const PlistDict& entry, std::string_view sheet, std::string_view frame)
        : entry_(entry), sheet_(sheet), frame_(frame) {}

    // An optional key that is absent counts as success and leaves out as it was, so the caller
    // must put the default there first.
    bool number(std::string_view key, float& out, bool required = true) {
        const PlistValue* v = entry_.find(key);
        // fail() returns false, so a missing required key is logged and refused in one expression.
        if (!v) return !required || fail(key, "is missing");
        double d = 0;
        if (v->isNumber()) {
            d = v->asFloat();
        } else if (const std::string* s = v->string()) {
            auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), d);
            // The whole string must be used up: "12px" is refused although its first two
            // characters parse.
            if (ec != std::errc() || p != s->data() + s->size())
                return fail(key, "is not a number");
        } else {
            return fail(key, "is not a number");
        }
        // Written as a negation so that NaN is refused along with infinities and values beyond
        // float's range.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) {
            return fail(key, "is not a finite number");
        }
        out = static_cast<float>(d);
        return true;
    }

    // Null means either absent or not a string. A wrong type is logged even for an optional key,
    // absence only for a required one.
    const std::string* text(std::string_view key, bool required) {
        const PlistValue* v = entry_.find(key);
        if (!v) {
            if (required) fail(key, "is missing");
            return nullptr;
        }
        if (!v->string()) {
            fail(key, "is not a string");
            return nullptr;
        }
        return v->string();
    }

    bool rect(std::string_view key, Rect& out, bool required = true) {
        const PlistValue* v = entry_.find(key);
        if (!v && !required) return true;
        // Asking for the text as required makes text() log the missing key, so there is no
        // separate check here.
        const std::string* s = text(key, true);
        if (!s) return false;
        if (!parseRectText(*s, out)) return fail(key, "is not a rectangle \"{{x,y},{w,h}}\"");
        return true;
    }

    bool point(std::string_view key, Vec2& out) {
        if (!entry_.find(key)) return true;  // an untrimmed picture may leave its offset out
        const std::string* s = text(key, true);
        if (!s) return false;
        if (!parsePointText(*s, out)) return fail(key, "is not a point \"{x,y}\"");
        return true;
    }

    // As with number(), absence is success and keeps the caller's value; the format readers set
    // the frame's own size beforehand.
    bool size(std::string_view key, Size& out) {
        if (!entry_.find(key)) return true;
        const std::string* s = text(key, true);
        if (!s) return false;
        if (!parseSizeText(*s, out)) return fail(key, "is not a size \"{w,h}\"");
        return true;
    }

    // A rectangle, or a size alone meaning a rectangle at the origin; absent or unreadable
    // leaves out untouched (the colour rectangle is informative only).
    void rectOrSize(std::string_view key, Rect& out) {
        const PlistValue* v = entry_.find(key);
        const std::string* s = v ? v->string() : nullptr;
        if (!s) return;
        Size only;
        // The rectangle is tried first and leaves out alone when it fails. "{10,20}" then parses
        // as a size and gives a 10x20 rectangle at the origin.
        if (!parseRectText(*s, out) && parseSizeText(*s, only)) out = Rect(Vec2(), only);
    }

    bool flag(std::string_view key) const {
        const PlistValue* v = entry_.find(key);
        return v && v->asBool();
    }

    // Always returns false, so that a check can log and give up in one return statement.
    bool fail(std::string_view key, const char* what) const {
        logErrorf(kTag, "sprite sheet %.*s: frame \"%.*s\": \"%.*s\" %s; frame left out",
                  static_cast<int>(sheet_.size()), sheet_.data(), static_cast<int>(frame_.size()),
                  frame_.data(), static_cast<int>(key.size()), key.data(), what);
        return false;
    }

private:
    // Borrowed, as are the two names: the reader must not outlive the entry or the strings behind
    // them.
    const PlistDict& entry_;
    std::string_view sheet_;
    std::string_view frame_;
};

// Format 0 keeps each number under its own key instead of in braced text.
bool readFormat0(FrameReader& r, SpriteSheetFrame& f) {
    float x, y, w, h;
    if (!r.number("x", x) || !r.number("y", y) || !r.number("width", w) || !r.number("height", h)) {
        return false;
    }
    // An untrimmed frame may omit its original size, which then equals the stored width and
    // height.
    float ow = w, oh = h;
    if (!r.number("offsetX", f.offset.x, false) || !r.number("offsetY", f.offset.y, false) ||
        !r.number("originalWidth", ow, false) || !r.number("originalHeight", oh, false)) {
        return false;
    }
    f.textureRect = Rect(x, y, w, h);
    // Some tools write the untrimmed height negated (a y-down habit); the size is the same.
    f.originalSize = Size(std::fabs(ow), std::fabs(oh));
    return true;
}

// Formats 1 and 2 share their keys; a "rotated" flag counts only in format 2. The original size
// starts as the frame's size and is replaced only if "sourceSize" is present.
bool readFormat12(FrameReader& r, int format, SpriteSheetFrame& f) {
    if (!r.rect("frame", f.textureRect)) return false;
    f.rotated = format == 2 && r.flag("rotated");
    f.originalSize = f.textureRect.size;
    if (!r.point("offset", f.offset) || !r.size("sourceSize", f.originalSize)) return false;
    r.rectOrSize("sourceColorRect", f.colorRect);
    return true;
}

bool readFormat3(FrameReader& r, const PlistDict& entry, SpriteSheetFrame& f) {
    if (!r.rect("textureRect", f.textureRect)) return false;
    f.rotated = r.flag("textureRotated");
    // Format 3 gives the stored area itself; turned back, it is the upright size.
    if (f.rotated) {
        // Only the size is swapped, the corner stays: a rotated "{{5,6},{30,10}}" becomes 10 wide
        // and 30 high at 5,6. This must precede the copy to originalSize below, which would
        // otherwise take the sideways size.
        f.textureRect.size = Size(f.textureRect.size.height, f.textureRect.size.width);
    }
    f.originalSize = f.textureRect.size;
    if (!r.point("spriteOffset", f.offset) || !r.size("spriteSourceSize", f.originalSize)) {
        return false;
    }
    // Both keys fill the same field, so "spriteSourceColorRect" wins when both are readable.
    r.rectOrSize("spriteColorRect", f.colorRect);
    r.rectOrSize("spriteSourceColorRect", f.colorRect);
    if (const PlistValue* aliases = entry.find("aliases"); aliases && aliases->array()) {
        for (const PlistValue& a : *aliases->array()) {
            if (const std::string* s = a.string(); s && !s->empty()) f.aliases.push_back(*s);
        }
    }
    return true;
}

// "ui/menu.plist" gives "menu.png". The directory is left off because spriteSheetTexturePath adds
// it again. A sheet parsed from memory without a path gets an empty name.
std::string defaultTextureName(std::string_view sheetPath) {
    if (sheetPath.empty()) return {};
    std::filesystem::path p(sheetPath);
    return p.filename().replace_extension(".png").string();
}

// The first non-empty string wins, in the order of the keys; the sheet's own name is the last
// resort.
std::string textureNameFrom(const PlistValue& metadata, std::string_view sheetPath) {
    for (const char* key : {"textureFileName", "realTextureFileName"}) {
        if (const std::string* s = metadata[key].string(); s && !s->empty()) return *s;
    }
    return defaultTextureName(sheetPath);
}

Size textureSizeFrom(const PlistValue& root) {
    Size size;
    if (const std::string* s = root["metadata"]["size"].string()) {
        if (parseSizeText(*s, size)) return size;
    }
    // Early format-0 files say it in a top-level "texture" dictionary.
    const PlistValue& texture = root["texture"];
    if (texture.isDict()) {
        const double w = texture["width"].asFloat(), h = texture["height"].asFloat();
        // Sides from 0 to 1048576 are accepted. If either is outside that, or NaN, the size keeps
        // its initial value.
        if (w >= 0 && h >= 0 && w <= 1 << 20 && h <= 1 << 20) {
            size = Size(static_cast<float>(w), static_cast<float>(h));
        }
    }
    return size;
}

}  // namespace

// Names are searched completely before aliases, so a frame's own name beats an equal alias on an
// earlier frame. The result points into frames and is null when nothing matches.
const SpriteSheetFrame* SpriteSheetData::find(std::string_view name) const {
    for (const auto& f : frames) {
        if (f.name == name) return &f;
    }
    for (const auto& f : frames) {
        for (const auto& a : f.aliases) {
            if (a == name) return &f;
        }
    }
    return nullptr;
}

std::optional<SpriteSheetData> parseSpriteSheet(const PlistValue& root,
                                                std::string_view sheetPath) {
    const std::string_view label = sheetPath.empty() ? std::string_view("(memory)") : sheetPath;
    auto fail = [&](const char* what) {
        logErrorf(kTag, "sprite sheet %.*s: %s", static_cast<int>(label.size()), label.data(),
                  what);
        return std::nullopt;
    };
    const PlistValue& framesValue = root["frames"];
    if (!framesValue.dict()) return fail("no \"frames\" dictionary");
    const PlistValue& metadata = root["metadata"];

    SpriteSheetData sheet;
    // A sheet without metadata, or whose metadata has no format, is read as format 0.
    const int64_t format = metadata.isDict() ? metadata["format"].asInt(0) : 0;
    if (format < 0 || format > 3) {
        logErrorf(kTag, "sprite sheet %.*s: format %lld is not one of 0 to 3",
                  static_cast<int>(label.size()), label.data(), static_cast<long long>(format));
        return std::nullopt;
    }
    // The range check above comes first, so this narrowing from 64 bits cannot change the value.
    sheet.format = static_cast<int>(format);
    sheet.textureFileName = textureNameFrom(metadata, sheetPath);
    sheet.textureSize = textureSizeFrom(root);

    for (const PlistEntry& e : *framesValue.dict()) {
        const PlistDict* entry = e.value.dict();
        if (!entry) {
            logErrorf(kTag, "sprite sheet %.*s: frame \"%s\" is not a dictionary; frame left out",
                      static_cast<int>(label.size()), label.data(), e.key.c_str());
            continue;
        }
        SpriteSheetFrame frame;
        frame.name = e.key;
        FrameReader r(*entry, label, e.key);
        // Formats 1 and 2 share the last branch; the range check has already excluded everything
        // else.
        bool ok = sheet.format == 0   ? readFormat0(r, frame)
                  : sheet.format == 3 ? readFormat3(r, *entry, frame)
                                      : readFormat12(r, sheet.format, frame);
        if (!ok) continue;
        // Checked here once for all formats, after any swap of the sides. A size of zero is
        // accepted.
        if (frame.textureRect.size.width < 0 || frame.textureRect.size.height < 0) {
            r.fail("(rectangle)", "has a negative size");
            continue;
        }
        // Formats 1 to 3 may also carry negated sizes in their text, so the sign is dropped for
        // all of them.
        frame.originalSize =
            Size(std::fabs(frame.originalSize.width), std::fabs(frame.originalSize.height));
        sheet.frames.push_back(std::move(frame));
    }
    return sheet;
}

std::optional<SpriteSheetData> loadSpriteSheetFile(const std::string& path) {
    std::string error;
    const PlistValue root = loadPlistFile(path, &error);
    if (root.isNull()) return std::nullopt;  // the reader has logged why
    return parseSpriteSheet(root, path);
}

// Resolves the texture name against the sheet's directory: "menu.png" for "ui/menu.plist" gives
// "ui/menu.png". An empty name gives an empty path, not the bare directory.
std::string spriteSheetTexturePath(const SpriteSheetData& data, std::string_view sheetPath) {
    if (data.textureFileName.empty()) return {};
    const std::filesystem::path dir = std::filesystem::path(sheetPath).parent_path();
    return (dir / data.textureFileName).string();
}

}  // namespace trellis
