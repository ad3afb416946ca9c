// The wave mode's character 11 and its pack (see the header).
#include "extra/xh25.h"

#include <algorithm>

#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/routines.h"
#include "state/object_record.h"
#include "state/shop_work.h"
#include "world/objects.h"
#include "world/room_load.h"

namespace {

// KComp's tables and sizes with the character's work words and reports.
FighterLayout Layout() noexcept {
    FighterLayout l = KComp_Layout();
    l.name = "Xh25";
    l.held = offsetof(Xh25Work, held);
    l.angle = offsetof(Xh25Work, angle);
    l.state_copy = offsetof(Xh25Work, state_copy);
    l.attack_id = offsetof(Xh25Work, attack_id);
    const char* const reports[kFighterTables] = {"extra: Xh25 main", "extra: Xh25 control", "extra: Xh25 action",
                                                 "extra: Xh25 hit",  "extra: Xh25 die",     "extra: Xh25 attack hit"};
    std::copy_n(reports, kFighterTables, l.reports);
    return l;
}
const FighterLayout kLayout = Layout();

// Pad 1, every blow against all hittable objects (foe slot 0), the data
// file at the player's model address.
constexpr KCompScheme kScheme = {
    {kXh25Work, kXh25Set, kPlayerModel, 0, kPad1PressedOn, kPad1HeldOn, {0, 0}, kXh25DataShift},
    &kLayout,
    Xh25WorkWord(offsetof(Xh25Work, model)),
    Xh25WorkWord(offsetof(Xh25Work, anim_set)),
    "extra: Xh25 pack",
};
static_assert(kXh25Set + kKCompSetBytes == kShopWeaponStates, "the shop's words follow the set");
static_assert(kXh25Record.pressed == kXh25Work && kXh25Record.foe_copy == kXh25Work + offsetof(KCompWork, foe_pos));

constexpr u32 kFlinch = 8;

void ChooseFlinch(const XhFighterRecordB&, GuestAddr a) noexcept {
    ObjAt(a).state_word = Fighter_StateWord(2, kFlinch);
}
constexpr XhReaction kReaction = {Xh25WorkWord(offsetof(Xh25Work, weight)), 0, 1u << kXhFreeLook, false, ChooseFlinch};

}  // namespace

const KCompScheme& Xh25_Scheme() noexcept { return kScheme; }

u32 Xh25_Handler(u32 a) noexcept { return XhB_Handler(kXh25Record, a); }

// The shared set-up with +0xFE left alone, then what is the character's own:
// the model and animation set Stage_Load gave it, kept for its pack, and no
// member alive. Nothing after Stage_Load inside the set-up changes them.
u32 Xh25_Init(u32 a) noexcept {
    XhFighterRecordB r = kXh25Record;
    r.keep_light = 1;
    XhB_Init(r, a);
    Xh25Work& w = Xh25WorkOf();
    w.model = ObjAt(a).model;
    w.anim_set = ObjAt(a).anim_set;
    w.pack = 0;
    return 0;
}

u32 Xh25_HitReact(u32 a) noexcept { return XhB_HitReact(kXh25Record, a, kReaction); }

u32 Xh25_Summon(u32 a) noexcept {
    KComp_Summon(kScheme, a);
    return 0;
}

#define VSN_XH25_BODY(Name, Body) \
    u32 Xh25_##Name(u32 a) noexcept { return KComp_Bodies().Body(kScheme, a); }
VSN_XH25_ROUTINES(VSN_XH25_BODY)
#undef VSN_XH25_BODY

// ---- Data and routine table -------------------------------------------------------------

VSN_IMAGE_TABLES(extra_xh25) {
    const GuestAddr s = kXh25Set;
    KComp_PutSetRows(b, s);
    const u32 N = rid::Nothing;
    b.ids(s + kKCompMain, {rid::Xh25_Init, rid::Xh25_Normal, rid::Xh25_Hit, rid::Xh25_Die});
    b.ids(s + kKCompPick, {rid::Xh25_StandCtl, rid::Xh25_TurnCtl, N, rid::Xh25_WalkCtl, rid::Xh25_RunCtl,
                           rid::Xh25_BackCtl, N, N, rid::Xh25_TurnPad});
    b.ids(s + kKCompAction, {rid::Xh25_Stand, rid::Xh25_Turn, rid::Xh25_TurnToFoe, rid::Xh25_Walk, rid::Xh25_Run,
                             rid::Xh25_Back, rid::Xh25_Spin, rid::Xh25_Call, rid::Xh25_Leap});
    const u32 react = rid::Xh25_HitReact;
    b.ids(s + kKCompHitTab, {react, react, react, react, react, react, react, react, rid::Xh25_Flinch});
    b.ids(s + kKCompDieTab, {N, N, N, N, N, N, N, N, rid::Xh25_Fall});
    b.ids(s + kKCompLand, {N, N, N, N, N, N, N, N, rid::Xh25_SparkLeap});
    b.ids(s + kKCompPackMain, {rid::Xh25_PackInit, rid::Xh25_PackRun, rid::Xh25_PackRun, rid::Xh25_PackRun});
}

#define VSN_XH25_ENTRY(Name, Body) VSN_ROUTINE(Xh25_##Name),
VSN_ROUTINE_TABLE(extra_xh25, VSN_ROUTINE(Xh25_Handler), VSN_ROUTINE(Xh25_Init), VSN_ROUTINE(Xh25_HitReact),
                  VSN_XH25_ROUTINES(VSN_XH25_ENTRY));
#undef VSN_XH25_ENTRY
