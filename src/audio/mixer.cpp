// The software mixer: slots, level and pan laws, mixing and delivery.
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "guest/memory.h"
#include "audio/mixer_slots.h"
#include "audio/mp3_decode.h"

namespace {

SoundSlot g_voices[kMixVoices];
SoundSlot g_streams[kMixStreams];
u32 g_rate = kMixDefaultRate;
MixSinkFn g_sink = nullptr;
MixCaptureFn g_capture = nullptr;
bool g_log = false;
f64 g_carry = 0.0;             // part of an output frame owed from earlier passes
f32 g_mix[kMixMaxFrames * 2];  // float mix buffer, left and right per frame
i16 g_out[kMixMaxFrames * 2];  // one pass converted for the sink

constexpr f32 kOneOver127 = 0.007874016f;
constexpr f32 kOneOver64 = 1.0f / 64.0f;

// A voice slot by index, or nullptr when the index is out of range.
SoundSlot* Voice(i32 slot) noexcept { return static_cast<u32>(slot) < kMixVoices ? &g_voices[slot] : nullptr; }

// A stream slot by index, or nullptr when the index is out of range.
SoundSlot* Stream(i32 slot) noexcept { return static_cast<u32>(slot) < kMixStreams ? &g_streams[slot] : nullptr; }

// A voice or stream slot that holds a sound, else nullptr.
SoundSlot* Loaded(SoundSlot* s) noexcept { return s && s->allocated ? s : nullptr; }

// Truncates a single-precision value toward zero and clamps it to lo..hi
// (clamping first, so no value can overflow the conversion).
i32 TruncClamp(f32 v, i32 lo, i32 hi) noexcept {
    if (v <= static_cast<f32>(lo)) return lo;
    if (v >= static_cast<f32>(hi)) return hi;
    return static_cast<i32>(v);
}

// Effect level 0..127 to volume: -30 dB at level 0, full at 127.
i32 Vol_FromEffectLevel(i32 v) noexcept {
    return TruncClamp(static_cast<f32>(v) * kOneOver127 * 3000.0f - 3000.0f, -10000, 0);
}

// Stream level 0..127 to volume: silence at level 0, full at 127.
i32 Vol_FromStreamLevel(i32 v) noexcept {
    return TruncClamp(static_cast<f32>(v) * kOneOver127 * 10000.0f - 10000.0f, -10000, 0);
}

// Pan 0..128 (64 centre) to balance: -10000 full left, +10000 full right.
i32 Pan_FromLevel(i32 p) noexcept {
    return TruncClamp(static_cast<f32>(p) * kOneOver64 * 10000.0f - 10000.0f, -10000, 10000);
}

// A playing slot while it is being mixed. Four slots are mixed side by side
// (each position addition waits on the one before it; four independent
// chains keep the processor busy meanwhile), and in stretches where no slot
// can reach its end the end test is skipped. The sums are the same as mixing
// one slot after the other.
struct Cursor {
    SoundSlot* slot;  // nullptr: an unused place in a group
    const i16* src;
    f64 pos;
    f64 step;
    f64 frames;
    f64 end_pos;  // where a slot that ran out stopped
    f32 gl, gr;
    bool stereo;
    bool loop;
    bool live;  // false: adds exact zeros from here on
};

// Two zero samples: what a stopped or unused cursor reads.
const i16 kSilence[2] = {0, 0};

// Makes a cursor read silence for ever: sample 0, gain 0, no end.
void Silence(Cursor& c) noexcept {
    c.src = kSilence;
    c.pos = 0.0;
    c.step = 0.0;
    c.frames = HUGE_VAL;
    c.gl = c.gr = 0.0f;
    c.stereo = false;
    c.live = false;
}

// A cursor for a playing slot (nullptr: an unused place in a group).
Cursor MakeCursor(SoundSlot* s) noexcept {
    Cursor c{};
    c.slot = s;
    Silence(c);
    if (!s) return c;
    c.src = s->samples;
    c.pos = s->position;
    c.step = static_cast<f64>(s->play_rate ? s->play_rate : s->rate) / static_cast<f64>(g_rate);
    c.frames = static_cast<f64>(s->frames);
    c.gl = s->gain_left;
    c.gr = s->gain_right;
    c.stereo = s->channels != 1;
    c.loop = s->loop != 0;
    c.live = true;
    return c;
}

// Adds the source frame under the truncated position (no interpolation) and
// advances the position by the step.
inline void AddFrame(Cursor& c, f32& l, f32& r) noexcept {
    const size_t i = static_cast<u32>(c.pos);
    f32 sl, sr;
    if (c.stereo) {
        sl = static_cast<f32>(c.src[2 * i]);
        sr = static_cast<f32>(c.src[2 * i + 1]);
    } else {
        sl = sr = static_cast<f32>(c.src[i]);
    }
    l += sl * c.gl;
    r += sr * c.gr;
    c.pos += c.step;
}

// One output frame with the end test: a looping slot wraps (the same as
// subtracting the frame count until the position is below it; both are exact
// in a double), any other slot stops and adds nothing more.
inline void StepCursor(Cursor& c, f32& l, f32& r) noexcept {
    if (c.pos >= c.frames) {
        if (!c.loop) {
            c.end_pos = c.pos;
            Silence(c);
            return;
        }
        c.pos = std::fmod(c.pos, c.frames);
    }
    AddFrame(c, l, r);
}

// How many frames from now a cursor surely stays before its end, at most
// limit. Each addition may round by at most half a unit of the last place of
// the frame count; counting a whole unit per step keeps the bound safe.
inline u32 SafeRun(const Cursor& c, u32 limit) noexcept {
    if (!c.live || c.step == 0.0) return limit;
    const f64 room = (c.frames - c.pos) / (c.step + c.frames * 0x1p-51);
    if (!(room >= 2.0)) return 0;
    return room - 1.0 >= limit ? limit : static_cast<u32>(room - 1.0);
}

// Stores a cursor's position and stop back into its slot.
inline void WriteBack(const Cursor& c) noexcept {
    if (!c.slot) return;
    if (c.live) {
        c.slot->position = c.pos;
    } else {
        c.slot->position = c.end_pos;
        c.slot->playing = 0;
    }
}

// Mixes m frames of four cursors, added in their order to every frame. The
// four are plain locals so that they stay in registers.
void MixGroup(const Cursor* group, f32* mix, u32 m) noexcept {
    Cursor a = group[0], b = group[1], c = group[2], d = group[3];
    u32 k = 0;
    while (k < m) {
        const u32 run = SafeRun(d, SafeRun(c, SafeRun(b, SafeRun(a, m - k))));
        if (run == 0) {  // a cursor is at its end: one frame with the end test
            f32 l = mix[2 * k], r = mix[2 * k + 1];
            StepCursor(a, l, r);
            StepCursor(b, l, r);
            StepCursor(c, l, r);
            StepCursor(d, l, r);
            mix[2 * k] = l;
            mix[2 * k + 1] = r;
            ++k;
            continue;
        }
        for (const u32 e = k + run; k < e; ++k) {
            f32 l = mix[2 * k], r = mix[2 * k + 1];
            AddFrame(a, l, r);
            AddFrame(b, l, r);
            AddFrame(c, l, r);
            AddFrame(d, l, r);
            mix[2 * k] = l;
            mix[2 * k + 1] = r;
        }
    }
    WriteBack(a);
    WriteBack(b);
    WriteBack(c);
    WriteBack(d);
}

// Mixes m frames of every playing slot, voices 0..1023 then streams 0..15. A
// slot with 0 frames stops at once.
void MixSlots(f32* mix, u32 m) noexcept {
    Cursor group[4];
    u32 count = 0;
    const auto add = [&](SoundSlot& s) {
        if (!s.allocated || !s.playing) return;
        if (s.frames == 0) {
            s.playing = 0;
            return;
        }
        group[count++] = MakeCursor(&s);
        if (count == 4) {
            MixGroup(group, mix, m);
            count = 0;
        }
    };
    for (SoundSlot& s : g_voices) add(s);
    for (SoundSlot& s : g_streams) add(s);
    if (count) {
        for (u32 j = count; j < 4; ++j) group[j] = MakeCursor(nullptr);
        MixGroup(group, mix, m);
    }
}

// Converts one float to s16: above 32767 gives 32767, below -32768 gives
// -32768 (NaN too), everything else is truncated toward zero.
inline i16 ToS16(f32 v) noexcept {
    v = -32768.0f < v ? v : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    return static_cast<i16>(static_cast<i32>(v));
}

// Converts count floats to s16 by the rule of ToS16, eight at a time where
// SSE2 is there: max and min take their second operand for NaN, just as the
// scalar comparisons do, and the conversion truncates.
void ConvertToS16(const f32* mix, i16* out, u32 count) noexcept {
    u32 k = 0;
#if defined(__SSE2__)
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    for (; k + 8 <= count; k += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + k), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + k + 4), lo), hi);
        const __m128i v = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    }
