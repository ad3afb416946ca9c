// Guest fixtures for the game's sound routines: effect descriptors, a bank
// built in a heap block with real WAV voices, objects, the camera block and
// the options; every test starts from a fresh guest machine and mixer.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/mixer.h"
#include "gfx/core/motion_math.h"
#include "guest/fixes_on.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "support/mixer_fixture.h"

namespace sound_test {

// Test records below the heap, where no game table of these tests lies.
inline constexpr GuestAddr kObjectA = 0x610000;
inline constexpr GuestAddr kObjectB = 0x611000;
inline constexpr GuestAddr kZoneTable = 0x612000;
inline constexpr GuestAddr kNotHeap = 0x613000;  // data that is no heap block

// One entry of a fixture bank.
struct EntrySpec {
    u32 list, index;
    u8 wave, loop, level, pan;
    u32 rate = 0;
};

// Writes the descriptor of an effect id.
inline void SetDescriptor(u32 id, u8 bank, u8 list, u8 first, u8 extra = 0, bool fixed = false) {
    SeDescriptor d{};
    d.flags = static_cast<u8>((fixed ? 2 : 0) | (extra << 2));
    d.bank = bank;
    d.list = list;
    d.entry = static_cast<u8>(first << 4);
    g_ref<SeDescriptor>(SeDescriptorAddr(id)) = d;
}

// A short mono tone, long enough to keep playing for a few passes.
inline std::vector<u8> ToneWav(u32 frames = 4000, double freq = 440.0) {
    return MonoWav(audio_makers::TonePcm(22050, 1, frames, {freq}, 8000.0), 22050);
}

// Builds bank n in a heap block: entries as given, waves 1..waves.size() in
// the wave table (record w holds wave w), each loaded into a mixer voice as
// the loader does. Returns the block.
inline GuestAddr MakeBank(u32 n, const std::vector<EntrySpec>& entries, const std::vector<std::vector<u8>>& waves,
                          u32 min_size = 512) {
    u32 size = min_size;
    std::vector<u32> offsets;
    for (const auto& w : waves) {
        offsets.push_back(size);
        size += static_cast<u32>(w.size() + 15) & ~15u;
    }
    const GuestAddr block = Crt_malloc(size);
    EXPECT_NE(block, 0u);
    g_fill(block, 0, size);
    for (const EntrySpec& e : entries) {
        const GuestAddr a = block + (e.list * 16 + e.index) * 8;
        g_ref<BankEntry>(a) = BankEntry{e.wave, e.loop, e.level, e.pan, e.rate};
    }
    for (u32 w = 0; w < waves.size(); ++w) {
        const GuestAddr image = block + offsets[w];
        g_write(image, waves[w].data(), static_cast<u32>(waves[w].size()));
        WaveRecord& r = g_ref<WaveRecord>(block + kBankWaveTable + 8 * (w + 1));
        r.offset = offsets[w];
        r.voice = Snd_LoadWavImage(image, static_cast<u32>(waves[w].size()), 0);
    }
    g_ref<SoundBankSlot>(SoundBankAddr(n)) = SoundBankSlot{block, block + kBankWaveTable};
    return block;
}

// The voice of wave w of bank n.
inline i32 WaveVoiceOf(u32 n, u32 w) {
    return g_ref<WaveRecord>(g_ref<SoundBankSlot>(SoundBankAddr(n)).waves + 8 * w).voice;
}

// Places an object record.
inline void PlaceObject(GuestAddr obj, i16 x, i16 y, i16 z, u8 kind = 0, i16 floor = 0) {
    g_set_i16(obj + kObjPosition, x);
    g_set_i16(obj + kObjPosition + 2, y);
    g_set_i16(obj + kObjPosition + 4, z);
    g_set_u8(obj + kObjKind, kind);
    g_set_i16(obj + kObjFloor, floor);
}

// The camera's eye and yaw.
inline void SetCamera(i16 x, i16 y, i16 z, u16 yaw) {
    g_set_i16(VSN_GS_ADDR(camera_eye), x);
    g_set_i16(VSN_GS_ADDR(camera_eye) + 2, y);
    g_set_i16(VSN_GS_ADDR(camera_eye) + 4, z);
    g_set_u16(VSN_GS_ADDR(camera_yaw), yaw);
}

// OptionSettings: stereo, music volume, effect volume.
inline void SetOptions(u8 stereo, u8 music, u8 effects) {
    g_set_u8(VSN_GS_ADDR(options) + kOptStereo, stereo);
    g_set_u8(VSN_GS_ADDR(options) + kOptMusicVolume, music);
    g_set_u8(VSN_GS_ADDR(options) + kOptEffectVolume, effects);
}

// The indices of the channels in use.
inline std::vector<u32> ChannelsInUse() {
    std::vector<u32> v;
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (Effect_Channel(n).in_use) v.push_back(n);
    return v;
}

// A fresh mixer and one sound bank whose single entry answers every effect
// id of `ids` with a real voice: the channels then tell which ids sounded
// (TakeSounds). A test that calls it runs Mix_Reset in its TearDown.
inline void AnswerEffects(const std::vector<u32>& ids) {
    Mix_Reset();
    SetOptions(1, 15, 15);
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    for (u32 id : ids) SetDescriptor(id, 0, 1, 0);
}

// The effect ids of the channels in use, sorted; the channels are freed.
inline std::vector<u32> TakeSounds() {
    std::vector<u32> ids;
    for (u32 n : ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
    std::sort(ids.begin(), ids.end());
    g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
    return ids;
}

// Loads a WAV image kept in a heap block into a voice of no bank.
inline i32 LooseVoice(const std::vector<u8>& wav) {
    const GuestAddr block = Crt_malloc(static_cast<u32>(wav.size()));
    g_write(block, wav.data(), static_cast<u32>(wav.size()));
    return Snd_LoadWavImage(block, static_cast<u32>(wav.size()), 0);
}

// The mixer's volume for an effect level, read from a spare voice set to
// that level (the mixer's own law, not a copy of it).
inline i32 EffectVolumeFor(i32 level) {
    const std::vector<u8> wav = ToneWav(16);
    const GuestAddr block = Crt_malloc(static_cast<u32>(wav.size()));
    g_write(block, wav.data(), static_cast<u32>(wav.size()));
    const i32 probe = Snd_LoadWavImage(block, static_cast<u32>(wav.size()), 0);
    Mix_SetVolume(probe, level);
    const i32 v = Mix_VoiceSlot(static_cast<u32>(probe))->volume;
    Mix_Free(probe);
    Crt_free(block);
    return v;
}

class SoundTest : public MixerTest {
   protected:
    void SetUp() override {
        MixerTest::SetUp();
        g_fixes_on = 1;
        SetOptions(1, 15, 15);
        Mix_SetOutput(44100, RecordSink);
    }
    void TearDown() override {
        g_fixes_on = 1;
        MixerTest::TearDown();
    }
};

}  // namespace sound_test
