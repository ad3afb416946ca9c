// The ride sequence: set-up, the ride frame and the shot.
#include "effects/ride.h"

#include <algorithm>

#include "effects/stage_effects.h"
#include "effects/turret.h"
#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "gfx/device/fog.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/camera_look.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// Health the player holds while riding: mode 0 swaps it in, mode 3 swaps the player's own health
// back, so damage taken on the ride never carries over.
constexpr i16 kRideHealth = 1200;
constexpr i16 kHitFrames = 240, kHitFall = 8, kShakeAbove = 48, kKickAt = 232, kKick = 192, kKickFrom = 136;
constexpr i32 kExtraBase = 824, kSceneryStep = 1125;
constexpr u8 kCooldown = 22, kSteerCooldown = 29;
constexpr i16 kSpeedStep = 5, kSpeedMax = 45;
constexpr i32 kYawMax = 940, kYawWrapFrom = 941, kYawWrapTo = 2047;
constexpr i16 kHitFireMax = 15;
constexpr i16 kPlayerY = -300, kRideZ = -18900, kLookY = -2200, kEyeY = 3000;
constexpr i16 kViewDistance = 20;
constexpr i32 kScreen = 210;
constexpr i16 kLampStep = -16;
constexpr i32 kCompanionStep = 500, kCompanionFar = 30000;
constexpr u8 kShotType = 20, kShotLook = 3;
constexpr i16 kShotDiagonal = 3724, kShotY = -2000, kShotLife = 28, kShotSize = 16;
constexpr u32 kObjEffInUse = 1u << 0, kObjEffVisible = 1u << 1;

StageEffRecord& R(GuestAddr r) noexcept { return StageEffAt(r); }
ObjectRecord& Player() noexcept { return ObjAt(Gs().objects); }
// Keeps the low 16 bits, so a sum past 32767 comes back negative. The scenery loop relies on this
// to notice a piece that has run off the end of its range.
i16 I16(i32 v) noexcept { return static_cast<i16>(v); }

// Object effect n of the pool, or 0 when the room's pool is smaller.
GuestAddr ObjEff(u32 n) noexcept { return n < ObjEffCount() ? ObjEffSlot(n) : 0; }

// A health loss that stops at the bottom of the 16-bit range.
i16 LoseHealth(i16 health, i32 cost) noexcept { return I16(std::max<i32>(health - cost, -32768)); }

// 2. The player's hit fields into the ride's hit timer, health and kick;
// t is the timer before this frame's step (240 on the hit's own frame).
void Hit(StageEffRecord& r) noexcept {
    ObjectRecord& p = Player();
    // The timer moves only while bit 0 of the marks is set. The bit is cleared below when the
    // timer runs out, which takes 240 / 8 = 30 frames.
    if ((p.hit_marks & 1) == 0) return;
    RideWork& w = Rw();
    GameState& gs = Gs();
    // Damage is charged once, when the timer starts. With the timer running, a new hit costs
    // nothing and does not restart it.
    if (w.hit_timer == 0) {
        Se_Play(0, 95);
        w.hit_timer = kHitFrames;
        Shake_Set(10, 0, 20);
        const i32 d = p.hit_damage;
        const u8 level = gs.progress.difficulty;
        // Levels 0 and 1 pay the damage as it stands, level 2 pays two and a half times (10
        // becomes 25), and a higher level pays nothing.
        const i32 cost = level == 2 ? 2 * d + d / 2 : level <= 1 ? d : 0;
        p.health = LoseHealth(p.health, cost);
        // Health of exactly 0 still plays on; only a negative value ends the game, and the flag
        // lets that start once.
        if (p.health < 0 && w.game_over == 0) {
            w.game_over = 1;
            GameOver_Start(0);
        }
    }
    const i32 t = w.hit_timer;
    w.hit_timer = I16(t - kHitFall);
    // The frames at 240, 232 and 224 add 312, 192 and 264; from 136 down nothing is added. The
    // kicks do not pile up in the riding view, because RidingView overwrites this angle after each
    // rebuild.
    if (t == kKickAt) gs.camera_angles[0] = I16(gs.camera_angles[0] + kKick);
    else if (t > kKickFrom) gs.camera_angles[0] = I16(gs.camera_angles[0] + 3 * (t - kKickFrom));
    // The added speed climbs from 592 on the first frame to 816 on the last but one, then drops to
    // 0 when the timer ends.
    w.extra_speed = I16(kExtraBase - (t - kHitFall));
    if (t - kHitFall > kShakeAbove) {
        // The offset is read from the random state, which does not step.
        const i32 c = std::min((t - kHitFall) / 2, 96);
        // With c capped at 96 the offset lies in -48..47. The test above keeps c at 24 or more, so
        // the remainder never divides by zero.
        const i32 o = static_cast<i32>(g_u16(kRand8State)) % c - c / 2;
        gs.camera_angles[1] = I16(gs.camera_angles[1] + o);
        // The shake must go into the gun's yaw as well: RidingView sets the camera's yaw from the
        // player's, which Steer copies from the gun.
        RideOf(r).gun_yaw = I16(RideOf(r).gun_yaw + o);
    }
    if (w.hit_timer <= 0) {
        w.hit_timer = 0;
        w.extra_speed = 0;
        p.hit_marks = 0;
        p.state_word = 0x00000001;
    }
}

