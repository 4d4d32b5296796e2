// Number parsing shared by the settings file and the property-list reader: locale-free, whole
// strings only, so "12abc" or "1 2" never pass as numbers.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace trellis::text_parse {

/// True for the blanks XML and our text files put around values: space, tab, CR and LF.
inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// s without leading and trailing blanks.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

/// Parses all of s as a number of type T (an optional '-', then digits or a real); false, with
/// out unspecified, when s is empty, out of range or has anything else in it.
template <class T>
bool parseWhole(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

/// parseWhole after dropping surrounding blanks and one leading '+', as hand-written files have.
template <class T>
bool parseLenient(std::string_view s, T& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return parseWhole(s, out);
}

}  // namespace trellis::text_parse
