// The wave mode's human fighter (see the header).
#include "extra/hum.h"

#include <algorithm>
#include <cstddef>

#include "extra/fight_core.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/targeting.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/zones.h"

namespace {

constexpr FighterSide kSide = {kHumWork, kHumSet, kHumModel, 0, kPad1PressedOn, kPad1HeldOn, {0, 0}, kHumDataShift};
constexpr u32 kAttackKind = 31, kDashKind = 35, kDash = 4;
constexpr u32 kHold = 5, kHitState = 2;  // a creature's hold runs as a hit
constexpr i32 kAllAround = 2048;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }

// The current target, or the object itself when there is none.
GuestAddr Target(GuestAddr a) noexcept {
    const GuestAddr t = PlayerWorkOf(a).target;
    return t != 0 ? t : a;
}

}  // namespace

const FighterSide& Hum_Side() noexcept { return kSide; }

u32 Hum_Init(u32 a) noexcept {
    Fighter_WaveEntry(a, false);  // not targetable until its first reaction
    PlayerWorkOf(a).breath = 128;
    Target_Find(a, kAllAround);
    const GuestAddr t = Target(a);
    HumWork().foe = t;
    Heavy_SetUpBody(kSide, KRex_Layout(), a, {kHumHealth, 0, 23, 3, 2, 21, 32, 128, 768}, t);
    return 0;
}

u32 Hum_Attack(u32 a) noexcept {
    const FighterLayout& l = KRex_Layout();
    KRexWork& w = HumWork();
    const u32 action = O(a).action;
    i16 power = Heavy_Power(kSide, l, action);
    u32 kind = kAttackKind;
    if (action == kDash) {
        kind = kDashKind;
        if (w.warmup != 0 || !KRex_RunHurts(O(w.foe).kind)) power = 0;
    }
    Kof_Attack(a, kSide.foe_slot, power, Heavy_AttackId(kSide, l, action), kind);
    if (O(a).attack_hit >= 0) Fighter_Run(kSide, l, kFtLand, action, a);
    return 0;
}

u32 Hum_Handler(u32 a) noexcept {
    const FighterLayout& l = KRex_Layout();
    KRexWork& w = HumWork();
    // 1-2. The pads, the PlayerWork word, the target keys.
    w.held = g_u16(kSide.pad_held);
    w.pressed = g_u16(kSide.pad_pressed);
    g_set_u32(kPlayerWorkWord, a + kPlayerWorkOffset);
    if (w.pressed & 0x08) Target_Find(a, kAllAround);
    if ((w.held & 0x08) && (w.pressed & 0x04)) Target_Next(PlayerWorkOf(a).target);
    // 3. A target gone or inactive gives way to the next one.
    const GuestAddr current = PlayerWorkOf(a).target;
    if (current == 0 || !(O(current).flags & kObjActive)) Target_Next(current);
    const GuestAddr foe = Target(a);
    w.foe = foe;
    Fighter_FoeFields(a, foe);
    // 4.
    if (Flag_Check(kFlagFullHealth)) O(a).health = O(a).max_health;
    ObjectRecord& o = O(a);
    o.zone_target[0] = O(foe).x;
    o.zone_target[1] = O(foe).y;
    o.zone_target[2] = O(foe).z;
    const i32 angle = Fighter_HeadAngle(a, foe);
    w.angle = static_cast<i16>(angle);
    // 5. A hold runs main[2]; no object collision is wanted while held.
    Obj_SavePos(a);
    u32 top = O(a).state;
    if (top == kHold) {
        top = kHitState;
        O(a).flags &= ~kObjNoObjTest;
    }
    Fighter_Run(kSide, l, kFtMain, top, a);
    Fighter_Move(a);
    // 6.
    Fighter_Head(kSide, l, a, foe, static_cast<i16>(angle));
    // 7. The object test by the target's kind.
    if (KRex_NoCollision(O(w.foe).kind)) O(a).flags |= kObjNoObjTest;
    else O(a).flags &= ~kObjNoObjTest;
    if (!(O(a).flags & kObjNoObjTest)) Obj_CollideObjs(a);
    if (!(O(a).flags & kObjNoWalls)) Obj_CollideWalls(a);
    if (!(O(a).flags & kObjNoZoneUpdate)) Zone_Update(a);
    // 8-11.
    Player_Breath(a);
    Fighter_ObjectsCountDown();
    PlayerWork& pw = PlayerWorkOf(a);
    pw.frames = static_cast<i16>(pw.frames + 1);
    Hum_Attack(a);
    // 12.
    w.acc_a = std::max(w.acc_a - 3, 0);
    w.acc_b = std::max(w.acc_b - 2, 0);
    creature_kit::CountDown(w.warmup);
    const u32 sw = O(a).state_word;
    std::copy_n(reinterpret_cast<const u8*>(&sw), 4, w.state_copy);
    return 0;
}

#define VSN_HUM_BODY(Name, Body) \
    u32 Hum_##Name(u32 a) noexcept { return KRex_Bodies().Body(kSide, a); }
VSN_HUM_ROUTINES(VSN_HUM_BODY)
#undef VSN_HUM_BODY

// ---- Data and routine table -------------------------------------------------------------

VSN_IMAGE_TABLES(extra_hum) {
    const GuestAddr s = kHumSet;
    KRex_PutSetRows(b, s);
    const u32 N = rid::Nothing;
    b.ids(s + kKRexMain, {rid::Hum_Init, rid::Hum_Normal, rid::Hum_Hit, rid::Hum_Die});
    b.ids(s + kKRexPick, {rid::Hum_StandCtl, rid::Hum_WalkCtl, N, rid::Hum_RunCtl, rid::Hum_DashCtl,
                            rid::Hum_BackCtl, rid::Hum_SuperCtl, N, N, rid::Hum_Gun9Ctl, rid::Hum_Gun10Ctl,
                            rid::Hum_Gun11Ctl});
    b.ids(s + kKRexAction, {rid::Hum_Stand, rid::Hum_Walk, rid::Hum_Turn, rid::Hum_Run, rid::Hum_Dash,
                              rid::Hum_Back, rid::Hum_Super, rid::Hum_Taunt, rid::Hum_Machete, rid::Hum_Gun9,
                              rid::Hum_Gun10, rid::Hum_Gun11});
    const u32 hurt = rid::Hum_Hurt, dead = rid::Hum_Dead;
    b.ids(s + kKRexHitTab,
            {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, rid::Hum_Down1, rid::Hum_Down2, rid::Hum_Away});
    b.ids(s + kKRexDieTab, {N, N, N, N, N, N, N, N, dead, dead, dead});
    b.ids(s + kKRexLand, {N, N, N, N, rid::Hum_Spark4, N, N, N, N, rid::Hum_Spark9, rid::Hum_Spark10,
                            rid::Hum_Spark11});
}

#define VSN_HUM_ENTRY(Name, Body) VSN_ROUTINE(Hum_##Name),
VSN_ROUTINE_TABLE(extra_hum, VSN_ROUTINE(Hum_Handler), VSN_ROUTINE(Hum_Init), VSN_ROUTINE(Hum_Attack),
                  VSN_HUM_ROUTINES(VSN_HUM_ENTRY));
#undef VSN_HUM_ENTRY
