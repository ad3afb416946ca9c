// The fade step the music streams and the effect channels share. Both kinds
// of channel keep a level 0..127, a fade target, a step per frame and fade
// flags; once a frame a fading channel's level moves by the step toward its
// target and stops there. A rising fade that reaches its target is over. A
// falling one that reaches it with kFadeAndStop set asks its owner to stop
// the channel (a stream halts, an effect channel stops its voice and is
// freed); without that bit a stream's fade is over, while an effect channel
// keeps its flags and stands at the target until something else changes it.
#pragma once
#include "guest/types.h"

// Fade flags: 0 none; kFadeAndStop stops the channel at the target; any
// other nonzero value fades only.
inline constexpr u8 kFadeAndStop = 0x80;

// What a falling fade without kFadeAndStop does with its flags at the target.
enum class FadeFall : u8 {
    kEnds,       // flags := 0 (the streams)
    kKeepsFlags  // the flags stay (the effect channels)
};

// One frame of the channel's fade (a StreamChannel or an EffectChannel). True
// when a falling fade with kFadeAndStop reached its target this frame: its
// flags are then 0 and the owner stops the channel.
template <class Channel>
bool Fade_Step(Channel& c, FadeFall fall) noexcept {
    if (c.level > c.fade_target) {
        c.level = static_cast<i16>(c.level - c.fade_step);
        if (c.level > c.fade_target) return false;
        c.level = c.fade_target;
        const bool stop = (c.fade_flags & kFadeAndStop) != 0;
        if (stop || fall == FadeFall::kEnds) c.fade_flags = 0;
        return stop;
    }
    if (c.level < c.fade_target) {
        c.level = static_cast<i16>(c.level + c.fade_step);
        if (c.level >= c.fade_target) {
            c.level = c.fade_target;
            c.fade_flags = 0;
        }
    }
    return false;
}
