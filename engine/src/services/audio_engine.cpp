/*
 * Routes sound calls to one installed engine, or to a recording engine when none is installed. The
 * recording engine plays nothing: it appends each call to events_ and tracks which music would be
 * playing and whether it is paused.
 */
#include "trellis/services/audio_engine.h"

namespace trellis {

namespace {
// Holds a pointer without owning it, so an installed engine must outlive its installation.
AudioEngine*& installed() {
    static AudioEngine* engine = nullptr;
    return engine;
}
}  // namespace

AudioEngine::~AudioEngine() = default;

void RecordingAudioEngine::playEffect(std::string_view file) {
    events_.push_back({AudioCall::PlayEffect, std::string(file), false});
}

void RecordingAudioEngine::playBackgroundMusic(std::string_view file, bool loop) {
    events_.push_back({AudioCall::PlayMusic, std::string(file), loop});
    musicFile_ = file;
    // An empty file name is logged like any other but leaves no music to pause.
    hasMusic_ = !file.empty();
    paused_ = false;
}

void RecordingAudioEngine::pauseBackgroundMusic() {
    events_.push_back({AudioCall::PauseMusic, {}, false});
    // Pausing without music is logged yet leaves paused_ false.
    if (hasMusic_) paused_ = true;
}

void RecordingAudioEngine::resumeBackgroundMusic() {
    events_.push_back({AudioCall::ResumeMusic, {}, false});
    paused_ = false;
}

void RecordingAudioEngine::stopBackgroundMusic() {
    events_.push_back({AudioCall::StopMusic, {}, false});
    musicFile_.clear();
    hasMusic_ = false;
    paused_ = false;
}

void RecordingAudioEngine::end() {
    events_.push_back({AudioCall::End, {}, false});
    musicFile_.clear();
    hasMusic_ = false;
    paused_ = false;
}

std::vector<std::string> RecordingAudioEngine::effectsPlayed() const {
    std::vector<std::string> files;
    for (const auto& e : events_) {
        if (e.call == AudioCall::PlayEffect) files.push_back(e.file);
    }
    return files;
}

AudioEngine& audioEngine() {
    AudioEngine* engine = installed();
    return engine ? *engine : recordingAudioEngine();
}

RecordingAudioEngine& recordingAudioEngine() {
    static RecordingAudioEngine engine;
    return engine;
}

// Null brings back the recording engine.
void setAudioEngine(AudioEngine* engine) {
    installed() = engine;
}

// Remembering the previous engine lets scopes nest, provided they end in reverse order.
ScopedAudioEngine::ScopedAudioEngine(AudioEngine& engine) : previous_(installed()) {
    installed() = &engine;
}

ScopedAudioEngine::~ScopedAudioEngine() {
    installed() = previous_;
}

}  // namespace trellis
