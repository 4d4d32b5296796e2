// The level map: a tall picture the player scrolls, with one button per level in screens of
// 15, the stars earned under each button, a marker at the newest open level that walks to a
// newly opened one with a firework, and a fixed bar with coins, gems, lives, the countdown to
// the next life and the shop, help, share and more-apps buttons. Lives regenerate one a
// minute up to their cap while the map is shown and for the time spent away from it.
// Engine thread only.
#pragma once

#include "scene/ZenScrollView.h"
#include "trellis/base/ref.h"
#include "trellis/core/layer.h"

class ZenMenu;
class ZenScene;

namespace trellis {
class LabelBMFont;
class Node;
}  // namespace trellis

class Page_level : public trellis::Layer {
public:
    /// Levels on one screen of the map.
    static constexpr int kLevelsPerScreen = 15;
    /// Size of the map content in design points.
    static constexpr float kContentWidth = 1128.f;
    static constexpr float kContentHeight = 3999.f;
    /// Seconds of the life countdown when the page is built.
    static constexpr int kCountdownStart = 60;

    /// Children of the page by tag.
    enum Tag : int {
        kTagMapView = 10,
        kTagCoinPlate = 50,
        kTagGemPlate = 60,
        kTagShop = 70,
        kTagHelp = 80,
        kTagShop2 = 90,
        kTagShare = 100,
        kTagMoreApps = 110,
        kTagLives = 520,
        kTagCountdown = 521,
        kTagHint = 1000,
    };
    /// Children of the map content by tag; a level's button carries the level's number.
    enum ContentTag : int {
        kTagUpperPicture = 120,
        kTagLowerPicture = 130,
        kTagFirework = 500,
        kTagMarker = 1555,
    };

    /// The page factory: a new map in its scene "Page_level".
    static ZenScene* __scene1();
    /// The factory the scene stack stores and calls again to rebuild the page.
    static ZenScene* zen_clone();
    /// The launch form: zen_init, the last-site globals set to file and line, the version
    /// check, then a scene from zen_clone.
    static ZenScene* __scene2(const char* file, int line);

    /// Builds the page: map view, pictures, level buttons, bar, marker, highlight; runs the
    /// unlock animation and the screen hint when due. True.
    bool init();

    /// A level button: that level becomes current; the intro opens, or the out-of-lives page
    /// (from the right) when no life is left.
    void Play(ZenMenu* button);
    /// The shop replaces the map at once.
    void Shop(ZenMenu* button);
    /// The help page replaces the map, sliding in from the right.
    void Help(ZenMenu* button);
    /// Shares a screenshot.
    void Shared(ZenMenu* button);
    /// The more-apps wall.
    void MoreApp(ZenMenu* button);

    /// The unlock animation: the marker walks from the last shown level to the newest one.
    void Animation();
    /// End of the walk: level 1 opened on a fresh game, the pending flag cleared, then after
    /// 0.5 s the firework and the lit button.
    void LightBa();
    /// The firework at the newest open level.
    void Write2();
    /// Lights the newest open level's button and records that its opening was shown.
    void Write();
    /// The screen hint over the page; it goes after 4.5 s.
    void Addhins();
    /// Removes the screen hint.
    void Hinsvis();
    /// One second of the life countdown.
    void TimeCallFun(float dt);
    /// One level button on picture (shown from pictureFrame): screen k, place p, level n.
    void AddPatSprite(trellis::Node* picture, const char* pictureFrame, int k, int p, int n);

    /// Brings lives and the countdown up to date for the time away and starts the tick.
    void onEnter() override;
    /// Records the leave time and the countdown.
    void onExit() override;
    /// Pops the page; never runs, since the factory turns back-key delivery off.
    void onBackKey() override;
    /// Keeps the scroll offset in the record, so that the map reopens where it was left.
    ~Page_level() override;

    /// The map's scroll view (a child of the page).
    ZenScrollView* mapView() const { return mapView_.get(); }
    /// The button of level n on the map, or null when this screen does not show it.
    ZenMenu* levelButton(int n) const;
    /// Seconds until the next life.
    int countdown() const { return countdown_; }

private:
    trellis::LabelBMFont* barLabel(const char* text, int tag);
    void setBarLabel(int tag, const char* text);
    void showLives();
    void showCountdown();
    void addBarButton(const char* frame, void (Page_level::*handler)(ZenMenu*), const char* name,
                      int tag);

    trellis::RefPtr<ZenScrollView> mapView_;
    int countdown_ = kCountdownStart;
};