#endif
    for (; k < count; ++k) out[k] = ToS16(mix[k]);
}

// Writes one VSN_SNDLOG line.
template <typename... A>
void Log(const char* fmt, A... args) noexcept {
    if (g_log) std::fprintf(stderr, fmt, args...);
}

}  // namespace

// The voice slot record itself.
SoundSlot& Mix_VoiceRecord(u32 slot) noexcept { return g_voices[slot]; }

// Releases the samples of a slot and zeroes the whole record.
void Mix_ReleaseSlot(SoundSlot& s) noexcept {
    std::free(s.samples);
    s = SoundSlot{};
}

// Gain law: base gain from the volume, the far side of the pan lowered by the
// pan's size in hundredths of a decibel; -10000 on either means silence.
void Snd_GainsFromVolPan(SoundSlot& s) noexcept {
    const f32 base = s.volume >= -9999 ? static_cast<f32>(std::pow(10.0, s.volume / 2000.0)) : 0.0f;
    s.gain_left = base;
    s.gain_right = base;
    if (s.pan > 0) {
        s.gain_left = s.pan <= 9999 ? static_cast<f32>(base * std::pow(10.0, -s.pan / 2000.0)) : 0.0f;
    } else if (s.pan < 0) {
        s.gain_right = s.pan >= -9999 ? static_cast<f32>(base * std::pow(10.0, s.pan / 2000.0)) : 0.0f;
    }
}

