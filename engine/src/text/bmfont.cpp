#include "trellis/text/bmfont.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <sstream>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"
#include "trellis/text/utf8.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";
// Real fonts use a handful of pages; anything far above this is a corrupted id, and would
// otherwise size the page table.
constexpr int kMaxPages = 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

struct Attribute {
    std::string_view key;
    std::string_view value;
};

// One line split into its tag and key=value attributes. Quoted values run to the first quote
// followed by a blank or the line's end, so letter=""" and letter="\" (written unescaped by
// some tools) still read as one character; an unbalanced quote takes the rest of the line.
struct Line {
    std::string_view tag;
    std::vector<Attribute> attributes;

    const std::string_view* find(std::string_view key) const {
        for (const auto& a : attributes) {
            if (a.key == key) return &a.value;
        }
        return nullptr;
    }
};

Line splitLine(std::string_view s) {
    Line line;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && isBlank(s[i])) ++i;
    };
    skipBlanks();
    size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    line.tag = s.substr(start, i - start);
    while (true) {
        skipBlanks();
        if (i >= s.size()) break;
        start = i;
        while (i < s.size() && !isBlank(s[i]) && s[i] != '=') ++i;
        std::string_view key = s.substr(start, i - start);
        if (i >= s.size() || s[i] != '=') continue;  // a bare word: nothing to keep
        ++i;
        std::string_view value;
        if (i < s.size() && s[i] == '"') {
            size_t open = ++i;
            size_t close = std::string_view::npos;
            for (size_t j = open; j < s.size(); ++j) {
                if (s[j] == '"' && (j + 1 == s.size() || isBlank(s[j + 1]))) {
                    close = j;
                    break;
                }
            }
            if (close == std::string_view::npos) {
                value = s.substr(open);
                i = s.size();
            } else {
                value = s.substr(open, close - open);
                i = close + 1;
            }
        } else {
            start = i;
            while (i < s.size() && !isBlank(s[i])) ++i;
            value = s.substr(start, i - start);
        }
        line.attributes.push_back({key, value});
    }
    return line;
}

bool parseNumber(std::string_view text, double& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Every value ends up in a float: what a float cannot hold is as bad as no number.
    return ec == std::errc() && ptr == text.data() + text.size() &&
           std::fabs(out) <= std::numeric_limits<float>::max();
}

// Reads the attributes of one line into numbers, reporting the first one that is missing or
// not a number.
class LineReader {
public:
    LineReader(const Line& line, std::string_view source, size_t lineNumber)
        : line_(line), source_(source), lineNumber_(lineNumber) {}

    bool number(std::string_view key, double& out, bool required = true) {
        const std::string_view* v = line_.find(key);
        if (!v) {
            if (!required) return true;
            return fail(key, "is missing (truncated line?)");
        }
        if (!parseNumber(*v, out)) return fail(key, "is not a number");
        return true;
    }

    bool integer(std::string_view key, double& out, double lo, double hi, bool required = true) {
        const bool present = line_.find(key) != nullptr;
        if (!number(key, out, required)) return false;
        // The range first: only then is the cast to an integer defined.
        if (present && (out < lo || out > hi || out != std::floor(out))) {
            return fail(key, "is out of range");
        }
        return true;
    }

    bool fail(std::string_view key, const char* what) const {
        logErrorf(kTag, "bitmap font %.*s: line %zu (\"%.*s\"): \"%.*s\" %s",
                  static_cast<int>(source_.size()), source_.data(), lineNumber_,
                  static_cast<int>(line_.tag.size()), line_.tag.data(),
                  static_cast<int>(key.size()), key.data(), what);
        return false;
    }

private:
    const Line& line_;
    std::string_view source_;
    size_t lineNumber_;
};

