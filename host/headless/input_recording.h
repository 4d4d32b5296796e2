// Recordings of a headless run's inputs: every touch event, back key, background and
// foreground the driver sends, each with the number of frames stepped before it, and the
// clock start and frame size the run began with. A recording is text, one input a line:
//
//     pomaria-inputs 1
//     clock-start US            microseconds since 1970 at the clock's zero
//     frame W H                 the frame size in pixels
//     F down|move|up|cancel ID X Y [ID X Y ...]   one touch event, design points
//     F back|background|foreground
//     end F                     written when the run ends: the frames it stepped
//
// Coordinates are written with nine significant digits, so floats read back exactly. A
// recording without its end line was cut short (the run stopped or was killed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trellis/base/geometry.h"

namespace pomaria::host {

/// One input of a recording.
struct RecordedInput {
    enum class Kind { Down, Move, Up, Cancel, Back, Background, Foreground };
    int frame = 0;  ///< frames stepped before the input was sent
    Kind kind = Kind::Down;
    std::vector<std::pair<int, trellis::Vec2>> fingers;  ///< touch events only
};

/// A whole recording as read back.
struct Recording {
    int64_t clockStartUs = 0;
    int frameWidth = 720;
    int frameHeight = 1280;
    std::vector<RecordedInput> inputs;
    std::optional<int> endFrame;  ///< absent when the recording was cut short
};

/// The recording's line of one input (no line feed).
std::string format_recorded_input(const RecordedInput& input);

/// Reads a recording's text; on a malformed line returns nothing and sets error to the line's
/// number and what is wrong. Inputs must come in frame order.
std::optional<Recording> parse_recording(std::string_view text, std::string& error);

/// Writes a recording to a file as the run goes, a line at a time (flushed, so a run that is
/// killed leaves every input sent before).
class InputRecorder {
public:
    /// Opens path for writing and writes the header; ok() tells whether it could.
    InputRecorder(const std::string& path, int64_t clockStartUs, int frameWidth, int frameHeight);
    /// Closes the file (without an end line unless finish ran).
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    /// True when the file is open and every write so far succeeded.
    bool ok() const { return file_ != nullptr && !failed_; }
    /// Appends one input.
    void record(const RecordedInput& input);
    /// Appends the end line with the frames the run stepped and closes the file; false when a
    /// write failed along the way.
    bool finish(int frames);

private:
    void line(const std::string& text);

    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace pomaria::host