// Whether the mixer log is on.
bool Mix_LogOn() noexcept { return g_log; }

// Bytes readable at a guest address, at most want; 0 outside guest memory.
u32 Mix_GuestSpan(GuestAddr a, u64 want) noexcept {
    if (a < kGuestLow || a >= kGuestEnd) return 0;
    return static_cast<u32>(std::min<u64>(want, kGuestEnd - a));
}

// Sets the output rate (0 = 44100) and the sink.
void Mix_SetOutput(u32 rate, MixSinkFn sink) noexcept {
    g_rate = rate ? rate : kMixDefaultRate;
    g_sink = sink;
}

// The output rate.
u32 Mix_Rate() noexcept { return g_rate; }

// Installs or removes the capture hook.
void Mix_SetCapture(MixCaptureFn hook) noexcept { g_capture = hook; }

// Turns the mixer log on or off.
void Mix_SetLog(bool on) noexcept { g_log = on; }

// Mixes n frames into out, in pieces of at most 8192 frames.
void Mix_Run(i16* out, u32 n) noexcept {
    while (n > 0) {
        const u32 m = std::min(n, kMixMaxFrames);
        std::memset(g_mix, 0, sizeof(f32) * 2 * m);
        MixSlots(g_mix, m);
        if (g_capture) g_capture(g_mix, m);
        ConvertToS16(g_mix, out, 2 * m);
        out += 2 * m;
        n -= m;
    }
}

// Mixes one pass: rate x divider / 60 frames plus the carried fraction; only
// the whole frames are mixed, at most 8192, and the fraction is carried.
void Mix_Frame(u32 divider) noexcept {
    const f64 x = static_cast<f64>(g_rate) * static_cast<f64>(divider ? divider : 1) / 60.0 + g_carry;
    const f64 whole = std::floor(x);
    g_carry = x - whole;
    const u32 n = whole >= kMixMaxFrames ? kMixMaxFrames : static_cast<u32>(whole);
    Mix_Run(g_out, n);
    if (g_sink) g_sink(g_out, n);
}

// Starts a voice from its beginning; a nonzero play rate replaces the slot's.
void Mix_Play(i32 slot, u32 play_rate, i32 loop) noexcept {
    SoundSlot* s = Loaded(Voice(slot));
    if (!s) return;
    Log("snd %u play freq %u loop %u (%u frames at %u)\n", static_cast<u32>(slot), play_rate, static_cast<u32>(loop),
        s->frames, s->rate);
    if (play_rate) s->play_rate = play_rate;
    s->position = 0.0;
    s->playing = 1;
    s->paused = 0;
    s->loop = loop != 0;
}