// 4-5. The gun turns with the pad; its speed halves toward zero on release.
void Steer(StageEffRecord& r) noexcept {
    const ObjectRecord& p = Player();
    // A cool-down of 30 or more would hold the gun still. A shot sets 22, so firing does not
    // interrupt the turn.
    if (RideOf(r).cooldown <= kSteerCooldown && p.health >= 0) {
        const u16 pad = g_u16(kPad1HeldOn);
        i32 s = RideOf(r).yaw_speed;
        if (pad & kPadLeft) s -= kSpeedStep;
        if (pad & kPadRight) s += kSpeedStep;
        s = std::clamp<i32>(s, -kSpeedMax, kSpeedMax);
        // Division truncates toward zero, so a released pad gives 45, 22, 11, 5, 2, 1, 0. Turning
        // against the motion brakes doubly: 20 with left held goes to 15 and then 7. With both
        // directions held the speed stays as it is.
        if ((s < 0 && !(pad & kPadLeft)) || (s > 0 && !(pad & kPadRight))) s /= 2;
        RideOf(r).yaw_speed = I16(s);
        RideOf(r).gun_yaw = I16(RideOf(r).gun_yaw + s);
    }
    const i32 y = RideOf(r).gun_yaw;
    // From a yaw within the limit, one frame adds at most 45 by steering and 47 by shaking, so an
    // overshoot reaches 1032 at most and falls inside this window.
    if (y >= kYawWrapFrom && y <= kYawWrapTo) RideOf(r).gun_yaw = I16(kYawMax);
    if (y < -kYawMax) RideOf(r).gun_yaw = I16(-kYawMax);
    // Copied after the clamp, so that RidingView, later in the same frame, turns the camera by the
    // limited yaw.
    Player().yaw = RideOf(r).gun_yaw;
}

// 6. Fire in the riding mode: every 22 frames while the button is held.
void Fire(GuestAddr record) noexcept {
    StageEffRecord& r = R(record);
    if (RideOf(r).mode != 2) return;
    // The count goes on during a hit, so the gun may be ready as soon as the hit timer lets it
    // fire.
    if (RideOf(r).cooldown != 0) --RideOf(r).cooldown;
    // The timer falls in eights and Hit has already stepped it, so firing returns on the last two
    // frames of a hit, at 8 and 0.
    if (RideOf(r).cooldown != 0 || Rw().hit_timer > kHitFireMax) return;
    if ((g_u16(kPad1HeldOn) & kPadFire) == 0 || Player().health < 0) return;
    // Set before the shot is made: if no effect object is free, the shot is lost but the wait
    // still applies.
    RideOf(r).cooldown = kCooldown;
    Ride_Shoot(record);
}

void OutsideView(const StageEffRecord& r) noexcept {
    Gs().camera = RideOf(r).camera;
    SetBackColor(95, 95, 95);
}

