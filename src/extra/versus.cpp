// The versus controller and its hit dispatcher (see the header).
#include "extra/versus.h"

#include <algorithm>
#include <array>

#include "extra/fight_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/music.h"
#include "state/fight_latch.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/camera_look.h"
#include "world/collision.h"
#include "world/game_task.h"
#include "world/input_frame.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// Runs a two-fighter match as a step machine on one record. Each frame Versus dispatches on the
// record's step: setup, introduction, fight, then a win, timeout or draw ending, and the exit that
// starts the game routine again. Within a step, `sub` is the position and `timer` is reused as a
// frame count or a tally of landed captions. Ao17_Handler turns pending hits into state changes
// and per-slot flags, which Vs_Pad consumes to count hits and push fighters. The HUD routine is
// hooked up through `draw` when the introduction ends. These values must keep the order of the ids
// in kVsStepTable.
enum : u8 { kInit, kIntro, kFight, kWin, kTimeout, kDrawn, kExit };

// The HUD shows clock / 30, so a clock below 30 already reads 00; the fight ends there, not at
// zero.
constexpr i32 kClockEnd = 30;
constexpr i8 kRowMax = 99;
constexpr u8 kKnockFrames = 10, kCancelFrames = 10, kShownFrames = 90, kLatchReload = 20;
// Pool indices, in runs: 13 and 14 are the two winner captions, 15..18 shared by both, 19..26 the
// timeout, 27..30 the draw, 31..35 and 36..40 the introduction.
constexpr u32 kCaptionsFirst = 13, kCaptionsLast = 40;
constexpr u32 kWinCaption = 13, kWinSecond = 15, kTimeCaption = 19, kDrawCaption = 27, kIntro2 = 31, kIntro1 = 36;
constexpr u32 kShown = 3, kHidden = 0;
constexpr u8 kHopDone = 4;  // a caption piece's step once its hop has ended
constexpr i32 kRatioScale = 6000;
constexpr u16 kHudClutBase = 0x7EC0;
constexpr u32 kHudPage = 25;
constexpr u32 kHudEntry = 1;  // ScreenBuffer +0x74

// The introduction's camera variants: start values and steps per frame.
struct CamVariant {
    i16 ty, tz, pitch, yaw;
    // Unsigned because 60000 does not fit an i16.
    u16 dist;
    i16 sty, stz, spitch, syaw, sdist;
};
// All four variants arrive at nearly the same view after their 45 steps. The first ends at
// distance 60000 - 45 * 1000 = 15000 and pitch 3072 + 45 * 16 = 3792, which is -304 of a 4096
// turn; the last ends at 2300 + 45 * 282 = 14990 and pitch -270. Changing a step or the frame
// count makes them end apart.
constexpr CamVariant kIntroCam[4] = {
    {0, 0, 3072, 0, 60000, 0, 0, 16, 0, -1000},
    {0, 0, 3072, 2048, 60000, 0, 0, 16, 45, -1000},
    {0, 0, 1024, 1024, 30000, 0, 0, -29, -22, -333},
    {-1400, 8000, 0, 0, 2300, 31, -177, -6, 0, 282},
};
// Chosen so that 20 frames from x -6000 end exactly on kIntro1Stop: -6000 + 20 * 200 = -2000 for
// the first piece, -6000 + 20 * 355 = 1100 for the fourth. The final assignment therefore causes
// no jump.
constexpr i16 kIntro1Speed[5] = {200, 250, 300, 355, 410};
constexpr i16 kIntro1Stop[5] = {-2000, -1000, 0, 1100, 2200};
constexpr i16 kIntro2Move[5][2] = {{440, 320}, {420, -720}, {0, 640}, {-440, -720}, {-440, 320}};
constexpr i16 kIntro2Stop[5] = {-1900, -1100, -150, 800, 1800};
// Starting places in a row to the right; the pieces keep this spacing as they all slide left by
// 400 a frame.
constexpr i16 kTimeX[8] = {5000, 6300, 7900, 9500, 11100, 12500, 13900, 15100};
constexpr i16 kDrawX[4] = {-3100, -1200, 700, 3100};
constexpr i16 kWinPitch[4] = {-17, -22, -2, 22}, kWinYaw[4] = {0, 22, -45, -22};
// Added 45 times to a start of 500: 500 + 45 * 1211 = 54995, which still fits the u16 distance.
constexpr u16 kWinDist[4] = {1211, 1211, 488, 1211};
// A rattle that dies out; the last entry is 0, so a landed piece ends upright.
constexpr i16 kRoll[8] = {-10, 8, -6, 4, -3, 2, -1, 0};

// Species voice by the winner's object kind 29..42.
constexpr i32 kSpeciesVoice[7] = {1018, 1019, 1015, 1014, 1016, 1020, 1017};

VersusRecord& V(GuestAddr r) noexcept { return VersusAt(r); }
u32 R8() noexcept { return Rand8() & 0xFF; }
bool Fading() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }
bool Speaking() noexcept { return Flag_Check(kFlagVoicePlaying) != 0; }

// Fighter slot 1 or 2, 0 when the room holds fewer objects.
GuestAddr Slot(u32 n) noexcept { return ObjectCount() > n ? Gs().objects + n * kObjectSize : 0; }

