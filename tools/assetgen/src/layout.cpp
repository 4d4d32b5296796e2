/*
 * Turns the line-based layout text into a Layout in one forward pass. Each line is split into
 * tokens, and then belongs either to the screen that is open or to a top-level keyword. Canvases,
 * sheets and shown pictures must be declared above the lines that name them, while a picture's
 * "rel:" reference may point forward, because it is checked after the last line. The first problem
 * ends the parse, and its message carries the number of the line at fault.
 */
#include "layout.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

// Splits a line into tokens; double quotes group blanks ("Good .wav", key="Try again").
bool tokenize(const std::string& line, std::vector<std::string>& out, std::string& err) {
    out.clear();
    std::string cur;
    // have records that a token has begun even when cur is still empty, so "" in the text yields
    // an empty token, while a run of blanks yields none.
    bool inQuote = false, have = false;
    for (char c : line) {
        if (inQuote) {
            if (c == '"') {
                inQuote = false;
            } else {
                cur += c;
            }
            continue;
        }
        // A '#' outside quotes ends the line even in the middle of a token: a#b gives the single
        // token a. Inside quotes it is an ordinary character.
        if (c == '#') break;
        // A quote may open inside a token without ending it, so key="Try again" becomes the one
        // token key=Try again, with the quotes dropped.
        if (c == '"') {
            inQuote = true;
            have = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (inQuote) {
        err = "unterminated quote";
        return false;
    }
    if (have) out.push_back(cur);
    return true;
}

// The whole string must be a number: strtof stops at the first character it cannot use, so "12px"
// leaves end on 'p' and fails. v is overwritten even on failure.
bool toFloat(const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    return end && *end == '\0';
}

// Reads through a float and accepts whole values only: "12.0" gives 12, but "12.5" is cut to 12,
// differs from the float and fails. Whole numbers above 16777216 may be rounded on the way.
bool toInt(const std::string& s, int& v) {
    float f = 0;
    if (!toFloat(s, f)) return false;
    v = static_cast<int>(f);
    return static_cast<float>(v) == f;
}

// Splits at the first '=', so a value may itself contain '='. A bare word is stored as "1", which
// lets paramNum read it as a switch that is on. When a key is repeated, the last one wins.
Params readParams(const std::vector<std::string>& tok, size_t from) {
    Params p;
    for (size_t i = from; i < tok.size(); ++i) {
        size_t eq = tok[i].find('=');
        if (eq == std::string::npos) {
            p[tok[i]] = "1";
        } else {
            p[tok[i].substr(0, eq)] = tok[i].substr(eq + 1);
        }
    }
    return p;
}

// Reads the options of a screen item starting at token i.
bool readItemOptions(const std::vector<std::string>& tok, size_t i, ScreenItem& item,
                     std::string& err) {
    // The last value sits at index i + n, which must exist. With "at" at index 2 and two values,
    // the line needs at least 5 tokens.
    auto need = [&](size_t n) {
        if (i + n >= tok.size()) {
            err = "missing values after '" + tok[i] + "'";
            return false;
        }
        return true;
    };
    // Each branch moves i over the values it used, and the loop's own step moves past the last of
    // them. k refers to the keyword's token itself, so the messages below still name it after i
    // has moved.
    for (; i < tok.size(); ++i) {
        const std::string& k = tok[i];
        bool ok = true;
        if (k == "at") {
            if (!need(2)) return false;
            item.hasAt = true;
            ok = toFloat(tok[i + 1], item.x) && toFloat(tok[i + 2], item.y);
            i += 2;
        } else if (k == "near") {
            if (!need(5)) return false;
            item.hasNear = true;
            item.nearRef = tok[i + 1];
            ok = toFloat(tok[i + 2], item.fx) && toFloat(tok[i + 3], item.fy) &&
                 toFloat(tok[i + 4], item.dx) && toFloat(tok[i + 5], item.dy);
            i += 5;
        } else if (k == "scale" || k == "alpha" || k == "rot") {
            if (!need(1)) return false;
            float* dst = k == "scale" ? &item.scale : (k == "alpha" ? &item.alpha : &item.rotation);
            ok = toFloat(tok[i + 1], *dst);
            i += 1;
        } else if (k == "tint") {
            if (!need(3)) return false;
            ok = toInt(tok[i + 1], item.tint[0]) && toInt(tok[i + 2], item.tint[1]) &&
                 toInt(tok[i + 3], item.tint[2]);
            i += 3;
        } else {
            err = "unknown option '" + k + "'";
            return false;
        }
        if (!ok) {
            err = "bad number after '" + k + "'";
            return false;
        }
    }
    return true;
}

bool parsePicture(const std::vector<std::string>& tok, const Layout& layout, Picture& pic,
                  std::string& err) {
    // pic NAME SHEET CANVAS CX CY W H PLACE LOOK [k=v ...]
    if (tok.size() < 10) {
        err = "a picture needs name, sheet, canvas, centre, size, placement and look";
        return false;
    }
    pic.name = tok[1];
    pic.sheet = tok[2];
    pic.canvas = tok[3];
    // For "own" the two centre tokens must still be present, since the fields are positional, but
    // they are not read and may hold any text.
    if (pic.canvas != "own") {
        if (!layout.canvas(pic.canvas)) {
            err = "unknown canvas '" + pic.canvas + "'";
            return false;
        }
        if (!toFloat(tok[4], pic.cx) || !toFloat(tok[5], pic.cy)) {
            err = "bad centre";
            return false;
        }
    }
    if (!toInt(tok[6], pic.width) || !toInt(tok[7], pic.height) || pic.width <= 0 ||
        pic.height <= 0 || pic.width > 2048 || pic.height > 2048) {
        err = "bad size (1 to 2048 pixels)";
        return false;
    }
    const std::string& place = tok[8];
    if (place == "pos") {
        pic.placement = Placement::Pos;
    } else if (place == "centre") {
        pic.placement = Placement::Centre;
    } else if (place == "code") {
        // rfind with start 0 is a prefix test, and substr(4) drops the prefix: "rel:a.png" gives
        // the reference a.png. Whether that picture exists is checked at the end of parseLayout.
        pic.placement = Placement::Code;
    } else if (place.rfind("rel:", 0) == 0) {
        pic.placement = Placement::Rel;
        pic.ref = place.substr(4);
    } else if (place.rfind("map:", 0) == 0) {
        pic.placement = Placement::Map;
        pic.ref = place.substr(4);
    } else {
        err = "unknown placement '" + place + "'";
        return false;
    }
    if ((pic.placement == Placement::Pos || pic.placement == Placement::Rel ||
         pic.placement == Placement::Map) &&
        pic.canvas == "own") {
        err = "a picture placed by its design position needs a canvas";
        return false;
    }
    pic.look = tok[9];
    pic.params = readParams(tok, 10);
    return true;
}

}  // namespace

// The first canvas of that name wins. The pointer leads into the canvases vector, so adding
// another canvas may leave it dangling. picture() works the same way on its own vector.
const Canvas* Layout::canvas(const std::string& name) const {
    for (const Canvas& c : canvases) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

const Picture* Layout::picture(const std::string& name) const {
    for (const Picture& p : pictures) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

float paramNum(const Params& p, const std::string& key, float fallback) {
    auto it = p.find(key);
    float v = 0;
    if (it == p.end() || !toFloat(it->second, v)) return fallback;
    return v;
}

std::string paramStr(const Params& p, const std::string& key, const std::string& fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : it->second;
}

std::optional<Layout> parseLayout(const std::string& text, std::string& error) {
    Layout layout;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> tok;
    // Not null while the lines between "screen" and "end" are read. It points into layout.screens,
    // which is sound because no further screen is appended until "end" has cleared it.
    Screen* screen = nullptr;
    std::set<std::string> names;
    int lineNo = 0;
    // Reads lineNo at the moment of the call. The nullopt it returns converts to the empty result
    // of parseLayout.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string err;
        if (!tokenize(line, tok, err)) return fail(err);
        if (tok.empty()) continue;
        const std::string& kw = tok[0];
        if (screen) {
            if (kw == "end") {
                screen = nullptr;
                continue;
            }
            ScreenItem item;
            item.line = lineNo;
            size_t opts = 2;
            if (kw == "show" && tok.size() >= 2) {
                item.kind = ScreenItem::Show;
                item.name = tok[1];
                if (!layout.picture(item.name)) return fail("unknown picture '" + item.name + "'");
            } else if (kw == "text" && tok.size() >= 3) {
                item.kind = ScreenItem::Text;
                item.name = tok[1];
                item.text = tok[2];
                opts = 3;
            } else if (kw == "board" && tok.size() == 2) {
                // The exact count of two tokens means a board takes no options, so readItemOptions
                // has nothing to read for it.
                item.kind = ScreenItem::Board;
                if (!toInt(tok[1], item.boardSize) || item.boardSize < 6 || item.boardSize > 9) {
                    return fail("board size must be 6 to 9");
                }
            } else {
                return fail("expected show, text, board or end inside a screen");
            }
            if (!readItemOptions(tok, opts, item, err)) return fail(err);
            screen->items.push_back(item);
            continue;
        }
        if (kw == "canvas") {
            Canvas c;
            if (tok.size() != 4 || !toInt(tok[2], c.width) || !toInt(tok[3], c.height) ||
                c.width <= 0 || c.height <= 0) {
                return fail("canvas NAME WIDTH HEIGHT");
            }
            c.name = tok[1];
            layout.canvases.push_back(c);
        } else if (kw == "sheet") {
            if (tok.size() != 2) return fail("sheet NAME");
            layout.sheets.push_back(tok[1]);
        } else if (kw == "pic") {
            Picture pic;
            pic.line = lineNo;
            if (!parsePicture(tok, layout, pic, err)) return fail(err);
            bool knownSheet = false;
            for (const std::string& s : layout.sheets) knownSheet = knownSheet || s == pic.sheet;
            if (!knownSheet) return fail("unknown sheet '" + pic.sheet + "'");
            // insert reports false in second when the name is already in the set, which makes
            // picture names unique across all sheets.
            if (!names.insert(pic.name).second) return fail("picture '" + pic.name + "' twice");
            layout.pictures.push_back(pic);
        } else if (kw == "font") {
            FontSpec f;
            if (tok.size() < 4 || !toInt(tok[3], f.size) || f.size < 8 || f.size > 128) {
                return fail("font NAME FACE SIZE [k=v]");
            }
            f.name = tok[1];
            f.face = tok[2];
            f.params = readParams(tok, 4);
            layout.fonts.push_back(f);
        } else if (kw == "particle" || kw == "sound") {
            if (tok.size() < 3) return fail(kw + " NAME LOOK [k=v]");
            if (kw == "particle") {
                layout.particles.push_back({tok[1], tok[2], readParams(tok, 3)});
            } else {
                layout.sounds.push_back({tok[1], tok[2], readParams(tok, 3)});
            }
        } else if (kw == "screen") {
            if (tok.size() < 3) return fail("screen NAME TITLE [map DX DY]");
            layout.screens.push_back({});
            screen = &layout.screens.back();
            screen->name = tok[1];
            screen->title = tok[2];
            // A map screen has 6 tokens, or 8 with a zoom, as in: screen a b map 0 -100 zoom 0.5.
            // Other counts above 3 fall through to the error below.
            if ((tok.size() == 6 || tok.size() == 8) && tok[3] == "map") {
                screen->map = true;
                if (!toFloat(tok[4], screen->mapDx) || !toFloat(tok[5], screen->mapDy)) {
                    return fail("bad map offset");
                }
                if (tok.size() == 8 &&
                    (tok[6] != "zoom" || !toFloat(tok[7], screen->zoom) || screen->zoom <= 0)) {
                    return fail("screen NAME TITLE map DX DY [zoom Z]");
                }
            } else if (tok.size() != 3) {
                return fail("screen NAME TITLE [map DX DY [zoom Z]]");
            }
        } else {
            return fail("unknown keyword '" + kw + "'");
        }
    }
    if (screen) return fail("screen '" + screen->name + "' has no end");
    // This check waits for the whole file so that a picture can refer to one declared further
    // down. lineNo is set back to the picture's own line so that the message points there.
    for (const Picture& p : layout.pictures) {
        if (p.placement == Placement::Rel && !layout.picture(p.ref)) {
            lineNo = p.line;
            return fail("'" + p.name + "' is placed relative to unknown '" + p.ref + "'");
        }
    }
    return layout;
}

std::optional<Layout> loadLayout(const std::string& path, std::string& error) {
    // Binary mode keeps any '\r' at the line ends, and tokenize treats it as a blank.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parseLayout(ss.str(), error);
}

}  // namespace assetgen
