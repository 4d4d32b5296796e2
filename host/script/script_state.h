// The JSON object the scripted run's `state` command answers with, on one line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trellis/base/geometry.h"

class Page_play;

namespace pomaria::host {

/// One visible button of the running scene.
struct ButtonState {
    std::string frame;     ///< the frame name of its normal picture ("" when unknown)
    int tag = 0;           ///< its tag
    trellis::Vec2 centre;  ///< its picture's centre, design points
};

/// What a player sees of a play page: the board's kinds (-1 for a hole) and per-cell arrays,
/// row-major with a stride of boardSize, and the counters.
struct PlayState {
    static constexpr int kCells = 81;
    int boardSize = 0;
    std::array<int32_t, kCells> kinds{};
    std::array<int32_t, kCells> specialLevel{};
    std::array<int32_t, kCells> propMark{};
    std::array<int32_t, kCells> iceLayers{};
    int movesLeft = 0;  ///< the record's moves left
    int score = 0;
    int scoreFactor = 1;
    int stars = 0;
    bool inputEnabled = false;
    bool bonusPhase = false;
};

/// The play page's board and counters as `state` reports them (page must have its board).
PlayState read_play_state(const Page_play& page);

/// The state object: the scene stack's names (bottom to top), the running scene's name (null
/// when none, as during a transition), the message boxes' texts, every named field of the save
/// record, the buttons, and the play page's board and counters (null without a play page).
std::string script_state_json(const std::vector<std::string>& scenes, const char* running,
                              const std::vector<std::string>& boxes,
                              const std::vector<ButtonState>& buttons, const Page_play* play);

/// text as a JSON string literal (quotes included; control characters escaped).
std::string json_quote(const std::string& text);

}  // namespace pomaria::host