// Without a `sub` the next step begins at its sub-step 0. The ends pass 2 to enter another ending
// past its pause.
void NewStep(GuestAddr r, u8 step, u8 sub = 0) noexcept {
    V(r).step_word = step | static_cast<u32>(sub) << 8;
    V(r).step = static_cast<i8>(step);
}

void Tint(u8 last) noexcept {
    Gs().tint[0] = Gs().tint[1] = Gs().tint[2] = 128;
    Gs().tint_extra[0] = 0;
    Gs().tint_extra[1] = last;
}

// The ending steps call this on every frame, so the bit is cleared again if anything sets it
// meanwhile.
void Untarget() noexcept {
    for (u32 n = 1; n <= 2; ++n)
        if (const GuestAddr f = Slot(n)) ObjAt(f).flags &= ~kObjTargetable;
}

// Null when the room's pool has no such piece. Callers test for it, so a room with fewer pieces
// runs the same sequence without them.
ObjEffRecord* Caption(u32 n) noexcept {
    const GuestAddr a = Vs_Caption(n);
    return a == 0 ? nullptr : &g_ref<ObjEffRecord>(a);
}

void Show(u32 first, u32 count, bool on) noexcept {
    for (u32 n = first; n < first + count; ++n) {
        ObjEffRecord* c = Caption(n);
        if (c == nullptr) continue;
        c->flags = on ? kShown : kHidden;
        // The owner is the block Vs_Init prepares, so that has to run before any piece is shown.
        // Hiding leaves the owner in place.
        if (on) c->owner = kVsCaptionOwner;
    }
}

// The hops already finished when the end shot starts: pieces past the pool,
// and pieces at step 4 or past it (room data can leave one there), which have
// no hop left to count and would keep the shot waiting for ever.
i8 FinishedOf(std::initializer_list<u32> pieces) noexcept {
    // With one of the four draw pieces absent this gives 1; the three real landings then bring the
    // count to 4, which passes the `> 3` test.
    i8 n = 0;
    for (u32 p : pieces) {
        const GuestAddr a = Vs_Caption(p);
        n = static_cast<i8>(n + (a == 0 || g_ref<ObjEffRecord>(a).step >= kHopDone));
    }
    return n;
}

// Called every frame until the tally is full. Pieces that have finished stay in the list, since
// Vs_Hop does nothing for them.
void HopAll(GuestAddr r, std::initializer_list<u32> pieces) noexcept {
    for (u32 p : pieces)
        if (const GuestAddr a = Vs_Caption(p)) Vs_Hop(r, a);
}

// The close-up both end shots start from.
void EndCamera(GuestAddr r) noexcept {
    VersusRecord& v = V(r);
    v.target_y = -3700;
    v.target_z = 5400;
    v.pitch = 0;
    v.yaw = 0;
    v.distance = 500;
}

// Sub-steps 0 and 1 of both ends: the neutral tint and 60 frames (at divider 3
// when `slow`), then divider 2. False from sub-step 2 on.
bool EndPause(VersusRecord& v, bool slow) noexcept {
    if (v.sub == 0) {
        Tint(0);
        if (slow) g_set_u32(kFrameDividerWord, 3);
        v.timer = 60;
        v.sub = 1;
        return true;
    }
    if (v.sub != 1) return false;
    // The frame that ends the pause still returns true, so the caller's sub-step 2 first runs on
    // the next frame. The divider is written here for the fast variant too.
    if (--v.timer == 0) {
        g_set_u32(kFrameDividerWord, 2);
        v.sub = 2;
    }
    return true;
}

// The close-up both ends show once the loser has finished: the captions' hop
// count starts at the pieces that are not there.
void EndShot(GuestAddr r, i8 missing, i32 voice) noexcept {
    EndCamera(r);
    V(r).sub = 3;
    // From here the timer is a tally, not a countdown: Vs_Hop adds one as each piece settles.
    V(r).timer = missing;
    Flag_Set(kFlagVersusCamera, 1);
    Voice_Play(1, voice);
    Flag_Set(kFlagDrawObjects, 0);
}

// Pushes the object by (x, y, z) and collides it as its flags allow.
void MoveAndCollide(GuestAddr object, i32 dx, i32 dy, i32 dz) noexcept {
    // The matrix is rebuilt after the position changes and before the collision tests, so they do
    // not run against the previous frame's matrix.
    ObjectRecord& o = ObjAt(object);
    o.x = static_cast<i16>(o.x + dx);
    o.y = static_cast<i16>(o.y + dy);
    o.z = static_cast<i16>(o.z + dz);
    Obj_UpdateMatrix(object);
    if ((o.flags & kObjNoObjTest) == 0) Obj_CollideObjs(object);
    if ((o.flags & kObjNoWalls) == 0) Obj_CollideWalls(object);
}

}  // namespace

GuestAddr Vs_Caption(u32 n) noexcept {
    const GuestAddr pool = Gs().obj_effects;
    // An unallocated pool and an index past its end both give 0, never an address outside the
    // pool.
    if (pool == 0 || n >= ObjEffCount()) return 0;
    return pool + n * static_cast<u32>(sizeof(ObjEffRecord));
}

