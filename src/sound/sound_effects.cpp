// The sound-effect routines: descriptors, banks, effect channels and fades.
#include "sound/sound_effects.h"

#include <cstring>

#include "audio/mixer.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/fixes_on.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace {

constexpr u32 kFadeOutId = 56;  // the effect with its own silence rules
constexpr GuestAddr kSilentObjectA = 0x5ED1BC;
constexpr GuestAddr kSilentObjectB = 0x5F2C6C;
constexpr GuestAddr kLowestSoundingObject = 0x200000;
constexpr u32 kEntriesPerList = 16;
constexpr u32 kFinishCheckFrames = 29;  // a channel's voice is checked when its age exceeds this
constexpr i32 kCentrePan = 64;
constexpr u32 kInfoWork = 24;  // Se_Play's descriptor work area on the scratch stack
constexpr u32 kPairWork = 8;   // Se_Play's pan and level results

// A byte of OptionSettings.
u8 Option(u32 field) noexcept { return Gs().options[field]; }

// Bank slot n.
SoundBankSlot& Bank(u32 n) noexcept { return g_ref<SoundBankSlot>(SoundBankAddr(n)); }

// The bank data of slot n with its block size, when the slot holds a real
// heap block; entries and wave records are only read inside that block.
struct BankView {
    GuestAddr data = 0;
    GuestAddr waves = 0;
    u32 size = 0;
    bool ok = false;
};
// The view of bank slot n; not ok for a number past 7, an empty slot or data
// that is no live heap block.
BankView ViewBank(u32 n) noexcept {
    BankView v;
    if (n >= kSoundBankCount) return v;
    const SoundBankSlot& s = Bank(n);
    if (s.data == 0 || !Crt_IsBlock(s.data)) return v;
    v.data = s.data;
    v.waves = s.waves;
    v.size = Crt_BlockSize(s.data);
    v.ok = true;
    return v;
}

// True when bytes [a, a + n) lie inside the bank's block.
bool InBank(const BankView& b, GuestAddr a, u32 n) noexcept {
    return a >= b.data && u64{a} + n <= u64{b.data} + b.size;
}

// The guest address of entry (list, index), 0 when it lies outside the block.
GuestAddr EntryAddr(const BankView& b, u32 list, u32 index) noexcept {
    const u64 a = u64{b.data} + (u64{list} * kEntriesPerList + index) * sizeof(BankEntry);
    if (a > 0xFFFFFFFFu || !InBank(b, static_cast<GuestAddr>(a), sizeof(BankEntry))) return 0;
    return static_cast<GuestAddr>(a);
}

// The voice of wave w of the bank: record w of the wave table (w counts from
// 1; 0 ends a run and is never looked up). False for a w of 32 or more, a
// record outside the block or a record without a wave.
bool WaveVoice(const BankView& b, u32 w, i32& voice) noexcept {
    if (w >= kBankWaves) return false;
    const GuestAddr r = b.waves + w * sizeof(WaveRecord);
    if (!InBank(b, r, sizeof(WaveRecord))) return false;
    const WaveRecord& rec = g_ref<WaveRecord>(r);
    if (rec.offset == 0) return false;
    voice = rec.voice;
    return true;
}

// True when the descriptor of id lies inside guest memory.
bool HasDescriptor(u32 id) noexcept {
    return u64{kSeDescriptors} + u64{id} * sizeof(SeDescriptor) + sizeof(SeDescriptor) <= kGuestEnd;
}

// Ids 16..47 are loud, except 17, 26 and 33.
bool IsLoud(i32 group) noexcept { return group >= 16 && group <= 47 && group != 17 && group != 26 && group != 33; }

// The first channel that is free or already carries the voice, or -1.
i32 PickChannel(i32 voice) noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        const EffectChannel& c = Effect_Channel(n);
        if (!c.in_use || c.voice == voice) return static_cast<i32>(n);
    }
    return -1;
}