void RidingView() noexcept {
    ObjectRecord& p = Player();
    GameState& gs = Gs();
    // The player is pinned to the seat anew each frame, whatever else moved them.
    p.x = 0;
    p.y = kPlayerY;
    p.z = kRideZ;
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    gs.view_offset[2] = kViewDistance;
    gs.camera_target[0] = p.x;
    gs.camera_target[1] = kLookY;
    gs.camera_target[2] = p.z;
    gs.camera_angles[1] = p.yaw;
    Camera_Rebuild();
    RideWork& w = Rw();
    w.sway = static_cast<u8>(w.sway + 1);
    // Set after the rebuild, so this sway shows in the next frame's rebuild, with that frame's
    // kick from Hit added on top.
    gs.camera_angles[0] = kRideSway[w.sway & 7];
    // The counter speeds itself up: it advances by 1 a frame below 32, by 2 from 32, by 3 from 64
    // and so on up to 7 from 224, then wraps at 256. At 40, for example, entry 1 is used and 42 is
    // stored.
    if (w.sway & 0x20) w.sway = static_cast<u8>(w.sway + 1);
    if (w.sway & 0x40) w.sway = static_cast<u8>(w.sway + 2);
    if (w.sway & 0x80) w.sway = static_cast<u8>(w.sway + 3);
    SetBackColor(255, 255, 255);
}

// 11. The shot companions fly on until they are far out.
void Companions() noexcept {
    for (u32 n = kRideCompanionFirst; n <= kRideCompanionLast; ++n) {
        const GuestAddr a = ObjEff(n);
        if (a == 0) continue;
        ObjEffRecord& e = ObjEffAt(a);
        // Only a companion with its visible bit clear is moved; a visible one is left where it is.
        if (e.flags & kObjEffVisible) continue;
        // The limit is tested before the step, so z peaks at 30499 and settles at 30000 on the
        // next frame, never overflowing 16 bits.
        e.z = e.z >= kCompanionFar ? I16(kCompanionFar) : I16(e.z + kCompanionStep);
    }
}

// A wrapped piece takes model table[u] and variant u; a model of 0 keeps the
// one it has.
void TakeModel(ObjEffRecord& e, GuestAddr table, u32 u) noexcept {
    const GuestAddr m = g_u32(table + 4 * u);
    if (m != 0) e.mesh = m;
    // The variant changes even when the model is kept.
    e.variant = static_cast<i16>(u);
}

void Wrapped(u32 n, ObjEffRecord& e) noexcept {
    const u32 a = Rand8() & 0xFF;
    const u32 b = Rand8() & 0xFF;
    // The average of two random bytes, cut to 0..3: 200 and 101 give 150, hence 2.
    const u32 u = ((a + b) >> 1) & 3;
    if (n <= 18) {
        TakeModel(e, kRideModelsA, u);
        return;
    }
    // Pieces above 18 are paired with the piece ten slots lower. If that one shows model u of the
    // first table, this one takes the next index, so the pair does not match. The loop runs
    // upward, so the lower piece has already had its own wrap this frame.
    const GuestAddr below = ObjEff(n - 10);
    if (below != 0 && ObjEffAt(below).mesh == g_u32(kRideModelsA + 4 * u)) TakeModel(e, kRideModelsB, (u + 1) & 3);
    else TakeModel(e, kRideModelsB, u);
}

// The far pieces wrap by their slot's rule.
i16 FarWrap(u32 n, i16 z) noexcept {
    if (n <= 39) return z > 7999 ? I16(z - 40000) : z;
    // These pieces cycle through 8000..31999, close to the 16-bit limit. A step past 32767 turns
    // negative, and the unsigned test catches that too: 33000 is stored as -32536, and taking off
    // 24000 wraps it to 9000, the right place.
    if (n <= 42) return static_cast<u16>(z + 24000) > 55999 ? I16(z - 24000) : z;
    if (n <= 49) return z > 23999 ? I16(z - 56000) : z;
    return z;
}

