/*
 * Plays named sound effects and one piece of background music through SDL2_mixer. Both play calls
 * go through ensureOpen, so a device closed by end() opens again with the next sound. Loaded
 * effects stay in a map until end(), while starting music replaces the piece loaded before. Sounds
 * are halted and freed before the mixer closes, and the SDL audio subsystem is released last.
 */
#include "desktop/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"

namespace pomaria::host {

namespace {
constexpr const char* kTag = "audio";
}

MixerAudioEngine::MixerAudioEngine() {
    ensureOpen();
}

MixerAudioEngine::~MixerAudioEngine() {
    end();
}

bool MixerAudioEngine::ensureOpen() {
    if (open_) return true;
    // Without a device every sound would retry and log again: try once until end().
    if (failed_) return false;
    failed_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        trellis::logErrorf(kTag, "no audio device: %s", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        trellis::logErrorf(kTag, "cannot open the mixer: %s", Mix_GetError());
        // SDL counts subsystem starts, so the successful start above has to be undone here, or
        // audio would stay initialised.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(16);
    open_ = true;
    failed_ = false;
    return true;
}

Mix_Chunk* MixerAudioEngine::effect(std::string_view file) {
    auto it = effects_.find(file);
    if (it != effects_.end()) return it->second;
    std::string path = trellis::FileUtils::shared().fullPathFor(file);
    Mix_Chunk* chunk = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
    if (!chunk)
        trellis::logErrorf(kTag, "cannot play sound \"%.*s\"", static_cast<int>(file.size()),
                           file.data());
    // A null chunk is stored as well, so a missing sound is looked up and logged once, not at each
    // play.
    effects_.emplace(std::string(file), chunk);
    return chunk;
}

void MixerAudioEngine::playEffect(std::string_view file) {
    if (!ensureOpen()) return;
    if (Mix_Chunk* chunk = effect(file)) Mix_PlayChannel(-1, chunk, 0);
}

void MixerAudioEngine::playBackgroundMusic(std::string_view file, bool loop) {
    if (!ensureOpen()) return;
    stopBackgroundMusic();
    std::string path = trellis::FileUtils::shared().fullPathFor(file);
    music_ = path.empty() ? nullptr : Mix_LoadMUS(path.c_str());
    if (!music_) {
        trellis::logErrorf(kTag, "cannot play music \"%.*s\"", static_cast<int>(file.size()),
                           file.data());
        return;
    }
    // For music, -1 loops without end and 1 plays through once; the 0 given to Mix_PlayChannel
    // means no repeats.
    Mix_PlayMusic(music_, loop ? -1 : 1);
}

void MixerAudioEngine::pauseBackgroundMusic() {
    if (open_ && music_) Mix_PauseMusic();
}

void MixerAudioEngine::resumeBackgroundMusic() {
    if (open_ && music_) Mix_ResumeMusic();
}

void MixerAudioEngine::stopBackgroundMusic() {
    if (!open_) return;
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

bool MixerAudioEngine::isBackgroundMusicPlaying() const {
    // A paused piece still counts as playing for Mix_PlayingMusic, hence the second test.
    return open_ && music_ && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void MixerAudioEngine::end() {
    // Cleared before the open_ test, so end() also permits a new attempt after a failed open.
    failed_ = false;
    if (!open_) return;
    stopBackgroundMusic();
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : effects_)
        if (chunk) Mix_FreeChunk(chunk);
    effects_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

}  // namespace pomaria::host
