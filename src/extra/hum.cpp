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
constexpr i32 kAllAround = 2048;

// The current target, or the object itself when there is none.
GuestAddr Target(GuestAddr a) noexcept {
    const GuestAddr t = PlayerWorkOf(a).target;
    return t != 0 ? t : a;
}

// The foe is the target list's: both target keys are tested, each on its own
// (where the second generation's characters take the next target only when
// no new one was found).
GuestAddr PickTarget(const FighterSide& s, GuestAddr a) noexcept {
    const KRexWork& w = KRexWorkOf(s);
    return Fighter_TargetFoe(a, w.held, w.head.pressed, FighterTargetKeys::kFindThenNext);
}

// KRex's layout (its tables, work words, object test by the foe's kind, run
// blow and tallies), derived from the KRex fighter's own, on the wave player's
// frame with the target list as the foe.
FighterLayout Layout() noexcept {
    FighterLayout l = KRex_Layout();
    l.name = "Hum";
    l.wave_player = true;
    l.pick_foe = PickTarget;
    return l;
}
const FighterLayout kLayout = Layout();

}  // namespace

const FighterSide& Hum_Side() noexcept { return kSide; }

u32 Hum_Init(u32 a) noexcept {
    Fighter_WaveEntry(a, false);  // not targetable until its first reaction
    PlayerWorkOf(a).breath = 128;
    Target_Find(a, kAllAround);
    const GuestAddr t = Target(a);
    HumWork().foe = t;
    FighterSetUp v = KRex_SetUp();
    v.health = kHumHealth;
    Fighter_SetUpBody(kSide, kLayout, a, v, t);
    return 0;
}

u32 Hum_Attack(u32 a) noexcept {
    Fighter_AttackStep(kSide, kLayout, a);
    return 0;
}

u32 Hum_Handler(u32 a) noexcept { return Fighter_FrameOf(kSide, kLayout, a); }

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
    b.ids(s + kKRexPick, {rid::Hum_StandCtl, rid::Hum_WalkCtl, N, rid::Hum_RunCtl, rid::Hum_DashCtl, rid::Hum_BackCtl,
                          rid::Hum_SuperCtl, N, N, rid::Hum_Gun9Ctl, rid::Hum_Gun10Ctl, rid::Hum_Gun11Ctl});
    b.ids(s + kKRexAction,
          {rid::Hum_Stand, rid::Hum_Walk, rid::Hum_Turn, rid::Hum_Run, rid::Hum_Dash, rid::Hum_Back, rid::Hum_Super,
           rid::Hum_Taunt, rid::Hum_Machete, rid::Hum_Gun9, rid::Hum_Gun10, rid::Hum_Gun11});
    const u32 hurt = rid::Hum_Hurt, dead = rid::Hum_Dead;
    b.ids(s + kKRexHitTab,
          {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, rid::Hum_Down1, rid::Hum_Down2, rid::Hum_Away});
    b.ids(s + kKRexDieTab, {N, N, N, N, N, N, N, N, dead, dead, dead});
    b.ids(s + kKRexLand,
          {N, N, N, N, rid::Hum_Spark4, N, N, N, N, rid::Hum_Spark9, rid::Hum_Spark10, rid::Hum_Spark11});
}

#define VSN_HUM_ENTRY(Name, Body) VSN_ROUTINE(Hum_##Name),
VSN_ROUTINE_TABLE(extra_hum, VSN_ROUTINE(Hum_Handler), VSN_ROUTINE(Hum_Init), VSN_ROUTINE(Hum_Attack),
                  VSN_HUM_ROUTINES(VSN_HUM_ENTRY));
#undef VSN_HUM_ENTRY
