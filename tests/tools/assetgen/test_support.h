// Helpers shared by the asset generator's tests: reading generated files and the list of
// resource names the game's pages use.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace assetgen_test {

// Binary mode keeps every byte as stored, which readBytes relies on. A file that cannot be opened
// gives an empty string, just as an empty file does, so callers that need the content must test
// for empty.
inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Each char converts modulo 256, so a char of -1 becomes 255. A file that cannot be opened gives
// an empty vector.
inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::string s = readText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The build must define the macro as a string. Callers append "/" and a file name themselves.
inline std::string resourceDir() {
    return POMARIA_RESOURCE_DIR;
}
inline std::string layoutFile() {
    return POMARIA_LAYOUT_FILE;
}
inline std::string fontDir() {
    return POMARIA_ASSET_FONT_DIR;
}

/// "p3-%02d-%02d.png"-style expansion of one integer range.
inline std::vector<std::string> range(const char* pattern, int from, int to) {
    std::vector<std::string> out;
    char buf[64];
    // Both ends are included: 1 to 5 gives five names, and from greater than to gives none.
    for (int i = from; i <= to; ++i) {
        // The pattern must hold exactly one int conversion. A name over 63 characters would be cut
        // short, not overrun the buffer.
        std::snprintf(buf, sizeof buf, pattern, i);
        out.emplace_back(buf);
    }
    return out;
}

/// Every frame name the pages ask for (the game adds "1" for the design frame).
inline std::vector<std::string> gameFrameNames() {
    std::vector<std::string> n;
    auto add = [&](const std::vector<std::string>& v) { n.insert(n.end(), v.begin(), v.end()); };
    add(range("p1-%02d.png", 1, 5));
    add(range("p2-%02d.png", 1, 9));
    // The space belongs to the name; lookups compare the whole string.
    n.push_back("p2 -100.png");
    char buf[64];
    // 7 times 15 gives 105 names, the count LevelButtonsLieOnTheirMapPicture expects of map
    // buttons.
    for (int k = 1; k <= 7; ++k) {
        for (int p = 1; p <= 15; ++p) {
            std::snprintf(buf, sizeof buf, "p3-%02d-%02d.png", k, p);
            n.emplace_back(buf);
        }
    }
    add(range("p3-08-%02d.png", 1, 4));
    add(range("p4-%02d.png", 1, 7));
    add(range("p5-%02d.png", 1, 2));
    // Number 3 is left out on purpose of the list: a name added here must be in a sheet and in the
    // layout, or EveryFrameNameTheGameUsesIsInASheet fails.
    add(range("p5-%02d.png", 4, 17));
    add(range("p7-%02d.png", 1, 15));
    add(range("p8-%02d.png", 1, 9));
    add(range("p9-%02d.png", 1, 6));
    n.push_back("p9-08.png");
    add(range("p10-%02d.png", 0, 2));
    add(range("p11-%02d.png", 1, 13));
    add(range("p11-%02d.png", 15, 18));
    add(range("p12-%02d.png", 1, 4));
    n.push_back("p13-01.png");
    add(range("p14-%02d.png", 1, 4));
    add(range("p15-%02d.png", 1, 3));
    add(range("p16-%02d.png", 1, 6));
    add(range("p17-%02d.png", 1, 3));
    add(range("p19-%02d.png", 1, 8));
    add({"p20-01.png", "p20-02.png", "p20-04.png"});
    add(range("p21-%02d.png", 2, 5));
    for (int base : {22, 23, 24, 26, 27}) {
        // The pattern is formatted twice: base 22 gives "p22-%02d.png" here, since %% leaves one
        // percent sign, and range then fills in the second number.
        std::snprintf(buf, sizeof buf, "p%d-%%02d.png", base);
        add(range(buf, 1, 4));
    }
    add(range("p28-%02d.png", 1, 7));
    add(range("p29-%02d.png", 1, 5));
    n.push_back("p29-09.png");
    for (int base = 30; base <= 33; ++base) {
        std::snprintf(buf, sizeof buf, "p%d-%%02d.png", base);
        add(range(buf, 1, 7));
    }
    add(range("p34-%02d.png", 1, 7));
    add({"p34-09.png", "p34-10.png"});
    add(range("p35-%02d.png", 1, 9));
    return n;
}

// The fixture loads sheets in this order, so for a duplicated frame name the later sheet's entry
// replaces the earlier one. Each sheet needs a texture of the same stem, as play.plist needs
// play.png.
inline std::vector<std::string> gameSheets() {
    std::vector<std::string> s = {"main.plist", "level.plist"};
    // Numbering starts at 2 because the first of the series is plain "level.plist".
    for (int i = 2; i <= 12; ++i) s.push_back("level" + std::to_string(i) + ".plist");
    for (const char* x : {"play.plist", "tmp.plist", "store.plist", "store2.plist", "props.plist",
                          "particle.plist"})
        s.push_back(x);
    return s;
}

inline std::vector<std::string> gameFonts() {
    return {"Yasong32.fnt", "Yasong64.fnt", "newfont64.fnt"};
}

inline std::vector<std::string> gameParticles() {
    return {"113.plist", "ice.plist", "color.plist", "starts.plist", "startss.plist", "aaa.plist"};
}

// Spaces and mixed-case extensions are part of these names, and matter where file names are
// case-sensitive.
inline std::vector<std::string> gameSounds() {
    return {"Cascade1.wav", "Cascade2.wav",    "Cascade3.wav",     "Cascade4.wav",
            "Cascade5.wav", "IllegalMove.wav", "Good .wav",        "delic.wav",
            "Fresh.wav",    "tasty.wav",       "fanta.wav",        "Excel.wav",
            "ReadyGo.wav",  "S_FLUTE.WAV",     "candy_land3.wav",  "Damage.wav",
            "qiang1.WAV",   "death.wav",       "icebreak.wav",     "level_up.wav",
            "star_1.wav",   "suduback.wav",    "time_warning.wav", "touched.wav"};
}

}  // namespace assetgen_test