// 12. The scenery streams toward the camera.
void Scenery() noexcept {
    const i32 s = Rw().extra_speed + kSceneryStep;
    for (u32 n = kRideSceneryFirst; n <= kRideSceneryLast; ++n) {
        const GuestAddr a = ObjEff(n);
        if (a == 0 || (ObjEffAt(a).flags & kObjEffInUse) == 0) continue;
        ObjEffRecord& e = ObjEffAt(a);
        const i16 old = e.z;
        e.z = I16(old + s);
        // The step is positive, so a smaller z means the 16-bit value wrapped: 32000 + 1125
        // becomes -32411. The piece is then at the far end and can change its model.
        if (e.z < old) Wrapped(n, e);
    }
    for (u32 n = kRideFarFirst; n <= kRideFarLast; ++n) {
        const GuestAddr a = ObjEff(n);
        if (a == 0 || (ObjEffAt(a).flags & kObjEffInUse) == 0) continue;
        ObjEffRecord& e = ObjEffAt(a);
        e.z = FarWrap(n, I16(e.z + s));
    }
}

}  // namespace

u32 Ride(u32 record) noexcept {
    Flag_Set(kFlagPlateDrawn, 0);
    // These flags are set again every frame, before the step runs.
    Flag_Set(kFlagPlayerFrozen, 1);
    Flag_Set(kFlagInputOff, 0);
    return Dispatch(kRideStepTable, kRideSteps, static_cast<u32>(R(record).step), record, "Ride");
}

u32 Ride_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    GameState& gs = Gs();
    // Each channel is scaled by 8, so 31 becomes 248. Fog takes red in the high byte, while
    // Light_SetFar below takes red in the low one. The fog value is kept for Ride_Draw to use
    // again.
    const u32 c = (u32{RideOf(r).blue} << 3) | (u32{RideOf(r).green} << 11) | (u32{RideOf(r).red} << 19);
    g_set_u32(kRideFogColour, c);
    Fog_SetColor(c, 1.0f, 2.0f);
    Fog_Enable(1);
    g_set_u8(kRideFogWidened, 0);
    Light_SetFar((u32{RideOf(r).red} << 3) | (u32{RideOf(r).green} << 11) | (u32{RideOf(r).blue} << 19));
    r.step = 1;
    r.draw = rid::Ride_Draw;
    Flag_Set(kFlagAirborne, 1);  // with (3,10): every point counts as inside the hidden zone
    Flag_Set(kFlagAllHidden, 1);
    // Clears the work block first; the lamp step set further down would be lost if this came
    // later.
    g_fill(kRideWork, 0, sizeof(RideWork));
    g_fill(kRideClearBlock, 0, kRideClearSize);
    for (u32 k = 0; k < 4; ++k) {
        // Pieces 15 to 18 and 25 to 28 start with variants 0 to 3, each kept until the piece first
        // wraps.
        for (u32 first : {15u, 25u}) {
            const GuestAddr a = ObjEff(first + k);
            if (a != 0) ObjEffAt(a).variant = static_cast<i16>(k);
        }
    }
    Turret_SetScreen(kScreen);
    gs.camera_angles[0] = kRideSway[0];
    ObjectRecord& p = Player();
    gs.camera_angles[1] = p.yaw;
    p.flags &= ~kObjVisible;
    Rw().lamp_step = kLampStep;
    RideOf(r).cooldown = kCooldown;
    // The first ride frame runs at once, so no frame passes without the camera being set.
    return Ride_Step(record);
}

u32 Ride_Step(u32 record) noexcept {
    StageEffRecord& r = R(record);
    ObjectRecord& p = Player();
    GameState& gs = Gs();
    // 1. Health and cool-down.
    if (Flag_Check(kFlagFullHealth) != 0) p.health = kRideHealth;
    if (p.hit_cooldown != 0) --p.hit_cooldown;
    // 2. The hits.
    Hit(r);
    // 3-7. The player in the seat, steering and firing.
    p.y = kPlayerY;
    // Steer must follow Hit, to clamp the shaken yaw, and come before the view below, which reads
    // the player's yaw.
    Steer(r);
    Fire(record);
    gs.camera_eye[1] = kEyeY;
    // 8-10. The ride's own mode.
    switch (RideOf(r).mode) {
        case 0:
            // The order matters: the player's own health is saved before the ride's 1200 replaces
            // it. A hit taken earlier in this frame has already been charged to the saved value.
            RideOf(r).health = p.health;
            p.health = kRideHealth;
            RideOf(r).mode = 2;
            RidingView();
            break;
        case 2: RidingView(); break;
        case 3:
            // Repeated on each frame spent in mode 3, so the player's health stays at the saved
            // value.
            p.health = RideOf(r).health;
            Fog_Enable(0);
            Light_SetFar(0);
            OutsideView(r);
            break;
        default: OutsideView(r); break;
    }
    // 11-12. The companions and the scenery.
    Companions();
    Scenery();
    return 0;
}

