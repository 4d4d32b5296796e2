// Property lists in their XML form: a plain value tree (no reference counting) whose
// dictionaries keep the file's order of keys, a reader built on pugixml and a writer.
//
// Nesting is capped at kPlistMaxDepth levels when reading, so that a hostile file cannot make
// the conversion, the copy or the destruction of a tree recurse deeply on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace trellis {

class PlistValue;
struct PlistEntry;

/// Deepest nesting of arrays and dictionaries the reader and writer accept (the root is 1).
inline constexpr int kPlistMaxDepth = 512;

/// The kinds of value a property list holds.
enum class PlistType : uint8_t { Null, Bool, Integer, Real, String, Data, Date, Array, Dict };

/// A <date> element's text, kept as written (ISO 8601 in files written by the usual tools).
struct PlistDate {
    std::string text;
    bool operator==(const PlistDate&) const = default;
};

/// A dictionary that keeps its keys in insertion (file) order. Keys are unique: setting an
/// existing key replaces its value in place.
class PlistDict {
public:
    PlistDict();
    ~PlistDict();
    PlistDict(const PlistDict&);
    PlistDict(PlistDict&&) noexcept;
    PlistDict& operator=(const PlistDict&);
    PlistDict& operator=(PlistDict&&) noexcept;

    /// Number of keys.
    size_t size() const;
    /// True when there are no keys.
    bool empty() const;
    /// The value under key, or null when absent.
    const PlistValue* find(std::string_view key) const;
    /// The value under key for changing, or null when absent.
    PlistValue* find(std::string_view key);
    /// True when key is present.
    bool contains(std::string_view key) const;
    /// Sets key to value, replacing an existing value in place or appending the key at the end.
    PlistValue& set(std::string key, PlistValue value);
    /// Removes key; false when it was absent.
    bool erase(std::string_view key);
    /// The entries in order.
    const std::vector<PlistEntry>& entries() const;
    std::vector<PlistEntry>::const_iterator begin() const;
    std::vector<PlistEntry>::const_iterator end() const;

    bool operator==(const PlistDict& other) const;

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    /// Dictionaries up to this size are searched linearly; larger ones keep an index.
    static constexpr size_t kIndexFrom = 32;

    size_t indexOf(std::string_view key) const;
    void rebuildIndex();

    std::vector<PlistEntry> entries_;
    /// key -> position in entries_; empty while entries_ has fewer than kIndexFrom keys.
    std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

/// One property-list value. Copies are deep.
class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Data = std::vector<uint8_t>;
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Data,
                                 PlistDate, Array, PlistDict>;

    PlistValue() = default;
    PlistValue(bool v) : v_(v) {}
    PlistValue(int v) : v_(int64_t{v}) {}
    PlistValue(int64_t v) : v_(v) {}
    PlistValue(double v) : v_(v) {}
    PlistValue(const char* v) : v_(std::string(v)) {}
    PlistValue(std::string v) : v_(std::move(v)) {}
    PlistValue(Data v) : v_(std::move(v)) {}
    PlistValue(PlistDate v) : v_(std::move(v)) {}
    PlistValue(Array v) : v_(std::move(v)) {}
    PlistValue(PlistDict v) : v_(std::move(v)) {}

    /// The kind of value held.
    PlistType type() const { return static_cast<PlistType>(v_.index()); }
    bool isNull() const { return type() == PlistType::Null; }
    bool isBool() const { return type() == PlistType::Bool; }
    bool isInteger() const { return type() == PlistType::Integer; }
    bool isReal() const { return type() == PlistType::Real; }
    /// True for integers and reals.
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == PlistType::String; }
    bool isData() const { return type() == PlistType::Data; }
    bool isDate() const { return type() == PlistType::Date; }
    bool isArray() const { return type() == PlistType::Array; }
    bool isDict() const { return type() == PlistType::Dict; }

    /// Integer reading: integers as they are, reals truncated toward zero (clamped to the int64
    /// range), numeric strings parsed, booleans 0 or 1; otherwise fallback.
    int64_t asInt(int64_t fallback = 0) const;
    /// Real reading: reals and integers, numeric strings parsed, booleans 0 or 1; otherwise
    /// fallback.
    double asFloat(double fallback = 0.0) const;
    /// Text reading: strings and dates as written, numbers in decimal (reals in their shortest
    /// exact form), booleans "true" or "false"; otherwise fallback.
    std::string asString(std::string_view fallback = {}) const;
    /// Truth reading: booleans, numbers other than 0, the strings "true", "YES" and "1"; other
    /// strings are false; other kinds give fallback.
    bool asBool(bool fallback = false) const;

    /// The array, or null when this is not an array.
    const Array* array() const { return std::get_if<Array>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    /// The dictionary, or null when this is not a dictionary.
    const PlistDict* dict() const { return std::get_if<PlistDict>(&v_); }
    PlistDict* dict() { return std::get_if<PlistDict>(&v_); }
    /// The bytes of a <data> value, or null.
    const Data* data() const { return std::get_if<Data>(&v_); }
    /// The text of a string value, or null (dates are not strings here).
    const std::string* string() const { return std::get_if<std::string>(&v_); }

    /// The value under key of a dictionary; a null value when absent or not a dictionary.
    const PlistValue& operator[](std::string_view key) const;
    /// Element i of an array; a null value when out of range or not an array.
    const PlistValue& operator[](size_t index) const;
    /// Number of elements of an array or keys of a dictionary; 0 for other kinds.
    size_t size() const;

    /// The underlying variant.
    const Storage& storage() const { return v_; }

    bool operator==(const PlistValue& other) const;

private:
    Storage v_;
};

/// One key and its value in a dictionary.
struct PlistEntry {
    std::string key;
    PlistValue value;
    bool operator==(const PlistEntry&) const = default;
};

inline size_t PlistDict::size() const {
    return entries_.size();
}
inline bool PlistDict::empty() const {
    return entries_.empty();
}
inline bool PlistDict::contains(std::string_view key) const {
    return find(key) != nullptr;
}
inline const std::vector<PlistEntry>& PlistDict::entries() const {
    return entries_;
}
inline std::vector<PlistEntry>::const_iterator PlistDict::begin() const {
    return entries_.begin();
}
inline std::vector<PlistEntry>::const_iterator PlistDict::end() const {
    return entries_.end();
}

/// Reads the XML form from text or bytes. On any fault (malformed or truncated XML, an unknown
/// element, a value of the wrong form, a dictionary key without a value, nesting deeper than
/// kPlistMaxDepth, a binary property list) returns a null value and, when error is given,
/// a one-line description with the line number.
PlistValue parsePlist(std::string_view text, std::string* error = nullptr);

/// Reads a property-list file by its path (not resolved); logs and returns a null value on a
/// missing, unreadable or malformed file, with the reason in error when given.
PlistValue loadPlistFile(const std::string& path, std::string* error = nullptr);

/// Writes the XML form (UTF-8, tab-indented, with the usual header). Fails, returning false,
/// for a tree holding a null value or nesting deeper than kPlistMaxDepth.
bool writePlist(const PlistValue& root, std::string& out, std::string* error = nullptr);

/// Writes the XML form to a file, replacing it atomically; false (and a log line) on failure.
bool savePlistFile(const PlistValue& root, const std::string& path, std::string* error = nullptr);

}  // namespace trellis
