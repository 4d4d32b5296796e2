// The sprite-sheet registry and design positions. At launch only the frame names of each sheet
// are registered (zen_reg_plist); a sheet's texture and frames are loaded the first time one of
// its pictures is asked for (zen_add_plist), and frames no longer in use are dropped when a new
// scene is built (zen_plist_remove_unused_png1).
//
// A picture is named by its frame name as the sheet lists it ("p10-01.png"); the same name with
// "1" appended ("p10-01.png1") names its design frame: the trimmed rectangle alone, with its own
// size, and a design position on the designer's canvas (y up, origin bottom-left): the
// untrimmed centre plus the sheet's trim offset. zen_pos(zen_point_of(name)) puts a picture
// where the designer drew it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/sprite_frame.h"

namespace trellis {
class Node;
class PlistValue;
class Texture;
}  // namespace trellis

/// The loaded sheets' frames, design frames, positions and sizes (one process-wide instance).
class ZenPositionsOfPlist {
public:
    /// The shared instance.
    static ZenPositionsOfPlist* shareZenPositionsOfPlist();

    /// Loads one sheet (texture, engine frames, design frames) unless it is loaded; a sheet
    /// whose texture cannot be loaded is left unloaded.
    void addPlist(const std::string& sheet);
    /// Registers the design frames, positions and sizes of a sheet already in the engine's
    /// frame cache; root is the sheet's property list, texture the one its frames use.
    void addPng1s(const std::string& sheet, const trellis::PlistValue& root,
                  trellis::Texture* texture);
    /// Drops the frames no sprite uses; if any went, every sheet counts as not loaded again.
    void removeUnusedFrames();
    /// Forgets every frame, position, size and loaded sheet (the engine's caches keep theirs).
    void removeAll();

    /// True when the sheet is loaded.
    bool isPlistLoaded(const std::string& sheet) const { return loadedSheets_.count(sheet) != 0; }
    /// The sheets loaded, in name order.
    const std::set<std::string>& loadedPlists() const { return loadedSheets_; }
    /// The frame held under name (engine frame or design frame), or null.
    trellis::SpriteFrame* frameOf(const std::string& name) const;
    /// The point of name: the untrimmed centre for a frame, the design position for a design
    /// frame; (0, 0) when unknown.
    trellis::Vec2 pointOf(const std::string& name) const;
    /// The size of name: untrimmed for a frame, trimmed for a design frame; (0, 0) when unknown.
    trellis::Size sizeOf(const std::string& name) const;

    /// Turns the check that one frame name is not loaded from two sheets on or off (on at start).
    static void setFrameNameToPlistCheck(bool on);

private:
    ZenPositionsOfPlist() = default;
    void recordSheetOf(const std::string& name, const std::string& sheet);

    std::map<std::string, trellis::RefPtr<trellis::SpriteFrame>> frames_;
    std::map<std::string, trellis::Vec2> points_;
    std::map<std::string, trellis::Size> sizes_;
    std::map<std::string, std::string> sheetOfFrame_;  // only for the duplicate check
    std::set<std::string> loadedSheets_;
};

/// Registers the frame names of one sheet, or of the sheets pattern formats with first..last
/// (one integer conversion; both -1: the pattern itself). A name already registered by another
/// sheet is reported and stops the registration.
void zen_reg_plist(const char* pattern, int first, int last);
/// The registered sheet of a frame name or of its design-frame name, or null when unknown.
const char* zen_get_plist_for_png(const char* frameName);
/// The sheets registered so far (each once), in the order they were registered.
std::vector<std::string> zen_registered_plists();
/// Every registered frame name and design-frame name, in name order.
std::vector<std::string> zen_registered_frame_names();
/// Loads one sheet, or the sheets pattern formats with first..last (either -1: the pattern
/// itself); nothing for a null or empty pattern.
void zen_add_plist(const char* pattern, int first, int last);
/// The same as zen_add_plist.
void zen_plist_add(const char* pattern, int first, int last);
/// Loads the registered sheet of a frame name (what a button or sprite given no sheet does);
/// false when the name is not registered or its sheet cannot be loaded.
bool zen_add_plist_for_png(const char* frameName);
/// Drops the sprite frames no sprite uses (called before every new page is built).
void zen_plist_remove_unused_png1();
/// Turns off the check that one frame name is not loaded from two different sheets.
void zen_disable_FrameNameToPlist_check();

/// The design position of a design frame name (the untrimmed centre for a frame name), or
/// (0, 0) when its sheet is not loaded or the name is unknown.
trellis::Vec2 zen_point_of(const char* name);
/// The size of a design frame (trimmed) or frame (untrimmed), or (0, 0) when unknown.
trellis::Size zen_size_of(const char* name);
/// Where frame B lies relative to nodeA, which shows frame A: nodeA's position plus the
/// difference of their design positions; nodeB (may be null) is moved there.
trellis::Vec2 zen_a_to_b(const char* frameA, trellis::Node* nodeA, const char* frameB,
                         trellis::Node* nodeB);
