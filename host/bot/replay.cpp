/*
 * Feeds a parsed recording's inputs into a new game in step with its frame counter. The recording
 * is read and checked before the game is built, so a bad file fails early. Each input waits until
 * the counter reaches its frame, and a complete recording then runs on to its end frame. The
 * result line is printed even when the game did not launch, with the inputs sent so far.
 */
#include "bot/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "headless/input_recording.h"
#include "script/headless_game.h"

namespace pomaria::host {

int runReplay(const ReplayOptions& o) {
    std::ifstream in(o.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pomaria: cannot read the recording %s: %s\n", o.file.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const std::optional<Recording> rec = parse_recording(text.str(), error);
    if (!rec) {
        std::fprintf(stderr, "pomaria: %s is no recording of inputs: %s\n", o.file.c_str(),
                     error.c_str());
        return 1;
    }
    std::FILE* out = keepStandardOutput();
    if (!out) return 1;
    useRunFolders(o.shots);
    int status = 1;
    {
        HeadlessGame game(rec->frameWidth, rec->frameHeight, rec->clockStartUs);
        HeadlessDriver& driver = game.driver();
        if (o.render) driver.enableRendering();
        // Counts inputs really delivered, so after an early stop sent + 1 is the one-based number
        // of the first input left over.
        size_t sent = 0;
        if (game.launched() && game.startRecording(o.record)) {
            status = 0;
            for (const RecordedInput& input : rec->inputs) {
                // Inputs of one frame go out back to back: with frames 10, 10 and 14, two are sent
                // together and four more frames run before the third.
                while (driver.framesStepped() < input.frame && driver.stepFrame()) {
                }
                // Stepping can stop short of the frame, or the game can end exactly on it; either
                // way this input is not sent.
                if (driver.framesStepped() < input.frame || driver.hasEnded()) break;
                driver.sendInput(input);
                ++sent;
            }
            // A recording cut short stops after its last input: nothing is made up after it.
            if (rec->endFrame)
                while (driver.framesStepped() < *rec->endFrame && driver.stepFrame()) {
                }
            if (sent < rec->inputs.size()) {
                std::fprintf(stderr, "pomaria: the game ended before input %zu of the recording\n",
                             sent + 1);
                status = 1;
            }
        }
        std::fprintf(out, "{\"replayed\":%zu,\"frames\":%d,\"cut\":%s}\n", sent,
                     driver.framesStepped(), rec->endFrame ? "false" : "true");
        if (!game.saveLastFrame(o.shots) || !game.finishRecording()) status = 1;
    }
    std::fclose(out);
    return status;
}

}  // namespace pomaria::host
