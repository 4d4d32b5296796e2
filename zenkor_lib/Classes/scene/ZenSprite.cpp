/*
 * Builds a sprite's picture from sheet frames or rendered text and steps it through timed states.
 * Frames come in through __addState, which loads the sheet and looks the frame up, and then
 * __addState2, which writes the records; the first frame stored also makes its state current. Once
 * a second frame exists, update compares elapsed_ with the shown frame's end time, advances or
 * wraps, and passes the callback to callRecord. Text sprites bypass the table and take their
 * picture from label_. States are remembered as indexes, not pointers, because the table may be
 * reallocated as it grows.
 */
#include "scene/ZenSprite.h"

#include <cstring>

#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "support/zen_actions.h"
#include "support/zen_diag.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"

namespace {

constexpr const char* kLogTag = "ZenSprite";
// Further frames can be appended to a one-picture sprite under this state name, as long as no
// other state has been started.
constexpr const char* kOnePictureState = "a";
constexpr const char* kCloneFrameName = "from clone";

// "状态名称长度不动超过31。\n" (GBK)
constexpr const char* kNameTooLong =
    "\xD7\xB4\xCC\xAC\xC3\xFB\xB3\xC6\xB3\xA4\xB6\xC8\xB2\xBB\xB6\xAF\xB3\xAC\xB9\xFD"
    "31\xA1\xA3\n";
// "不能交错状态增加帧，如先加a状态，后加b状态，接着又加a状态。" (GBK)
constexpr const char* kInterleaved =
    "\xB2\xBB\xC4\xDC\xBD\xBB\xB4\xED\xD7\xB4\xCC\xAC\xD4\xF6\xBC\xD3\xD6\xA1\xA3\xAC\xC8\xE7"
    "\xCF\xC8\xBC\xD3"
    "a"
    "\xD7\xB4\xCC\xAC\xA3\xAC\xBA\xF3\xBC\xD3"
    "b"
    "\xD7\xB4\xCC\xAC\xA3\xAC\xBD\xD3\xD7\xC5\xD3\xD6\xBC\xD3"
    "a"
    "\xD7\xB4\xCC\xAC\xA1\xA3";

bool endsWithOne(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    return n > 0 && name[n - 1] == '1';
}

// Misuse of the framework: the message, then the engine ends.
void fatal(const char* gbkMessage) {
    // The text goes in as an argument, not as the format. Callers return right after this, so a
    // refused state leaves the records untouched.
    zen_msg_gbk("", "%s", gbkMessage);
    trellis::Director::instance().end();
}

}  // namespace

// The vector's size must equal recordCapacity_, which ensureCapacity trusts instead of asking the
// vector.
ZenSprite::ZenSprite() : records_(kInitialCapacity) {}

// ----- creation -----

ZenSprite* ZenSprite::zencreate(const char*, int) {
    auto* sprite = new ZenSprite();
    // The caller must retain the sprite or give it to a parent to keep it.
    sprite->autorelease();
    return sprite;
}

ZenSprite* ZenSprite::zencreate(const char* file, int line, const char* plist, const char* frame) {
    ZenSprite* sprite = zencreate(file, line);
    sprite->__addState(file, line, plist, kOnePictureState, frame, kOnePictureSeconds, nullptr,
                       nullptr);
    return sprite;
}

ZenSprite* ZenSprite::zencreate(const char* file, int line, const char* text, const char* font,
                                float size, trellis::Color3B colour) {
    ZenSprite* sprite = zencreate(file, line);
    // Rendered in white so that the tint set next gives exactly the wanted colour.
    sprite->__addStateTTF(file, line, text, font, size, trellis::Color3B{255, 255, 255});
    sprite->setColor(colour);
    return sprite;
}

// ----- states and frames -----

bool ZenSprite::acceptStateName(const char* name) {
    // The name must not be null: __addState2 turns null into an empty name and setStateName
    // rejects it beforehand. 31 bytes plus the zero fill the record's name array exactly.
    if (std::strlen(name) <= ZenSpriteRecord::kMaxNameLength) return true;
    fatal(kNameTooLong);
    return false;
}

// Doubles until the request fits, so needing 33 records takes the table from 32 to 64. The resize
// can move the records, so references and pointers into the table must be taken afterwards.
void ZenSprite::ensureCapacity(int needed) {
    if (needed <= recordCapacity_) return;
    while (recordCapacity_ < needed) recordCapacity_ *= 2;
    records_.resize(static_cast<size_t>(recordCapacity_));
}