// Sets a voice's volume from an effect level 0..127.
void Mix_SetVolume(i32 slot, i32 level) noexcept {
    SoundSlot* s = Loaded(Voice(slot));
    if (!s) return;
    s->volume = Vol_FromEffectLevel(level);
    Log("snd %u volume %d (%d)\n", static_cast<u32>(slot), level, s->volume);
    Snd_GainsFromVolPan(*s);
}

// Sets a voice's pan from 0..128 (64 centre).
void Mix_SetPan(i32 slot, i32 pan) noexcept {
    SoundSlot* s = Loaded(Voice(slot));
    if (!s) return;
    s->pan = Pan_FromLevel(pan);
    Snd_GainsFromVolPan(*s);
}

// 1 while the voice holds a sound and is being mixed.
i32 Mix_IsPlaying(i32 slot) noexcept {
    const SoundSlot* s = Loaded(Voice(slot));
    return s && s->playing ? 1 : 0;
}

// Stops a voice (it keeps its sound).
void Mix_Stop(i32 slot) noexcept {
    if (SoundSlot* s = Voice(slot)) s->playing = 0;
}

// Releases a voice's sound.
void Mix_Free(i32 slot) noexcept {
    if (SoundSlot* s = Voice(slot)) Mix_ReleaseSlot(*s);
}

// Pauses a playing slot so that a resume can restore it.
static void PauseSlot(SoundSlot* s) noexcept {
    if (s && s->playing) {
        s->playing = 0;
        s->paused = 1;
    }
}

// Restores a paused slot.
static void ResumeSlot(SoundSlot* s) noexcept {
    if (s && s->paused) {
        s->paused = 0;
        s->playing = 1;
    }
}

// Pauses a playing voice.
void Mix_Pause(i32 slot) noexcept { PauseSlot(Loaded(Voice(slot))); }

// Resumes a paused voice.
void Mix_Resume(i32 slot) noexcept { ResumeSlot(Loaded(Voice(slot))); }

// Plays a stream on from where its position stands.
void Mix_StrmPlay(i32 slot) noexcept {
    Log("strm %u play\n", static_cast<u32>(slot));
    SoundSlot* s = Loaded(Stream(slot));
    if (!s) return;
    s->playing = 1;
    s->paused = 0;
}

// Stops a stream (it keeps its position).
void Mix_StrmStop(i32 slot) noexcept {
    if (SoundSlot* s = Stream(slot)) s->playing = 0;
}

// Sets a stream's volume from a music level 0..127.
void Mix_StrmSetVolume(i32 slot, i32 level) noexcept {
    SoundSlot* s = Loaded(Stream(slot));
    if (!s) return;
    s->volume = Vol_FromStreamLevel(level);
    Log("strm %u volume %d (%d)\n", static_cast<u32>(slot), level, s->volume);
    Snd_GainsFromVolPan(*s);
}

// Releases a stream's sound.
void Mix_StrmFree(i32 slot) noexcept {
    if (SoundSlot* s = Stream(slot)) Mix_ReleaseSlot(*s);
}

// Pauses a playing stream.
void Mix_StrmPause(i32 slot) noexcept { PauseSlot(Loaded(Stream(slot))); }

// Resumes a paused stream.
void Mix_StrmResume(i32 slot) noexcept { ResumeSlot(Loaded(Stream(slot))); }

// Bytes of sample memory held by all slots: frames x channels x 2 each.
u64 Mix_VoiceBytes() noexcept {
    u64 sum = 0;
    for (const SoundSlot& s : g_voices)
        if (s.allocated) sum += static_cast<u64>(s.frames) * s.channels * 2;
    for (const SoundSlot& s : g_streams)
        if (s.allocated) sum += static_cast<u64>(s.frames) * s.channels * 2;
    return sum;
}

// Read-only views of the slots.
const SoundSlot* Mix_VoiceSlot(u32 slot) noexcept { return slot < kMixVoices ? &g_voices[slot] : nullptr; }
const SoundSlot* Mix_StreamSlot(u32 slot) noexcept { return slot < kMixStreams ? &g_streams[slot] : nullptr; }