bool readCommon(LineReader& r, BMFontData& font) {
    double lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
    if (!r.number("lineHeight", lineHeight) || !r.number("base", base, false) ||
        !r.integer("scaleW", scaleW, 0, 1 << 20, false) ||
        !r.integer("scaleH", scaleH, 0, 1 << 20, false)) {
        return false;
    }
    if (lineHeight < 0) return r.fail("lineHeight", "is negative");
    font.lineHeight = static_cast<float>(lineHeight);
    font.base = static_cast<float>(base);
    font.scaleW = static_cast<int>(scaleW);
    font.scaleH = static_cast<int>(scaleH);
    return true;
}

bool readPage(const Line& line, LineReader& r, BMFontData& font) {
    double id = 0;
    if (!r.integer("id", id, 0, kMaxPages - 1)) return false;
    const std::string_view* file = line.find("file");
    if (!file || file->empty()) return r.fail("file", "is missing or empty");
    const auto index = static_cast<size_t>(id);
    if (font.pages.size() <= index) font.pages.resize(index + 1);
    font.pages[index] = std::string(*file);
    return true;
}

bool readChar(LineReader& r, BMFontData& font) {
    double id, x, y, w, h, xo, yo, adv, page = 0;
    if (!r.integer("id", id, 0, 0x10FFFF) || !r.number("x", x) || !r.number("y", y) ||
        !r.number("width", w) || !r.number("height", h) || !r.number("xoffset", xo) ||
        !r.number("yoffset", yo) || !r.number("xadvance", adv) ||
        !r.integer("page", page, 0, kMaxPages - 1, false)) {
        return false;
    }
    if (w < 0 || h < 0) return r.fail(w < 0 ? "width" : "height", "is negative");
    BMFontChar c;
    c.id = static_cast<char32_t>(id);
    c.rect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                  static_cast<float>(h));
    c.xOffset = static_cast<float>(xo);
    c.yOffset = static_cast<float>(yo);
    c.xAdvance = static_cast<float>(adv);
    c.page = static_cast<int>(page);
    font.chars[c.id] = c;
    return true;
}

bool readKerning(LineReader& r, BMFontData& font) {
    double first, second, amount;
    if (!r.integer("first", first, 0, 0x10FFFF) || !r.integer("second", second, 0, 0x10FFFF) ||
        !r.number("amount", amount)) {
        return false;
    }
    font.kernings[BMFontData::kerningKey(
        static_cast<char32_t>(first), static_cast<char32_t>(second))] = static_cast<float>(amount);
    return true;
}

// Whole-file checks once every line is read: the parts a label cannot do without.
bool validate(const BMFontData& font, bool sawCommon, std::string_view source) {
    auto fail = [&](const char* what) {
        logErrorf(kTag, "bitmap font %.*s: %s", static_cast<int>(source.size()), source.data(),
                  what);
        return false;
    };
    if (!sawCommon) return fail("no \"common\" line (not a text .fnt file, or truncated)");
    if (font.pages.empty()) return fail("no \"page\" line");
    if (font.chars.empty()) return fail("no \"char\" line (truncated?)");
    for (const auto& [id, c] : font.chars) {
        if (static_cast<size_t>(c.page) >= font.pages.size() || font.pages[c.page].empty()) {
            logErrorf(kTag, "bitmap font %.*s: char %u is on page %d, which is not declared",
                      static_cast<int>(source.size()), source.data(), static_cast<unsigned>(id),
                      c.page);
            return false;
        }
    }
    return true;
}

}  // namespace

const BMFontChar* BMFontData::findChar(char32_t id) const {
    auto it = chars.find(id);
    return it == chars.end() ? nullptr : &it->second;
}

float BMFontData::kerning(char32_t first, char32_t second) const {
    if (kernings.empty()) return 0.f;
    auto it = kernings.find(kerningKey(first, second));
    return it == kernings.end() ? 0.f : it->second;
}

