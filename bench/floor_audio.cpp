// The floor of the game's sound: the device opened as the game opens it
// (48 kHz, 16-bit, mono) at 128 frames, a callback that counts the timer
// tick in samples and plays a square wave that changes at each tick, for
// SECS seconds. Its timing is read by present_log.so, as the game's is.
//   floor_audio [SECS] [FRAMES]
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRate = 48000;
constexpr int64_t kPitHz = 1193182, kTickDivisor = 65536;
int64_t sinceTick = 0;  // in 1/kPitHz of a sample
int64_t ticks = 0;
int phase = 0;

void Render(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < length / 2; ++i) {
        sinceTick += kPitHz;
        if (sinceTick >= kRate * kTickDivisor) sinceTick -= kRate * kTickDivisor, ++ticks;
        const int period = 48 + static_cast<int>(ticks % 8) * 8;
        phase = (phase + 1) % period;
        out[i] = phase < period / 2 ? 4000 : -4000;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5, frames = argc > 2 ? std::atoi(argv[2]) : 128;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return std::fprintf(stderr, "floor_audio: %s\n", SDL_GetError()), 1;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(frames);
    want.callback = &Render;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return std::fprintf(stderr, "floor_audio: %s\n", SDL_GetError()), 1;
    SDL_PauseAudioDevice(device, 0);
    SDL_Delay(static_cast<Uint32>(seconds) * 1000);
    SDL_CloseAudioDevice(device);
    std::printf("floor_audio driver %s frames %d ticks %lld\n", SDL_GetCurrentAudioDriver(), have.samples,
                static_cast<long long>(ticks));
    SDL_Quit();
    return 0;
}
