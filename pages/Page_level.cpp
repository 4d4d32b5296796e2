// The level map: building the map and its bar, the level buttons, the unlock animation, the
// screen hint and the life countdown.
#include "pages/Page_level.h"

#include <cstdio>
#include <cstring>

#include "app/PageData.h"
#include "app/page_factory.h"
#include "layout/zen_layout.h"
#include "layout/zen_particle_cache.h"
#include "layout/zen_plist.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_help.h"
#include "pages/Page_store.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "scene/ZenSprite.h"
#include "services/zen_ad.h"
#include "services/zen_share.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/base/log.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::Sequence;
using trellis::Vec2;

namespace {

constexpr float kSlideSeconds = 0.5f;
constexpr float kSlideMargin = 8.f;
constexpr const char* kFont = "Yasong32.fnt";
constexpr trellis::Color3B kBarTint{247, 217, 13};
constexpr trellis::Color3B kGrey{127, 127, 127};
constexpr trellis::Color3B kWhite{255, 255, 255};
// Sizes kMapPictures and bounds the screen index. With 15 levels to a screen this covers levels 1
// to 105.
constexpr int kScreens = 7;
constexpr float kWalkSeconds = 1.5f;
constexpr float kHintSeconds = 4.5f;
// Ticks of a countdown restarted after a life: the label reads 0 for one tick before 60.
constexpr int kCountdownAfterLife = 61;
// lifeTimerState: 6 while lives have never run out since the reset (no countdown runs); 5
// would keep the leave time from being recorded (nothing sets it).
constexpr int kLivesNeverRanOut = 6;
constexpr int kKeepLeaveTime = 5;

// Lower picture of screen s at entry s, upper picture at entry 7 + s.
constexpr const char* kMapPictures[2 * kScreens] = {
    "p2-02.png", "p2-03.png", "p2-04.png", "p2-06.png", "p2-06.png", "p2-06.png", "p2-06.png",
    "p2-01.png", "p2-01.png", "p2-01.png", "p2-05.png", "p2-07.png", "p2-08.png", "p2-09.png"};
// Buttons of screen 4 drawn on the lower picture (levels 46, 53, 54, 55), then an entry that
// matches no button.
constexpr const char* kLowerButtonsOfScreen4[] = {"p3-04-01.png", "p3-04-08.png", "p3-04-09.png",
                                                  "p3-04-10.png", "MMMMS"};
// Star pictures by stars earned.
constexpr const char* kStarPictures[4] = {"p3-08-01.png", "p3-08-02.png", "p3-08-03.png",
                                          "p3-08-04.png"};

// Returns a reference to the stored count, so changing the result changes the lives in PageData.
int32_t& lives() {
    return PageData::intField(PageData::kItemCount);
}

void tint(ZenMenu* button, trellis::Color3B colour, bool enabled) {
    // Cascading is turned on for the button and its inner sprite before the colour is set, so that
    // the tint reaches the picture drawn. Colour and enabled state are set together: a grey button
    // cannot be pressed.
    button->setCascadeColor(true);
    if (auto* item = button->getMenuItemSprite()) item->setCascadeColor(true);
    button->setColor(colour);
    button->setEnabled(enabled);
}

}  // namespace

