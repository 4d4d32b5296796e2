// A small JSON reader for the answers of the scripted run: objects, arrays, strings (escapes
// of the ASCII range), numbers, true, false and null. Enough to read `state` back.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pomaria::testing {

// Turns the text of one JSON value into a tree of nodes and lets a test read that tree by key or
// index. The reader walks the text once with a single cursor; arrays and objects recurse, and each
// nested value is parsed straight into its slot in the parent node. A failure at any depth returns
// false up to the caller, and the output may then be partly filled. Lookups return references into
// the tree, so the root must outlive them.
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool isNull() const { return type == Type::Null; }
    /// The member called key (a null value when absent).
    const JsonValue& operator[](const std::string& key) const {
        // One shared null stands in for an absent key, so chained lookups such as
        // state["play"]["board"] need no check at each step. The find matters too: the map's own
        // operator[] would insert and cannot be used on a const map.
        static const JsonValue none;
        auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }
    /// Item i of an array (a null value when out of range).
    const JsonValue& operator[](size_t i) const {
        static const JsonValue none;
        return i < items.size() ? items[i] : none;
    }
    // Drops the fraction, so 2.9 gives 2. A node that is not a number still holds 0.0 and gives 0.
    int asInt() const { return static_cast<int>(number); }
    size_t size() const { return type == Type::Object ? members.size() : items.size(); }
};

class JsonReader {
public:
    /// Parses text whole; false when it is not one JSON value.
    static bool parse(std::string_view text, JsonValue& out) {
        JsonReader r(text);
        if (!r.value(out)) return false;
        r.space();
        // Only trailing blanks may follow the value: "1 2" stops at the 2 and is refused.
        return r.at_ == text.size();
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t')) ++at_;
    }
    bool literal(std::string_view word) {
        // Near the end substr returns a shorter piece, which simply compares unequal. The cursor
        // moves only on a match, so value() can try the next word from the same place.
        if (s_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool string(std::string& out) {
        if (at_ >= s_.size() || s_[at_] != '"') return false;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            // Taking the escaped character here keeps \" from ending the loop as a closing quote.
            char e = s_[at_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'u':
                    if (at_ + 4 > s_.size()) return false;
                    out += static_cast<char>(
                        std::strtol(std::string(s_.substr(at_, 4)).c_str(), nullptr, 16));
                    at_ += 4;
                    break;
                default:
                    out += e;
            }
        }
        if (at_ >= s_.size()) return false;
        ++at_;
        return true;
    }
    bool value(JsonValue& v) {
        space();
        if (at_ >= s_.size()) return false;
        char c = s_[at_];
        if (c == '{') {
            v.type = JsonValue::Type::Object;
            ++at_;
            space();
            // The loop below insists on a key, so an empty object has to return before it.
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            while (true) {
                std::string key;
                space();
                if (!string(key)) return false;
                space();
                if (at_ >= s_.size() || s_[at_++] != ':') return false;
                if (!value(v.members[key])) return false;
                space();
                if (at_ >= s_.size()) return false;
                if (s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return s_[at_++] == '}';
            }
        }
        if (c == '[') {
            v.type = JsonValue::Type::Array;
            ++at_;
            space();
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            while (true) {
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
                space();
                if (at_ >= s_.size()) return false;
                if (s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return s_[at_++] == ']';
            }
        }
        if (c == '"') {
            v.type = JsonValue::Type::String;
            return string(v.text);
        }
        if (literal("true")) return v.type = JsonValue::Type::Bool, v.boolean = true, true;
        if (literal("false")) return v.type = JsonValue::Type::Bool, true;
        if (literal("null")) return v.type = JsonValue::Type::Null, true;
        // strtod needs a terminated string, which a view does not promise, hence the copy of at
        // most 40 characters. For "12,5" it stops at the comma and the cursor moves on by 2.
        std::string rest(s_.substr(at_, 40));
        char* end = nullptr;
        v.number = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str()) return false;
        v.type = JsonValue::Type::Number;
        at_ += static_cast<size_t>(end - rest.c_str());
        return true;
    }

    std::string_view s_;
    size_t at_ = 0;
};

}  // namespace pomaria::testing
