// The layout description: every picture with its canvas, its rectangle there and how the game
// places it; the fonts, particle files and sounds; and the screens for the preview pictures.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace assetgen {

/// A designer's canvas; pictures on it record its size as their untrimmed size.
struct Canvas {
    std::string name;
    int width = 0, height = 0;
};

/// How the game puts a picture on screen; decides where the preview draws it.
enum class Placement {
    Pos,     ///< at its design position mapped through the content rectangle
    Rel,     ///< at its design position relative to another picture (`ref`)
    Centre,  ///< untrimmed frame at the centre of the design size
    Code,    ///< at a point the game computes (cells, counters, effects)
    Map,     ///< on a level-map picture (`ref` names the map picture's canvas half)
};

/// Free-form parameters of a line (key=value).
using Params = std::map<std::string, std::string>;

/// One picture of a sprite sheet.
struct Picture {
    std::string name;      ///< frame name, e.g. "p10-01.png"
    std::string sheet;     ///< sheet file, e.g. "tmp.plist"
    std::string canvas;    ///< canvas name, or "own" when the picture is its own canvas
    float cx = 0, cy = 0;  ///< centre on the canvas, y up (unused for "own")
    int width = 0, height = 0;
    Placement placement = Placement::Code;
    std::string ref;   ///< reference picture for Rel, canvas half ("lower"/"upper") for Map
    std::string look;  ///< drawing routine
    Params params;
    int line = 0;
};

struct FontSpec {
    std::string name;  ///< "Yasong32.fnt"
    std::string face;  ///< font file name inside the font folder
    int size = 32;
    Params params;
};

struct ParticleSpec {
    std::string name;  ///< "113.plist"
    std::string look;  ///< burst, shards, colour, sparkle, firework
    Params params;
};

struct SoundSpec {
    std::string name;  ///< exact file name, e.g. "Good .wav"
    std::string look;  ///< synthesis recipe
    Params params;
};

/// One item of a preview screen.
struct ScreenItem {
    enum Kind { Show, Text, Board } kind = Show;
    std::string name;  ///< picture name (Show) or font name (Text)
    std::string text;  ///< Text only
    bool hasAt = false;
    float x = 0, y = 0;  ///< design coordinates, y up
    bool hasNear = false;
    std::string nearRef;
    float fx = 0, fy = 0, dx = 0, dy = 0;
    float scale = 1, alpha = 1, rotation = 0;
    int tint[3] = {255, 255, 255};
    int boardSize = 0;
    int line = 0;
};

struct Screen {
    std::string name;
    std::string title;
    std::vector<ScreenItem> items;
    bool map = false;            ///< the level map: items placed on the scrolled map content
    float mapDx = 0, mapDy = 0;  ///< content offset of the map view
    float zoom = 1;              ///< map screens: scale of the map content in the preview
};

struct Layout {
    std::vector<Canvas> canvases;
    std::vector<std::string> sheets;  ///< in registration order
    std::vector<Picture> pictures;    ///< in file order
    std::vector<FontSpec> fonts;
    std::vector<ParticleSpec> particles;
    std::vector<SoundSpec> sounds;
    std::vector<Screen> screens;

    const Canvas* canvas(const std::string& name) const;
    const Picture* picture(const std::string& name) const;
};

/// Parses layout text; on failure returns nothing and sets error to "line N: reason".
std::optional<Layout> parseLayout(const std::string& text, std::string& error);
/// Reads and parses a layout file.
std::optional<Layout> loadLayout(const std::string& path, std::string& error);
/// Reads a parameter as a number, or the fallback when it is absent or not a number.
float paramNum(const Params& p, const std::string& key, float fallback);
/// Reads a parameter as text, or the fallback.
std::string paramStr(const Params& p, const std::string& key, const std::string& fallback);

}  // namespace assetgen