bool Page_level::init() {
    countdown_ = kCountdownStart;
    const int highest = PageData::intField(PageData::kHighestUnlocked);
    // Subtracting 1 keeps a screen's last level on that screen: level 15 gives 14 / 15 = 0 and
    // level 16 gives 15 / 15 = 1.
    int s = (highest - 1) / kLevelsPerScreen;
    // s indexes kMapPictures below, so a damaged level number is brought into range: 106 would
    // give 7 and becomes 6.
    if (s < 0 || s >= kScreens) {
        trellis::logErrorf("ZenZen", "Page_level: highest open level %d has no screen", highest);
        s = s < 0 ? 0 : kScreens - 1;
    }
    PageData::intField(PageData::kMapPage) = s;

    mapView_ = trellis::RefPtr<ZenScrollView>(ZenScrollView::create());
    mapView_->setContentSize(trellis::Size(kContentWidth, kContentHeight));
    mapView_->setViewSize(zen_pos_size());
    mapView_->setPosition(zen_pos_at(0, 0));
    // Returns the map to where it was scrolled when the previous map page was destroyed; the
    // destructor stores this offset.
    mapView_->setContentOffset(Vec2(PageData::floatField(PageData::kMapOffsetX),
                                    PageData::floatField(PageData::kMapOffsetY)),
                               false);
    mapView_->setInsetRadio(0);
    addChild(mapView_.get(), 0, kTagMapView);

    const char* lowerFrame = kMapPictures[s];
    const char* upperFrame = kMapPictures[kScreens + s];
    ZenSprite* lower = ZenSprite::zencreate(nullptr, 0, nullptr, lowerFrame);
    lower->setPosition(kContentWidth * 0.5f, lower->contentSize().height * 0.5f);
    ZenSprite* upper = ZenSprite::zencreate(nullptr, 0, nullptr, upperFrame);
    upper->setPosition(kContentWidth * 0.5f, kContentHeight - upper->contentSize().height * 0.5f);
    mapView_->addChild(upper, 0, kTagUpperPicture);
    mapView_->addChild(lower, 0, kTagLowerPicture);

    // Walks kLowerButtonsOfScreen4 along with the loop. This works because levels are visited in
    // rising order and the list has the same order; the last entry matches nothing, so the index
    // stops there.
    size_t nextLowerButton = 0;
    // Builds the buttons of the current screen and of all screens before it; later levels get
    // none, and levelButton returns null for them.
    for (int n = 1; n <= kLevelsPerScreen * (s + 1); ++n) {
        const int k = (n - 1) / kLevelsPerScreen + 1;
        const int p = (n - 1) % kLevelsPerScreen + 1;
        // Up to screen 3 everything belongs to the lower picture. Beyond that only screens 1 to 3
        // and the four listed buttons do: level 46 makes "p3-04-01.png" and matches, while level
        // 47 makes "p3-04-02.png" and goes to the upper picture.
        bool onLower = s <= 2 || k <= 3;
        if (!onLower) {
            char name[32];
            // Used only for the comparison; AddPatSprite makes the real frame name, which ends in
            // ".png1".
            std::snprintf(name, sizeof name, "p3-%02d-%02d.png", k, p);
            if (std::strcmp(name, kLowerButtonsOfScreen4[nextLowerButton]) == 0) {
                onLower = true;
                ++nextLowerButton;
            }
        }
        if (onLower)
            AddPatSprite(lower, lowerFrame, k, p, n);
        else
            AddPatSprite(upper, upperFrame, k, p, n);
    }

    // The bar.
    if (auto* coinPlate = ZenSprite::zencreate(nullptr, 0, nullptr, "p4-04.png1")) {
        addChild(coinPlate, 0, kTagCoinPlate);
        char text[16];
        std::snprintf(text, sizeof text, "%d", PageData::intField(PageData::kCoins));
        // The amount gets no tag of its own because nothing on this page changes it after
        // building.
        if (auto* label = barLabel(text, -1)) label->setPosition(coinPlate->position());
    }
    if (auto* gemPlate = ZenSprite::zencreate(nullptr, 0, nullptr, "p4-05.png1")) {
        addChild(gemPlate, 0, kTagGemPlate);
        char text[16];
        std::snprintf(text, sizeof text, "%d", PageData::intField(PageData::kGems));
        if (auto* label = barLabel(text, -1)) label->setPosition(gemPlate->position());
    }
    addBarButton("p4-06.png1", &Page_level::Shop, "Shop", kTagShop);
    addBarButton("p4-01.png1", &Page_level::Help, "Help", kTagHelp);
    addBarButton("p4-02.png1", &Page_level::Shop, "Shop", kTagShop2);
    addBarButton("p4-03.png1", &Page_level::Shared, "Shared", kTagShare);
    addBarButton("p4-07.png1", &Page_level::MoreApp, "MoreApp", kTagMoreApps);
    // The lives and countdown labels are placed around this button, so it has to be added before
    // them.
    trellis::Node* heartButton = findChildByTag(kTagShop);
    const Vec2 heart = heartButton ? heartButton->position() : zen_pos_at(0.5, 0.5);
    // Created empty and filled through its tag, so the label must be a child of the page before
    // showLives runs.
    if (auto* label = barLabel("", kTagLives)) label->setPosition(heart + Vec2(0.f, 15.f));
    showLives();
    if (auto* label = barLabel("", kTagCountdown)) label->setPosition(heart - Vec2(0.f, 15.f));
    if (lives() < PageData::intField(PageData::kMaxLives))
        showCountdown();
    else
        setBarLabel(kTagCountdown, "Full");

    // The marker at the last level whose opening was shown.
    const int shown = PageData::intField(PageData::kUnlockShownLevel);
    if (auto* marker = ZenSprite::zencreate(nullptr, 0, nullptr, "p29-01.png")) {
        // A child of the map, so it scrolls with the buttons. The offset puts it up and to the
        // left of the button's centre, and Animation keeps that offset.
        if (ZenMenu* at = levelButton(shown)) marker->setPosition(at->position() + Vec2(-25, 40));
        mapView_->addChild(marker, 10, kTagMarker);
    }
    // Comes after the buttons and the marker, which Animation looks up. The second test covers a
    // fresh record, where level 1 itself still has to be opened by LightBa.
    if (shown != highest || PageData::levelEntry(PageData::kLevelUnlocked, 1) == 0) Animation();
    PageData::save();

    if (auto* ring = ZenSprite::zencreate(nullptr, 0, nullptr, "p2 -100.png")) {
        ring->setScale(1.2f);
        if (ZenMenu* at = levelButton(PageData::intField(PageData::kCurrentLevel)))
            ring->setPosition(at->position());
        mapView_->addChild(ring, 150);
        // Pulses for ever: within 1 s the ring fades out while growing to 1.3, then the callback
        // makes it opaque at scale 1 for the next round.
        ring->runAction(trellis::RepeatForever::create(
            Sequence::create({trellis::Spawn::create({trellis::FadeTo::create(1.f, 0),
                                                      trellis::ScaleTo::create(1.f, 1.3f)}),
                              CallFunc::create([](trellis::Node* node) {
                                  node->setOpacity(255);
                                  node->setScale(1.f);
                              })})));
    }

    // True for the first level of a new screen, such as 16 or 31; level 1 is left out because no
    // screen was completed before it.
    if (highest % kLevelsPerScreen == 1 && highest != 1) Addhins();
    return true;
}

