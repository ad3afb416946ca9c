// The splash steps.
#include "effects/splash.h"

#include <cstddef>
#include <cstring>

#include "effects/effect_core.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"

namespace {

// Runs one splash object from birth to removal through a table indexed by its state: state 0 sets
// it up, state 1 moves it, state 2 unlinks it. While it moves, a second table indexed by the
// action byte selects the fall or one of two mirrored floats. P1 to P4 change meaning between
// those phases, so the step that ends the fall must reload them. The texture page and CLUT sit in
// two words shared by later splashes.
constexpr u8 kTextureOnly = 1u << 0;  // byte +0xA2
constexpr u8 kFloating = 1;
constexpr u8 kMotionAccel = 3;
constexpr i16 kGravity = 40;
constexpr i16 kSpinFloor = 30;
constexpr i16 kFallEnd = 41;
constexpr i16 kFloatSpeed = 80;
constexpr i16 kTilt = 48;

i32 R8() noexcept { return static_cast<i32>(Rand8() & 0xFF); }

const EffectLook& SplashLook(u8 look) noexcept { return g_ref<EffectLook>(kSplashLooks + sizeof(EffectLook) * look); }

// The start height lives in the low half of +0xA4.
i16 StartHeight(const EffectObject& x) noexcept { return static_cast<i16>(x.param_a4); }

}  // namespace

// A texture-only splash stores P2 and P1 as the shared page and CLUT and unlinks itself. That
// return comes before any live count is touched.
u32 K2_SplashInit(u32 e) noexcept {
    EffectObject& x = EffAt(e);
    if ((g_u8(e + offsetof(EffectObject, p6)) & kTextureOnly) != 0) {
        g_set_u16(kSplashTexturePage, static_cast<u16>(x.p2));
        g_set_u16(kSplashTextureClut, static_cast<u16>(x.p1));
        K2_Unlink(e);
        return 0;
    }
    x.state = kFloating;
    // Identity rotation in fixed point, where 4096 stands for 1.0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) x.frame.m[r][c] = static_cast<i16>(r == c ? 4096 : 0);
    const EffectLook& l = SplashLook(x.look);
    K2_SetAnim(e, l.animation);
    x.flags |= kEffVisible;
    x.prim_code |= l.code_bits;
    // An effect-slot controller counts its splash once: here when it is
    // uncounted at the end, else when the float ends.
    if ((x.draw_flags & kDrawUncounted) != 0) StageEff_LowerLive(x.owner);
    x.tpage = static_cast<i16>(g_u16(kSplashTexturePage));
    x.clut = static_cast<i16>(g_u16(kSplashTextureClut));
    // The random byte minus 128 shifts each speed by -128 to 127, so splashes from one script
    // entry spread apart.
    x.vel_x = static_cast<i16>(x.vel_x + R8() - 128);
    x.vel_y = static_cast<i16>(x.vel_y + R8() - 128);
    x.vel_z = static_cast<i16>(x.vel_z + R8() - 128);
    x.motion_step = kMotionAccel;
    x.p1 = 0;
    x.p2 = kGravity;
    x.p3 = 0;
    // The starting spin is 128 to 383 a frame.
    x.p4 = static_cast<i16>(R8() + 128);
    x.param_a4 = x.y;
    return 0;
}

// The position moves before the action runs, so a speed set by the action first shows in the next
// frame. P4 is added to the pitch in both phases, which is why the end of the fall has to clear
// it.
u32 K2_Splash(u32 e) noexcept {
    EffectObject& x = EffAt(e);
    x.prev_x = x.x;
    x.prev_y = x.y;
    x.prev_z = x.z;
    x.x = static_cast<i16>(x.x + x.vel_x);
    x.y = static_cast<i16>(x.y + x.vel_y);
    x.z = static_cast<i16>(x.z + x.vel_z);
    x.pitch = static_cast<i16>(x.pitch + x.p4);
    Dispatch(kSplashActionTable, kSplashActions, x.action, e, nullptr);
    return 0;
}

