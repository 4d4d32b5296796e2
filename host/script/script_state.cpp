/*
 * Builds the state answer by plain string concatenation, with no JSON library and no stored state.
 * script_state_json lays out the outer object and calls record for the save data and play for the
 * board. record reads the save data in place through word offsets and named fields, while play
 * first takes a copy with read_play_state. Text goes through json_quote, whose escapes for line
 * breaks keep the answer on one line, and floating-point values go through number.
 */
#include "script/script_state.h"

#include <cmath>
#include <cstdio>

#include "app/PageData.h"
#include "pages/play/Page_play.h"

namespace pomaria::host {

namespace {

using Table = PageData::LevelTable;
using Field = PageData::Offset;

// The save record's per-level tables and fields under their names, in record order.
constexpr std::pair<const char*, Table> kTables[] = {
    {"levelUnlocked", PageData::kLevelUnlocked},
    {"levelMoves", PageData::kLevelMoves},
    {"levelTargetScore", PageData::kLevelTargetScore},
    {"levelBoardSize", PageData::kLevelBoardSize},
    {"levelBestScore", PageData::kLevelBestScore},
    {"levelStars", PageData::kLevelStars},
};
// Chooses the PageData accessor in fieldValue, so it must match the stored width: a byte field
// read as Int would take in its neighbours.
enum class Kind { Int, Byte, Float };
struct NamedField {
    const char* name;
    Field offset;
    Kind kind;
};
// The fields are split into two lists because record writes levelGoal and extraPropCount between
// them.
constexpr NamedField kFieldsBeforeGoal[] = {
    {"currentLevel", PageData::kCurrentLevel, Kind::Int},
    {"soundOn", PageData::kSoundOn, Kind::Byte},
    {"livesFullPending", PageData::kLivesFullPending, Kind::Byte},
    {"coins", PageData::kCoins, Kind::Int},
    {"gems", PageData::kGems, Kind::Int},
    {"lastScore", PageData::kLastScore, Kind::Int},
    {"movesLeft", PageData::kMovesLeft, Kind::Int},
    {"newUnlockPending", PageData::kNewUnlockPending, Kind::Byte},
    {"mapPage", PageData::kMapPage, Kind::Int},
};
constexpr NamedField kFieldsAfterGoal[] = {
    {"shopFromPlay", PageData::kShopFromPlay, Kind::Byte},
    {"shopFocusItem", PageData::kShopFocusItem, Kind::Int},
    {"shopFromDialog", PageData::kShopFromDialog, Kind::Byte},
    {"unlockedItems", PageData::kUnlockedItems, Kind::Int},
    {"lifeDialogMode", PageData::kLifeDialogMode, Kind::Int},
    {"shopItemUnlocked", PageData::kShopItemUnlocked, Kind::Byte},
    {"unlockShownLevel", PageData::kUnlockShownLevel, Kind::Int},
    {"highestUnlocked", PageData::kHighestUnlocked, Kind::Int},
    {"mapOffsetX", PageData::kMapOffsetX, Kind::Float},
    {"mapOffsetY", PageData::kMapOffsetY, Kind::Float},
    {"maxLives", PageData::kMaxLives, Kind::Int},
    {"lifeTimerState", PageData::kLifeTimerState, Kind::Int},
    {"lifeTimerLeft", PageData::kLifeTimerLeft, Kind::Int},
    {"lifeTimerSaved", PageData::kLifeTimerSaved, Kind::Int},
    {"lifeCap", PageData::kLifeCap, Kind::Int},
};

std::string number(double v) {
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(v)) return "null";
    char text[32];
    // Six significant digits at most: 640.5 stays 640.5, 1234567 becomes 1.23457e+06. The longest
    // result is far below 32 characters.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string key(const char* name) {
    return json_quote(name) + ":";
}

std::string words(const int32_t* first, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(first[i]);
    return out + "]";
}

std::string fieldValue(const NamedField& f) {
    switch (f.kind) {
        case Kind::Int:
            return std::to_string(PageData::intField(f.offset));
        case Kind::Byte:
            return std::to_string(PageData::byteField(f.offset));
        case Kind::Float:
            return number(PageData::floatField(f.offset));
    }
    return "null";
}

std::string fields(const NamedField* first, const NamedField* last) {
    std::string out;
    // Each field brings its own leading comma, so a member must already stand before the list.
    for (const NamedField* f = first; f != last; ++f) out += "," + key(f->name) + fieldValue(*f);
    return out;
}

std::string record() {
    const int32_t* data = PageData::shareData();
    std::string out = "{";
    bool firstTable = true;
    for (const auto& [name, table] : kTables) {
        // Offsets count bytes and data points to 4-byte words, so an offset of 400 would be data +
        // 100.
        out += (firstTable ? "" : ",") + key(name) + words(data + table / 4, PageData::kLevels);
        firstTable = false;
    }
    out += fields(std::begin(kFieldsBeforeGoal), std::end(kFieldsBeforeGoal));
    out += "," + key("levelGoal") + words(data + PageData::kLevelGoal / 4, PageData::kLevels);
    out += "," + key("extraPropCount") + words(data + PageData::kExtraPropCount / 4, 2);
    out += fields(std::begin(kFieldsAfterGoal), std::end(kFieldsAfterGoal));
    out += "," + key("itemCount") + words(data + PageData::kItemCount / 4, 5);
    // This is the same word as the first entry of itemCount, so the two values agree.
    out += "," + key("lives") + std::to_string(data[PageData::kItemCount / 4]);
    return out + "}";
}

// A per-cell array as rows of the board's side.
std::string rows(int n, const std::array<int32_t, PlayState::kCells>& cells) {
    std::string out = "[";
    // Rows are packed by the board's side, not by 9: with n = 7, row 2 starts at entry 14 and
    // entries from 49 on are unused.
    for (int r = 0; r < n; ++r) out += (r ? "," : "") + words(cells.data() + r * n, n);
    return out + "]";
}

std::string play(const Page_play* page) {
    // read_play_state dereferences the board, so a page without one is answered as null here.
    if (!page || !page->board) return "null";
    const PlayState p = read_play_state(*page);
    const int n = p.boardSize;
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    return "{" + key("boardSize") + std::to_string(n) + "," + key("board") + rows(n, p.kinds) +
           "," + key("specialLevel") + rows(n, p.specialLevel) + "," + key("propMark") +
           rows(n, p.propMark) + "," + key("iceLayers") + rows(n, p.iceLayers) + "," +
           key("movesLeft") + std::to_string(p.movesLeft) + "," + key("score") +
           std::to_string(p.score) + "," + key("scoreFactor") + std::to_string(p.scoreFactor) +
           "," + key("stars") + std::to_string(p.stars) + "," + key("inputEnabled") +
           flag(p.inputEnabled) + "," + key("bonusPhase") + flag(p.bonusPhase) + "}";
}

}  // namespace

