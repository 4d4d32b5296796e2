// The framework's string helpers: replace every occurrence and split at delimiter characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// s with every occurrence of from replaced by to, left to right; inserted text is never
/// searched again. An empty from leaves s unchanged.
std::string zen_string_replace(std::string s, std::string_view from, std::string_view to);
/// Same as zen_string_replace.
std::string zen_string_replace_all(std::string s, std::string_view from, std::string_view to);
/// Wide form: from and to are GBK texts, converted to wide first.
std::wstring zen_string_replace_all(std::wstring s, std::string_view fromGbk,
                                    std::string_view toGbk);

/// Splits s at every byte that occurs in delimiters and appends the pieces to out (not cleared
/// first): adjacent delimiters give empty pieces and the text after the last one is always
/// appended. Returns out's new size.
int zen_string_split(std::string_view s, std::string_view delimiters,
                     std::vector<std::string>& out);
