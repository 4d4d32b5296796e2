// Conversions between the framework's two narrow encodings (GBK for its own messages and
// literals, UTF-8 for the engine, the host and the web) and wide strings, plus percent
// encoding for web forms. Wide strings hold one Unicode code point per 32-bit unit.
// Nothing here fails: a character that cannot be converted becomes "?".
#pragma once

#include <string>
#include <string_view>

/// UTF-8 to wide; broken sequences give "?", four-byte characters "??" (decoders stop at U+FFFF).
std::wstring zen_utf8_to_wchar(std::string_view utf8);
/// GBK (code page 936) to wide; 0x80 is U+20AC and 0xFF is U+F8F5.
std::wstring zen_gbk_to_wchar(std::string_view gbk);
/// Wide to UTF-8; surrogate pairs are joined, lone surrogates become U+FFFD, points above U+FFFF
/// "?".
std::string zen_wchar_to_utf8(std::wstring_view wide);
/// Wide to GBK; code points without a GBK code become "?".
std::string zen_wchar_to_gbk(std::wstring_view wide);
/// UTF-8 to GBK through wide.
std::string zen_utf8_to_gbk(std::string_view utf8);
/// GBK to UTF-8 through wide.
std::string zen_gbk_to_utf8(std::string_view gbk);
/// Wide to percent-encoded UTF-8: A-Z a-z 0-9 ! $ ' ( ) * - . _ stay, everything else is %XX.
std::string zen_wchar_to_url_utf8(std::wstring_view wide);
/// GBK to percent-encoded UTF-8 through wide.
std::string zen_gbk_to_url_utf8(std::string_view gbk);