// Adds the button, number and star picture of level n, which is place p on screen k. The button's
// tag is n: Play reads the level from it and levelButton finds the button by it.
void Page_level::AddPatSprite(trellis::Node* picture, const char* pictureFrame, int k, int p,
                              int n) {
    char frame[32];
    std::snprintf(frame, sizeof frame, "p3-%02d-%02d.png1", k, p);
    menu_new_selector(__FILE__, __LINE__, "Play", &Page_level::Play);
    ZenMenu* button = ZenMenu::create(nullptr, frame, this, &Page_level::Play);
    if (!button) return;
    button->setScale(2.f);
    // Each button starts locked and is lit below only if its level is open.
    tint(button, kGrey, false);
    const Vec2 at = zen_a_to_b(pictureFrame, picture, frame, nullptr);
    button->setPosition(at);
    mapView_->addChild(button, 1, n);

    char number[8];
    std::snprintf(number, sizeof number, "%d", n);
    if (auto* label = trellis::LabelBMFont::create(number, kFont)) {
        label->setColor(trellis::Color3B{0, 0, 0});
        label->setScale(0.6f);
        label->setPosition(at);
        mapView_->addChild(label, 2);
    }

    const bool open = PageData::levelEntry(PageData::kLevelUnlocked, n) == 1;
    // A newly opened level stays grey although its entry is already 1, so that Write can light it
    // at the end of the animation.
    const bool waitsForAnimation = n == PageData::intField(PageData::kHighestUnlocked) &&
                                   PageData::byteField(PageData::kNewUnlockPending);
    if (open && !waitsForAnimation) tint(button, kWhite, true);

    int stars = PageData::levelEntry(PageData::kLevelStars, n);
    // Anything outside 0 to 3 counts as no stars, which keeps the index inside kStarPictures.
    if (stars < 0 || stars > 3) stars = 0;
    if (auto* sprite = ZenSprite::zencreate(nullptr, 0, nullptr, kStarPictures[stars])) {
        if (stars == 1) sprite->setScale(0.6f);
        sprite->setPosition(at.x, at.y - button->contentSize().height);
        mapView_->addChild(sprite, 1);
    }
}