// ---- the controller -----------------------------------------------------------------------

u32 Versus(u32 r) noexcept {
    // The step runs before the camera, so values it changes this frame, or a camera flag it sets
    // or clears, take effect in the same frame.
    Dispatch(kVsStepTable, kVsSteps, static_cast<u8>(V(r).step), r, "extra: Versus");
    if (Flag_Check(kFlagVersusCamera)) Vs_Camera(r);
    Flag_Set(kFlagPlateDrawn, 0);
    VersusRecord& v = V(r);
    for (u32 s = 0; s < 2; ++s) {
        // Only the displayed count expires here; the running count in `row` goes on. A new hit
        // sets both fields again, so a long row stays visible as long as its hits are less than 90
        // frames apart.
        if (v.shown_frames[s] == 0) continue;
        if (--v.shown_frames[s] == 0) v.shown[s] = 0;
    }
    return 0;
}

u32 Vs_Init(u32 r) noexcept {
    NewStep(r, kIntro);
    // Object 0 is not a fighter: the fighters are objects 1 and 2. Its flags are cleared and its
    // health is set so the match does not depend on what it held before.
    if (ObjectCount() > 0) {
        ObjAt(Gs().objects).flags = 0;
        ObjAt(Gs().objects).health = 1200;
    }
    Flag_Set(kFlagInputOff, 1);
    Flag_Set(kFlagBusy, 1);
    Flag_Set(kFlagVersusCamera, 1);
    Flag_Set(kFlagGaugeShown, 0);
    Gs().progress.character = 4;
    V(r).clock = kVsClockStart;
    // The block is zeroed first, then given an identity rotation: i16 elements in rows of three
    // with 0x1000 as 1, which puts the diagonal at +0x00, +0x08 and +0x10. The 32-bit writes also
    // zero the element beside each.
    for (u32 a = kVsCaptionOwner; a < kVsCaptionOwner + 0x54; a += 4) g_set_u32(a, 0);
    g_set_i32(kVsCaptionOwner + 0x00, 0x1000);
    g_set_i32(kVsCaptionOwner + 0x08, 0x1000);
    g_set_i16(kVsCaptionOwner + 0x10, 0x1000);
    g_set_u32(kVsCaptionOwner + 0x50, 3);
    for (u32 n = kCaptionsFirst; n <= kCaptionsLast; ++n)
        if (ObjEffRecord* c = Caption(n)) c->flags = 1;
    return 0;
}

u32 Vs_Intro(u32 r) noexcept {
    VersusRecord& v = V(r);
    // Holds the variant picked on an earlier frame. Sub-step 0 changes `pick` after this line, so
    // it must look up its own entry.
    const CamVariant& cv = kIntroCam[v.pick & 3];
    switch (v.sub) {
        case 0:
            v.pick = static_cast<u8>(R8() & 3);
            {
                const CamVariant& c = kIntroCam[v.pick];
                v.target_y = c.ty;
                v.target_z = c.tz;
                v.pitch = c.pitch;
                v.yaw = c.yaw;
                v.distance = c.dist;
            }
            v.timer = 45;
            v.sub = 1;
            Voice_Play(1, 1007);
            Tint(0);
            break;
        case 1:
            v.target_y = static_cast<i16>(v.target_y + cv.sty);
            v.target_z = static_cast<i16>(v.target_z + cv.stz);
            v.pitch = static_cast<i16>(v.pitch + cv.spitch);
            v.yaw = static_cast<i16>(v.yaw + cv.syaw);
            v.distance = static_cast<u16>(v.distance + cv.sdist);
            if (--v.timer == 0) {
                Fade_Set(1, 2, 2);
                v.sub = 2;
            }
            break;
        case 2:
            // The scripted camera is dropped only when the fade has ended, so the cut falls
            // between this fade and the next.
            if (Fading()) break;
            Flag_Set(kFlagVersusCamera, 0);
            Fade_Set(0, 30, 2);
            v.sub = 3;
            break;
        case 3:
            if (Fading()) break;
            v.timer = 20;
            v.sub = 4;
            Show(kIntro1, 5, true);
            // The common start that kIntro1Speed is worked out from.
            for (u32 i = 0; i < 5; ++i)
                if (ObjEffRecord* c = Caption(kIntro1 + i)) c->x = -6000;
            break;
        case 4:
            for (u32 i = 0; i < 5; ++i)
                if (ObjEffRecord* c = Caption(kIntro1 + i)) c->x = static_cast<i16>(c->x + kIntro1Speed[i]);
            if (--v.timer == 0) {
                v.timer = 20;
                v.sub = 5;
                // Set outright, so the resting places hold even if the speeds or the frame count
                // are changed.
                for (u32 i = 0; i < 5; ++i)
                    if (ObjEffRecord* c = Caption(kIntro1 + i)) c->x = kIntro1Stop[i];
            }
            break;
        case 5:
            if (--v.timer == 0) {
                v.timer = 5;
                v.sub = 6;
                Show(kIntro1, 5, false);
                Show(kIntro2, 5, true);
            }
            break;
        case 6:
            // Five frames of movement, then each piece is put on its stop. Unlike the first set,
            // these start from wherever the room data placed them.
            for (u32 i = 0; i < 5; ++i) {
                if (ObjEffRecord* c = Caption(kIntro2 + i)) {
                    c->x = static_cast<i16>(c->x + kIntro2Move[i][0]);
                    c->y = static_cast<i16>(c->y + kIntro2Move[i][1]);
                }
            }
            if (--v.timer == 0) {
                v.sub = 7;
                Fade_Set(1, 2, 2);
                for (u32 i = 0; i < 5; ++i) {
                    if (ObjEffRecord* c = Caption(kIntro2 + i)) {
                        c->x = kIntro2Stop[i];
                        c->y = 500;
                    }
                }
            }
            break;
        case 7:
            if (Fading()) break;
            Fade_Set(0, 30, 2);
            v.sub = 8;
            break;
        default:
            // Control is handed over only when both the fade and the announcer's voice have ended.
            // Until then input stays off and the HUD routine is not set.
            if (Fading() || Speaking()) break;
            Show(kIntro2, 5, false);
            Flag_Set(kFlagInputOff, 0);
            NewStep(r, kFight);
            Flag_Set(kFlagBusy, 0);
            v.draw = rid::Vs_Hud;
            break;
    }
    return 0;
}

