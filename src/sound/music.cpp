// Music streams, the voice-over, the room sound table and the per-pass tick.
#include "sound/music.h"

#include "state/game_state.h"
#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "audio/mixer.h"
#include "sound/fade.h"
#include "sound/sound_effects.h"

namespace {

constexpr i16 kFullLevel = 127;
constexpr i16 kDuckMusicLevel = 90;
constexpr i16 kDuckEffectLevel = 50;
constexpr u32 kVoiceCheckFrames = 29;        // the line is checked when the counter exceeds this
constexpr u32 kVoiceNameBytes = 40;          // the line's name on the scratch stack
constexpr u32 kDoorArea = 9, kDoorRoom = 8;  // bytes of the door record
constexpr u32 kDoorRecordBytes = 14;

// Where each area's records start in GameState, where its defaults lie in
// the data image, and how many rooms its table holds.
constexpr u32 kAreaOffset[kSoundAreas] = {0x138C, 0x13A4, 0x13E8, 0x1400, 0x141C,
                                          0x144C, 0x1460, 0x1484, 0x14A4, 0x14D4};
constexpr GuestAddr kAreaDefaults[kSoundAreas] = {0x704014, 0x70402C, 0x704070, 0x704088, 0x7040A4,
                                                  0x7040D4, 0x7040E8, 0x70410C, 0x70412C, 0x70415C};
constexpr u32 kAreaRooms[kSoundAreas] = {6, 17, 6, 7, 12, 5, 9, 8, 12, 6};

// The default records, music code and stream mask of each room in order.
VSN_IMAGE_TABLES(sound_music) {
    b.halves(kAreaDefaults[0], {0x0003, 0x82, 0x1400, 0x20, 0x1200, 0x00, 0x0900, 0x01, 0x0100, 0x05, 0x0005, 0x41});
    b.halves(kAreaDefaults[1], {0x0003, 0x82, 0x0001, 0x07, 0x0001, 0x07, 0x0001, 0x07, 0x0001, 0x07, 0x0001, 0x07,
                                0x0002, 0x02, 0x0000, 0x07, 0x0000, 0x07, 0x0000, 0x07, 0x0000, 0x07, 0x0000, 0x07,
                                0x0006, 0x07, 0x0800, 0x01, 0x0800, 0x01, 0x0800, 0x03, 0x0000, 0x07});
    b.halves(kAreaDefaults[2], {0x0E00, 0x00, 0xFFFF, 0x00, 0xFFFF, 0x00, 0x0900, 0x01, 0xFFFF, 0x00, 0x1100, 0x00});
    b.halves(kAreaDefaults[3],
             {0xFFFF, 0x00, 0x0900, 0x01, 0x1000, 0x00, 0x0A00, 0x00, 0x0A00, 0x00, 0x0A00, 0x00, 0x0A00, 0x00});
    b.halves(kAreaDefaults[4], {0xFFFF, 0x00, 0xFFFF, 0x00, 0x0301, 0x01, 0x1A00, 0x41, 0x1A00, 0x61, 0x1A00, 0x61,
                                0x1A01, 0x01, 0x1600, 0x02, 0x0400, 0x83, 0x0400, 0x84, 0x0400, 0x84, 0x0400, 0x84});
    b.halves(kAreaDefaults[5], {0xFFFF, 0x00, 0xFFFF, 0x00, 0x1700, 0x00, 0x1800, 0x00, 0x1900, 0x00});
    b.halves(kAreaDefaults[6], {0x0100, 0x07, 0x0100, 0x07, 0x0100, 0x07, 0x0100, 0x07, 0x0100, 0x07, 0xFFFF, 0x00,
                                0xFFFF, 0x00, 0xFFFF, 0x00, 0xFFFF, 0x00});
    b.halves(kAreaDefaults[7], {0x0200, 0x01, 0x0201, 0x01, 0x0202, 0x21, 0x0202, 0x21, 0x0202, 0x21, 0x0202, 0x21,
                                0x0203, 0x01, 0x0203, 0x01});
    b.halves(kAreaDefaults[8], {0x0005, 0x41, 0x0005, 0x81, 0x0005, 0x81, 0x0005, 0x03, 0x0005, 0x03, 0x0004, 0x03,
                                0x0004, 0xC0, 0x0004, 0xC0, 0x0600, 0x01, 0x0601, 0x01, 0x0601, 0x40, 0x0004, 0xC0});
    b.halves(kAreaDefaults[9], {0x0D00, 0x20, 0x0900, 0x01, 0x0D00, 0x01, 0x0D01, 0x01, 0x0500, 0x01, 0xFFFF, 0x00});
}

// The voice-over name's format, in the string pool.
GuestAddr g_speech_format = 0;
VSN_IMAGE_TABLES(sound_voice) { g_speech_format = b.pool_string("Speech\\%04d.DAT"); }

// The voice-over block.
VoiceOverBlock& Voice() noexcept { return g_ref<VoiceOverBlock>(kVoiceOver); }

// A byte of OptionSettings.
u8 Option(u32 field) noexcept { return Gs().options[field]; }

// level x music volume option / 15, signed.
i32 MusicLevel(i32 level) noexcept { return level * static_cast<i32>(Option(kOptMusicVolume)) / 15; }

// The channel of a routine's argument, or nullptr outside 0..3.
StreamChannel* Channel(i32 n) noexcept {
    return n >= 0 && static_cast<u32>(n) < kStreamChannelCount ? &Stream_Channel(static_cast<u32>(n)) : nullptr;
}

// A channel that holds a source and has been started.
bool Playing(const StreamChannel& c) noexcept { return c.source != 0 && c.active; }

// Fades a channel out to 0 at 4 per frame, halting it there.
void FadeOut(StreamChannel& c) noexcept {
    c.fade_flags = kFadeAndStop;
    c.fade_step = 4;
    c.fade_target = 0;
}

// Frees a heap block; an address that is no real heap block is left alone
// (scripts may leave anything in a source word).
void FreeIfBlock(GuestAddr a) noexcept {
    if (Crt_IsBlock(a)) Crt_free(a);
}

// One stream channel's fade step and volume.
void StepStream(u32 n) noexcept {
    StreamChannel& c = Stream_Channel(n);
    if (Fade_Step(c, FadeFall::kEnds)) Strm_Halt(static_cast<i32>(n));
    Mix_StrmSetVolume(c.slot, MusicLevel(c.level));
}

// Effect channels whose voice plays and that are not already fading out
// with a stop.
bool EffectAudible(const EffectChannel& e) noexcept {
    return e.in_use && Mix_IsPlaying(e.voice) && !(e.fade_flags & kFadeAndStop);
}

// The destination door record of the door being passed, or 0 when there is
// none to read (the door routines report themselves while they are missing).
GuestAddr DoorDestination() noexcept {
    const GuestAddr d = RoutineCall(rid::Door_Dest, 0);
    if (d < kGuestLow || d > kGuestEnd - kDoorRecordBytes) return 0;
    return d;
}

}  // namespace

