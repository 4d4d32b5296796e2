#include "layout/zen_plist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "support/zen_diag.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/core/node.h"
#include "trellis/formats/geometry_text.h"
#include "trellis/formats/sprite_sheet.h"
#include "trellis/render/texture.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/plist.h"

namespace {

constexpr const char* kTag = "ZenZen";
constexpr size_t kNameBufferBytes = 512;

// GBK texts of the registry's messages.
constexpr const char* kRegClash =  // "调用zen_reg_plist()时，出现了大问题, plist="
    "\xB5\xF7\xD3\xC3zen_reg_plist()\xCA\xB1\xA3\xAC\xB3\xF6\xCF\xD6\xC1\xCB\xB4\xF3\xCE\xCA\xCC"
    "\xE2, plist=";
constexpr const char* kRegClashIn = "\xD2\xD1\xB4\xE6\xD4\xDA\xD3\xDA";  // "已存在于"
constexpr const char* kSameNameTwoSheets =  // "ERROR：■■■■相同SpriteName，不同的plist。..."
    "ERROR\xA3\xBA\xA1\xF6\xA1\xF6\xA1\xF6\xA1\xF6\xCF\xE0\xCD\xACSpriteName\xA3\xAC\xB2\xBB\xCD"
    "\xAC\xB5\xC4plist\xA1\xA3sprite1 %s, plist1 %s, plist2 %s";
constexpr const char* kFormat3 =  // "■■■■ 不支持 plist 格式 format==3, %s■■■■"
    "\xA1\xF6\xA1\xF6\xA1\xF6\xA1\xF6 \xB2\xBB\xD6\xA7\xB3\xD6 plist \xB8\xF1\xCA\xBD "
    "format==3, %s\xA1\xF6\xA1\xF6\xA1\xF6\xA1\xF6";
// Where the assertion on the sheet format reports itself.
constexpr const char* kAssertFile = "zenkor_lib/Classes/zenkor";
constexpr int kAssertLine = 2023;

bool frameNameToPlistCheck = true;

// The registry filled at launch: sheets whose names are registered, and every frame name (and
// its design-frame name) to its sheet.
std::set<std::string> registeredSheets;
std::vector<std::string> registrationOrder;  // the same sheets, in the order registered
std::map<std::string, std::string> frameToSheet;

// True when pattern holds exactly one integer conversion (flags, width and precision allowed,
// no length modifier) besides "%%": the only form a sheet series may be named by, so that a
// pattern can never make the formatter read an argument it was not given.
bool isSeriesPattern(std::string_view pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        ++i;
        if (i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() &&
               std::string_view("-+ #0").find(pattern[i]) != std::string_view::npos)
            ++i;
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) ++i;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) ++i;
        }
        if (i >= pattern.size() ||
            std::string_view("diuxXo").find(pattern[i]) == std::string_view::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// The sheet name of member i of a series (the pattern formatted with i, cut at 512 bytes), or
// empty with a log line when the pattern is not a series pattern.
std::string seriesName(const char* pattern, int i) {
    if (!isSeriesPattern(pattern)) {
        trellis::logErrorf(kTag, "sheet series \"%s\" needs exactly one integer conversion",
                           pattern);
        return {};
    }
    char buffer[kNameBufferBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof buffer, pattern, i);
#pragma GCC diagnostic pop
    return buffer;
}

// The sheet's property list read from its resolved path; null with a log line when missing.
trellis::PlistValue readSheet(const std::string& sheet, std::string* fullPath) {
    std::string path = trellis::FileUtils::shared().fullPathFor(sheet);
    if (fullPath) *fullPath = path;
    if (path.empty()) {
        trellis::logErrorf(kTag, "sprite sheet \"%s\" not found", sheet.c_str());
        return {};
    }
    return trellis::loadPlistFile(path);
}

// Registers one sheet's frame names; false when a name clashed (registration stops).
bool registerSheet(const std::string& sheet) {
    if (!registeredSheets.insert(sheet).second) return true;
    registrationOrder.push_back(sheet);
    trellis::PlistValue root = readSheet(sheet, nullptr);
    const trellis::PlistDict* frames = root["frames"].dict();
    if (!frames) return true;
    for (const trellis::PlistEntry& entry : *frames) {
        for (const std::string& name : {entry.key, entry.key + "1"}) {
            auto [it, added] = frameToSheet.emplace(name, sheet);
            if (!added) {
                std::string text =
                    std::string(kRegClash) + sheet + ", png=" + name + kRegClashIn + it->second;
                zen_msg_gbk(nullptr, "%s", text.c_str());
                return false;
            }
        }
    }
    return true;
}

// The texture path of a sheet: its "textureFileName" beside the sheet, else the sheet's path
// with its extension made ".png".
std::string texturePathOf(const trellis::PlistValue& root, const std::string& fullPath) {
    std::string name = root["metadata"]["textureFileName"].asString();
    if (!name.empty()) return trellis::FileUtils::siblingPath(fullPath, name);
    size_t dot = fullPath.rfind('.');
    size_t slash = fullPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fullPath + ".png";
    return fullPath.substr(0, dot) + ".png";
}

// One frame entry's design frame and positions, read per sheet format.
struct DesignEntry {
    trellis::Rect textureRect;  // texture pixels, stored area's top-left, upright size
    bool rotated = false;
    trellis::Vec2 centre;    // the untrimmed centre on the canvas
    trellis::Vec2 position;  // the design position on the canvas
};

bool readDesignEntry(const trellis::PlistValue& entry, int format, DesignEntry& out) {
    if (format == 0) {
        out.textureRect = trellis::Rect(static_cast<float>(entry["x"].asFloat()),
                                        static_cast<float>(entry["y"].asFloat()),
                                        static_cast<float>(entry["width"].asFloat()),
                                        static_cast<float>(entry["height"].asFloat()));
        trellis::Vec2 offset(static_cast<float>(entry["offsetX"].asFloat()),
                             static_cast<float>(entry["offsetY"].asFloat()));
        out.centre =
            trellis::Vec2(static_cast<float>(std::llabs(entry["originalWidth"].asInt())) * 0.5f,
                          static_cast<float>(std::llabs(entry["originalHeight"].asInt())) * 0.5f);
        out.position = out.centre + offset;
        return true;
    }
    trellis::Vec2 offset;
    trellis::Size source;
    if (!trellis::parseRectText(entry["frame"].asString(), out.textureRect) ||
        !trellis::parsePointText(entry["offset"].asString(), offset) ||
        !trellis::parseSizeText(entry["sourceSize"].asString(), source))
        return false;
    out.rotated = format == 2 && entry["rotated"].asBool();
    out.centre = trellis::Vec2(source.width * 0.5f, source.height * 0.5f);
    out.position = out.centre + offset;
    return true;
}

}  // namespace

