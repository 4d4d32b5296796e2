// The framework's sprite. Most often one picture made from a frame name and placed at that
// frame's position in the designer's canvas; beyond that a small frame animator: named
// states, each a list of frames with their own durations, cycling on every engine frame,
// with a callback on every frame and on every state. A third form shows a line of
// system-font text as its picture.
//
// States and frames live in one table of records: a state's header record followed directly
// by its frame records. Record 0 is never used, so index 0 means "none". Frames of one state
// must be added together (a state cannot be continued after another one began).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/touch/touch.h"

class ZenSprite;

/// A member function of a page (or any engine object) that takes the sprite.
using ZenSpriteHandler = void (trellis::Ref::*)(ZenSprite*);

/// Converts a member function of T (an engine object) to a ZenSpriteHandler.
template <class T>
ZenSpriteHandler zen_sprite_handler(void (T::*fn)(ZenSprite*)) {
    return static_cast<ZenSpriteHandler>(fn);
}

/// One record of a sprite's table: a state's header or one of its frames.
struct ZenSpriteRecord {
    /// Longest state name, in bytes, without the terminating zero.
    static constexpr size_t kMaxNameLength = 31;

    trellis::RefPtr<trellis::SpriteFrame> frame;  // frames only; null in a header
    int index = 0;       // header: -1; frame: its position in its state, from 0
    int count = 0;       // the state's number of frames (kept in every frame record too)
    float time = 0.f;    // header: the state's total, s; frame: its end from the state's start
    int mirror = 0;      // mirror link; always 0
    char name[32] = {};  // frames: the state's name
    trellis::RefPtr<trellis::Ref> target;  // the callback's receiver (kept alive), or null
    ZenSpriteHandler callback = nullptr;   // header: state callback; frame: frame callback
};

class ZenSprite : public trellis::Sprite, public trellis::TouchDelegate {
public:
    /// Seconds a frame shows when it is added with a duration of 0 or less.
    static constexpr float kDefaultFrameSeconds = 0.25f;
    /// Seconds of the frame of a one-picture sprite.
    static constexpr float kOnePictureSeconds = 0.5f;
    /// Records the table starts with.
    static constexpr int kInitialCapacity = 32;

    /// An empty sprite: no states, nothing shown (file and line name the caller; unused).
    static ZenSprite* zencreate(const char* file, int line);
    /// A one-picture sprite of frame from sheet plist (null: the sheet that holds the frame),
    /// at the frame's design position when its name ends in "1".
    static ZenSprite* zencreate(const char* file, int line, const char* plist, const char* frame);
    /// A text sprite: text in a system font of size points, tinted with colour.
    static ZenSprite* zencreate(const char* file, int line, const char* text, const char* font,
                                float size, trellis::Color3B colour);
    /// Every sprite is made through zencreate: the engine sprite's creation functions are
    /// not offered for this class.
    static ZenSprite* create() = delete;
    static ZenSprite* createWithSpriteFrame(trellis::SpriteFrame*) = delete;
    static ZenSprite* createWithSpriteFrameName(std::string_view) = delete;
    static ZenSprite* createWithTexture(trellis::Texture*) = delete;
    static ZenSprite* createWithTexture(trellis::Texture*, trellis::Rect) = delete;
    static ZenSprite* createWithFile(const std::string&) = delete;