u32 Vs_Fight(u32 r) noexcept {
    VersusRecord& v = V(r);
    if (v.clock != 0) --v.clock;
    // Reloading after the decrement keeps a held clock at its start value, so it can never reach
    // the timeout test below.
    if (Flag_Check(kFlagVsClockHeld)) v.clock = kVsClockStart;
    // Tested before the deaths: if both happen on one frame the round ends as a timeout, which
    // then compares health itself.
    if (v.clock < kClockEnd) {
        Vs_RoundEnd(r, kTimeout);
        return 0;
    }
    const GuestAddr f1 = Slot(1), f2 = Slot(2);
    if (f1 == 0 || f2 == 0) return 0;
    // A fighter is down only below zero; one at exactly 0 health fights on.
    const bool dead1 = ObjAt(f1).health < 0, dead2 = ObjAt(f2).health < 0;
    if (dead1 && dead2) {
        Vs_RoundEnd(r, kDrawn);
    } else if (dead1 || dead2) {
        Vs_RoundEnd(r, kWin);
    } else {
        // Side 0 goes first and both calls share the latch. A cancel by side 0 can stop side 1's
        // push on this frame, while one by side 1 stops side 0's from the next.
        Vs_Pad(r, 0, 1, g_u16(kPad1PressedOn));
        Vs_Pad(r, 1, 0, g_u16(kPad2PressedOn));
    }
    return 0;
}

// Handles one side: `s` is the fighter whose pad and push are processed, `o` the opponent. A hit
// on `s` is credited to `o`, so each call writes to both sides of the latch and the record.
void Vs_Pad(GuestAddr r, u32 s, u32 o, u16 pressed) noexcept {
    VersusRecord& v = V(r);
    FightLatch& l = FightLatchRef();
    const GuestAddr own = Slot(s + 1), foe = Slot(o + 1);
    if (own == 0 || foe == 0) return;
    // A row lasts while the foe stays out of state 1; once the foe is back in it, the next hit
    // counts from 1.
    if (ObjAt(foe).state == 1) v.row[s] = 0;
    const bool super = Flag_Check(kFlagSuperRunning) != 0;
    // Drops any push left from before. A hit arriving while the super runs still counts and loads
    // a push, but the push is not applied and is dropped on the next frame.
    if (super) {
        l.knock_frames[s] = 0;
        l.knock_amount[s] = 0;
    }
    const GameFlag hit = s == 0 ? kFlagSlot1Hit : kFlagSlot2Hit;
    if (Flag_Check(hit)) {
        // Cleared as it is read, so one hit is counted once.
        Flag_Set(hit, 0);
        l.knock_frames[s] = kKnockFrames;
        l.knock_amount[s] = static_cast<i16>(ObjAt(own).hit_damage);
        l.cancel[o] = kCancelFrames;
        // Capped at 99 because the HUD has two digits; it also keeps the i8 from overflowing.
        v.row[o] = static_cast<i8>(std::min<i32>(v.row[o] + 1, kRowMax));
        v.shown[o] = v.row[o];
        v.shown_frames[o] = kShownFrames;
    }
    if (l.knock_frames[s] != 0 && !super) {
        ScratchBlock push(8);
        g_set_i16(push[0], 0);
        g_set_i16(push[2], 0);
        // The push weakens each frame. Damage 30 gives 2 * 30 / 3 = 20 a unit: 200 on the first
        // frame, 180 on the next, down to 20 on the tenth, 1100 in total. It is built along z,
        // then turned to the hit's direction.
        g_set_i16(push[4], static_cast<i16>(l.knock_frames[s] * (2 * l.knock_amount[s] / 3)));
        Vec_RotY(push[0], push[0], ObjAt(own).hit_direction);
        MoveAndCollide(own, g_i16(push[0]), g_i16(push[2]), g_i16(push[4]));
        const ObjectRecord& me = ObjAt(own);
        // What the wall took from the pushed fighter is given to the foe, so a cornered victim
        // makes the attacker slide back instead.
        if (me.wall_dx != 0 || me.wall_dy != 0 || me.wall_dz != 0)
            MoveAndCollide(foe, me.wall_dx, me.wall_dy, me.wall_dz);
        --l.knock_frames[s];
    }
    // A nonzero result ends the foe's remaining push, so the foe stays within reach of the
    // follow-up.
    if (Fight_CancelStep(s, own, pressed, kLatchReload, ObjAt(foe).state == 1) != 0) l.knock_frames[o] = 0;
}