// Looks in the view's container, where the map's children are. Returns null for a level out of
// range, for one whose screen is not built and for a tag held by another kind of node, so callers
// must test the result.
ZenMenu* Page_level::levelButton(int n) const {
    if (!mapView_ || !mapView_->getContainer() || n < 1 || n > PageData::kLevels) return nullptr;
    return dynamic_cast<ZenMenu*>(mapView_->getContainer()->findChildByTag(n));
}

trellis::LabelBMFont* Page_level::barLabel(const char* text, int tag) {
    trellis::LabelBMFont* label = trellis::LabelBMFont::create(text, kFont);
    if (!label) return nullptr;
    label->setColor(kBarTint);
    addChild(label, 0, tag);
    return label;
}

// Does nothing if the label is missing, so callers need no check of their own.
void Page_level::setBarLabel(int tag, const char* text) {
    if (auto* label = dynamic_cast<trellis::LabelBMFont*>(findChildByTag(tag)))
        label->setString(text);
}

void Page_level::showLives() {
    char text[16];
    std::snprintf(text, sizeof text, "%d", lives());
    setBarLabel(kTagLives, text);
}

void Page_level::showCountdown() {
    char text[16];
    std::snprintf(text, sizeof text, "%d", countdown_);
    setBarLabel(kTagCountdown, text);
}

void Page_level::addBarButton(const char* frame, void (Page_level::*handler)(ZenMenu*),
                              const char* name, int tag) {
    menu_new_selector(__FILE__, __LINE__, name, handler);
    if (ZenMenu* button = ZenMenu::create(nullptr, frame, this, handler)) addChild(button, 0, tag);
}

// ----- buttons -----

void Page_level::Play(ZenMenu* button) {
    // Stored before lives are checked, so the choice is kept even when the life dialog comes
    // first. No life is taken here.
    PageData::intField(PageData::kCurrentLevel) = button->tag();
    PageData::save();
    if (lives() < 1) {
        PageData::intField(PageData::kLifeDialogMode) = 2;
        PageData::save();
        zen_replace_scene_from_right(zen_new_page_scene(&Page_Life::zen_clone), kSlideSeconds,
                                     kSlideMargin);
        return;
    }
    zen_replace_scene_from_normal(zen_new_page_scene(&Page_Initin::zen_clone));
}

void Page_level::Shop(ZenMenu* /*button*/) {
    zen_replace_scene_from_normal(zen_new_page_scene(&Page_store::zen_clone));
}

void Page_level::Help(ZenMenu* /*button*/) {
    zen_replace_scene_from_right(zen_new_page_scene(&Page_help::zen_clone), kSlideSeconds,
                                 kSlideMargin);
}

void Page_level::Shared(ZenMenu* /*button*/) {
    zen_share_screen_gbk("");
}