void ZenSprite::__addState(const char* file, int line, const char* plist, const char* state,
                           const char* frame, float duration, trellis::Ref* target,
                           ZenSpriteHandler handler) {
    const char* name = frame ? frame : "";
    const char* sheet = plist && *plist ? plist : zen_get_plist_for_png(name);
    zen_add_plist(sheet, -1, -1);
    trellis::SpriteFrame* picture =
        trellis::SpriteFrameCache::shared().spriteFrameByName(name, true);
    if (!picture) trellis::logErrorf(kLogTag, "no loaded sheet holds the frame \"%s\"", name);

    // Read before __addState2, which sets currentState_ itself. Only the first frame may place the
    // sprite, and only while it is still at the origin, so a position set earlier survives.
    const bool first = currentState_ == 0;
    __addState2(file, line, name, state, picture, duration, target, handler);
    if (!first || position() != trellis::Vec2(0.f, 0.f)) return;
    setPosition(endsWithOne(name) ? zen_pos(zen_point_of(name)) : zen_design_mm());
}

void ZenSprite::__addState1(const char* file, int line, const char* plist, const char* state,
                            const char* frame, float duration, trellis::Ref* target,
                            ZenSpriteHandler handler) {
    __addState(file, line, plist, state, frame, duration, target, handler);
}

void ZenSprite::__addState2(const char*, int, const char*, const char* state,
                            trellis::SpriteFrame* frame, float duration, trellis::Ref* target,
                            ZenSpriteHandler handler) {
    if (duration <= 0.f) duration = kDefaultFrameSeconds;
    const char* name = state ? state : "";
    if (!acceptStateName(name)) return;
    // Room for the worst case, a new header and its frame, is made before any reference into the
    // table is taken below.
    ensureCapacity(recordCount_ + 2);

    bool newState = true;
    // A name equal to the last one continues that state; a known name that is not the last is
    // refused, since its frames would no longer lie directly behind their header.
    if (lastState_ != 0 && lastStateName_ == name) {
        newState = false;
    } else if (lastState_ != 0 && stateMap_.count(name) != 0) {
        fatal(kInterleaved);
        return;
    }
    // The second frame of the sprite makes it an animation: from now on it is updated.
    if (recordCount_ == 3) scheduleUpdate();

    if (newState) {
        const int header = recordCount_++;
        records_[header] = ZenSpriteRecord{};
        records_[header].index = -1;
        stateMap_[name] = header;
        lastState_ = header;
        lastStateName_ = name;
    }
    ZenSpriteRecord& header = records_[lastState_];
    // The last state's frames end the table, so its next frame goes at the end.
    ZenSpriteRecord& record = records_[recordCount_++];
    record = ZenSpriteRecord{};
    record.frame = trellis::RefPtr<trellis::SpriteFrame>(frame);
    record.index = header.count;
    // Uses the header's total before this frame is added to it. Durations of 0.2 and 0.3 give end
    // times 0.2 and 0.5, and a header total of 0.5.
    record.time = header.time + duration;
    // Copies at most 31 bytes; the record was just cleared, so the last byte stays zero.
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.target = trellis::RefPtr<trellis::Ref>(target);
    record.callback = handler;
    header.time += duration;
    header.count += 1;
    for (int i = 1; i <= header.count; ++i) records_[lastState_ + i].count = header.count;

    // Must come after the frame is stored, because setStateName shows the record behind the
    // header.
    if (currentState_ == 0) setStateName(name);
}

void ZenSprite::__addStateTTF(const char*, int, const char* text, const char* font, float size,
                              trellis::Color3B colour) {
    // Keeps the label so that setString can re-render it and clone can read its text, font and
    // size. No state is created, so the state queries stay empty for a pure text sprite.
    label_ = trellis::RefPtr<trellis::LabelSystem>(
        trellis::LabelSystem::create(text ? text : "", font ? font : "", size));
    showLabelFrame();
    setColor(colour);
}

void ZenSprite::showLabelFrame() {
    trellis::Texture* texture = label_->texture();
    if (!texture) {  // an empty text: an empty picture of the old texture, if any
        if (spriteFrame())
            setSpriteFrame(trellis::SpriteFrame::create(spriteFrame()->texture(), trellis::Rect()));
        return;
    }
    setSpriteFrame(trellis::SpriteFrame::create(texture, label_->textureRect()));
}

void ZenSprite::setString(const char* text) {
    if (!label_) {
        trellis::logError(kLogTag, "setString: the sprite shows no text; nothing changed");
        return;
    }
    label_->setString(text ? text : "");
    showLabelFrame();
}

void ZenSprite::showFrame(trellis::SpriteFrame* frame) {
    if (frame) setSpriteFrame(frame);
}

// Choosing the state that is already current restarts it. No callback runs here, not even the
// first frame's. A header is only ever written together with a frame, so the record after it
// exists.
void ZenSprite::setStateName(const char* name) {
    if (!name || !acceptStateName(name)) return;
    auto it = stateMap_.find(name);
    if (it == stateMap_.end()) return;
    currentState_ = it->second;
    frameIndex_ = 0;
    elapsed_ = 0.f;
    currentStateName_ = name;
    mirror_ = records_[currentState_].mirror != 0;
    showFrame(records_[currentState_ + 1].frame.get());
}