// The record of stream channel n.
StreamChannel& Stream_Channel(u32 n) noexcept { return g_ref<StreamChannel>(StreamChannelAddr(n)); }

// Stream fades, effect channels, voice-over check.
void Snd_Tick() noexcept {
    for (u32 n = 0; n < kStreamChannelCount; ++n) {
        const StreamChannel& c = Stream_Channel(n);
        if (Playing(c) && (FixesOn() || c.fade_flags != 0)) StepStream(n);
    }
    Se_TickChannels();
    if (!Flag_Check(kVoiceGroup, kVoiceBit)) return;
    VoiceOverBlock& v = Voice();
    if (static_cast<u32>(++v.frames) > kVoiceCheckFrames) {
        v.frames = 0;
        if (!Mix_IsPlaying(v.slot)) Voice_Stop();
    }
}

// An idle channel starts at full level; a channel fading to a halt rises again.
void Strm_Start(i32 channel) noexcept {
    StreamChannel* c = Channel(channel);
    if (!c || c->source == 0 || Flag_Check(kMusicOffGroup, kMusicOffBit)) return;
    if (!c->active) {
        c->fade_flags = 0;
        c->fade_step = 0;
        c->level = kFullLevel;
        c->fade_target = kFullLevel;
        c->active = 1;
        Mix_StrmPlay(c->slot);
        Mix_StrmSetVolume(c->slot, MusicLevel(kFullLevel));
    } else if (c->fade_flags & kFadeAndStop) {
        c->fade_flags = 2;
        c->fade_step = 5;
        c->fade_target = kFullLevel;
    }
}

// Channels by the low eight bits of a mask.
void Strm_StartMask(u32 mask) noexcept {
    for (u32 i = 0; i < 8; ++i)
        if (mask & (1u << i)) Strm_Start(static_cast<i32>(i & 3));
}

