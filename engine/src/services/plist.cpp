/*
 * Reads XML property lists into a tree of values, gives lenient access to that tree and writes it
 * back as XML. Reading goes from pugixml's tree through an explicit stack of open containers,
 * while writing recurses over the values; both stop at the same nesting limit. A null value
 * doubles as the sign of a failed read, which works because no element converts to null.
 * Dictionaries keep their entries in insertion order and add a key index only once they are large
 * enough.
 */
#include "trellis/services/plist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <pugixml.hpp>

#include "text_parse.h"
#include "trellis/base/log.h"
#include "trellis/services/base64.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/xml_text.h"

namespace trellis {

namespace {

constexpr std::string_view kTag = "trellis";

// One shared null that operator[] can return by reference when there is nothing to find. Lookups
// can therefore be chained: if "a" is missing, v["a"]["b"] indexes this null and yields it again.
const PlistValue& nullValue() {
    static const PlistValue v;
    return v;
}

using text_parse::trim;

// Parses the whole of s as a decimal integer (an optional sign, then digits).
bool parseInt(std::string_view s, int64_t& out) {
    return text_parse::parseLenient(s, out);
}

// Parses the whole of s as a real in the C locale's notation.
bool parseReal(std::string_view s, double& out) {
    return text_parse::parseLenient(s, out);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1" and 2.0 gives "2".
std::string formatReal(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Casting a double outside the int64_t range is undefined, so the ends are handled before the
// cast. The comparison has to be >= because kMax is really 2^63, one more than the largest
// int64_t. Values in range lose their fraction towards zero: -2.7 becomes -2.
int64_t clampToInt(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
    if (v >= kMax) return std::numeric_limits<int64_t>::max();
    if (v <= -kMax) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

}  // namespace

// ---- PlistDict ----------------------------------------------------------------------------

PlistDict::PlistDict() = default;
PlistDict::~PlistDict() = default;
PlistDict::PlistDict(const PlistDict&) = default;
PlistDict::PlistDict(PlistDict&&) noexcept = default;
PlistDict& PlistDict::operator=(const PlistDict&) = default;
PlistDict& PlistDict::operator=(PlistDict&&) noexcept = default;

// Returns the entry's position, or entries_.size() when the key is absent; the callers test for
// that value. An empty index means that the dictionary is still small and is scanned instead.
size_t PlistDict::indexOf(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? entries_.size() : it->second;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key == key) return i;
    }
    return entries_.size();
}

void PlistDict::rebuildIndex() {
    index_.clear();
    // Leaving the index empty is what sends indexOf back to the scan, so a dictionary that shrinks
    // below the threshold stays correct.
    if (entries_.size() < kIndexFrom) return;
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

const PlistValue* PlistDict::find(std::string_view key) const {
    size_t i = indexOf(key);
    return i < entries_.size() ? &entries_[i].value : nullptr;
}

PlistValue* PlistDict::find(std::string_view key) {
    size_t i = indexOf(key);
    return i < entries_.size() ? &entries_[i].value : nullptr;
}

// Replaces the value of an existing key where it stands, so keys stay unique and the entry keeps
// its place in the order. New keys go to the end.
PlistValue& PlistDict::set(std::string key, PlistValue value) {
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    entries_.push_back({std::move(key), std::move(value)});
    // Once an index exists, only the new entry is added to it. The entry that brings the count up
    // to kIndexFrom finds it still empty and has all entries indexed together.
    if (!index_.empty()) {
        index_.emplace(entries_.back().key, entries_.size() - 1);
    } else if (entries_.size() >= kIndexFrom) {
        rebuildIndex();
    }
    return entries_.back().value;
}

bool PlistDict::erase(std::string_view key) {
    size_t i = indexOf(key);
    if (i == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
    // Every entry behind the erased one has moved down by one, so the positions stored in the
    // index are stale: after erasing entry 2, the old entry 3 is found at 2.
    rebuildIndex();
    return true;
}

bool PlistDict::operator==(const PlistDict& other) const {
    // The comparison follows the order of entries, so the same pairs inserted in another order
    // make an unequal dictionary. The index is derived data and takes no part.
    return entries_ == other.entries_;
}

// ---- PlistValue ---------------------------------------------------------------------------

int64_t PlistValue::asInt(int64_t fallback) const {
    switch (type()) {
        case PlistType::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case PlistType::Integer:
            return std::get<int64_t>(v_);
        case PlistType::Real:
            return clampToInt(std::get<double>(v_));
        case PlistType::String: {
            const auto& s = std::get<std::string>(v_);
            int64_t i = 0;
            // The integer reading comes first because a double cannot hold every integer above
            // 2^53 exactly. Text such as "2.5" fails it, is then read as a real and gives 2.
            if (parseInt(s, i)) return i;
            double d = 0;
            return parseReal(s, d) ? clampToInt(d) : fallback;
        }
        default:
            return fallback;
    }
}

double PlistValue::asFloat(double fallback) const {
    switch (type()) {
        case PlistType::Bool:
            return std::get<bool>(v_) ? 1.0 : 0.0;
        case PlistType::Integer:
            // Integers beyond 2^53 in magnitude may be rounded here.
            return static_cast<double>(std::get<int64_t>(v_));
        case PlistType::Real:
            return std::get<double>(v_);
        case PlistType::String: {
            double d = 0;
            return parseReal(std::get<std::string>(v_), d) ? d : fallback;
        }
        default:
            return fallback;
    }
}

std::string PlistValue::asString(std::string_view fallback) const {
    switch (type()) {
        case PlistType::Bool:
            return std::get<bool>(v_) ? "true" : "false";
        case PlistType::Integer:
            return std::to_string(std::get<int64_t>(v_));
        case PlistType::Real:
            return formatReal(std::get<double>(v_));
        case PlistType::String:
            return std::get<std::string>(v_);
        case PlistType::Date:
            return std::get<PlistDate>(v_).text;
        // Null, data, arrays and dictionaries have no text form and give the fallback.
        default:
            return std::string(fallback);
    }
}

bool PlistValue::asBool(bool fallback) const {
    switch (type()) {
        case PlistType::Bool:
            return std::get<bool>(v_);
        case PlistType::Integer:
            return std::get<int64_t>(v_) != 0;
        case PlistType::Real:
            return std::get<double>(v_) != 0.0;
        // A string never gives the fallback: whatever is not one of these three exact spellings
        // counts as false, including "yes" and "True". Surrounding whitespace is ignored.
        case PlistType::String: {
            std::string_view s = trim(std::get<std::string>(v_));
            return s == "true" || s == "YES" || s == "1";
        }
        default:
            return fallback;
    }
}

// Works on a value of any type: one that is not a dictionary acts like a dictionary without the
// key.
const PlistValue& PlistValue::operator[](std::string_view key) const {
    const PlistDict* d = dict();
    const PlistValue* v = d ? d->find(key) : nullptr;
    return v ? *v : nullValue();
}

const PlistValue& PlistValue::operator[](size_t index) const {
    const Array* a = array();
    return a && index < a->size() ? (*a)[index] : nullValue();
}

// Counts children of containers only; a string or data value gives 0 however long it is.
size_t PlistValue::size() const {
    if (const Array* a = array()) return a->size();
    if (const PlistDict* d = dict()) return d->size();
    return 0;
}

bool PlistValue::operator==(const PlistValue& other) const {
    // The variant compares the held type before the content, so Integer 1 and Real 1.0 are
    // unequal.
    return v_ == other.v_;
}

// ---- Reading ------------------------------------------------------------------------------

namespace {

// Turns a pugixml tree into a value tree without recursion: one frame per open container.
class Converter {
public:
    // Keeps only a view of the source text, used to count lines for error messages, so the text
    // must outlive the converter.
    explicit Converter(std::string_view source) : source_(source) {}

    bool convert(pugi::xml_node root, PlistValue& out);
    const std::string& error() const { return error_; }

private:
    struct Frame {
        pugi::xml_node element;  ///< the <array> or <dict> being read
        pugi::xml_node next;     ///< the next child to look at
        PlistValue value;        ///< the array or dictionary being filled
        std::string key;         ///< a dictionary's key waiting for its value
        // Kept apart from the key text because <key/> is a valid key with an empty name.
        bool haveKey = false;
    };

    bool fail(pugi::xml_node at, const std::string& message);
    bool text(pugi::xml_node element, std::string& out);
    bool scalar(pugi::xml_node element, PlistValue& out);
    bool open(pugi::xml_node element);
    void attach(PlistValue value, PlistValue& root);
    pugi::xml_node nextElement(Frame& frame, bool& stray);

    std::string_view source_;
    std::vector<Frame> stack_;
    std::string error_;
};

bool isContainer(std::string_view name) {
    return name == "array" || name == "dict";
}

bool Converter::fail(pugi::xml_node at, const std::string& message) {
    ptrdiff_t offset = at ? at.offset_debug() : -1;
    // The offset is -1 when pugixml cannot tell the position; the upper bound keeps the count
    // inside the source.
    if (offset >= 0 && static_cast<size_t>(offset) <= source_.size()) {
        size_t line =
            1 + static_cast<size_t>(std::count(source_.begin(), source_.begin() + offset, '\n'));
        error_ = "line " + std::to_string(line) + ": " + message;
    } else {
        error_ = message;
    }
    return false;
}

// The character data of an element (text and CDATA sections joined); elements inside are a fault.
bool Converter::text(pugi::xml_node element, std::string& out) {
    out.clear();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Character data may come in several nodes: a<![CDATA[b]]>c arrives as three and is joined
        // to "abc".
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            return fail(child, std::string("unexpected <") + child.name() + "> inside <" +
                                   element.name() + ">");
        }
    }
    return true;
}

bool Converter::scalar(pugi::xml_node element, PlistValue& out) {
    std::string_view name = element.name();
    std::string body;
    // Gathering the text first means that a nested element is refused for every scalar type alike.
    if (!text(element, body)) return false;
    if (name == "string") {
        out = PlistValue(std::move(body));
    } else if (name == "integer") {
        int64_t i = 0;
        double d = 0;
        if (parseInt(body, i)) {
            out = PlistValue(i);
        } else if (parseReal(body, d)) {  // some tools write reals (or huge values) here
            // The value keeps the type it was read as: <integer>1.5</integer> becomes a Real, and
            // asInt on it gives 1.
            out = PlistValue(d);
        } else {
            return fail(element, "<integer> holds \"" + body + "\", which is not a number");
        }
    } else if (name == "real") {
        double d = 0;
        if (!parseReal(body, d)) {
            return fail(element, "<real> holds \"" + body + "\", which is not a number");
        }
        out = PlistValue(d);
    } else if (name == "true" || name == "false") {
        // Whitespace inside is tolerated, so <true> </true> is still true.
        if (!trim(body).empty()) return fail(element, "<" + std::string(name) + "> must be empty");
        out = PlistValue(name == "true");
    } else if (name == "data") {
        PlistValue::Data bytes;
        if (!decodeBase64(body, bytes)) return fail(element, "<data> holds malformed base64");
        out = PlistValue(std::move(bytes));
    } else if (name == "date") {
        // The date stays as text, trimmed but not parsed, and is written back in the same form.
        out = PlistValue(PlistDate{std::string(trim(body))});
    } else if (name == "key") {
        // Reached for a <key> at the root or in an array; convert deals with those inside a
        // dictionary before calling scalar.
        return fail(element, "<key> outside a dictionary");
    } else {
        return fail(element, "unknown element <" + std::string(name) + ">");
    }
    return true;
}

// Starts a container by pushing a frame for it; the value is attached to its parent only when the
// container closes. The stack size is the current depth, so at most kPlistMaxDepth containers are
// open at once.
bool Converter::open(pugi::xml_node element) {
    if (static_cast<int>(stack_.size()) >= kPlistMaxDepth) {
        return fail(element, "nesting deeper than " + std::to_string(kPlistMaxDepth) + " levels");
    }
    Frame frame;
    frame.element = element;
    frame.next = element.first_child();
    frame.value = std::string_view(element.name()) == "array" ? PlistValue(PlistValue::Array{})
                                                              : PlistValue(PlistDict{});
    stack_.push_back(std::move(frame));
    return true;
}

// Hands a finished value to the innermost open container, or makes it the root when none is open.
// A container's own frame must be popped before this call, or it would be attached to itself.
void Converter::attach(PlistValue value, PlistValue& root) {
    if (stack_.empty()) {
        root = std::move(value);
        return;
    }
    Frame& top = stack_.back();
    if (PlistValue::Array* a = top.value.array()) {
        a->push_back(std::move(value));
    } else {
        // open creates nothing but arrays and dictionaries, so dict() is not null here. With a
        // repeated key, the later value replaces the earlier one.
        top.value.dict()->set(std::move(top.key), std::move(value));
        // A moved-from string has unspecified content, so it is cleared before the next key is
        // read.
        top.key.clear();
        top.haveKey = false;
    }
}

// The next element child of the frame's container; stray is set on text between elements.
pugi::xml_node Converter::nextElement(Frame& frame, bool& stray) {
    stray = false;
    while (frame.next) {
        pugi::xml_node child = frame.next;
        // The frame moves on before the child is examined, so the next call resumes behind it even
        // after a nested container was read in between.
        frame.next = child.next_sibling();
        if (child.type() == pugi::node_element) return child;
        // Whitespace can still turn up here, as in <array> </array>, where it is the only content
        // and the parse options keep it.
        if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
            !trim(child.value()).empty()) {
            stray = true;
            return child;
        }
    }
    return {};
}

// Each turn of the loop takes one child of the innermost container: it stores a key, opens a
// container or attaches a scalar. For <dict><key>a</key><array/></dict>, the key is stored, the
// array is opened, found empty, popped and attached under "a", then the dictionary closes and
// becomes the result. out is assigned only on success.
bool Converter::convert(pugi::xml_node root, PlistValue& out) {
    stack_.clear();
    PlistValue result;
    if (!isContainer(root.name())) {
        if (!scalar(root, result)) return false;
        out = std::move(result);
        return true;
    }
    if (!open(root)) return false;
    while (!stack_.empty()) {
        bool stray = false;
        pugi::xml_node child = nextElement(stack_.back(), stray);
        if (stray)
            return fail(child, "unexpected text \"" + std::string(trim(child.value())) + "\"");
        // This reference dies when stack_ grows or shrinks, so the branches that call open or pop
        // the frame leave this turn without using it again.
        Frame& top = stack_.back();
        bool inDict = top.value.isDict();
        if (!child) {
            if (inDict && top.haveKey)
                return fail(top.element, "dictionary key \"" + top.key + "\" has no value");
            // The value is moved out first because pop_back destroys the frame; attach then sees
            // the parent on top.
            PlistValue done = std::move(top.value);
            stack_.pop_back();
            attach(std::move(done), result);
            continue;
        }
        std::string_view name = child.name();
        if (inDict && !top.haveKey) {
            if (name != "key")
                return fail(child,
                            "expected <key> in a dictionary, found <" + std::string(name) + ">");
            if (!text(child, top.key)) return false;
            top.haveKey = true;
            continue;
        }
        // A second <key> arrived while the first was still waiting for its value.
        if (inDict && name == "key") {
            return fail(child, "dictionary key \"" + top.key + "\" has no value");
        }
        // For a container inside a dictionary, the key waits in the parent's frame until the
        // container closes and attach uses it.
        if (isContainer(name)) {
            if (!open(child)) return false;
            continue;
        }
        PlistValue value;
        if (!scalar(child, value)) return false;
        attach(std::move(value), result);
    }
    out = std::move(result);
    return true;
}

}  // namespace

// Returns a null value on failure and sets error only then, so callers can test isNull alone.
PlistValue parsePlist(std::string_view text, std::string* error) {
    auto failWith = [&](std::string message) {
        if (error) *error = std::move(message);
        return PlistValue();
    };
    // Binary property lists start with these bytes; checking here gives a clearer message than the
    // XML parser would.
    if (text.starts_with("bplist")) return failWith("binary property lists are not supported");

    pugi::xml_document doc;
    // Whitespace-only text is kept when it is an element's only content, so that
    // <string> </string> reads as one space rather than as an empty string.
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    // load_buffer parses a private copy, so text stays unchanged for the line counts here and in
    // Converter.
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options);
    if (!parsed) {
        // The offset is clamped at both ends so that the count below stays inside the text.
        size_t offset =
            std::min(static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)), text.size());
        size_t line =
            1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
        return failWith("line " + std::to_string(line) +
                        ": malformed XML: " + parsed.description());
    }
    pugi::xml_node root = doc.document_element();
    if (!root) return failWith("no property-list element");
    Converter converter(text);
    // The <plist> wrapper is optional: a document whose root is, say, <dict> is converted
    // directly.
    if (std::string_view(root.name()) == "plist") {
        pugi::xml_node value =
            root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (!value) return failWith("empty <plist>");
        // A further value is an error here rather than being silently dropped.
        for (pugi::xml_node n = value.next_sibling(); n; n = n.next_sibling()) {
            if (n.type() == pugi::node_element)
                return failWith("more than one value inside <plist>");
        }
        root = value;
    }
    PlistValue out;
    if (!converter.convert(root, out)) return failWith(converter.error());
    return out;
}

