/*
 * Turns input events into text lines and back, and appends such lines to a file while a run goes
 * on. Writing passes from record through format_recorded_input to line, which flushes each one.
 * Reading walks the text once in parse_recording, splitting each line into words and checking them
 * against what came before. One table of names serves both directions, so a kind is spelled the
 * same when written and when read. The recorder remembers a failed write until finish reports it.
 */
#include "headless/input_recording.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "trellis/base/log.h"

namespace pomaria::host {

namespace {

using Kind = RecordedInput::Kind;

constexpr std::pair<Kind, std::string_view> kKindNames[] = {
    {Kind::Down, "down"},
    {Kind::Move, "move"},
    {Kind::Up, "up"},
    {Kind::Cancel, "cancel"},
    {Kind::Back, "back"},
    {Kind::Background, "background"},
    {Kind::Foreground, "foreground"},
};

// Decides both whether fingers are written and whether they are demanded on reading.
bool isTouch(Kind k) {
    return k == Kind::Down || k == Kind::Move || k == Kind::Up || k == Kind::Cancel;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <class T>
bool parseWhole(std::string_view word, T lo, T hi, T& out) {
    T value{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so the end test refuses "12x"; a
    // number too large for T comes back in ec.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return false;
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}

bool parseCoordinate(std::string_view word, float& out) {
    // strtof needs a terminated string, which a view into the recording is not.
    const std::string text(word);
    char* end = nullptr;
    // strtof leaves errno alone on success, so an older ERANGE would refuse a good number.
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // strtof reads "nan" and "inf" without complaint; isfinite turns them away.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

std::string format_recorded_input(const RecordedInput& input) {
    // A one-finger press after 120 frames at (360, 640) comes out as "120 down 0 360 640".
    std::string out = std::to_string(input.frame);
    for (const auto& [kind, name] : kKindNames)
        if (kind == input.kind) out += " " + std::string(name);
    if (isTouch(input.kind)) {
        for (const auto& [id, p] : input.fingers) {
            char text[64];
            std::snprintf(text, sizeof text, " %d %.9g %.9g", id, static_cast<double>(p.x),
                          static_cast<double>(p.y));
            out += text;
        }
    }
    return out;
}

std::optional<Recording> parse_recording(std::string_view text, std::string& error) {
    Recording rec;
    int lineNo = 0;
    bool header = false, clock = false, frame = false;
    int lastFrame = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // Without a line feed the rest is the last line, and emptying text ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        const auto w = splitWords(line);
        // Blank lines are skipped only after being counted, so a reported number matches the file.
        if (w.empty()) continue;
        if (!header) {
            if (w.size() != 2 || w[0] != "pomaria-inputs" || w[1] != "1")
                return fail("not a recording of inputs (\"pomaria-inputs 1\" expected)");
            header = true;
            continue;
        }
        if (rec.endFrame) return fail("nothing may follow the end line");
        if (w[0] == "clock-start") {
            if (w.size() != 2 || !parseWhole<int64_t>(w[1], 0, INT64_MAX, rec.clockStartUs))
                return fail("clock-start wants whole microseconds");
            clock = true;
            continue;
        }
        if (w[0] == "frame") {
            if (w.size() != 3 || !parseWhole(w[1], 64, 8192, rec.frameWidth) ||
                !parseWhole(w[2], 64, 8192, rec.frameHeight))
                return fail("frame wants a width and a height of 64 to 8192 pixels");
            frame = true;
            continue;
        }
        if (!clock || !frame) return fail("clock-start and frame come before the inputs");
        if (w[0] == "end") {
            int f = 0;
            // With the last input at frame 120, "end 120" passes and "end 119" is refused.
            if (w.size() != 2 || !parseWhole(w[1], lastFrame, INT32_MAX, f))
                return fail("end wants the frame count, not before the last input");
            rec.endFrame = f;
            continue;
        }
        RecordedInput in;
        // Several inputs may share a frame, but none may go back to an earlier one.
        if (w.size() < 2 || !parseWhole(w[0], lastFrame, INT32_MAX, in.frame))
            return fail("an input starts with its frame, in order");
        bool known = false;
        for (const auto& [kind, name] : kKindNames) {
            if (name == w[1]) {
                in.kind = kind;
                known = true;
            }
        }
        if (!known) return fail("unknown input \"" + std::string(w[1]) + "\"");
        if (isTouch(in.kind)) {
            // The first two words are the frame and the kind, so one finger makes 5 words, two
            // make 8, and 6 or 7 are refused.
            if (w.size() < 5 || (w.size() - 2) % 3 != 0)
                return fail("a touch event wants ID X Y for each finger");
            for (size_t i = 2; i < w.size(); i += 3) {
                int id = 0;
                trellis::Vec2 p;
                if (!parseWhole(w[i], 0, INT32_MAX, id) || !parseCoordinate(w[i + 1], p.x) ||
                    !parseCoordinate(w[i + 2], p.y))
                    return fail("a finger is a whole id and two finite coordinates");
                in.fingers.push_back({id, p});
            }
        } else if (w.size() != 2) {
            return fail(std::string(w[1]) + " takes nothing more");
        }
        lastFrame = in.frame;
        rec.inputs.push_back(std::move(in));
    }
    if (!header || !clock || !frame) {
        ++lineNo;
        return fail("the recording ends before its header is whole");
    }
    return rec;
}

InputRecorder::InputRecorder(const std::string& path, int64_t clockStartUs, int frameWidth,
                             int frameHeight) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        trellis::logErrorf("headless", "cannot record the inputs to %s: %s", path.c_str(),
                           std::strerror(errno));
        return;
    }
    line("pomaria-inputs 1");
    line("clock-start " + std::to_string(clockStartUs));
    line("frame " + std::to_string(frameWidth) + " " + std::to_string(frameHeight));
}

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

void InputRecorder::line(const std::string& text) {
    // After a failed open, or once finish has run, writes do nothing.
    if (!file_) return;
    if (std::fprintf(file_, "%s\n", text.c_str()) < 0 || std::fflush(file_) != 0) failed_ = true;
}

void InputRecorder::record(const RecordedInput& input) {
    line(format_recorded_input(input));
}

bool InputRecorder::finish(int frames) {
    line("end " + std::to_string(frames));
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    // Keeps the destructor from closing the file a second time; ok() is false from here on.
    file_ = nullptr;
    return closed && !failed_;
}

}  // namespace pomaria::host
