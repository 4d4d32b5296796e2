// Containers of reference-counted objects. Every container holds one reference to each
// element it stores and drops it when the element leaves, so an element lives at least as
// long as it is stored. Dictionaries keep the order in which keys were first inserted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trellis/base/ref.h"

namespace trellis {

/// An ordered list of retained objects of type T (a Ref subclass). Null elements are refused.
template <class T = Ref>
class RefVector {
public:
    RefVector() = default;
    RefVector(const RefVector& o) : items_(o.items_) { retainAll(); }
    RefVector(RefVector&& o) noexcept : items_(std::move(o.items_)) { o.items_.clear(); }
    RefVector& operator=(RefVector o) noexcept {
        items_.swap(o.items_);
        return *this;
    }
    ~RefVector() { clear(); }

    /// Appends obj (retained); a null obj is ignored.
    void pushBack(T* obj) {
        if (!obj) return;
        obj->retain();
        items_.push_back(obj);
    }
    /// Inserts obj (retained) before position index (clamped to the end).
    void insert(size_t index, T* obj) {
        if (!obj) return;
        obj->retain();
        if (index > items_.size()) index = items_.size();
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), obj);
    }
    /// Removes the element at index and releases it; out-of-range indexes do nothing.
    void eraseAt(size_t index) {
        if (index >= items_.size()) return;
        T* obj = items_[index];
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        obj->release();
    }
    /// Removes the first occurrence of obj; returns whether it was found.
    bool eraseObject(const T* obj) {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == obj) {
                eraseAt(i);
                return true;
            }
        }
        return false;
    }
    /// Releases every element.
    void clear() {
        std::vector<T*> old;
        old.swap(items_);
        for (T* obj : old) obj->release();
    }
    /// Index of obj, or -1.
    std::ptrdiff_t indexOf(const T* obj) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == obj) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    bool contains(const T* obj) const { return indexOf(obj) >= 0; }
    /// The element at index, or null when out of range.
    T* at(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
    T* back() const { return items_.empty() ? nullptr : items_.back(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(size_t n) { items_.reserve(n); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    /// The raw element pointers (not owned by the caller).
    const std::vector<T*>& raw() const { return items_; }

private:
    void retainAll() {
        for (T* obj : items_) obj->retain();
    }
    std::vector<T*> items_;
};

/// A reference-counted array of engine objects (the engine's general-purpose list).
class Array : public Ref {
public:
    /// A new, autoreleased, empty array with room for capacity elements.
    static Array* create(size_t capacity = 0) {
        Array* a = makeAutoreleased<Array>();
        a->items.reserve(capacity);
        return a;
    }
    RefVector<Ref> items;
};

/// An insertion-ordered map from Key (text or integer) to retained objects.
template <class Key, class T = Ref>
class OrderedRefMap {
public:
    /// Stores obj under key (retained), replacing and releasing an earlier value in place.
    void set(const Key& key, T* obj) {
        if (!obj) return;
        obj->retain();
        for (auto& entry : entries_) {
            if (entry.first == key) {
                std::swap(entry.second, obj);
                obj->release();
                return;
            }
        }
        entries_.emplace_back(key, obj);
    }
    /// The value under key, or null.
    T* get(const Key& key) const {
        for (auto& entry : entries_)
            if (entry.first == key) return entry.second;
        return nullptr;
    }
    /// Removes key; returns whether it was there.
    bool erase(const Key& key) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                T* obj = entries_[i].second;
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                obj->release();
                return true;
            }
        }
        return false;
    }
    /// Releases every value.
    void clear() {
        auto old = std::move(entries_);
        entries_.clear();
        for (auto& entry : old) entry.second->release();
    }
    /// Keys in insertion order.
    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(entries_.size());
        for (auto& entry : entries_) out.push_back(entry.first);
        return out;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    OrderedRefMap() = default;
    OrderedRefMap(const OrderedRefMap& o) : entries_(o.entries_) {
        for (auto& entry : entries_) entry.second->retain();
    }
    OrderedRefMap& operator=(const OrderedRefMap& o) {
        if (this != &o) {
            OrderedRefMap copy(o);
            entries_.swap(copy.entries_);
        }
        return *this;
    }
    ~OrderedRefMap() { clear(); }

private:
    std::vector<std::pair<Key, T*>> entries_;
};

/// A reference-counted dictionary keyed by text, in insertion order.
class TextDictionary : public Ref {
public:
    /// A new, autoreleased, empty dictionary.
    static TextDictionary* create() { return makeAutoreleased<TextDictionary>(); }
    OrderedRefMap<std::string> items;
};

/// A reference-counted dictionary keyed by integer, in insertion order.
class IntDictionary : public Ref {
public:
    /// A new, autoreleased, empty dictionary.
    static IntDictionary* create() { return makeAutoreleased<IntDictionary>(); }
    OrderedRefMap<int64_t> items;
};

}  // namespace trellis
