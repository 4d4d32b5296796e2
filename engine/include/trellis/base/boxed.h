// Boxed values: an integer, a float or a text held as a reference-counted engine object, so
// that they can live in the engine's containers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "trellis/base/ref.h"

namespace trellis {

/// A boxed 64-bit integer (also used to carry pointer-sized values).
class Integer : public Ref {
public:
    explicit Integer(int64_t v) : value_(v) {}
    /// A new, autoreleased box holding v.
    static Integer* create(int64_t v) { return makeAutoreleased<Integer>(v); }
    int64_t value() const { return value_; }
    void setValue(int64_t v) { value_ = v; }

private:
    int64_t value_;
};

/// A boxed float.
class Float : public Ref {
public:
    explicit Float(float v) : value_(v) {}
    /// A new, autoreleased box holding v.
    static Float* create(float v) { return makeAutoreleased<Float>(v); }
    float value() const { return value_; }
    void setValue(float v) { value_ = v; }

private:
    float value_;
};

/// A boxed text (bytes, usually UTF-8).
class Text : public Ref {
public:
    explicit Text(std::string v) : value_(std::move(v)) {}
    /// A new, autoreleased box holding a copy of v.
    static Text* create(std::string v) { return makeAutoreleased<Text>(std::move(v)); }
    const std::string& value() const { return value_; }
    void setValue(std::string v) { value_ = std::move(v); }

private:
    std::string value_;
};

}  // namespace trellis
