// The desktop's audio back end: sound effects and background music through SDL2_mixer, which
// mixes on its own thread; the engine's calls stay on the engine thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "trellis/services/audio_engine.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace pomaria::host {

/// Plays resources by name (resolved through the engine's file utilities). Sounds that cannot
/// be found or decoded are reported once in the log and skipped.
class MixerAudioEngine final : public trellis::AudioEngine {
public:
    MixerAudioEngine();
    ~MixerAudioEngine() override;

    /// True when the audio device opened.
    bool isOpen() const { return open_; }

    void playEffect(std::string_view file) override;
    void playBackgroundMusic(std::string_view file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void end() override;

private:
    bool ensureOpen();
    Mix_Chunk* effect(std::string_view file);

    bool open_ = false;
    bool failed_ = false;  // the device could not be opened; not tried again until end()
    std::map<std::string, Mix_Chunk*, std::less<>> effects_;  // owned; null marks a failed load
    Mix_Music* music_ = nullptr;                              // owned
};

}  // namespace pomaria::host