void Vs_RoundEnd(GuestAddr r, u32 next) noexcept {
    NewStep(r, static_cast<u8>(next));
    Flag_Set(kFlagInputOff, 1);
    Flag_Set(kFlagBusy, 1);
    Strm_SetFade(0, 3, 0, 128);
    Untarget();
}

// Returns 0 for slot 1, 1 for slot 2, and a draw for equal shares or a missing fighter. Health is
// compared as a share of its maximum: 40 of 100 is 2400 and 70 of 200 is 2100, so the first wins
// despite having less. Negative health gives a negative share, below that of a living fighter.
u8 Vs_Winner() noexcept {
    const GuestAddr f1 = Slot(1), f2 = Slot(2);
    if (f1 == 0 || f2 == 0) return kVsDraw;
    auto ratio = [](const ObjectRecord& o) { return o.max_health == 0 ? 0 : o.health * kRatioScale / o.max_health; };
    const i32 a = ratio(ObjAt(f1)), b = ratio(ObjAt(f2));
    return a == b ? kVsDraw : (a < b ? 1 : 0);
}

u32 Vs_Win(u32 r) noexcept {
    Untarget();
    VersusRecord& v = V(r);
    if (EndPause(v, true)) return 0;
    switch (v.sub) {
        case 2:
            // Waits for the fallen fighter to finish and for the voice. The winner is judged only
            // after that, so health changes during the pause still count.
            if (!Flag_Check(kFlagFighterDone) || Speaking()) break;
            v.winner = Vs_Winner();
            if (v.winner == kVsDraw) {  // no winner to show: the draw's shots from the same point
                // Sub-step 2 skips the draw's own pause. The done flag is still set, so the draw
                // carries on from the same condition.
                NewStep(r, kDrawn, 2);
                break;
            }
            EndShot(r, FinishedOf({kWinCaption + v.winner, 15, 16, 17, 18}), v.winner == 0 ? 1003 : 1004);
            break;
        case 3:
            HopAll(r, {kWinCaption + v.winner, kWinSecond, kWinSecond + 1, kWinSecond + 2, kWinSecond + 3});
            // Five pieces have to settle: the winner's own caption and the four shared ones. The
            // timer then becomes a countdown again.
            if (v.timer > 4) {
                v.timer = 15;
                v.sub = 4;
            }
            break;
        case 4: {
            if (v.timer > 0) {
                --v.timer;
                break;
            }
            if (Speaking()) break;
            v.sub = 5;
            v.pick = static_cast<u8>(R8() & 3);
            v.timer = 45;
            const GuestAddr w = Slot(1u + (v.winner & 1));
            // Kinds go in pairs: 29 and 30 give 0, 41 and 42 give 6. The test for kind 29 below is
            // needed because division truncates toward zero, so kind 28 would also give 0.
            const i32 species = w == 0 ? -1 : (static_cast<i32>(ObjAt(w).kind) - 29) / 2;
            if (w != 0 && ObjAt(w).kind >= 29 && species < 7) Voice_Play(1, kSpeciesVoice[species]);
            Tint(1);
            Flag_Set(kFlagDrawObjects, 1);
            break;
        }
        default: {
            const u32 k = v.pick & 3;
            v.pitch = static_cast<i16>(v.pitch + kWinPitch[k]);
            v.target_z = static_cast<i16>(v.target_z - 120);
            v.distance = static_cast<u16>(v.distance + kWinDist[k]);
            v.yaw = static_cast<i16>(v.yaw + kWinYaw[k]);
            --v.timer;
            // The 20-frame fade starts with 20 frames left, so the camera is still moving while
            // the picture goes.
            if (v.timer == 20) Fade_Set(1, 20, 1);
            if (v.timer <= 0) NewStep(r, kExit);
            break;
        }
    }
    return 0;
}

