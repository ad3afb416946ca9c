// The audio device over SDL's audio queue.
#include "platform/audio.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr int kRate = 44100;
constexpr Uint16 kFrames = 1024;
constexpr Uint32 kMaxQueued = 35280;  // 200 ms of 44100 Hz stereo s16

SDL_AudioDeviceID g_device = 0;

}  // namespace

// Opens the default device and starts it playing from its queue.
bool Audio_Start(bool mute) noexcept {
    if (mute || g_device) return g_device != 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;  // silent, no message
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = kFrames;
    want.callback = nullptr;  // fed by SDL_QueueAudio
    SDL_AudioSpec have{};
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device == 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

// Closes the device and quits SDL's audio.
void Audio_Stop() noexcept {
    if (g_device) SDL_CloseAudioDevice(g_device);
    g_device = 0;
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The open device, 0 = none.
std::uint32_t Audio_Device() noexcept { return g_device; }

// Queues a mixed block unless 200 ms are already waiting.
void Audio_Sink(const std::int16_t* frames, std::uint32_t count) noexcept {
    if (g_device == 0 || SDL_GetQueuedAudioSize(g_device) > kMaxQueued) return;
    SDL_QueueAudio(g_device, frames, count * 4);
}