// The extra modes play their characters' effects 32 ids further on: in the
// versus mode the odd-kind fighter's, in the wave mode those of kinds 20..26.
u32 ShiftForExtraModes(GuestAddr object, u32 id) noexcept {
    const u8 type = Gs().game_type;
    if (type == 0 || object == 0) return id;
    const u8 kind = g_u8(object + kObjKind);
    if (type == 2) return id + 32 * (kind & 1);
    return kind >= 20 && kind <= 26 ? id + 32 : id;
}

// How far an object's effects carry.
u32 RangeOf(GuestAddr object) noexcept {
    if (object == 0) return kSeNearRange;
    const u8 kind = g_u8(object + kObjKind);
    return kind == 3 || kind == 6 || kind == 8 ? kSeFarRange : kSeNearRange;
}

// Plays the descriptor's run of entries: the first entry and up to the extra
// count after it, stopping at a wave of 0 or at the end of the bank's block.
// Fixed descriptors and flat plays take the given level and pan (flat) or the
// entry's; the others are placed at the object with Se_Calc.
void PlayRun(GuestAddr object, u32 id, const SeInfoResult& info, bool flat, i32 flat_level, i32 flat_pan,
             GuestAddr pair) noexcept {
    const BankView bank = ViewBank(info.bank);
    if (!bank.ok) return;
    const u32 range = RangeOf(object);
    u32 index = info.first;
    u32 left = info.extra;
    for (;;) {
        const GuestAddr e = EntryAddr(bank, info.list, index);
        if (e == 0) return;
        const BankEntry& entry = g_ref<BankEntry>(e);
        if (entry.wave == 0) return;
        i32 level = flat_level, pan = flat_pan;
        if (!flat) {
            if (info.fixed) {
                level = entry.level;
                pan = entry.pan;
            } else {
                Se_Calc(object, entry.level, pair, pair + 4, range);
                pan = g_i32(pair);
                level = g_i32(pair + 4);
            }
        }
        i32 voice = -1;
        if (WaveVoice(bank, entry.wave, voice)) Se_Start(voice, object, e, pan, level, static_cast<i32>(id));
        ++index;
        if (left == 0) return;
        --left;
    }
}

// Effect 56 sounds only with the PC fixes, and never for the two objects
// that play it by mistake nor for an address that is no object.
bool Effect56Silenced(GuestAddr object) noexcept {
    return !FixesOn() || object == kSilentObjectA || object == kSilentObjectB || object < kLowestSoundingObject;
}

// One channel's fade step and volume; true when the fade freed the channel.
bool StepFade(EffectChannel& c) noexcept {
    if (Fade_Step(c, FadeFall::kKeepsFlags)) {
        Mix_Stop(c.voice);
        c.in_use = 0;
        return true;
    }
    Mix_SetVolume(c.voice, Se_ScaledLevel(c.level));
    return false;
}

}  // namespace

// The record of effect channel n.
EffectChannel& Effect_Channel(u32 n) noexcept { return g_ref<EffectChannel>(EffectChannelAddr(n)); }

// level x effect volume option / 15, signed.
i32 Se_ScaledLevel(i32 level) noexcept { return level * static_cast<i32>(Option(kOptEffectVolume)) / 15; }

// Unpacks the descriptor bytes into the 13-byte result.
void Se_Info(u32 id, GuestAddr result) noexcept {
    SeInfoResult r{};
    if (HasDescriptor(id)) {
        const SeDescriptor& d = g_ref<SeDescriptor>(SeDescriptorAddr(id));
        r.bank = d.bank;
        r.list = d.list & 0x7F;
        r.first = d.entry >> 4;
        r.entry_bit3 = (d.entry >> 3) & 1;
        r.entry_low = d.entry & 7;
        r.fixed = (d.flags >> 1) & 1;
        r.extra = (d.flags >> 2) & 3;
        r.flags_bit0 = d.flags & 1;
        r.more_low = d.more[0] & 0x1F;
        r.more_bit5 = (d.more[0] >> 5) & 1;
        std::memcpy(r.more_rest, d.more + 1, 3);
    } else {
        r.bank = kNoBank;  // an id whose descriptor would lie past guest memory has no sound
    }
    g_ref<SeInfoResult>(result) = r;
}