u32 K2_SplashFall(u32 e) noexcept {
    EffectObject& x = EffAt(e);
    x.p4 = static_cast<i16>(x.p4 - 20);
    x.p2 = static_cast<i16>(x.p2 - 1);
    if (x.p4 < kSpinFloor) x.p4 = kSpinFloor;
    if (x.vel_y < kFallEnd) return 0;
    // The float compares the pitch with limits inside one turn, so it is wrapped first: 5000
    // becomes 904 and selects action 1, while 3000 selects action 2.
    x.pitch = static_cast<i16>(x.pitch & 0xFFF);
    x.vel_x = static_cast<i16>(x.vel_x >> 1);
    x.vel_z = static_cast<i16>(x.vel_z >> 1);
    x.motion_step = 0;
    x.vel_y = kFloatSpeed;
    x.action = x.pitch > 2048 ? 2 : 1;
    x.p1 = kTilt;
    // P2 and P3 restart as random sway phases.
    x.p2 = static_cast<i16>(R8());
    x.p3 = static_cast<i16>(R8());
    x.p4 = 0;
    return 0;
}

// The tilt overshoots a limit before it turns, as the pitch is tested after the step of 48 and is
// not clamped. The sway adds at most 16 units on each axis, and its phases advance by 16 to 47 a
// frame.
void K2_FloatStep(GuestAddr e, i32 direction, i32 low, i32 high) noexcept {
    EffectObject& x = EffAt(e);
    x.vel_x = static_cast<i16>(x.vel_x * 2 / 3);
    x.vel_z = static_cast<i16>(x.vel_z * 2 / 3);
    x.x = static_cast<i16>(x.x + direction * (rsin(x.p2) >> 8));
    x.z = static_cast<i16>(x.z + direction * (rcos(x.p3) >> 8));
    x.p2 = static_cast<i16>((x.p2 + R8() / 8 + 16) & 0xFFF);
    x.p3 = static_cast<i16>((x.p3 + R8() / 8 + 16) & 0xFFF);
    x.pitch = static_cast<i16>(x.pitch + x.p1);
    if (x.pitch < low) {
        x.p1 = kTilt;
    } else if (x.pitch > high) {
        x.p1 = -kTilt;
    }
    if (x.y > StartHeight(x)) {
        ++x.state;
        if ((x.draw_flags & kDrawUncounted) == 0) StageEff_LowerLive(x.owner);
    }
}

u32 K2_FloatA(u32 e) noexcept {
    K2_FloatStep(e, 1, 768, 1280);
    return 0;
}

u32 K2_FloatB(u32 e) noexcept {
    K2_FloatStep(e, -1, 2816, 3328);
    return 0;
}

VSN_ROUTINE_TABLE(effects_splash, VSN_ROUTINE(K2_SplashInit), VSN_ROUTINE(K2_Splash), VSN_ROUTINE(K2_SplashFall),
                  VSN_ROUTINE(K2_FloatA), VSN_ROUTINE(K2_FloatB));

VSN_IMAGE_TABLES(effects_splash) {
    // Blend and palette are not known: 0 (the splash takes its page and CLUT
    // from the splash texture; only readers past the two entries see them).
    const EffectLook looks[kSplashLookCount] = {{0, 0, 0, 0, 0x6822A0}, {0, 0, 0, 0, 0x6822A8}};
    u8 raw[sizeof looks];
    std::memcpy(raw, looks, sizeof looks);
    b.bytes(kSplashLooks, raw, sizeof raw);
    b.halves(kSplashTexturePage, {0x0017, 0x7E40});
    // The order gives the state numbers: raising state 1 at the end of the float leads to
    // K2_Unlink.
    b.ids(kSplashStepTable, {rid::K2_SplashInit, rid::K2_Splash, rid::K2_Unlink});
    b.ids(kSplashActionTable, {rid::K2_SplashFall, rid::K2_FloatA, rid::K2_FloatB});
}