PlayState read_play_state(const Page_play& page) {
    PlayState p;
    // The arrays hold 81 entries, so the side may be 9 at most.
    const int n = page.boardSize;
    p.boardSize = n;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int i = r * n + c;
            // A reference count of -1 marks a hole, which is reported as -1 whatever kind the cell
            // still holds.
            p.kinds[i] = page.board->getRefCount(r, c) == -1 ? -1 : page.board->cells[r][c].kind;
            p.specialLevel[i] = page.specialLevel[i];
            p.propMark[i] = page.propMark[i];
            p.iceLayers[i] = page.iceLayers[i];
        }
    }
    // Moves left come from the save record, not from the page, so they equal the record's
    // movesLeft in the same answer.
    p.movesLeft = PageData::intField(PageData::kMovesLeft);
    p.score = page.score;
    p.scoreFactor = page.scoreFactor;
    p.stars = page.stars;
    p.inputEnabled = page.inputEnabled;
    p.bonusPhase = page.bonusPhase;
    return p;
}

std::string json_quote(const std::string& text) {
    std::string out = "\"";
    // As unsigned values, UTF-8 bytes from 0x80 up fail the test for less than 0x20 and pass
    // through unchanged; as signed char they would be negative and get escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string script_state_json(const std::vector<std::string>& scenes, const char* running,
                              const std::vector<std::string>& boxes,
                              const std::vector<ButtonState>& buttons, const Page_play* page) {
    std::string out = "{" + key("scenes") + "[";
    for (size_t i = 0; i < scenes.size(); ++i) out += (i ? "," : "") + json_quote(scenes[i]);
    // null goes in unquoted, so a reader can tell no scene from a scene of that name.
    out += "]," + key("running") + (running ? json_quote(running) : "null");
    out += "," + key("boxes") + "[";
    for (size_t i = 0; i < boxes.size(); ++i) out += (i ? "," : "") + json_quote(boxes[i]);
    out += "]," + key("record") + record() + "," + key("buttons") + "[";
    for (size_t i = 0; i < buttons.size(); ++i) {
        const ButtonState& b = buttons[i];
        // The std::string at the start makes each + a string join, as two literals cannot be
        // added. An empty frame name becomes null, since it means no name is known.
        out += std::string(i ? "," : "") + "{" + key("frame") +
               (b.frame.empty() ? "null" : json_quote(b.frame)) + "," + key("tag") +
               std::to_string(b.tag) + "," + key("x") + number(b.centre.x) + "," + key("y") +
               number(b.centre.y) + "}";
    }
    out += "]," + key("play") + play(page) + "}";
    return out;
}

}  // namespace pomaria::host