void Page_level::MoreApp(ZenMenu* /*button*/) {
    zen_show_moreapps();
}

void Page_level::onBackKey() {
    zen_try_pop_scene(this);
}

// ----- the unlock animation and the screen hint -----

void Page_level::Animation() {
    // Walks the marker from the last level shown as open to the highest one, then calls LightBa.
    ZenMenu* from = levelButton(PageData::intField(PageData::kUnlockShownLevel));
    ZenMenu* to = levelButton(PageData::intField(PageData::kHighestUnlocked));
    trellis::Node* marker = mapView_->getContainer()->findChildByTag(kTagMarker);
    // A relative path: from a button at (100, 200) to one at (160, 260) the marker moves by (60,
    // 60). If either button is missing it stays put, but the time still passes.
    const Vec2 walk = from && to ? to->position() - from->position() : Vec2(0.f, 0.f);
    trellis::FiniteTimeAction* path =
        marker ? static_cast<trellis::FiniteTimeAction*>(
                     trellis::CatmullRomBy::create(kWalkSeconds, {Vec2(0.f, 0.f), walk}))
               : DelayTime::create(kWalkSeconds);
    // Without a marker the page itself waits out the same time, so LightBa still runs and the
    // level gets opened.
    trellis::Node* runner = marker ? marker : this;
    runner->runAction(Sequence::create({path, CallFunc::create(this, &Page_level::LightBa)}));
}

void Page_level::LightBa() {
    int32_t& first = PageData::levelEntry(PageData::kLevelUnlocked, 1);
    // A fresh record has no level open; this opens the first one.
    if (first == 0) first = 1;
    // From here on a rebuilt map draws the new button lit at once.
    PageData::byteField(PageData::kNewUnlockPending) = 0;
    runAction(
        Sequence::create({DelayTime::create(0.5f), CallFunc::create(this, &Page_level::Write2),
                          CallFunc::create(this, &Page_level::Write)}));
}

// Fires just before Write lights the button, above it in drawing order. The particles remove
// themselves when finished.
void Page_level::Write2() {
    trellis::ParticleSystem* firework = zen_particle_clone("aaa.plist");
    if (!firework) return;
    firework->setAutoRemoveOnFinish(true);
    if (ZenMenu* at = levelButton(PageData::intField(PageData::kHighestUnlocked)))
        firework->setPosition(at->position());
    mapView_->addChild(firework, 3, kTagFirework);
}

void Page_level::Write() {
    const int highest = PageData::intField(PageData::kHighestUnlocked);
    if (ZenMenu* button = levelButton(highest)) tint(button, kWhite, true);
    // Makes the shown level equal to the highest, so the next map skips the animation until
    // another level opens.
    PageData::intField(PageData::kUnlockShownLevel) = highest;
    PageData::save();
}

void Page_level::Addhins() {
    auto* hint = trellis::ColorLayer::create(trellis::Color4B{0, 0, 0, 100});
    if (auto* notice = ZenSprite::zencreate(nullptr, 0, nullptr, "p28-07.png1"))
        hint->addChild(notice);
    // Order 1 puts the veil over the bar, whose parts are at 0. Hinsvis removes it by this tag
    // after 4.5 s.
    addChild(hint, 1, kTagHint);
    runAction(Sequence::create(
        {DelayTime::create(kHintSeconds), CallFunc::create(this, &Page_level::Hinsvis)}));
}

void Page_level::Hinsvis() {
    removeChildByTag(kTagHint, true);
}

// ----- the life countdown -----