u32 Vs_Timeout(u32 r) noexcept {
    Untarget();
    VersusRecord& v = V(r);
    switch (v.sub) {
        case 0:
            if (Speaking()) break;
            Show(kTimeCaption, 8, true);
            for (u32 i = 0; i < 8; ++i) {
                if (ObjEffRecord* c = Caption(kTimeCaption + i)) {
                    c->x = kTimeX[i];
                    c->y = 500;
                    c->z = 5000;
                }
            }
            v.sub = 1;
            Voice_Play(1, 1009);
            break;
        case 1: {
            const ObjEffRecord* last = Caption(kTimeCaption + 7);
            // Only the last piece is tested, since it started furthest right. From 15100 it needs
            // 53 moves to pass -6000. If it is absent the sweep ends at once.
            if (last == nullptr || last->x < -6000) v.sub = 2;
            for (u32 i = 0; i < 8; ++i)
                if (ObjEffRecord* c = Caption(kTimeCaption + i)) c->x = static_cast<i16>(c->x - 400);
            break;
        }
        default:
            Show(kTimeCaption, 8, false);
            // Nobody fell, so nothing else may raise this flag; without it the ending would wait
            // in sub-step 2. Entering there also skips the 60-frame pause.
            Flag_Set(kFlagFighterDone, 1);
            NewStep(r, Vs_Winner() == kVsDraw ? kDrawn : kWin, 2);
            break;
    }
    return 0;
}

u32 Vs_Draw(u32 r) noexcept {
    Untarget();
    VersusRecord& v = V(r);
    if (EndPause(v, false)) return 0;
    switch (v.sub) {
        case 2:
            if (!Flag_Check(kFlagFighterDone) || Speaking()) break;
            for (u32 i = 0; i < 4; ++i) {
                if (ObjEffRecord* c = Caption(kDrawCaption + i)) {
                    c->x = kDrawX[i];
                    c->z = 13000;
                }
            }
            EndShot(r, FinishedOf({kDrawCaption, kDrawCaption + 1, kDrawCaption + 2, kDrawCaption + 3}), 1008);
            break;
        case 3:
            HopAll(r, {kDrawCaption, kDrawCaption + 1, kDrawCaption + 2, kDrawCaption + 3});
            // Four pieces here, against five in the win.
            if (v.timer > 3) {
                v.timer = 15;
                v.sub = 4;
            }
            break;
        case 4:
            if (--v.timer <= 0) {
                v.sub = 5;
                v.timer = 45;
            }
            break;
        default:
            --v.timer;
            // Five frames of plain view, then a 40-frame fade that fills the rest of the 45.
            if (v.timer == 40) Fade_Set(1, 40, 3);
            if (v.timer <= 0) NewStep(r, kExit);
            break;
    }
    return 0;
}

u32 Vs_Exit(u32 r) noexcept {
    VersusRecord& v = V(r);
    // The first call only marks the entry; the waits are tested from the next frame on.
    if (v.sub == 0) {
        v.sub = 1;
        return 0;
    }
    if (Fading() || Speaking()) return 0;
    // Both match options are cleared before the room is reset and the game routine starts, so they
    // do not carry over into what follows.
    Flag_Set(kFlagFullHealth, 0);
    Flag_Set(kFlagVsClockHeld, 0);
    Room_Reset();
    RoutineCall(rid::Game_Start, 25);
    return 0;
}

// One frame of a caption's drop: a random delay, the fall, a rattle, then rest. Each piece keeps
// its own step, so those dropped together land at different times.
void Vs_Hop(GuestAddr r, GuestAddr piece) noexcept {
    ObjEffRecord& p = g_ref<ObjEffRecord>(piece);
    switch (p.step) {
        case 0:
            p.step = 1;
            p.flags = kShown;
            // A delay of 1 to 5 frames and a height between -10000 and -9745, so the pieces do not
            // fall in line.
            p.counter = static_cast<u8>(R8() % 5 + 1);
            p.y = static_cast<i16>(static_cast<i32>(R8()) - 10000);
            break;
        case 1: {
            const i8 was = static_cast<i8>(p.counter);
            p.counter = static_cast<u8>(was - 1);
            // The signed test also releases a piece whose counter was already 0, which would
            // otherwise wrap to 255 and wait far longer.
            if (was == 1 || static_cast<i8>(p.counter) < 0) p.step = 2;
            break;
        }
        case 2:
            // Speed grows by 180 a frame. From rest at -10000, nine frames fall 180 * 45 = 8100
            // and pass -2000, where the piece is clamped and the screen shaken.
            p.vel_y = static_cast<i16>(p.vel_y + 180);
            p.y = static_cast<i16>(p.y + p.vel_y);
            if (p.y >= -2000) {
                p.y = -2000;
                p.step = 3;
                p.counter = 0;
                Shake_Set(3, 0, 20);
            }
            break;
        case 3:
            p.roll = kRoll[p.counter & 7];
            if (++p.counter >= 8) {
                p.step = kHopDone;
                // Happens once per piece, because the step has just left 3. The ending's sub-step
                // 3 waits on this tally.
                ++V(r).timer;
            }
            break;
        default: break;
    }
}

void Vs_Camera(GuestAddr r) noexcept {
    const VersusRecord& v = V(r);
    GameState& g = Gs();
    g.camera_target[0] = 0;
    g.camera_target[1] = v.target_y;
    g.camera_target[2] = v.target_z;
    g.camera_angles[0] = v.pitch;
    g.camera_angles[1] = v.yaw;
    g.camera_angles[2] = 0;
    g.camera_distance = v.distance;
    Camera_LookAt(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(view_offset), VSN_GS_ADDR(camera_angles),
                  VSN_GS_ADDR(camera_eye));
    // Reduced to one turn of 4096 only after the look-at call, so negative angles built up by the
    // steps come out in 0..4095: -304 becomes 3792.
    for (i16& a : g.camera_angles) a = static_cast<i16>(a & 0xFFF);
    ScratchBlock s(8);
    // Pitch and yaw are negated because the view matrix turns the world against the camera. Roll
    // is always 0 here, so its sign does not matter.
    g_set_i16(s[0], static_cast<i16>(-g.camera_angles[0]));
    g_set_i16(s[2], static_cast<i16>(-g.camera_angles[1]));
    g_set_i16(s[4], g.camera_angles[2]);
    RotMatrix(s[0], VSN_GS_ADDR(camera_matrix));
}

