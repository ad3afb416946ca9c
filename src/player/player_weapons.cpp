// The weapon tables and the weapon set-up routines.
#include "player/player_weapons.h"

#include <cstddef>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"

namespace {

// Picks and runs the set-up for what the player carries. The weapon word holds the weapon number
// in its low byte and the sub-weapon number in its high byte; Player_LoadWeapons splits it and
// calls one routine for each half, the weapon's first, through tables of 4-byte routine ids. The
// weapon routines write the player's animation set and, but for Weapon_SetNone, the fire gate in
// PlayerWork. The twin and light set-ups run Weapon_SetGun first and then clear state of their
// own.
constexpr u32 kSub8 = 8;

}  // namespace

VSN_IMAGE_TABLES(player_weapons) {
    // The position is the weapon number: entry 5 is Weapon_SetLight, 6 Weapon_SetTwin and 11
    // Weapon_SetHeavy, so moving an entry gives a weapon another one's set-up.
    b.ids(kWeaponSetups,
          {rid::Weapon_SetNone,  rid::Weapon_SetGun,   rid::Weapon_SetGun,  rid::Weapon_SetGun,  rid::Weapon_SetGun,
           rid::Weapon_SetLight, rid::Weapon_SetTwin,  rid::Weapon_SetGun,  rid::Weapon_SetGun,  rid::Weapon_SetGun,
           rid::Weapon_SetGun,   rid::Weapon_SetHeavy, rid::Weapon_SetGun,  rid::Weapon_SetNone, rid::Weapon_SetNone,
           rid::Weapon_SetNone,  rid::Weapon_SetNone,  rid::Weapon_SetNone, rid::Weapon_SetNone, rid::Weapon_SetNone});
    // Indexed by sub-weapon number. Entry 9 can be a put-back because Sub9_PutBack builds its hand
    // model from nothing.
    b.ids(kSubSetups, {rid::DrawSync, rid::Sub_SetKnives, rid::Sub_SetKnife, rid::Sub_SetGrenade, rid::Sub_SetMine,
                       rid::DrawSync, rid::Sub_SetMine, rid::Sub_SetKnives2, rid::kSub8SetupNone, rid::Sub9_PutBack});
    b.ids(kWeaponStates, {rid::WState_0, rid::WState_1, rid::WState_2, rid::WState_3, rid::WState_4, rid::WState_5,
                          rid::WState_6, rid::WState_7, rid::WState_8, rid::WState_9, rid::WState_10, rid::WState_11});
    b.ids(kWeaponFires, {rid::DrawSync, rid::Handgun_Fire, rid::Shotgun_Fire, rid::Weapon3_Fire, rid::Weapon4_Fire,
                         rid::MGun_Fire, rid::Twin_Fire, rid::Weapon7_Fire, rid::Weapon8_Fire, rid::Weapon9_Fire,
                         rid::Heavy10_Fire, rid::Heavy11_Fire});
    b.ids(kSubUses, {rid::DrawSync, rid::Sub1_Use, rid::Sub2_Use, rid::Sub3_Use, rid::Sub4_Use, rid::Sub5_Use,
                     rid::Sub6_Use, rid::Sub7_Use, rid::Sub8_Use, rid::Sub9_Use});
    b.ids(kSubPutBacks, {rid::DrawSync, rid::Sub1_PutBack, rid::Sub2_PutBack, rid::Sub3_PutBack, rid::Sub4_PutBack,
                         rid::DrawSync, rid::Sub4_PutBack, rid::Sub1_PutBack, rid::Sub8_PutBack, rid::Sub9_PutBack});
}

// Sub-weapon 8's set-up entry names no routine, so its hand model would not
// exist until its first put-back: the put-back stands in for the set-up.
u32 Player_LoadWeapons(u32 object) noexcept {
    // Word 0x0805 gives weapon 5, read at byte offset 20 of kWeaponSetups (Weapon_SetLight), and
    // sub-weapon 8, which skips its table for Sub8_PutBack.
    const u16 word = Gs().progress.weapon_word;
    const u32 weapon = word & 0xFF, sub = word >> 8;
    // A number past the end of the table becomes id 0 rather than a read beyond it.
    RoutineCall(weapon < kWeaponCount ? g_u32(kWeaponSetups + 4 * weapon) : 0, object);
    if (sub == kSub8) {
        RoutineCall(rid::Sub8_PutBack, object);
    } else {
        RoutineCall(sub < kSubCount ? g_u32(kSubSetups + 4 * sub) : 0, object);
    }
    return 0;
}

// Leaves fire_gate as it was, unlike the other weapon set-ups.
u32 Weapon_SetNone(u32 object) noexcept {
    ObjAt(object).anim_set = kAnimSetWeapon;
    return 0;
}

u32 Weapon_SetGun(u32 object) noexcept {
    ObjAt(object).anim_set = kAnimSetWeapon;
    PlayerWorkOf(object).fire_gate = 1;
    return 0;
}

u32 Weapon_SetHeavy(u32 object) noexcept {
    ObjAt(object).anim_set = kAnimSetHeavy;
    PlayerWorkOf(object).fire_gate = 1;
    return 0;
}

u32 Weapon_SetTwin(u32 object) noexcept {
    Weapon_SetGun(object);
    const GuestAddr w = object + kPlayerWorkOffset;
    // Six bytes are cleared from each pitch field on, so the arm words that follow it go to zero
    // too.
    g_fill(w + offsetof(PlayerWork, arm4_pitch), 0, 6);
    g_fill(w + offsetof(PlayerWork, arm1_pitch), 0, 6);
    return 0;
}

u32 Weapon_SetLight(u32 object) noexcept {
    Weapon_SetGun(object);
    Light_Reset(0);
    return 0;
}

// A record outside the room's pool (no pool, or n past its count) is left
// alone; the flame area is cleared either way.
u32 Light_Reset(u32 n) noexcept {
    const GuestAddr pool = Gs().stage_effects;
    g_fill(kFlameParticles, 0, kFlameParticlesSize);
    // The pool is tested first, so the count is asked for only when a pool exists.
    if (pool == 0 || n >= StageEffCount()) return 0;
    const GuestAddr r = pool + sizeof(StageEffRecord) * n;
    // The clear has to come before flags and kind are written, or it would wipe them.
    g_fill(r, 0, sizeof(StageEffRecord));
    StageEffRecord& s = g_ref<StageEffRecord>(r);
    s.flags = 1;
    s.kind = kStageKindFlame;
    return 0;
}

VSN_ROUTINE_TABLE(player_weapons, VSN_ROUTINE(Player_LoadWeapons), VSN_ROUTINE(Weapon_SetNone),
                  VSN_ROUTINE(Weapon_SetGun), VSN_ROUTINE(Weapon_SetHeavy), VSN_ROUTINE(Weapon_SetTwin),
                  VSN_ROUTINE(Weapon_SetLight), VSN_ROUTINE(Light_Reset));