void Page_level::TimeCallFun(float /*dt*/) {
    // Runs once a second while lives are below their maximum. Set on the tick that fills the
    // lives, this flag makes the next tick show "Full" and stop, so the last 0 stays readable for
    // a second.
    uint8_t& fullPending = PageData::byteField(PageData::kLivesFullPending);
    const int maxLives = PageData::intField(PageData::kMaxLives);
    // Lives at their cap stop the countdown, so that a tick never takes them past it.
    if (fullPending || lives() >= maxLives) {
        setBarLabel(kTagCountdown, "Full");
        unschedule(&Page_level::TimeCallFun);
        fullPending = 0;
        return;
    }
    --countdown_;
    // Stored on every tick, so the record follows the running countdown.
    PageData::intField(PageData::kLifeTimerSaved) = countdown_;
    PageData::save();
    showCountdown();
    // The label already shows 0 at this point. Restarting at 61 makes the next tick show 60,
    // giving a full minute per life.
    if (countdown_ == 0) {
        ++lives();
        PageData::save();
        countdown_ = kCountdownAfterLife;
        showLives();
    }
    if (lives() == maxLives) fullPending = 1;
}

// Pays out the lives earned while the page was away and resumes the countdown. It relies on the
// clock time and the remaining seconds that onExit stored.
void Page_level::onEnter() {
    trellis::Layer::onEnter();
    int32_t& cap = PageData::intField(PageData::kLifeCap);
    const int maxLives = PageData::intField(PageData::kMaxLives);
    // Time away fills lives up to this cap, which is never below the normal maximum.
    if (cap < maxLives) cap = maxLives;
    // More lives than the cap are left untouched, and no countdown starts.
    if (lives() > cap) return;

    if (PageData::intField(PageData::kLifeTimerState) == kLivesNeverRanOut) {
        setBarLabel(kTagCountdown, "");
    } else if (PageData::shareData1() == 0) {
        schedule(&Page_level::TimeCallFun, 1.f);
    } else {
        // Two readings of the wall clock: one set back gives no time away rather than a
        // negative one, which would take lives and run the countdown backwards.
        long away = static_cast<long>(PageData::now_time()) - PageData::shareData1();
        if (away < 0) away = 0;
        const long livesAway = away / 60;
        // Reaching the cap sets the count exactly to it and drops the surplus time; the countdown
        // is not started.
        if (livesAway + lives() >= cap) {
            lives() = cap;
            showLives();
            setBarLabel(kTagCountdown, "Full");
        } else {
            lives() += static_cast<int32_t>(livesAway);
            schedule(&Page_level::TimeCallFun, 1.f);
            // Takes the rest of the time away from the seconds that were left. With 20 left and
            // 130 s away, 2 lives are added and r = 20 - 10 = 10 remains. With 150 s away, r = 20
            // - 30 = -10.
            const long r = PageData::intField(PageData::kLifeTimerLeft) - away % 60;
            if (r < 0) {
                // The old countdown ran out within the remainder, which earns one more life: r =
                // -10 leaves 50 s for the next. The total was below the cap before, so this can
                // reach it but not pass it.
                ++lives();
                countdown_ = static_cast<int>(60 + r);
            } else {
                countdown_ = static_cast<int>(r);
            }
            showLives();
            if (auto* label = findChildByTag(kTagCountdown)) label->setColor(kBarTint);
            showCountdown();
        }
    }
    // The stored remainder has been used up; clearing it keeps it from being counted again before
    // onExit writes a new one.
    PageData::intField(PageData::kLifeTimerLeft) = 0;
    PageData::save();
}

void Page_level::onExit() {
    if (PageData::intField(PageData::kLifeTimerState) != kKeepLeaveTime) {
        // The counterpart of onEnter: the time of leaving and the seconds left are what it needs
        // to work out the lives gained.
        PageData::setshareData1(PageData::now_time());
        PageData::intField(PageData::kLifeTimerLeft) = countdown_;
    }
    trellis::Layer::onExit();
}

Page_level::~Page_level() {
    // The view is absent if init never ran, and then the stored offset is left alone.
    if (!mapView_) return;
    const Vec2 offset = mapView_->getContentOffset();
    PageData::setFloatField(PageData::kMapOffsetX, offset.x);
    PageData::setFloatField(PageData::kMapOffsetY, offset.y);
}