    // ----- states and frames -----
    /// Adds the frame called frame (from sheet plist, or the sheet that holds it) to state,
    /// shown for duration seconds, with a frame callback (target and handler may be null).
    void __addState(const char* file, int line, const char* plist, const char* state,
                    const char* frame, float duration, trellis::Ref* target,
                    ZenSpriteHandler handler);
    /// The same with a handler of the target's own class.
    template <class T>
    void __addState(const char* file, int line, const char* plist, const char* state,
                    const char* frame, float duration, T* target, void (T::*handler)(ZenSprite*)) {
        __addState(file, line, plist, state, frame, duration, target,
                   handler ? zen_sprite_handler(handler) : nullptr);
    }
    /// The older form of __addState, with the same effect.
    void __addState1(const char* file, int line, const char* plist, const char* state,
                     const char* frame, float duration, trellis::Ref* target,
                     ZenSpriteHandler handler);
    /// Adds a given sprite frame to state; frameName only describes it.
    void __addState2(const char* file, int line, const char* frameName, const char* state,
                     trellis::SpriteFrame* frame, float duration, trellis::Ref* target,
                     ZenSpriteHandler handler);
    /// Makes this a text sprite: the text rendered in a system font, tinted with colour.
    void __addStateTTF(const char* file, int line, const char* text, const char* font, float size,
                       trellis::Color3B colour);
    /// Text sprites: shows another text (ignored, with a log line, on other sprites).
    void setString(const char* text);
    /// Makes the named state current from its first frame (unknown names are ignored).
    void setStateName(const char* name);
    /// Sets the callback run each time the named state wraps around (unknown names ignored).
    void setStateCallBack(const char* name, trellis::Ref* target, ZenSpriteHandler handler);
    /// The same with a handler of the target's own class.
    template <class T>
    void setStateCallBack(const char* name, T* target, void (T::*handler)(ZenSprite*)) {
        setStateCallBack(name, target, handler ? zen_sprite_handler(handler) : nullptr);
    }
    /// The current state's name (empty until the first state exists).
    const std::string& getStateName() const { return currentStateName_; }
    /// Position of the shown frame within the current state, from 0.
    int getFrameIndex() const { return frameIndex_; }
    /// Frames of the named state (0 for an unknown name); null: of the current state.
    int getFrameCount(const char* name = nullptr) const;
    /// Frames of the current state.
    int getStateFrameCount() const;
    /// Record of frame i of the current state, or null.
    const ZenSpriteRecord* getStateFrame(int i) const;
    /// Header record of the current state, or null.
    const ZenSpriteRecord* getStateInfo() const;
    /// Seconds since the current state's cycle began.
    float getElapsed() const { return elapsed_; }
    /// Records in use (record 0 included) and records allocated.
    int getRecordCount() const { return recordCount_; }
    int getRecordCapacity() const { return recordCapacity_; }
    /// The label of a text sprite (null otherwise).
    trellis::LabelSystem* getLabel() const { return label_.get(); }
    /// Calls handler on target with this sprite (nothing when either is null).
    void callback(trellis::Ref* target, ZenSpriteHandler handler);

    // ----- copies -----
    /// A new sprite with the same states, frames, durations and frame callbacks (state
    /// callbacks are not copied; its state is the first by name), at the same position.
    ZenSprite* clone();

    // ----- engine overrides -----
    /// Steps the animation by at most one frame.
    void update(float dt) override;
    /// Draws unflipped: the mirror flag (always false) is applied before every visit.
    void visit(trellis::Renderer& renderer,
               const trellis::AffineTransform& parentToDesign) override;
    /// Never claims a touch.
    bool onTouchBegan(trellis::Touch*, trellis::TouchEvent*) override { return false; }
    /// Runs action through the framework's action runner.
    trellis::Action* runAction(trellis::Action* action);

protected:
    ZenSprite();

private:
    /// Shows a frame; a missing one (a name no sheet held) leaves the picture as it is.
    void showFrame(trellis::SpriteFrame* frame);
    void showLabelFrame();
    /// Refuses names of 32 bytes or more (message, engine ended); true when name is usable.
    static bool acceptStateName(const char* name);
    void ensureCapacity(int needed);
    /// Calls the handler of record index (if it has one), the sprite held meanwhile.
    void callRecord(int index);

    std::map<std::string, int> stateMap_;  // state name -> header record, ordered by name
    std::vector<ZenSpriteRecord> records_;
    int recordCount_ = 1;
    int recordCapacity_ = kInitialCapacity;
    int currentState_ = 0;  // header record of the current state; 0: none
    int frameIndex_ = 0;
    int lastState_ = 0;  // header record of the state that received the last frame
    std::string lastStateName_;
    float elapsed_ = 0.f;
    std::string currentStateName_;
    bool mirror_ = false;
    trellis::RefPtr<trellis::LabelSystem> label_;  // text sprites only
};

/// A copy of a framework sprite (see ZenSprite::clone); null for null.
ZenSprite* zen_clonse_zensprite(ZenSprite* sprite);
/// A plain engine sprite with the same texture and rectangle, at the same position.
trellis::Sprite* zen_clonse_sprite(trellis::Sprite* sprite);