void Ride_Shoot(GuestAddr record) noexcept {
    const GuestAddr e = K2_AllocBack();
    // Without a free object nothing happens: no sound, and no companion is used up.
    if (e == 0) return;
    StageEffRecord& r = R(record);
    const GameState& gs = Gs();
    Se_Play(gs.objects, 97);
    ScratchBlock s(sizeof(GeomMatrix));
    const GuestAddr m = s[0];
    g_fill(m, 0, sizeof(GeomMatrix));
    // A diagonal matrix, its entries 8 bytes apart. After the turns its third row is the shot's
    // direction, and half of that row is its speed: with no yaw or pitch, 1862 along z.
    for (u32 i = 0; i < 3; ++i) g_set_i16(m + 8 * i, kShotDiagonal);
    RotMatrixY(-RideOf(r).gun_yaw, m);
    RotMatrixX(-RideOf(r).shot_pitch, m);
    const GeomMatrix& g = g_ref<GeomMatrix>(m);
    EffectObject& x = EffAt(e);
    x.look = kShotLook;
    x.type = kShotType;
    x.x = gs.camera_eye[0];
    x.y = kShotY;
    x.z = gs.camera_eye[2];
    x.p4 = kShotLife;
    x.vel_x = I16(g.m[2][0] / 2);
    x.vel_y = I16(g.m[2][1] / 2);
    x.vel_z = I16(g.m[2][2] / 2);
    x.size_x = x.size_y = kShotSize;
    RideWork& w = Rw();
    const u32 n = w.companion;
    x.p5 = I16(kRideCompanionFirst + n);
    // The three companions are used in turn: 0, 1, 2, 0.
    w.companion = static_cast<u8>(n >= 2 ? 0 : n + 1);
    const GuestAddr c = ObjEff(kRideCompanionFirst + n);
    if (c != 0) ObjEffAt(c).yaw = RideOf(r).gun_yaw;
    const u32 id = Kind_Routine(KindTable::EffectObjects, kShotType);
    // The shot's routine runs twice in the firing frame, so every field it reads must be filled in
    // before this point.
    RoutineCall(id, e);
    RoutineCall(id, e);
}

// ---- drawing ------------------------------------------------------------------------

namespace {

constexpr u32 kGaugeEntry = 3;
constexpr u8 kCodeSprite = 0x64, kGaugeGrey = 128;
constexpr u16 kGaugeClut = 0x7F04;
constexpr u32 kGaugePage = 0x1A;
constexpr u32 kSizeSprite = 4, kSizeMode = 2;
constexpr f32 kNear = 0.01f;
constexpr i16 kLampTop = 128;
constexpr u8 kWidenAtShift = 5;

u8 Low(u32 v) noexcept { return static_cast<u8>(v); }

struct Piece {
    i32 x, y, w, h, u, v;
    u8 r, g, b;
};

void GaugeSprite(GuestAddr list, const Piece& c) noexcept {
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    // With no packet room this piece is left out and the rest of the gauge is still drawn.
    if (p == 0) return;
    SpritePacket s{};
    s.head = PrimHead{0, c.r, c.g, c.b, kCodeSprite};
    s.pos = PacketXyz{static_cast<f32>(c.x), static_cast<f32>(c.y), kNear};
    s.u = Low(static_cast<u32>(c.u));
    s.v = Low(static_cast<u32>(c.v));
    s.clut = kGaugeClut;
    s.w = I16(c.w);
    s.h = I16(c.h);
    g_write(p, &s, sizeof s);
    Draw_LinkSized(list, p, kSizeSprite);
}

// The lamp's grey level bounces between 0 and 128 by its step.
void LampStep() noexcept {
    RideWork& w = Rw();
    i32 level = w.lamp_level + w.lamp_step;
    // Ride_Init leaves level 0 and step -16, so the first call clamps at 0 and turns the step to
    // +16. The level then takes 8 calls up to 128 and 8 back.
    if (level <= 0 || level >= kLampTop) {
        level = std::clamp<i32>(level, 0, kLampTop);
        w.lamp_step = I16(-w.lamp_step);
    }
    w.lamp_level = I16(level);
}

}  // namespace