// ---- the hit dispatcher -------------------------------------------------------------------

u32 Ao17_Handler(u32 object) noexcept {
    ObjAt(object).flags = kObjActive;
    const u32 count = ObjectCount();
    for (u32 n = 1; n < count; ++n) {
        const GuestAddr a = Gs().objects + n * kObjectSize;
        FighterView& fv = FighterViewOf(a);
        if ((ObjAt(a).flags & kObjActive) == 0 || fv.pending_hit == 0) continue;
        // Moves the hit's id on by 4 and packs it above state 2: 0x0103 becomes 0x0107, and the
        // state word 0x00010702. Clearing the pending value makes each hit trigger once.
        fv.attack_id = static_cast<u16>(fv.attack_id + 4);
        fv.pending_hit = 0;
        ObjAt(a).state_word = 2u | static_cast<u32>(fv.attack_id & 0xFF) << 8 |
                              static_cast<u32>(fv.attack_id >> 8) << 16;
        Flag_Set(n == 1 ? kFlagSlot1Hit : kFlagSlot2Hit, 1);
    }
    return 0;
}

// ---- the HUD --------------------------------------------------------------------------------

void Vs_HudBar(u32 entry, i32 dx, i32 du, i32 dv, i32 dw) noexcept {
    // Both tests come before the allocation, so a rejected sprite uses no packet memory.
    const GuestAddr slot = Draw_ScreenEntry(kHudEntry);
    if (slot == 0 || entry >= kVsHudSpriteCount) return;
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    const VsHudSprite& e = g_ref<VsHudSprite>(kVsHudSprites + entry * sizeof(VsHudSprite));
    SpritePacket& q = g_ref<SpritePacket>(p);
    Prim_InitSprite(p);
    q.head.r = e.r;
    q.head.g = e.g;
    q.head.b = e.b;
    // The four adjustments let one table row serve several pictures: `dx` shifts it on screen,
    // `du` and `dv` pick another texture cell, and `dw` narrows it.
    q.pos.x = static_cast<f32>(e.x + dx);
    q.pos.y = static_cast<f32>(e.y);
    q.u = static_cast<u8>(e.u + du);
    q.v = static_cast<u8>(e.v + dv);
    q.w = static_cast<i16>(e.w - dw);
    q.h = e.h;
    // Palette 0x10 becomes 1, giving 0x7EC1.
    q.clut = static_cast<u16>(((e.palette >> 4) & 0xFF) | kHudClutBase);
    OtAdd(slot, p);
}

