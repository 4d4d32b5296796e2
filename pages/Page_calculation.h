// The level result: replaces the play page when a level is won, and the lost dialog when the
// player pays to pass. It records the best score, opens the next level and pays the reward on
// a first pass, and shows the level, the score, the best score and the stars flying in one
// second apart. Its buttons lead to the map, to the next level's place on it, or to the same
// level again. Engine thread only.
#pragma once

#include "trellis/base/ref.h"
#include "trellis/core/layer.h"
#include "trellis/nodes/sprite.h"

class ZenMenu;
class ZenScene;

class Page_calculation : public trellis::Layer {
public:
    /// Children of dialogLayer by tag.
    enum Tag : int {
        kTagStar2 = 2,  ///< the first star to fly in
        kTagStar1 = 1,  ///< the second
        kTagStar3 = 3,  ///< the third
        kTagLevelLabel = 50,
        kTagCoinIcon = 180,
        kTagGemIcon = 190,
        kTagCoinReward = 555,
        kTagGemReward = 666,
    };

    /// The page factory: a new page in its scene "Page_calculation".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The launch form: zen_init, the last-site globals set to file and line, the version
    /// check, then a scene from zen_clone.
    static ZenScene* __scene2(const char* file, int line);

    /// Builds the page: the still picture, the record of the pass, the dialog, the rewards
    /// added to coins and gems, and the animation that starts 0.5 s later.
    bool init();
    /// Records the pass: the first-pass reward, the best score, the next level opened.
    void SaveMessage();
    /// Flies in the stars earned, one second apart.
    void ACtionFun();
    /// Starts the star particles at star node (its tag names it).
    void ACtionFun1(trellis::Node* node, void* tag);
    /// The reward animation: coin and gem icons fade in, their labels pop.
    void Acction();
    /// Plays "star_1.wav".
    void StartMusic();
    /// Plays "S_FLUTE.WAV".
    void EndPassMu();
    /// Shows the coin reward label.
    void VisFun();
    /// Shows the gem reward label.
    void VisFun2();
    /// Opacity 255 for the first star (tag 2).
    void setOp1();
    /// Opacity 255 for the second star (tag 1).
    void setOp2();
    /// Opacity 255 for the third star (tag 3).
    void setOp3();
    /// The level map replaces the page, sliding in from the right.
    void Close(ZenMenu* button);
    /// The next level becomes current (at most 105) and the map replaces the page.
    void NextLevel(ZenMenu* button);
    /// A new game of the same level.
    void Tryagin(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    trellis::RefPtr<trellis::ColorLayer> dialogLayer;  ///< the veil holding the dialog
    int coinReward = 0;  ///< the coins the pass pays: the stars on a first pass, else 0
    int gemReward = 0;   ///< the gems the pass pays, likewise
    trellis::RefPtr<trellis::Sprite> starBar;  ///< "p14-04.png1", where the stars fly to

    ~Page_calculation() override;

private:
    void flyStar(int tag);
};