// ----- ZenPositionsOfPlist -----

ZenPositionsOfPlist* ZenPositionsOfPlist::shareZenPositionsOfPlist() {
    static ZenPositionsOfPlist instance;
    return &instance;
}

void ZenPositionsOfPlist::setFrameNameToPlistCheck(bool on) {
    frameNameToPlistCheck = on;
}

void ZenPositionsOfPlist::addPlist(const std::string& sheet) {
    if (loadedSheets_.count(sheet)) return;
    std::string fullPath;
    trellis::PlistValue root = readSheet(sheet, &fullPath);
    if (root.isNull()) return;
    trellis::Texture* texture =
        trellis::TextureCache::shared().addImage(texturePathOf(root, fullPath));
    if (!texture) return;
    // The frame cache gets the tree read here: reading the file again for it would double the
    // cost of every reload after unused frames were dropped.
    trellis::SpriteFrameCache& cache = trellis::SpriteFrameCache::shared();
    if (!cache.isSheetLoaded(sheet)) {
        std::optional<trellis::SpriteSheetData> data = trellis::parseSpriteSheet(root, fullPath);
        if (!data || !cache.addSpriteFrames(sheet, *data, fullPath, texture)) return;
    }
    loadedSheets_.insert(sheet);
    addPng1s(sheet, root, texture);
}

void ZenPositionsOfPlist::addPng1s(const std::string& sheet, const trellis::PlistValue& root,
                                   trellis::Texture* texture) {
    const trellis::PlistValue& metadata = root["metadata"];
    const int format = metadata.isDict() ? static_cast<int>(metadata["format"].asInt()) : 0;
    if (format < 0 || format > 3) {
        zen_msg_utf8("Assert error", "%s function:%s line:%d", kAssertFile, "addPng1s",
                     kAssertLine);
        return;
    }
    if (format == 3) {
        zen_msg_gbk(nullptr, kFormat3, sheet.c_str());
        trellis::Director::instance().end();
        return;
    }
    const trellis::PlistDict* frames = root["frames"].dict();
    if (!frames) return;
    trellis::SpriteFrameCache& cache = trellis::SpriteFrameCache::shared();
    for (const trellis::PlistEntry& entry : *frames) {
        const std::string& name = entry.key;
        const std::string designName = name + "1";
        trellis::SpriteFrame* frame = cache.spriteFrameByName(name, true);
        DesignEntry design;
        if (!frame || !readDesignEntry(entry.value, format, design)) {
            trellis::logErrorf(kTag, "sprite sheet \"%s\": frame \"%s\" has no design frame",
                               sheet.c_str(), name.c_str());
            continue;
        }
        trellis::SpriteFrame* designFrame =
            trellis::SpriteFrame::create(texture, design.textureRect, design.rotated,
                                         trellis::Vec2(0.f, 0.f), design.textureRect.size);
        if (!designFrame) continue;
        cache.addSpriteFrame(designFrame, designName);
        frames_[designName] = trellis::RefPtr<trellis::SpriteFrame>(designFrame);
        frames_[name] = trellis::RefPtr<trellis::SpriteFrame>(frame);
        points_[name] = design.centre;
        points_[designName] = design.position;
        sizes_[name] = frame->originalSize();
        sizes_[designName] = designFrame->originalSize();
        if (!frameNameToPlistCheck) continue;
        for (const std::string& n : {name, designName}) {
            auto [it, added] = sheetOfFrame_.emplace(n, sheet);
            if (!added && it->second != sheet) {
                zen_msg_gbk(nullptr, kSameNameTwoSheets, n.c_str(), sheet.c_str(),
                            it->second.c_str());
                trellis::Director::instance().end();
                return;
            }
        }
    }
}

