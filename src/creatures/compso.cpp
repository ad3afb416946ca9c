// The Compso family (see the header).
#include "creatures/compso.h"

#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_services.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/routines.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/object_motion.h"
#include "world/objects.h"

using namespace creature_kit;

// The frame as the protocol's row gives it: no character flag, head aim,
// token release, timer, PrevStateWord or removal test; the floor level after
// the collisions. A body that faded out (flags bit 30) is disabled.
constexpr CreatureFamily kCompsoFamily{.name = "Compso",
                                       .kind = 13,
                                       .tables = {kCompsoMain, kCompsoThink, kCompsoAct, kCompsoHitTab, kCompsoDieTab,
                                                  kCompsoAttackHit},
                                       .actions = 1,
                                       .hit_entries = 5,
                                       .floor_level = true,
                                       .floor_after_collisions = true,
                                       .reports = VSN_CREATURE_REPORTS("Compso")};

u32 Compso_Handler(u32 compso) noexcept {
    Creature_FrameOf(compso, kCompsoFamily);
    return 0;
}

u32 Compso_Init(u32 compso) noexcept {
    ObjectRecord& o = O(compso);
    Creature_SetHp(compso, kCompsoFamily.kind);
    o.flags = kObjActive | kObjViewTest | kObjTargetable;
    o.cylinders_b = kCompsoCylinders;
    o.cylinders_a = kCompsoBody;
    o.hit_spheres = kCompsoSpheres;
    MoveZero(compso);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(compso, kCompsoModel);
    o.anim_set = kCompsoAnims;
    Start(compso, 0, 0, kAnimLoop, 5);
    Obj_SetShadow(compso, 0, 8096, 8096);
    o.state_word = 0x0001;
    return 0;
}

u32 Compso_Normal(u32 compso) noexcept {
    Creature_Normal(compso, kCompsoFamily);
    return 0;
}

u32 Compso_Hit(u32 compso) noexcept {
    Creature_Hit(compso, kCompsoFamily);
    return 0;
}

u32 Compso_Die(u32 compso) noexcept {
    Creature_Die(compso, kCompsoFamily);
    return 0;
}

u32 Compso_Turn(u32 compso) noexcept {
    Obj_TurnToPoint(compso, 25, Steer(compso));
    return 0;
}

u32 Compso_Cling(u32 compso) noexcept {
    ObjectRecord& o = O(compso);
    if (o.step == 0) {
        o.step = 1;
        o.move[0] = 0;
        o.move[1] = 0;
        Start(compso, 0, 0, kAnimLoop, 10);
        return 0;
    }
    Advance(compso);
    SpeedToward(compso, 20, 140);
    o.y = O(PlayerObj()).y;
    return 0;
}

// Run every frame in Hit: the Compso stands still for good and its health
// falls again by the last blow, stopping at -32768.
u32 Compso_Damage(u32 compso) noexcept {
    ObjectRecord& o = O(compso);
    o.flags &= ~(kObjNoWalls | kObjNoObjTest);
    o.fight_flags &= ~kFightToken;
    PlayerWorkOf(PlayerObj()).struggle = 0;
    o.health = HpLess(o.health, o.hit_damage);
    MoveZero(compso);
    return 0;
}

u32 Compso_Fade(u32 compso) noexcept {
    Obj_DeathFade(compso);
    O(compso).flags |= kObjNoWalls | kObjNoObjTest;
    return 0;
}

VSN_IMAGE_TABLES(creatures_compso) {
    // 12-byte shape entries {x, y, z, radius, half-height, part | link << 8};
    // the body entry's offset and the sphere's part are not given: 0.
    b.halves(kCompsoCylinders, {0, 0, 0, 500, 500, 0});
    b.halves(kCompsoBody, {0, 0, 0, 500, 500, 255});
    b.halves(kCompsoSpheres, {0, 0, 0, 500, 500, 0});
    constexpr u32 D = rid::Compso_Damage, F = rid::Compso_Fade;
    b.ids(kCompsoMain, {rid::Compso_Init, rid::Compso_Normal, rid::Compso_Hit, rid::Compso_Die, rid::Generic_Step,
                        rid::Compso_Turn, rid::Compso_Cling, D, D, D, D, D, F, F, F, F, F, rid::Nothing});
}

VSN_ROUTINE_TABLE(creatures_compso, VSN_ROUTINE(Compso_Handler), VSN_ROUTINE(Compso_Init), VSN_ROUTINE(Compso_Normal),
                  VSN_ROUTINE(Compso_Hit), VSN_ROUTINE(Compso_Die), VSN_ROUTINE(Compso_Turn), VSN_ROUTINE(Compso_Cling),
                  VSN_ROUTINE(Compso_Damage), VSN_ROUTINE(Compso_Fade));