void Ride_Flash() noexcept {
    const i16 t = Rw().hit_timer;
    if (t == 0) return;
    // Hit lowers the timer before drawing, so the first value is 232, and it fits the byte.
    const u32 c = Low(static_cast<u32>(t));
    Turret_FramePrim(0, c, c);
}

void Ride_GaugePrim(u32 b) noexcept {
    const GuestAddr list = Draw_ScreenEntry(kGaugeEntry);
    if (list == 0) return;
    const i32 v = static_cast<i32>(b & 0xFF);
    constexpr u8 g = kGaugeGrey;
    GaugeSprite(list, {208, 200, 96, 24, 16, 128, g, g, g});
    // Second half of the reload: the bar grows leftward from a fixed right edge at x 304. At v =
    // 100, q is 75 and 21 pixels show; at v = 0 all 96 do.
    const i32 q = 3 * v / 4;
    if (v < 128) {
        GaugeSprite(list, {208 + q, 208, q <= 48 ? 48 : 96 - q, 8, 112, 128, g, g, g});
        GaugeSprite(list, {256 + q, 208, std::max(0, 48 - q), 8, 112, 136, g, g, g});
    } else {
        // First half of the reload: the bar empties. The left part is gone by v = 223 and the
        // right part slides out between 191 and 159, leaving nothing until v falls below 128.
        const i32 l = (255 - v) * 3 / 2;
        GaugeSprite(list, {208, 208, std::max(0, 48 - l), 8, 112 + l, 128, g, g, g});
        const i32 o = v <= 191 ? (191 - v) * 48 / 32 : 0;
        GaugeSprite(list, {256 + o, 208, v <= 191 ? std::max(0, 48 - o) : 48, 8, 112, 136, g, g, g});
    }
    if (v == 0) {
        GaugeSprite(list, {208, 192, 32, 8, 160, 128, 128, 0, 0});
    } else {
        // The lamp pulses only during the reload, and holds its level while a pause is requested.
        if (Flag_Check(kFlagPauseRequest) == 0) LampStep();
        const u8 level = Low(static_cast<u32>(Rw().lamp_level));
        GaugeSprite(list, {208, 192, 56, 8, 160, 136, level, level, level});
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    // The sprites carry a palette but no texture page; this packet supplies the page.
    Prim_InitMode(m, 1, 0, kGaugePage, 0);
    Draw_LinkSized(list, m, kSizeMode);
}

u32 Ride_Draw(u32 record) noexcept {
    Ride_Flash();
    // Scales the cool-down to a byte: 22 gives 255, 11 gives 127 and 0 means ready.
    if (Flag_Check(kFlagBusy) == 0) Ride_GaugePrim(u32{RideOf(R(record)).cooldown} * 255u / kCooldown);
    ScratchBlock s(sizeof(GeomMatrix));
    const GuestAddr m = s[0];
    // Works on a scratch copy, so the camera's own matrix is not written here.
    g_write(m, &Gs().camera_matrix, sizeof(GeomMatrix));
    Turret_ViewTrans(0, m);
    SetTransMatrix(m);
    // The change is made once per ride and not undone when the depth shift changes back; Ride_Init
    // clears the mark.
    if (Gs().depth_shift == kWidenAtShift && g_u8(kRideFogWidened) == 0) {
        Fog_SetColor(g_u32(kRideFogColour), 2.0f, 3.0f);
        g_set_u8(kRideFogWidened, 1);
    }
    return 0;
}

VSN_ROUTINE_TABLE(effects_ride, VSN_ROUTINE(Ride), VSN_ROUTINE(Ride_Init), VSN_ROUTINE(Ride_Step),
                  VSN_ROUTINE(Ride_Draw));

VSN_IMAGE_TABLES(effects_ride) {
    // The order is the meaning of the record's step: 0 sets up, 1 is the ride frame, 2 switches
    // off.
    b.ids(kRideStepTable, {rid::Ride_Init, rid::Ride_Step, rid::Eff_Off});
    b.words(kRideModelsA, {0, 0, 0, 0});
    b.words(kRideModelsB, {0, 0, 0, 0});
}