void ZenPositionsOfPlist::removeUnusedFrames() {
    bool removed = false;
    for (auto it = frames_.begin(); it != frames_.end();) {
        // Held by this dictionary and by the engine's frame cache only: no sprite shows it.
        if (it->second->referenceCount() == 2) {
            it = frames_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Points, sizes and sheet records stay; the next request loads the sheets again.
    if (removed) loadedSheets_.clear();
    trellis::SpriteFrameCache::shared().removeUnusedSpriteFrames();
}

void ZenPositionsOfPlist::removeAll() {
    frames_.clear();
    points_.clear();
    sizes_.clear();
    sheetOfFrame_.clear();
    loadedSheets_.clear();
}

trellis::SpriteFrame* ZenPositionsOfPlist::frameOf(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

trellis::Vec2 ZenPositionsOfPlist::pointOf(const std::string& name) const {
    auto it = points_.find(name);
    return it == points_.end() ? trellis::Vec2(0.f, 0.f) : it->second;
}

trellis::Size ZenPositionsOfPlist::sizeOf(const std::string& name) const {
    auto it = sizes_.find(name);
    return it == sizes_.end() ? trellis::Size(0.f, 0.f) : it->second;
}

// ----- free functions -----

void zen_reg_plist(const char* pattern, int first, int last) {
    if (!pattern) return;
    for (int i = first; i <= last; ++i) {
        std::string sheet =
            first == -1 && last == -1 ? std::string(pattern) : seriesName(pattern, i);
        if (sheet.empty()) return;
        if (!registerSheet(sheet)) return;
    }
}

const char* zen_get_plist_for_png(const char* frameName) {
    if (!frameName) return nullptr;
    auto it = frameToSheet.find(frameName);
    return it == frameToSheet.end() ? nullptr : it->second.c_str();
}

std::vector<std::string> zen_registered_plists() {
    return registrationOrder;
}

std::vector<std::string> zen_registered_frame_names() {
    std::vector<std::string> names;
    names.reserve(frameToSheet.size());
    for (const auto& entry : frameToSheet) names.push_back(entry.first);
    return names;
}

void zen_add_plist(const char* pattern, int first, int last) {
    if (!pattern || !*pattern) return;
    ZenPositionsOfPlist* positions = ZenPositionsOfPlist::shareZenPositionsOfPlist();
    if (first == -1 || last == -1) {
        positions->addPlist(pattern);
        return;
    }
    for (int i = first; i <= last; ++i) {
        std::string sheet = seriesName(pattern, i);
        if (sheet.empty()) return;
        positions->addPlist(sheet);
    }
}

void zen_plist_add(const char* pattern, int first, int last) {
    zen_add_plist(pattern, first, last);
}

bool zen_add_plist_for_png(const char* frameName) {
    const char* sheet = zen_get_plist_for_png(frameName);
    if (!sheet) return false;
    zen_add_plist(sheet, -1, -1);
    return ZenPositionsOfPlist::shareZenPositionsOfPlist()->isPlistLoaded(sheet);
}

void zen_plist_remove_unused_png1() {
    ZenPositionsOfPlist::shareZenPositionsOfPlist()->removeUnusedFrames();
}

void zen_disable_FrameNameToPlist_check() {
    ZenPositionsOfPlist::setFrameNameToPlistCheck(false);
}

trellis::Vec2 zen_point_of(const char* name) {
    if (!name) return {};
    return ZenPositionsOfPlist::shareZenPositionsOfPlist()->pointOf(name);
}

trellis::Size zen_size_of(const char* name) {
    if (!name) return {};
    return ZenPositionsOfPlist::shareZenPositionsOfPlist()->sizeOf(name);
}

trellis::Vec2 zen_a_to_b(const char* frameA, trellis::Node* nodeA, const char* frameB,
                         trellis::Node* nodeB) {
    trellis::Vec2 origin = nodeA ? nodeA->position() : trellis::Vec2(0.f, 0.f);
    trellis::Vec2 result = origin + (zen_point_of(frameB) - zen_point_of(frameA));
    if (nodeB) nodeB->setPosition(result);
    return result;
}