std::optional<BMFontData> parseBMFont(std::string_view text, std::string_view sourceName) {
    if (sourceName.empty()) sourceName = "(memory)";
    if (text.substr(0, 3) == "BMF") {
        logErrorf(kTag, "bitmap font %.*s: binary .fnt files are not supported, only text ones",
                  static_cast<int>(sourceName.size()), sourceName.data());
        return std::nullopt;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte-order mark
    BMFontData font;
    bool sawCommon = false;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (raw.find('\0') != std::string_view::npos) {
            logErrorf(kTag, "bitmap font %.*s: line %zu holds binary data (corrupted file)",
                      static_cast<int>(sourceName.size()), sourceName.data(), lineNumber);
            return std::nullopt;
        }
        const Line line = splitLine(raw);
        LineReader r(line, sourceName, lineNumber);
        bool ok = true;
        if (line.tag == "info") {
            if (const auto* face = line.find("face")) font.face = std::string(*face);
            double size = 0;
            ok = r.number("size", size, false);
            font.size = static_cast<float>(size);
        } else if (line.tag == "common") {
            ok = readCommon(r, font);
            sawCommon = true;
        } else if (line.tag == "page") {
            ok = readPage(line, r, font);
        } else if (line.tag == "char") {
            ok = readChar(r, font);
        } else if (line.tag == "kerning") {
            ok = readKerning(r, font);
        }
        // "chars", "kernings" and unknown tags carry nothing we rely on.
        if (!ok) return std::nullopt;
    }
    if (!validate(font, sawCommon, sourceName)) return std::nullopt;
    return font;
}

std::optional<BMFontData> loadBMFontFile(const std::string& path) {
    std::string error;
    auto bytes = FileUtils::readWholeFile(path, &error);
    if (!bytes) {
        logErrorf(kTag, "bitmap font %s: %s", path.c_str(), error.c_str());
        return std::nullopt;
    }
    return parseBMFont(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
}

std::string bmfontPagePath(const BMFontData& font, int page, std::string_view fntPath) {
    if (page < 0 || static_cast<size_t>(page) >= font.pages.size() || font.pages[page].empty()) {
        return {};
    }
    return (std::filesystem::path(fntPath).parent_path() / font.pages[page]).string();
}

BMFontLayout layoutBMFontText(const BMFontData& font, std::string_view utf8, TextAlign align) {
    BMFontLayout layout;
    if (utf8.empty()) return layout;

    // First pass: pen positions per line, with y measured down from the line's top.
    std::vector<float> lineWidths(1, 0.f);
    float pen = 0.f;
    char32_t previous = 0;
    int line = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp == U'\r') continue;
        if (cp == U'\n') {
            ++line;
            lineWidths.push_back(0.f);
            pen = 0.f;
            previous = 0;
            continue;
        }
        const BMFontChar* c = font.findChar(cp);
        if (!c) {
            ++layout.missingGlyphs;
            previous = 0;
            continue;
        }
        if (previous) pen += font.kerning(previous, cp);
        if (c->rect.size.width > 0.f && c->rect.size.height > 0.f) {
            BMFontGlyphQuad g;
            g.codePoint = cp;
            g.page = c->page;
            g.textureRect = c->rect;
            g.quad = Rect(pen + c->xOffset, c->yOffset, c->rect.size.width, c->rect.size.height);
            g.line = line;
            layout.glyphs.push_back(g);
            lineWidths[line] = std::max(lineWidths[line], g.quad.maxX());
        }
        pen += c->xAdvance;
        lineWidths[line] = std::max(lineWidths[line], pen);
        previous = cp;
    }

    layout.lineCount = static_cast<int>(lineWidths.size());
    const float width = *std::max_element(lineWidths.begin(), lineWidths.end());
    const float height = font.lineHeight * static_cast<float>(layout.lineCount);
    layout.size = Size(width, height);

    // Second pass: flip to y up and align each line within the widest.
    for (auto& g : layout.glyphs) {
        const float slack = width - lineWidths[g.line];
        const float shift = align == TextAlign::Center  ? slack * 0.5f
                            : align == TextAlign::Right ? slack
                                                        : 0.f;
        const float lineTop = height - font.lineHeight * static_cast<float>(g.line);
        const float top = lineTop - g.quad.origin.y;
        g.quad.origin = Vec2(g.quad.origin.x + shift, top - g.quad.size.height);
    }
    return layout;
}

}  // namespace trellis