// Id 56 rule, extra-mode shift, remap, then the descriptor's run; the work
// areas come from the scratch stack and go back before the return.
void Se_Play(GuestAddr object, u32 id) noexcept {
    if (id == kFadeOutId && Effect56Silenced(object)) return;
    id = ShiftForExtraModes(object, id);
    id = Se_Remap(object, id);
    const GuestAddr info = Scratch_Alloc(kInfoWork);
    const GuestAddr pair = Scratch_Alloc(kPairWork);
    Se_Info(id, info);
    const SeInfoResult r = g_ref<SeInfoResult>(info);
    if (r.bank != kNoBank) PlayRun(object, id, r, false, 0, 0, pair);
    Scratch_Free(kPairWork);
    Scratch_Free(kInfoWork);
}

// The run of the descriptor at the given level and pan.
void Se_PlayFlat(u32 id, i32 level, i32 pan) noexcept {
    const GuestAddr info = Scratch_Alloc(kInfoWork);
    Se_Info(id, info);
    const SeInfoResult r = g_ref<SeInfoResult>(info);
    if (r.bank != kNoBank) PlayRun(0, id, r, true, level, pan, 0);
    Scratch_Free(kInfoWork);
}

// Distance from the camera eye scales the level down to 0 at the maximum;
// the yaw from the eye relative to the camera's yaw gives the pan: 64 ahead,
// 127 a quarter turn right, 63 behind, 0 a quarter turn left.
void Se_Calc(GuestAddr object, i32 level, GuestAddr pan_out, GuestAddr level_out, u32 maximum) noexcept {
    if (object == 0) {
        g_set_i32(pan_out, kCentrePan);
        g_set_i32(level_out, level);
        return;
    }
    const GuestAddr eye = VSN_GS_ADDR(camera_eye);
    const GuestAddr pos = object + kObjPosition;
    const u32 d = Camera_Distance(eye, pos);
    if (d > maximum || maximum == 0) {  // a range of 0 carries nothing (and divides nothing)
        g_set_i32(pan_out, kCentrePan);
        g_set_i32(level_out, 0);
        return;
    }
    g_set_i32(level_out, static_cast<i32>(static_cast<u32>(level) * (maximum - d) / maximum));
    const u32 a = (Angle_XZ(eye, pos) - Gs().camera_yaw) & 0xFFF;
    const i32 pan = a >= 1024 && a < 3072 ? 127 - static_cast<i32>((a - 1024) >> 4)
                                          : static_cast<i32>(((a >> 4) + 64) & 0xFF);
    g_set_i32(pan_out, pan);
}

// Footsteps 80/81 take the variant of the first zone on the object's floor
// that holds it (and may post the foot to the splash latch); 48/49 become
// 50/51 in the first such zone with a latch, posting 225/226.
u32 Se_Remap(GuestAddr object, u32 id) noexcept {
    if (object == 0) return id;
    const GuestAddr table = Gs().sound_zones;
    if (table < kGuestLow || table > kGuestEnd - 4) return id;
    const u32 count = g_u32(table);
    if (count == 0) return id;
    const bool footstep = id == 80 || id == 81;
    const bool splash = id == 48 || id == 49;
    if (!footstep && !splash) return id;
    if (footstep && Flag_Check(kLoadingGroup, kLoadingBit)) return id;
    const i32 floor = g_i16(object + kObjFloor);
    const GuestAddr pos = object + kObjPosition;
    // Zone records beyond the end of guest memory are never read.
    const u64 fit = (u64{kGuestEnd} - table - 4) / sizeof(SoundZone);
    const u32 n = count < fit ? count : static_cast<u32>(fit);
    for (u32 k = 0; k < n; ++k) {
        const GuestAddr z = table + 4 + k * sizeof(SoundZone);
        const SoundZone& zone = g_ref<SoundZone>(z);
        if (splash && zone.latch == 0) continue;
        if (zone.floor != floor || !PointInQuad(pos, z + 4)) continue;
        if (splash) {
            FootSplash_Latch((id - 79) & 0xFF);
            return id + 2;
        }
        if (zone.latch != 0) FootSplash_Latch(id - 79);
        if (zone.variant == 3) return id;
        return static_cast<u32>(static_cast<i32>(id) + 2 * zone.variant + 2);
    }
    return id;
}