u32 Vs_Hud(u32 r) noexcept {
    const VersusRecord& v = V(r);
    const GuestAddr slot = Draw_ScreenEntry(kHudEntry);
    if (slot == 0) return 0;
    Vs_HudBar(0, 0, 0, 0, 0);
    Vs_HudBar(1, 0, 0, 0, 0);
    if (Flag_Check(kFlagFullHealth)) {
        Vs_HudBar(10, 0, 0, 0, 0);
        Vs_HudBar(11, 0, 0, 0, 0);
    } else {
        for (u32 s = 0; s < 2; ++s) {
            const GuestAddr f = Slot(s + 1);
            const i32 h = f == 0 ? 0 : ObjAt(f).health, m = f == 0 ? 0 : ObjAt(f).max_health;
            // Picks one of three rows: green above half, yellow down to above a quarter, red from
            // there. At 600 of 1200 the bar is yellow.
            const u32 colour = h <= (m >> 2) ? 2 : (h <= (m >> 1) ? 1 : 0);
            // Pixels lost out of 126: 600 of 1200 loses 63. Negative health counts as 0 and health
            // over the maximum loses nothing. The sprite is 128 wide, so 2 pixels remain at zero.
            const i32 e = m == 0 ? 0 : std::max(0, 126 - std::max(h, 0) * 126 / m);
            // The left bar moves its position and texture along with the cut, so it shrinks toward
            // the centre; the right bar only loses width and shrinks from its outer end.
            if (s == 0) Vs_HudBar(2 + colour, e, e, 0, e);
            else Vs_HudBar(5 + colour, 0, 0, 0, e);
        }
    }
    for (u32 s = 0; s < 2; ++s) {
        const GuestAddr f = Slot(s + 1);
        const i32 species = f == 0 ? 0 : (static_cast<i32>(ObjAt(f).kind) - 29) / 2;
        Vs_HudBar(13 + s, 0, 0, 16 * species, 0);
    }
    for (u32 s = 0; s < 2; ++s) {
        const i32 c = v.shown[s];
        // A single hit is not shown as a row; the display starts at 2. The tens digit is left out
        // below 10.
        if (c <= 1 || v.shown_frames[s] == 0) continue;
        if (c >= 10) Vs_HudBar(15 + s, 0, 16 * (c / 10), 0, 0);
        Vs_HudBar(17 + s, 0, 16 * (c % 10), 0, 0);
        Vs_HudBar(19 + s, 0, 0, 0, 0);
        Vs_HudBar(21 + s, 0, 0, 0, 0);
    }
    if (Flag_Check(kFlagVsClockHeld)) {
        Vs_HudBar(12, 0, 0, 0, 0);
    } else {
        // Rounds down to whole seconds. A clock of 1799 gives 59, drawn as cells at u 80 and u
        // 144.
        const i32 seconds = std::max<i32>(v.clock, 0) / 30;
        Vs_HudBar(8, 0, 16 * (seconds / 10), 0, 0);
        Vs_HudBar(9, 0, 16 * (seconds % 10), 0, 0);
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return 0;
    // Added to the same entry after the sprites. Ordering tables run the packet added last first,
    // so the texture page is set before they draw.
    Prim_InitMode(m, 1, 0, kHudPage, 0);
    OtAdd(slot, m);
    return 0;
}

// ---- data and routine table ---------------------------------------------------------------

namespace {

struct HudRow {
    i16 x, y;
    u8 u, v;
    i16 w, h;
    u8 r, g, b;
};
// Row order is fixed by the indices in Vs_Hud: 2..4 and 5..7 are the bars by colour, 8 and 9 the
// clock digits, 13 and 14 the name plates, and from 15 on left and right alternate.
constexpr HudRow kHudRows[kVsHudSpriteCount] = {
    {8, 16, 0, 0, 128, 16, 128, 128, 128},     {184, 16, 0, 32, 128, 16, 128, 128, 128},
    {8, 16, 0, 16, 128, 16, 0, 128, 0},        {8, 16, 0, 16, 128, 16, 128, 128, 0},
    {8, 16, 0, 16, 128, 16, 128, 0, 0},        {184, 16, 0, 48, 128, 16, 0, 128, 0},
    {184, 16, 0, 48, 128, 16, 128, 128, 0},    {184, 16, 0, 48, 128, 16, 128, 0, 0},
    {144, 20, 0, 64, 16, 16, 128, 128, 128},   {160, 20, 0, 64, 16, 16, 128, 128, 128},
    {8, 16, 0, 16, 128, 16, 0, 0, 128},        {184, 16, 0, 48, 128, 16, 0, 0, 128},
    {144, 20, 160, 64, 32, 16, 128, 128, 128}, {8, 24, 0, 80, 80, 16, 128, 128, 128},
    {232, 24, 80, 80, 80, 16, 128, 128, 128},  {8, 48, 0, 64, 16, 16, 128, 128, 128},
    {212, 48, 0, 64, 16, 16, 128, 128, 128},   {24, 48, 0, 64, 16, 16, 128, 128, 128},
    {230, 48, 0, 64, 16, 16, 128, 128, 128},   {42, 50, 0, 200, 64, 8, 48, 48, 128},
    {248, 50, 0, 200, 64, 8, 48, 48, 128},     {42, 50, 0, 208, 64, 8, 128, 128, 128},
    {248, 50, 0, 208, 64, 8, 128, 128, 128},
};
constexpr u16 kHudPalette = 0x10;

}  // namespace

VSN_IMAGE_TABLES(extra_versus) {
    b.ids(kVsStepTable,
          {rid::Vs_Init, rid::Vs_Intro, rid::Vs_Fight, rid::Vs_Win, rid::Vs_Timeout, rid::Vs_Draw, rid::Vs_Exit});
    for (u32 i = 0; i < kVsHudSpriteCount; ++i) {
        const HudRow& h = kHudRows[i];
        // Written field by field at the offsets Vs_HudBar reads through VsHudSprite, 16 bytes a
        // row with the palette at +14. A change to either layout must be made in both.
        const GuestAddr a = kVsHudSprites + 16 * i;
        b.halves(a, {static_cast<u16>(h.x), static_cast<u16>(h.y)});
        b.bytes(a + 4, {h.u, h.v});
        b.halves(a + 6, {static_cast<u16>(h.w), static_cast<u16>(h.h)});
        b.bytes(a + 10, {h.r, h.g, h.b, 0});
        b.halves(a + 14, {kHudPalette});
    }
}

// Lists the routines reached by id: the steps, the controller, the HUD drawer and the hit
// dispatcher. The remaining helpers are called directly and need no entry.
VSN_ROUTINE_TABLE(extra_versus, VSN_ROUTINE(Versus), VSN_ROUTINE(Vs_Init), VSN_ROUTINE(Vs_Intro), VSN_ROUTINE(Vs_Fight),
                  VSN_ROUTINE(Vs_Win), VSN_ROUTINE(Vs_Timeout), VSN_ROUTINE(Vs_Draw), VSN_ROUTINE(Vs_Exit),
                  VSN_ROUTINE(Vs_Hud), VSN_ROUTINE(Ao17_Handler));
