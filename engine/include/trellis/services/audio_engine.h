// Audio: sound effects by file name and one background music track. The engine calls the
// installed back end; the desktop host installs one that plays through its mixer, and the
// default back end, the recording one, plays nothing and records every command in order so
// that tests can assert which sounds a page played.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trellis {

/// An audio back end. File names are resource names, resolved by the back end.
class AudioEngine {
public:
    virtual ~AudioEngine();
    /// Plays a sound effect once.
    virtual void playEffect(std::string_view file) = 0;
    /// Starts a background track, replacing the current one; loop repeats it until stopped.
    virtual void playBackgroundMusic(std::string_view file, bool loop) = 0;
    /// Pauses the background track (no effect when none plays).
    virtual void pauseBackgroundMusic() = 0;
    /// Resumes a paused background track.
    virtual void resumeBackgroundMusic() = 0;
    /// Stops the background track.
    virtual void stopBackgroundMusic() = 0;
    /// True while a background track plays (not paused, not stopped, not finished).
    virtual bool isBackgroundMusicPlaying() const = 0;
    /// Stops everything and releases the back end's resources; later calls start it again.
    virtual void end() = 0;
};

/// The commands an AudioEngine receives.
enum class AudioCall { PlayEffect, PlayMusic, PauseMusic, ResumeMusic, StopMusic, End };

/// One recorded command; file and loop are set for PlayEffect and PlayMusic only.
struct AudioEvent {
    AudioCall call = AudioCall::PlayEffect;
    std::string file;
    bool loop = false;
    bool operator==(const AudioEvent&) const = default;
};

/// The headless back end: keeps the music state and records every command (queries of
/// isBackgroundMusicPlaying are not recorded). Without real playback a track never finishes
/// by itself, looping or not.
class RecordingAudioEngine : public AudioEngine {
public:
    void playEffect(std::string_view file) override;
    void playBackgroundMusic(std::string_view file, bool loop) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return hasMusic_ && !paused_; }
    void end() override;

    /// Every command since the last clear, oldest first.
    const std::vector<AudioEvent>& events() const { return events_; }
    /// The file names of the effects played, in order.
    std::vector<std::string> effectsPlayed() const;
    /// The current background track ("" when none).
    const std::string& musicFile() const { return musicFile_; }
    /// Forgets the recorded commands (the music state stays).
    void clear() { events_.clear(); }

private:
    std::vector<AudioEvent> events_;
    std::string musicFile_;
    bool hasMusic_ = false;
    bool paused_ = false;
};

/// The installed back end (the process-wide recording one unless another was installed).
AudioEngine& audioEngine();
/// The process-wide recording back end, installed by default.
RecordingAudioEngine& recordingAudioEngine();
/// Installs engine (not owned; it must stay alive while installed); null restores the recording
/// one.
void setAudioEngine(AudioEngine* engine);

/// Installs a back end for the lifetime of this object, then puts the previous one back.
class ScopedAudioEngine {
public:
    explicit ScopedAudioEngine(AudioEngine& engine);
    ~ScopedAudioEngine();
    ScopedAudioEngine(const ScopedAudioEngine&) = delete;
    ScopedAudioEngine& operator=(const ScopedAudioEngine&) = delete;

private:
    AudioEngine* previous_;
};

}  // namespace trellis
