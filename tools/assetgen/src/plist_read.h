// A small reader for the XML property lists the generator writes (dict, array, string,
// integer, real, true, false), used by the checks and the tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace assetgen {

struct PlistValue {
    enum Type { String, Integer, Real, Bool, Dict, Array } type = String;
    std::string text;  ///< String, and the literal of Integer and Real
    double number = 0;
    bool flag = false;
    std::vector<std::pair<std::string, PlistValue>> dict;  ///< in file order
    std::vector<PlistValue> array;

    /// The entry of a dictionary, or null when absent or not a dictionary.
    const PlistValue* find(const std::string& key) const;
};

/// Parses the text of a property list; nothing on malformed input.
std::optional<PlistValue> parsePlist(const std::string& text);
/// Reads and parses a property-list file.
std::optional<PlistValue> readPlistFile(const std::string& path);

}  // namespace assetgen
