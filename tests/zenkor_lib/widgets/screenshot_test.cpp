// Frames drawn by the headless driver: a scroll view of buttons, clipped to its window, and a
// multi-state sprite through its states. The pictures are saved for a person to look at (in
// $POMARIA_WIDGET_SHOTS, or a folder under the system's temporary folder); the tests check
// the pixels that tell clipping and frame changes apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/ZenMenu.h"
#include "scene/ZenScrollView.h"
#include "scene/ZenSprite.h"
#include "trellis/render/frame_buffer.h"
#include "widget_stage.h"

namespace widgets_test {
namespace {

using trellis::Vec2;

constexpr trellis::Color4B kBackdrop{60, 60, 60, 255};

std::string shotFolder() {
    const char* set = std::getenv("POMARIA_WIDGET_SHOTS");
    std::filesystem::path folder =
        set && *set ? std::filesystem::path(set)
                    : std::filesystem::temp_directory_path() / "pomaria-widget-shots";
    std::filesystem::create_directories(folder);
    return folder.string();
}

class Page : public trellis::Layer {
public:
    static Page* make() {
        auto* page = new Page();
        page->autorelease();
        return page;
    }
    void clicked(ZenMenu*) {}
};

class Screenshots : public SheetStage {
protected:
    void SetUp() override {
        SheetStage::SetUp();
        if (IsSkipped()) return;
        stage(trellis::ColorLayer::create(kBackdrop), -1);
        page_ = Page::make();
        stage(page_);
        driver_->enableRendering();
    }
    // The frame's pixel at a design point (the 720-pixel frame starts at design x = 24).
    trellis::Color4B pixelAt(Vec2 design) const {
        return driver_->frameBuffer()->pixel(static_cast<int>(design.x - 24.f),
                                             static_cast<int>(1280.f - design.y));
    }
    void save(const std::string& name) {
        const std::string path = shotFolder() + "/" + name;
        ASSERT_TRUE(driver_->saveScreenshot(path)) << path;
        std::printf("screenshot: %s\n", path.c_str());
    }
    Page* page_ = nullptr;
};

TEST_F(Screenshots, AScrollViewOfButtonsIsClippedToItsWindow) {
    // A 500 x 600 window at (134, 340) over a 500 x 1500 column of buttons, scrolled so that
    // the row at container y = 900 straddles the window's top edge (screen y = 940).
    ZenScrollView* view = ZenScrollView::create({500.f, 600.f}, nullptr);
    view->setPosition(134.f, 340.f);
    view->setDirection(ZenScrollViewDirectionVertical);
    view->setContentSize({500.f, 1500.f});
    view->addChild(trellis::ColorLayer::create({30, 60, 120, 255}, 500.f, 1500.f), -1);
    const char* fruits[] = {"p7-01.png", "p7-02.png", "p7-03.png", "p7-04.png", "p7-05.png"};
    std::vector<ZenMenu*> buttons;
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 4; ++col) {
            menu_new_selector(nullptr, 0, nullptr, &Page::clicked);
            ZenMenu* b = ZenMenu::create(nullptr, fruits[(row + col) % 5], page_, &Page::clicked);
            b->setPosition(100.f + 100.f * col, 150.f * row);
            view->addChild(b);
            buttons.push_back(b);
        }
    }
    view->setContentOffset({0.f, -300.f}, false);
    page_->addChild(view);
    driver_->stepFrame();

    // Press one button inside the window: its pressed picture shows, 4 right and 4 down.
    ZenMenu* pressed = buttons[4 * 4 + 1];  // row 4 (container y 600, screen y 640)
    const Vec2 pressAt = view->getContainer()->convertToWorldSpace(pressed->position());
    driver_->touchDown(0, pressAt);
    driver_->stepFrame();
    save("scroll_view_buttons.png");

    // Row 6 stands at container y 900, screen y 940: the window's top edge cuts it in half.
    const Vec2 cut = view->getContainer()->convertToWorldSpace(buttons[6 * 4]->position());
    ASSERT_FLOAT_EQ(cut.y, 940.f);
    EXPECT_EQ(pixelAt(cut + Vec2(0.f, 10.f)), kBackdrop);   // above the edge: not drawn
    EXPECT_NE(pixelAt(cut + Vec2(0.f, -10.f)), kBackdrop);  // below it: the button
    EXPECT_EQ(pixelAt({100.f, 600.f}), kBackdrop);          // left of the window
    EXPECT_EQ(pixelAt({134.f + 20.f, 900.f}), (trellis::Color4B{30, 60, 120, 255}));
    driver_->touchUp(0, pressAt);
}

TEST_F(Screenshots, AMultiStateSpriteShowsEachFrameOfItsStates) {
    ZenSprite* sprite = ZenSprite::zencreate(nullptr, 0);
    for (const char* frame : {"p30-01.png", "p30-02.png", "p30-03.png"})
        sprite->__addState(nullptr, 0, nullptr, "p30", frame, 0.1f, nullptr, nullptr);
    for (const char* frame : {"p31-01.png", "p31-02.png", "p31-03.png"})
        sprite->__addState(nullptr, 0, nullptr, "p31", frame, 0.1f, nullptr, nullptr);
    sprite->setPosition(384.f, 640.f);
    sprite->setScale(5.f);
    page_->addChild(sprite);

    std::vector<std::vector<uint8_t>> shots;
    struct Shot {
        const char* state;
        int frame;
    };
    const Shot plan[] = {{"p30", 0}, {"p30", 1}, {"p30", 2}, {"p31", 0}, {"p31", 1}};
    for (const Shot& shot : plan) {
        if (sprite->getStateName() != shot.state) sprite->setStateName(shot.state);
        while (sprite->getFrameIndex() != shot.frame) driver_->stepFrame();
        driver_->stepFrame();  // drawn after the step that showed the frame
        ASSERT_EQ(sprite->getFrameIndex(), shot.frame);
        save(std::string("sprite_") + shot.state + "_" + std::to_string(shot.frame) + ".png");
        shots.push_back(driver_->frameBuffer()->readPixels());
    }
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i], shots[i - 1]) << i;
}

}  // namespace
}  // namespace widgets_test