// Frees every slot and returns the mixer to its start state.
void Mix_Reset() noexcept {
    for (SoundSlot& s : g_voices) Mix_ReleaseSlot(s);
    for (SoundSlot& s : g_streams) Mix_ReleaseSlot(s);
    g_rate = kMixDefaultRate;
    g_sink = nullptr;
    g_capture = nullptr;
    g_log = false;
    g_carry = 0.0;
}

// Drops what the encoder added around the audio, as recorded by the stream's
// information frame: the delay (with the decoder's own) from the start and,
// where the frame count is given, the padding from the end.
namespace {
u64 TrimEncoderGap(i16* buf, u64 total, const Mp3InfoFrame& info) noexcept {
    if (!info.gapless) return total;
    const u64 start = std::min<u64>(total, u64{info.delay} + kMp3DecoderDelay);
    u64 end = total;
    if (info.frames != 0) {
        const i64 last = static_cast<i64>(u64{info.frames} * info.samples_per_frame) + kMp3DecoderDelay - info.padding;
        end = static_cast<u64>(std::clamp<i64>(last, static_cast<i64>(start), static_cast<i64>(total)));
    }
    if (start > 0) std::memmove(buf, buf + 2 * start, static_cast<size_t>(end - start) * 4);
    return end - start;
}
}  // namespace

// Decodes an MP3 image whole into the first free stream slot: every frame's
// samples are appended as stereo (a mono frame on both channels), the rate is
// the last nonzero frame rate, and decoding ends at the first frame the
// decoder reports as using no bytes. An information frame that starts the
// image is not decoded as audio, and the encoder's delay and padding it
// records are dropped, so a looping stream loops without a gap. A size below
// 1 gives 0 frames.
i32 Strm_OpenMp3Image(GuestAddr image, i32 size, i32 loop) noexcept {
    i32 slot = -1;
    for (u32 k = 0; k < kMixStreams; ++k) {
        if (!g_streams[k].allocated) {
            slot = static_cast<i32>(k);
            break;
        }
    }
    if (slot < 0) return -1;
    SoundSlot& s = g_streams[slot];
    Mix_ReleaseSlot(s);

    u64 capacity = 1u << 20;  // stereo frames
    u64 total = 0;
    u32 rate = kMixDefaultRate;
    i16* buf = static_cast<i16*>(std::malloc(capacity * 4));
    u32 left = size > 0 ? Mix_GuestSpan(image, static_cast<u32>(size)) : 0;
    const u8* p = g_ptr(image);
    Mp3InfoFrame info{};
    const bool has_info = left > 0 && Mp3_FindInfoFrame(p, left, &info);
    if (has_info) {
        const u32 skip = std::min<u32>(left, info.offset + info.bytes);
        p += skip;
        left -= skip;
    }
    if (buf && left > 0) {
        Mp3Decoder dec;
        while (left > 0) {
            const Mp3Frame f = dec.DecodeFrame(p, left);
            if (f.bytes == 0) break;
            if (f.samples > 0) {
                if (f.rate) rate = f.rate;
                if (total + f.samples > capacity) {
                    const u64 want = 2 * (total + f.samples);
                    i16* grown = static_cast<i16*>(std::realloc(buf, want * 4));
                    if (!grown) break;  // out of memory: keep what was decoded
                    buf = grown;
                    capacity = want;
                }
                i16* dst = buf + 2 * total;
                if (f.channels == 1) {
                    for (u32 i = 0; i < f.samples; ++i) dst[2 * i] = dst[2 * i + 1] = f.pcm[i];
                } else {
                    std::memcpy(dst, f.pcm, static_cast<size_t>(f.samples) * 4);
                }
                total += f.samples;
            }
            p += f.bytes;
            left -= f.bytes;
        }
    }
    if (buf && has_info) total = TrimEncoderGap(buf, total, info);
    if (buf && total > 0 && total < capacity) {
        // Hand back the unused part of the growth.
        if (i16* fit = static_cast<i16*>(std::realloc(buf, total * 4))) buf = fit;
    }
    s.samples = buf;
    s.frames = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
    s.channels = 2;
    s.rate = rate;
    s.allocated = 1;
    s.loop = loop != 0;
    s.volume = 0;
    s.pan = 0;
    Snd_GainsFromVolPan(s);
    Log("strm %u open %u bytes: %u frames at %u loop %u\n", static_cast<u32>(slot), static_cast<u32>(size), s.frames,
        s.rate, static_cast<u32>(loop));
    return slot;
}