// Stores the fade of a playing channel.
void Strm_SetFade(i32 channel, i32 step, i32 target, i32 flags) noexcept {
    StreamChannel* c = Channel(channel);
    if (!c || !Playing(*c)) return;
    c->fade_flags = static_cast<u8>(flags);
    c->fade_step = static_cast<u8>(step);
    c->fade_target = static_cast<i16>(target);
}

// Stops a playing channel and silences its stream.
void Strm_Halt(i32 channel) noexcept {
    StreamChannel* c = Channel(channel);
    if (!c || !Playing(*c)) return;
    c->active = 0;
    c->fade_step = 0;
    c->fade_flags = 0;
    c->level = 0;
    c->fade_target = 0;
    Mix_StrmStop(c->slot);
    Mix_StrmSetVolume(c->slot, 0);
}

// Halts the four channels.
void Strm_HaltAll() noexcept {
    for (u32 n = 0; n < kStreamChannelCount; ++n) Strm_Halt(static_cast<i32>(n));
}

// Frees the channel's stream and source and zeroes the record.
void Snd_FreeStream(i32 channel) noexcept {
    StreamChannel* c = Channel(channel);
    if (!c || c->source == 0) return;
    Mix_StrmFree(c->slot);
    FreeIfBlock(c->source);
    *c = StreamChannel{};
}

// Everything that sounds fades out and stops.
void Snd_FadeAll() noexcept {
    for (u32 n = 0; n < kStreamChannelCount; ++n)
        if (Playing(Stream_Channel(n))) FadeOut(Stream_Channel(n));
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        EffectChannel& e = Effect_Channel(n);
        if (!e.in_use) continue;
        e.fade_flags = kFadeAndStop;
        e.fade_step = 4;
        e.fade_target = 0;
    }
}

// When the destination's music differs from the current one only in its low
// byte, a channel keeps playing when both its bits (c and c + 4) of the
// destination's mask are set; otherwise every stream fades. Every playing
// effect fades out too. Without a destination record every stream fades.
void Snd_LeaveRoom() noexcept {
    const GuestAddr door = DoorDestination();
    bool same_music = false;
    u16 mask = 0;
    if (door != 0) {
        const RoomSound& dest = g_ref<RoomSound>(Room_SoundSlot(g_u8(door + kDoorArea), g_u8(door + kDoorRoom)));
        same_music = (dest.music ^ g_u16(kMusicCode)) < 256;
        mask = dest.mask;
    }
    for (u32 n = 0; n < kStreamChannelCount; ++n) {
        StreamChannel& c = Stream_Channel(n);
        if (!Playing(c)) continue;
        const bool keep = same_music && (mask & (1u << n)) && (mask & (1u << (n + 4)));
        if (!keep) FadeOut(c);
    }
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        EffectChannel& e = Effect_Channel(n);
        if (!EffectAudible(e)) continue;
        e.fade_flags = kFadeAndStop;
        e.fade_step = 4;
        e.fade_target = 0;
    }
}

// Streams aiming above 90 drop to 90 at 1 per frame, their target kept for
// Snd_Unduck; playing effects drop to 50 at 4 per frame.
void Snd_Duck() noexcept {
    for (u32 n = 0; n < kStreamChannelCount; ++n) {
        StreamChannel& c = Stream_Channel(n);
        c.saved = -1;
        if (c.fade_target > kDuckMusicLevel && !(c.fade_flags & kFadeAndStop)) {
            c.saved = c.fade_target;
            Strm_SetFade(static_cast<i32>(n), 1, kDuckMusicLevel, 1);
        }
    }
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (EffectAudible(Effect_Channel(n))) Snd_SetFade(static_cast<i32>(n), 4, kDuckEffectLevel, 1);
}

// Ducked streams rise back to their saved target at 2 per frame; playing
// effects rise to 127 at 4 per frame.
void Snd_Unduck() noexcept {
    for (u32 n = 0; n < kStreamChannelCount; ++n) {
        const StreamChannel& c = Stream_Channel(n);
        if (c.saved != -1) Strm_SetFade(static_cast<i32>(n), 2, c.saved, 2);
    }
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (EffectAudible(Effect_Channel(n))) Snd_SetFade(static_cast<i32>(n), 4, kFullLevel, 2);
}

// Effect voices in use and started streams (a channel without a source is
// left alone, as by every routine).
void Snd_PauseAll() noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (Effect_Channel(n).in_use) Mix_Pause(Effect_Channel(n).voice);
    for (u32 n = 0; n < kStreamChannelCount; ++n)
        if (Playing(Stream_Channel(n))) Mix_StrmPause(Stream_Channel(n).slot);
}

