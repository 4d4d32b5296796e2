/*
 * Replaces substrings and cuts text at delimiter bytes; the narrow and wide replace functions
 * share one template loop that edits its own copy of the text.
 */
#include "support/zen_string.h"

#include "support/zen_encoding.h"

namespace {

template <class String, class View>
String replaceEvery(String s, View from, View to) {
    if (from.empty()) return s;  // an empty pattern matches everywhere and would never end
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != String::npos) {
        s.replace(pos, from.size(), to);
        // Resuming after the inserted text guarantees an end even when to contains from: "aba"
        // with a to aa goes "aaba", pos 2, then "aabaa", pos 5.
        pos += to.size();
    }
    return s;
}

}  // namespace

std::string zen_string_replace(std::string s, std::string_view from, std::string_view to) {
    return replaceEvery(std::move(s), from, to);
}

std::string zen_string_replace_all(std::string s, std::string_view from, std::string_view to) {
    return replaceEvery(std::move(s), from, to);
}

std::wstring zen_string_replace_all(std::wstring s, std::string_view fromGbk,
                                    std::string_view toGbk) {
    // Named locals, because the views passed below point into them.
    std::wstring from = zen_gbk_to_wchar(fromGbk);
    std::wstring to = zen_gbk_to_wchar(toGbk);
    return replaceEvery(std::move(s), std::wstring_view(from), std::wstring_view(to));
}

int zen_string_split(std::string_view s, std::string_view delimiters,
                     std::vector<std::string>& out) {
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (delimiters.find(s[i]) == std::string_view::npos) continue;
        out.emplace_back(s.substr(start, i - start));
        start = i + 1;
    }
    // start is at most s.size(), so substr cannot throw; an empty s yields one empty piece.
    out.emplace_back(s.substr(start));
    return static_cast<int>(out.size());
}
