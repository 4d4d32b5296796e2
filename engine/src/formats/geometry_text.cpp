/*
 * Parses points, sizes and rectangles written as braced text, such as "{1,2}" and "{{1,2},{3,4}}".
 * Each parser runs a cursor over the whole text and writes its result only after everything
 * matched, so a failed parse leaves the caller's value alone.
 */
#include "trellis/formats/geometry_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace trellis {

namespace {

// A cursor over the text that skips blanks before every token.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    bool expect(char c) {
        skipBlanks();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }

    bool number(float& out) {
        skipBlanks();
        // std::from_chars does not accept a leading plus, so it is stepped over here.
        if (i_ < s_.size() && s_[i_] == '+') ++i_;
        double v = 0;
        auto [ptr, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), v);
        // Parsing as double and then testing the range rejects 1e39, which a float cannot hold.
        // The negated comparison also catches NaN, for which every ordering test is false.
        if (ec != std::errc() || !(std::fabs(v) <= std::numeric_limits<float>::max())) {
            return false;
        }
        i_ = static_cast<size_t>(ptr - s_.data());
        out = static_cast<float>(v);
        return true;
    }

    // "{a,b}"
    bool pair(float& a, float& b) {
        return expect('{') && number(a) && expect(',') && number(b) && expect('}');
    }

    // Trailing blanks are fine, but any other leftover, as in "{1,2}x", makes the parsers fail.
    bool atEnd() {
        skipBlanks();
        return i_ == s_.size();
    }

private:
    void skipBlanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

bool parsePointText(std::string_view text, Vec2& out) {
    Scanner s(text);
    float x, y;
    if (!s.pair(x, y) || !s.atEnd()) return false;
    out = Vec2(x, y);
    return true;
}

bool parseSizeText(std::string_view text, Size& out) {
    Scanner s(text);
    float w, h;
    if (!s.pair(w, h) || !s.atEnd()) return false;
    out = Size(w, h);
    return true;
}

bool parseRectText(std::string_view text, Rect& out) {
    Scanner s(text);
    float x, y, w, h;
    if (!s.expect('{') || !s.pair(x, y) || !s.expect(',') || !s.pair(w, h) || !s.expect('}') ||
        !s.atEnd()) {
        return false;
    }
    out = Rect(x, y, w, h);
    return true;
}

}  // namespace trellis