// Replaces any earlier callback. Passing null for either argument makes the wrap fall back to the
// first frame's callback.
void ZenSprite::setStateCallBack(const char* name, trellis::Ref* target, ZenSpriteHandler handler) {
    auto it = name ? stateMap_.find(name) : stateMap_.end();
    if (it == stateMap_.end()) return;
    ZenSpriteRecord& header = records_[it->second];
    header.target = trellis::RefPtr<trellis::Ref>(target);
    header.callback = handler;
}

int ZenSprite::getFrameCount(const char* name) const {
    if (!name) return getStateFrameCount();
    auto it = stateMap_.find(name);
    return it == stateMap_.end() ? 0 : records_[it->second].count;
}

int ZenSprite::getStateFrameCount() const {
    return currentState_ == 0 ? 0 : records_[currentState_].count;
}

// The pointer is valid only until frames are added, since growth can move the table.
const ZenSpriteRecord* ZenSprite::getStateFrame(int i) const {
    if (i < 0 || i >= getStateFrameCount()) return nullptr;
    return &records_[currentState_ + 1 + i];
}

const ZenSpriteRecord* ZenSprite::getStateInfo() const {
    return currentState_ == 0 ? nullptr : &records_[currentState_];
}

void ZenSprite::callback(trellis::Ref* target, ZenSpriteHandler handler) {
    if (target && handler) (target->*handler)(this);
}

// The hold on the sprite ends on return and may have been the last one, so callers must not touch
// members afterwards.
void ZenSprite::callRecord(int index) {
    // The handler may change this sprite (add frames, switch states, remove it): work on
    // copies, with the sprite and the receiver held.
    trellis::RefPtr<trellis::Ref> target = records_[index].target;
    const ZenSpriteHandler handler = records_[index].callback;
    if (!target || !handler) return;
    trellis::RefPtr<ZenSprite> keep(this);
    callback(target.get(), handler);
}

// ----- the animation -----

void ZenSprite::update(float dt) {
    if (currentState_ == 0) return;
    elapsed_ += dt;
    const int header = currentState_;
    const int shown = header + 1 + frameIndex_;
    // Frame times are ends counted from the start of the cycle, so elapsed_ keeps running across
    // frames. With ends 0.2 and 0.5, 0.25 shows the second frame and 0.55 wraps, carrying 0.05
    // into the next cycle. After a long dt, later calls catch up one frame at a time.
    if (!(elapsed_ > records_[shown].time)) return;
    if (frameIndex_ + 1 < records_[header].count) {
        ++frameIndex_;
        showFrame(records_[shown + 1].frame.get());
        callRecord(shown + 1);
        return;
    }
    // Past the last frame: the state starts again from its first frame.
    elapsed_ -= records_[shown].time;
    frameIndex_ = 0;
    showFrame(records_[header + 1].frame.get());
    // On a wrap the state's callback replaces that of the first frame; the two never both run. A
    // state with a single frame wraps each time its duration passes.
    if (records_[header].target && records_[header].callback)
        callRecord(header);
    else
        callRecord(header + 1);
}

void ZenSprite::visit(trellis::Renderer& renderer, const trellis::AffineTransform& parentToDesign) {
    // Overwrites any flip set directly on the sprite, so only mirror_ counts when drawing.
    setFlipX(mirror_);
    trellis::Sprite::visit(renderer, parentToDesign);
}

trellis::Action* ZenSprite::runAction(trellis::Action* action) {
    return __zenRunAction(this, action, nullptr, 0);
}

// ----- copies -----

ZenSprite* ZenSprite::clone() {
    if (label_) {
        return zencreate(nullptr, 0, label_->string().c_str(), label_->fontName().c_str(),
                         label_->fontSize(), color());
    }
    ZenSprite* copy = zencreate(nullptr, 0);
    // Copying state by state keeps each state's frames together, as __addState2 demands.
    for (const auto& [name, header] : stateMap_) {
        float previousEnd = 0.f;
        for (int i = 1; i <= records_[header].count; ++i) {
            const ZenSpriteRecord& r = records_[header + i];
            copy->__addState2(nullptr, 0, kCloneFrameName, name.c_str(), r.frame.get(),
                              r.time - previousEnd, r.target.get(), r.callback);
            previousEnd = r.time;
        }
    }
    copy->setPosition(position());
    return copy;
}

ZenSprite* zen_clonse_zensprite(ZenSprite* sprite) {
    return sprite ? sprite->clone() : nullptr;
}

// Copies only the current picture and position; scale, rotation, tint, states and callbacks are
// left behind. A sprite without a frame gives an empty copy.
trellis::Sprite* zen_clonse_sprite(trellis::Sprite* sprite) {
    if (!sprite) return nullptr;
    trellis::Sprite* copy = sprite->spriteFrame()
                                ? trellis::Sprite::createWithSpriteFrame(sprite->spriteFrame())
                                : trellis::Sprite::create();
    copy->setPosition(sprite->position());
    return copy;
}
