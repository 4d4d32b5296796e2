/*
 * Reads XML property lists by recursive descent: one cursor runs once through the whole text while
 * nested values are built as it goes. A file is loaded into a string, its plist opening tag is
 * checked, one root value is read and the closing tag must follow. Each helper moves the shared
 * cursor past what it accepted, and a false from any depth passes up until the caller gets an
 * empty optional instead of a partly filled tree.
 */
#include "plist_read.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace assetgen {

// Scans in file order, so the first of duplicate keys wins. The pointer leads into dict and is
// good only while that vector stays unchanged.
const PlistValue* PlistValue::find(const std::string& key) const {
    if (type != Dict) return nullptr;
    for (const auto& [k, v] : dict) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

// Holds a reference, so the text must outlive the parser. The position never passes s.size(),
// which the compare calls rely on: they throw beyond it.
struct Parser {
    const std::string& s;
    size_t pos = 0;

    void skipSpace() {
        while (pos < s.size()) {
            if (std::isspace(static_cast<unsigned char>(s[pos]))) {
                ++pos;
            } else if (s.compare(pos, 4, "<!--") == 0) {
                size_t e = s.find("-->", pos);
                pos = e == std::string::npos ? s.size() : e + 3;
            } else if (s.compare(pos, 2, "<?") == 0 || s.compare(pos, 2, "<!") == 0) {
                size_t e = s.find('>', pos);
                pos = e == std::string::npos ? s.size() : e + 1;
            } else {
                break;
            }
        }
    }

    // Reads "<name>" or "<name/>"; returns the name and whether it closed itself.
    bool openTag(std::string& name, bool& selfClosed) {
        skipSpace();
        // A closing tag is refused here and left in place for closeTag.
        if (pos >= s.size() || s[pos] != '<' || (pos + 1 < s.size() && s[pos + 1] == '/')) {
            return false;
        }
        size_t e = s.find('>', pos);
        if (e == std::string::npos) return false;
        std::string inner = s.substr(pos + 1, e - pos - 1);
        selfClosed = !inner.empty() && inner.back() == '/';
        if (selfClosed) inner.pop_back();
        // Attributes are dropped at the first space: plist version="1.0" gives the name plist.
        // Without a space, find returns npos and the whole text is the name.
        name = inner.substr(0, inner.find(' '));
        pos = e + 1;
        return true;
    }

    bool closeTag(const std::string& name) {
        skipSpace();
        std::string want = "</" + name + ">";
        // On a mismatch only white space has been skipped, so the dict and array loops can try the
        // closing tag first and then read another entry from the same place.
        if (s.compare(pos, want.size(), want) != 0) return false;
        pos += want.size();
        return true;
    }

    bool textUntilClose(const std::string& name, std::string& out) {
        size_t e = s.find("</" + name + ">", pos);
        if (e == std::string::npos) return false;
        out = unescape(s.substr(pos, e - pos));
        // The 3 covers "</" and ">". White space inside the text is kept.
        pos = e + name.size() + 3;
        return true;
    }

    static std::string unescape(const std::string& in) {
        std::string out;
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] != '&') {
                out += in[i];
                continue;
            }
            static const std::pair<const char*, char> ents[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool done = false;
            for (const auto& [ent, ch] : ents) {
                size_t n = std::char_traits<char>::length(ent);
                if (in.compare(i, n, ent) == 0) {
                    out += ch;
                    // The loop's own increment takes the entity's last character. Output is not
                    // scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
                    i += n - 1;
                    done = true;
                    break;
                }
            }
            if (!done) out += '&';
        }
        return out;
    }

    bool value(PlistValue& v, int depth) {
        // The root has depth 0 and each container adds one, which bounds the recursion on deeply
        // nested input.
        if (depth > 64) return false;
        std::string tag;
        bool self = false;
        if (!openTag(tag, self)) return false;
        if (tag == "true" || tag == "false") {
            v.type = PlistValue::Bool;
            v.flag = tag == "true";
            return self || closeTag(tag);
        }
        if (tag == "string" || tag == "integer" || tag == "real" || tag == "data" ||
            tag == "date") {
            // Data and date stay undecoded text of type String.
            v.type = tag == "integer" ? PlistValue::Integer
                                      : (tag == "real" ? PlistValue::Real : PlistValue::String);
            if (!self && !textUntilClose(tag, v.text)) return false;
            if (v.type != PlistValue::String) {
                char* end = nullptr;
                v.number = std::strtod(v.text.c_str(), &end);
                // strtod leaves end at the start when it converts nothing, so a self-closed
                // integer, whose text is empty, is rejected.
                if (end == v.text.c_str()) return false;
            }
            return true;
        }
        if (tag == "dict") {
            v.type = PlistValue::Dict;
            if (self) return true;
            while (true) {
                skipSpace();
                if (closeTag("dict")) return true;
                std::string kt;
                bool kself = false;
                if (!openTag(kt, kself) || kt != "key" || kself) return false;
                std::string key;
                if (!textUntilClose("key", key)) return false;
                PlistValue child;
                if (!value(child, depth + 1)) return false;
                // Duplicate keys are all kept.
                v.dict.emplace_back(key, std::move(child));
            }
        }
        if (tag == "array") {
            v.type = PlistValue::Array;
            if (self) return true;
            while (true) {
                skipSpace();
                if (closeTag("array")) return true;
                PlistValue child;
                if (!value(child, depth + 1)) return false;
                v.array.push_back(std::move(child));
            }
        }
        return false;
    }
};

}  // namespace

std::optional<PlistValue> parsePlist(const std::string& text) {
    Parser p{text};
    std::string tag;
    bool self = false;
    // openTag skips the XML declaration, the document type and comments before the plist tag.
    if (!p.openTag(tag, self) || tag != "plist" || self) return std::nullopt;
    PlistValue root;
    if (!p.value(root, 0) || !p.closeTag("plist")) return std::nullopt;
    return root;
}

std::optional<PlistValue> readPlistFile(const std::string& path) {
    // An empty file gives an empty string, which parsePlist rejects like other malformed text.
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream ss;
    ss << f.rdbuf();
    return parsePlist(ss.str());
}

}  // namespace assetgen