PlistValue loadPlistFile(const std::string& path, std::string* error) {
    std::string reason;
    PlistValue value;
    if (auto bytes = FileUtils::readWholeFile(path, &reason)) {
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        value = parsePlist(text, &reason);
        // Parse errors do not know the file, so the path is added here. When the read itself
        // fails, the reason from readWholeFile is passed on as it is.
        if (value.isNull()) reason = "property list \"" + path + "\": " + reason;
    }
    // Covers both failures, since value is still null if the file was never read. The reason is
    // logged even when the caller passes no error string.
    if (value.isNull()) {
        logError(kTag, reason);
        if (error) *error = reason;
    }
    return value;
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    bool write(const PlistValue& v, int depth);
    const std::string& error() const { return error_; }

private:
    void indent(int depth) { out_.append(static_cast<size_t>(depth), '\t'); }
    // Escapes the body but not the name, which comes from fixed literals. No whitespace is added
    // inside the element, because it would become part of a string's value.
    void element(std::string_view name, std::string_view body) {
        out_ += '<';
        out_ += name;
        out_ += '>';
        appendXmlEscaped(out_, body);
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    std::string& out_;
    std::string error_;
};

// Appends v at the given depth, which sets both the tabs and the nesting check. On failure the
// text written so far stays in out_, and writePlist discards it.
bool Writer::write(const PlistValue& v, int depth) {
    indent(depth);
    switch (v.type()) {
        case PlistType::Null:
            // One null anywhere in the tree fails the whole write.
            error_ = "a null value has no property-list form";
            return false;
        case PlistType::Bool:
            out_ += v.asBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case PlistType::Integer:
            element("integer", v.asString());
            return true;
        case PlistType::Real:
            // The element name carries the type, so 2.0 written as <real>2</real> still reads back
            // as a Real.
            element("real", v.asString());
            return true;
        case PlistType::String:
            element("string", *v.string());
            return true;
        case PlistType::Date:
            element("date", v.asString());
            return true;
        case PlistType::Data:
            element("data", encodeBase64(*v.data()));
            return true;
        case PlistType::Array:
        case PlistType::Dict:
            break;
    }
    // A container at depth d is level d + 1, which matches the check in Converter::open: with a
    // limit of 3, depth 2 passes and depth 3 fails. Scalars have returned above and are not
    // limited.
    if (depth + 1 > kPlistMaxDepth) {
        error_ = "nesting deeper than " + std::to_string(kPlistMaxDepth) + " levels";
        return false;
    }
    bool isArray = v.isArray();
    const char* name = isArray ? "array" : "dict";
    if (v.size() == 0) {
        out_ += '<';
        out_ += name;
        out_ += "/>\n";
        return true;
    }
    out_ += '<';
    out_ += name;
    out_ += ">\n";
    if (isArray) {
        for (const PlistValue& item : *v.array()) {
            if (!write(item, depth + 1)) return false;
        }
    } else {
        for (const PlistEntry& entry : *v.dict()) {
            // element does not indent, so the key needs it here, while write indents the value
            // itself.
            indent(depth + 1);
            element("key", entry.key);
            if (!write(entry.value, depth + 1)) return false;
        }
    }
    indent(depth);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
    return true;
}

}  // namespace

// Replaces whatever out held; on failure out is left empty rather than holding half a document.
bool writePlist(const PlistValue& root, std::string& out, std::string* error) {
    out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    Writer writer(out);
    if (!writer.write(root, 0)) {
        out.clear();
        if (error) *error = writer.error();
        return false;
    }
    out += "</plist>\n";
    return true;
}

bool savePlistFile(const PlistValue& root, const std::string& path, std::string* error) {
    std::string text;
    std::string reason;
    // The file is written only if the whole tree could be turned into text, so a value that cannot
    // be written leaves an existing file alone. Whichever step fails supplies the reason.
    bool ok = writePlist(root, text, &reason) &&
              FileUtils::writeFileAtomically(
                  path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &reason);
    if (!ok) {
        reason = "cannot save property list \"" + path + "\": " + reason;
        logError(kTag, reason);
        if (error) *error = reason;
    }
    return ok;
}

}  // namespace trellis