// Undoes Snd_PauseAll.
void Snd_ResumeAll() noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (Effect_Channel(n).in_use) Mix_Resume(Effect_Channel(n).voice);
    for (u32 n = 0; n < kStreamChannelCount; ++n)
        if (Playing(Stream_Channel(n))) Mix_StrmResume(Stream_Channel(n).slot);
}

// Stops a loaded line, reads "Speech\%04d.DAT" whole into a heap block and
// plays it on voice slot 0. A file that cannot be opened or that the heap
// cannot hold plays nothing and leaves flag (2,0) clear.
void Voice_Play(i32 type, i32 n) noexcept {
    if (Flag_Check(kVoiceGroup, kVoiceBit)) Voice_Stop();
    const GuestAddr name = Scratch_Alloc(kVoiceNameBytes);
    Guest_Sprintf1(name, g_speech_format, static_cast<u32>(n));
    const i32 file = Disc_Open(name);
    Scratch_Free(kVoiceNameBytes);
    if (file < 0) return;
    const u64 size = Disc_Size(file);
    // A file the heap cannot hold plays nothing, whatever its size.
    const GuestAddr block = size <= 0xFFFFFFFFu ? Crt_malloc(static_cast<u32>(size)) : 0;
    if (block == 0) {
        Disc_Close(file);
        return;
    }
    const u32 got = Disc_ReadGuest(file, block, static_cast<u32>(size));
    Disc_Close(file);
    VoiceOverBlock& v = Voice();
    v.block = block;
    v.slot = Snd_LoadWavImage(block, got, 1);
    v.frames = 0;
    Mix_Play(v.slot, 0, 0);
    Mix_SetVolume(v.slot, Voice_Volume(type));
    Flag_Set(kVoiceGroup, kVoiceBit, 1);
}

// Frees the line's voice and block (the block word is cleared, so a second
// stop frees nothing) and clears flag (2,0).
void Voice_Stop() noexcept {
    VoiceOverBlock& v = Voice();
    Mix_Stop(v.slot);
    Mix_Free(v.slot);
    FreeIfBlock(v.block);
    v.block = 0;
    Flag_Set(kVoiceGroup, kVoiceBit, 0);
}

// The voice-over level of a line type, scaled by the effect volume option.
i32 Voice_Volume(i32 type) noexcept {
    const i32 base = type == 1 ? 120 : type == 2 ? 127 : 110;
    return static_cast<i32>(Option(kOptEffectVolume)) * base / 15;
}

// The record of a room inside its area's table; rooms beyond it get the
// spare record, so they read no music and their writes land nowhere.
GuestAddr Room_SoundSlot(u32 area, u32 room) noexcept {
    area &= 0xFF;
    room &= 0xFF;
    if (area >= kSoundAreas) return VSN_GS_ADDR(room_sounds);
    if (room >= kAreaRooms[area]) {
        g_ref<RoomSound>(kSpareRoomSound) = RoomSound{kNoMusic, 0};
        return kSpareRoomSound;
    }
    return kGameState + kAreaOffset[area] + 4 * room;
}

// The default records of each area into its part of the table.
void Snd_InitRoomTables() noexcept {
    for (u32 a = 0; a < kSoundAreas; ++a)
        g_write(kGameState + kAreaOffset[a], g_ptr(kAreaDefaults[a]), 4 * kAreaRooms[a]);
}

// The current room's channels start.
void Room_SoundInit() noexcept {
    const RoomSound& r = g_ref<RoomSound>(Room_SoundSlot(Gs().stage, Gs().room));
    Strm_StartMask(r.mask);
}

// A new code that shares the current code's upper byte is recorded with bit
// 3 set; 0xFFFF (no music) records nothing.
u32 Snd_RoomMusic() noexcept {
    const RoomSound& r = g_ref<RoomSound>(Room_SoundSlot(Gs().stage, Gs().room));
    const u16 c = r.music;
    if (c == kNoMusic) return kNoMusic;
    const u16 current = g_u16(kMusicCode);
    if (c == current) return current;
    const u16 code = (c >> 8) == (current >> 8) ? static_cast<u16>(c | 8) : c;
    g_set_u16(kMusicPrevCode, current);
    g_set_u16(kMusicCode, code);
    return code;
}

// Areas 0..3 are their own sections, area 4 splits in two (rooms 7..10 are
// section 5), later areas move up by one.
u32 Area_SoundArea(u32 area, u32 room) noexcept {
    area &= 0xFF;
    room &= 0xFF;
    if (area < 4) return area;
    if (area == 4) return room >= 7 && room <= 10 ? 5 : 4;
    return area + 1;
}
