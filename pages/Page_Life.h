// The out-of-moves page, in three modes chosen by the record's lifeDialogMode when it is built:
// 0, out of moves (ten gems buy ten moves, or the game ends); 1, the level is lost (a life is
// taken; thirty gems pass the level anyway, or the player retries or leaves); 2, no lives left
// (a one-minute countdown adds a life, and the shop is one tap away). Engine thread only.
#pragma once

#include "trellis/base/ref.h"
#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

class Page_Life : public trellis::Layer {
public:
    /// The modes of lifeDialogMode.
    enum Mode : int { kModeOutOfMoves = 0, kModeLost = 1, kModeNoLives = 2 };
    /// Children of the veil layer by tag.
    enum Tag : int {
        kTagVeil = 0,
        kTagClose = 2,
        kTagCountdown = 10,  ///< mode 2: seconds to the next life
        kTagPrice = 40,      ///< modes 0 and 1: the price in gems
        kTagLevelLabel = 50,
    };
    /// Seconds from one life to the next on the no-lives countdown.
    static constexpr int kSecondsPerLife = 60;

    /// The page factory: a new page in its scene "Page_Life".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The launch form: zen_init, the last-site globals set to file and line, the version
    /// check, then a scene from zen_clone.
    static ZenScene* __scene2(const char* file, int line);

    /// Builds the page: the countdown at 60, the still picture, then the dialog of the mode.
    bool init();
    /// Builds mode 0, out of moves.
    void BuyStepS();
    /// Takes a life, builds mode 1 (the level is lost) and plays "death.wav".
    void BuyPass();
    /// Builds mode 2 (no lives) and starts its countdown and its music.
    void ModifyLife();
    /// One second of the no-lives countdown; a life is added when it runs out.
    void TimeCall(float dt);
    /// Ten gems buy ten moves and the game goes on.
    void AddStep(ZenMenu* button);
    /// Without moves the level is lost (mode 1 replaces the page); with moves, back to the game.
    void EndGame(ZenMenu* button);
    /// Thirty gems pass the level: the result page replaces this one.
    void DirectPass(ZenMenu* button);
    /// A new game of the level, or the no-lives page when no life is left.
    void TryGame(ZenMenu* button);
    /// The level map replaces the page.
    void Close(ZenMenu* button);
    /// The shop replaces the page, focused on the lives item.
    void Shop(ZenMenu* button);
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;

    trellis::RefPtr<trellis::ColorLayer> dialogLayer;  ///< the veil (holds the countdown)
    int lifeCountdown = kSecondsPerLife;               ///< seconds to the next life

    ~Page_Life() override;

private:
    void buildFrame(const char* panelFrame);
    trellis::Node* panel_ = nullptr;  // child of dialogLayer
    const char* panelFrame_ = nullptr;
    bool counting_ = false;  // mode 2 was built: its countdown is saved when the page goes
};