// Noise flag, a channel (the sound is lost when none is free), pan by the
// stereo option, level by the effect volume, then the voice restarts.
void Se_Start(i32 voice, GuestAddr object, GuestAddr entry, i32 pan, i32 level, i32 group) noexcept {
    (void)object;
    if (IsLoud(group)) Flag_Set(kNoiseGroup, kNoiseBit, 1);
    const i32 n = PickChannel(voice);
    if (n < 0) return;
    EffectChannel& c = Effect_Channel(static_cast<u32>(n));
    c.voice = voice;
    c.age = 0;
    c.in_use = 1;
    c.group = static_cast<u8>(group);
    c.fade_flags = 0;
    c.level = 127;
    if (Option(kOptStereo)) Mix_SetPan(voice, pan);
    else if (FixesOn()) Mix_SetPan(voice, kCentrePan);
    Mix_SetVolume(voice, Se_ScaledLevel(level));
    const BankEntry& e = g_ref<BankEntry>(entry);
    Mix_Play(voice, e.rate, e.loop);
}

// Channels of the group fade out and free themselves.
void Se_StopGroup(i32 group) noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        EffectChannel& c = Effect_Channel(n);
        if (static_cast<i8>(c.group) == static_cast<i8>(group)) {
            c.fade_flags = kFadeAndStop;
            c.fade_step = 4;
            c.fade_target = 0;
        }
    }
}

// Stores a channel's fade.
void Snd_SetFade(i32 channel, i32 step, i32 target, i32 flags) noexcept {
    if (channel < 0 || static_cast<u32>(channel) >= kEffectChannelCount) return;
    EffectChannel& c = Effect_Channel(static_cast<u32>(channel));
    c.fade_flags = static_cast<u8>(flags);
    c.fade_step = static_cast<u8>(step);
    c.fade_target = static_cast<i16>(target);
}

// Fades every channel in use out.
void Snd_FadeOutAll() noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n)
        if (Effect_Channel(n).in_use) Snd_SetFade(static_cast<i32>(n), 5, 0, kFadeAndStop);
}

// Stops the voice of every channel in use and frees the channel.
void Snd_ReleaseAll() noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        EffectChannel& c = Effect_Channel(n);
        if (!c.in_use) continue;
        Mix_Stop(c.voice);
        c.in_use = 0;
    }
}

// Zeroes the channels.
void Snd_ClearSlots() noexcept { g_fill(kEffectChannels, 0, kEffectChannelCount * sizeof(EffectChannel)); }

// Frees the voices of the bank's waves and its block; a slot that holds no
// real heap block is only emptied (its waves cannot be trusted).
void Snd_FreeBank(u32 bank) noexcept {
    if (bank >= kSoundBankCount) return;
    SoundBankSlot& s = Bank(bank);
    if (s.data == 0) return;
    const BankView b = ViewBank(bank);
    if (b.ok) {
        for (u32 w = 0; w < kBankWaves; ++w) {
            const GuestAddr r = b.waves + w * sizeof(WaveRecord);
            if (!InBank(b, r, sizeof(WaveRecord))) continue;
            const WaveRecord& rec = g_ref<WaveRecord>(r);
            if (rec.offset != 0) Mix_Free(rec.voice);
        }
        Crt_free(b.data);
    }
    s = SoundBankSlot{0, 0};
}

// Fades, then the finished-check every 30 frames.
void Se_TickChannels() noexcept {
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        EffectChannel& c = Effect_Channel(n);
        if (!c.in_use) continue;
        if (c.fade_flags != 0 && StepFade(c)) continue;
        if (++c.age > static_cast<i32>(kFinishCheckFrames)) {
            c.age = 0;
            if (!Mix_IsPlaying(c.voice)) {
                c.fade_flags = 0;
                c.in_use = 0;
            }
        }
    }
}
