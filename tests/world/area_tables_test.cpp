// The per-area kind tables in the image, their installation and the bounded
// kind lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "support/guest_machine.h"
#include "world/area_tables.h"

namespace {

// The order matters: it is the order in which an area's tables follow one another in memory, and
// the index into this array also picks the column of the expected addresses and counts in the
// layout test.
constexpr KindTable kTables[kKindTables] = {KindTable::Objects, KindTable::EffectObjects, KindTable::StageEffects,
                                            KindTable::ObjEffects};

// Reads the word straight from the image by area number, whatever area is installed, and does not
// check the kind. A kind at or past the table's count would read the next table, so callers keep
// within it: area 0 stage effect 20 is at 0x738E94 + 80 = 0x738EE4, the last word before the
// object effects at 0x738EE8.
u32 Entry(u32 area, KindTable t, u32 kind) { return g_u32(Area_KindTable(area, t).addr + 4 * kind); }

// Two routes to an entry are compared in these tests. Entry goes to the image by area number,
// while Kind_Routine goes through the four type words, which hold nothing useful until an area's
// SetTables routine has run.
class AreaTables : public GuestTest {};

TEST_F(AreaTables, TablesLieBackToBackAtTheirAddresses) {
    const struct {
        GuestAddr addr[4];
        u32 count[4];
    } want[kAreas] = {
        {{0x738DDC, 0x738E4C, 0x738E94, 0x738EE8}, {28, 18, 21, 8}},
        {{0x738F08, 0x738F78, 0x738FCC, 0x739020}, {28, 21, 21, 17}},
        {{0x739064, 0x7390D4, 0x73911C, 0x739174}, {28, 18, 22, 17}},
        {{0x7391B8, 0x739228, 0x739274, 0x7392C8}, {28, 19, 21, 17}},
        {{0x73930C, 0x739380, 0x7393CC, 0x739424}, {29, 19, 22, 17}},
        {{0x739468, 0x7394D8, 0x73951C, 0x739568}, {28, 17, 19, 18}},
        {{0x7395B0, 0x73961C, 0x739660, 0x7396AC}, {27, 17, 19, 8}},
        {{0x7396CC, 0x73973C, 0x739784, 0x7397DC}, {28, 18, 22, 9}},
        {{0x739800, 0x739870, 0x7398C8, 0x739924}, {28, 22, 23, 16}},
        {{0x739964, 0x739A14, 0x739A60, 0x739ABC}, {44, 19, 23, 17}},
    };
    // Carries the end of one table into the check of the next, across areas too. Area 0 starts
    // with 28 object kinds, 28 x 4 = 0x70 bytes, so its effect objects must start at 0x738DDC +
    // 0x70 = 0x738E4C.
    GuestAddr next = 0x738DDC;
    for (u32 a = 0; a < kAreas; ++a)
        for (u32 t = 0; t < kKindTables; ++t) {
            const KindTableSpan s = Area_KindTable(a, kTables[t]);
            EXPECT_EQ(s.addr, want[a].addr[t]) << a << "/" << t;
            EXPECT_EQ(s.count, want[a].count[t]) << a << "/" << t;
            EXPECT_EQ(s.addr, next) << a << "/" << t;
            next = s.addr + 4 * s.count;
        }
    EXPECT_EQ(next, 0x739B00u);
    // Areas run from 0 to 9, so 10 is the first number out of range and must give an empty span.
    EXPECT_EQ(Area_KindTable(10, KindTable::Objects).count, 0u);
}

TEST_F(AreaTables, KindsOfEveryAreaAreTheSameInAllTen) {
    // An id of 0 states that the entry is empty in every area. Kinds that differ between areas,
    // such as object kind 13, cannot be listed here because each row is checked against all ten.
    const struct {
        KindTable t;
        u32 kind;
        u32 id;
    } every[] = {
        {KindTable::Objects, 0, rid::Player_Handler},
        {KindTable::Objects, 2, rid::Raptor_Handler},
        {KindTable::Objects, 3, rid::TRex_Handler},
        {KindTable::Objects, 4, rid::Ptera_Type},
        {KindTable::Objects, 5, rid::Plesio_Handler},
        {KindTable::Objects, 6, rid::Gig_Handler},
        {KindTable::Objects, 8, rid::Allo_Handler},
        {KindTable::Objects, 9, rid::Tri_Handler},
        {KindTable::Objects, 10, rid::Mosa_Handler},
        {KindTable::Objects, 11, rid::Ples11_Type},
        {KindTable::Objects, 12, rid::Ples12_Type},
        {KindTable::Objects, 14, rid::Ino_Handler},
        {KindTable::Objects, 16, rid::Prop_Handler},
        {KindTable::EffectObjects, 0, 0},
        {KindTable::EffectObjects, 1, rid::WeaponObj_Type},
        {KindTable::EffectObjects, 2, rid::SubWeaponObj_Type},
        {KindTable::EffectObjects, 3, rid::K2_Handler},
        {KindTable::EffectObjects, 5, rid::K2_Emitter},
        {KindTable::EffectObjects, 6, rid::K2_Emitter2},
        {KindTable::EffectObjects, 7, rid::K2_EShot},
        {KindTable::EffectObjects, 8, rid::K2_PShot},
        {KindTable::EffectObjects, 9, 0},
        {KindTable::EffectObjects, 10, 0},
        {KindTable::EffectObjects, 11, 0},
        {KindTable::EffectObjects, 12, rid::K2_Flare},
        {KindTable::EffectObjects, 13, rid::K2_Puff},
        {KindTable::EffectObjects, 14, rid::K2_Glow},
        {KindTable::EffectObjects, 15, rid::K2_Lone},
        {KindTable::StageEffects, 0, rid::CamFx},
        {KindTable::StageEffects, 1, rid::EffSlots},
        {KindTable::StageEffects, 2, rid::Light_Step},
        {KindTable::StageEffects, 3, rid::Water},
        {KindTable::StageEffects, 4, rid::FxBurst},
        {KindTable::StageEffects, 5, rid::Flame},
        {KindTable::ObjEffects, 0, rid::DrawSync},
        {KindTable::ObjEffects, 1, rid::ObjEff_Turning},
        {KindTable::ObjEffects, 2, rid::DrawSync},
        {KindTable::ObjEffects, 3, rid::DrawSync},
        {KindTable::ObjEffects, 4, rid::ObjEff_Blink},
        {KindTable::ObjEffects, 5, 0},
        {KindTable::ObjEffects, 6, 0},
        {KindTable::ObjEffects, 7, 0},
    };
    for (const auto& e : every)
        for (u32 a = 0; a < kAreas; ++a) EXPECT_EQ(Entry(a, e.t, e.kind), e.id) << a << "/" << e.kind;
    // Kind 15 is inside even the shortest stage-effect table, which has 19 entries, so these zeros
    // are real entries and not a neighbour's.
    for (u32 a = 0; a < kAreas; ++a)
        for (u32 k = 7; k <= 15; ++k) EXPECT_EQ(Entry(a, KindTable::StageEffects, k), 0u) << a << "/" << k;
    // Pins the number itself; the rows above only compare entries with the named constant.
    EXPECT_EQ(rid::DrawSync, 0x4C4000u);
}

TEST_F(AreaTables, AreaSpecificKinds) {
    // Area 6 ends before the insect kind; the others have it at 27.
    EXPECT_EQ(Area_KindTable(6, KindTable::Objects).count, 27u);
    // Area 6 is left out because its table has 27 entries: kind 27 there would read the first word
    // of its effect-object table.
    for (u32 a = 0; a < kAreas; ++a)
        if (a != 6) {
            EXPECT_EQ(Entry(a, KindTable::Objects, 27), rid::Bug_Handler) << a;
        }
    EXPECT_EQ(Entry(6, KindTable::Objects, 26), rid::Bug_Handler);
    // Area 9's fighters and vehicle.
    const u32 fighters[] = {rid::KRap1_Handler,  rid::KRap2_Handler,  rid::KOvi1_Handler,  rid::KOvi2_Handler,
                            rid::KAllo1_Handler, rid::KAllo2_Handler, rid::KRex1_Handler,  rid::KRex2_Handler,
                            rid::KTri1_Handler,  rid::KTri2_Handler,  rid::KComp1_Handler, rid::KComp2_Handler,
                            rid::KIno1_Handler,  rid::KIno2_Handler,  rid::Vgun_Handler};
    // The 15 ids fill kinds 29 to 43, which are the last entries of area 9's 44.
    for (u32 i = 0; i < std::size(fighters); ++i) EXPECT_EQ(Entry(9, KindTable::Objects, 29 + i), fighters[i]) << i;
    EXPECT_EQ(Entry(9, KindTable::Objects, 28), 0u);
    EXPECT_EQ(Entry(9, KindTable::Objects, 15), rid::Player_Setup);
    EXPECT_EQ(Entry(9, KindTable::Objects, 1), 0u);
    EXPECT_EQ(Entry(1, KindTable::Objects, 13), rid::KAllo2_Handler);
    EXPECT_EQ(Entry(2, KindTable::Objects, 13), rid::Compso_Handler);
    // Effect-object kind 4 is none in area 7 only.
    for (u32 a = 0; a < kAreas; ++a)
        EXPECT_EQ(Entry(a, KindTable::EffectObjects, 4), a == 7 ? 0u : u32{rid::K2_Handler2}) << a;
    // This and the next two checks read the last entry of a table: kind 21 of 22, 22 of 23 and 17
    // of 18.
    EXPECT_EQ(Entry(8, KindTable::EffectObjects, 21), rid::K2_Burst21);
    EXPECT_EQ(Entry(9, KindTable::StageEffects, 22), rid::Duel);
    EXPECT_EQ(Entry(5, KindTable::ObjEffects, 17), rid::ObjEff_Shaded);
    // The side-2 fighters take their twins' ids plus the family's offset.
    EXPECT_EQ(rid::KRap2_Handler, rid::KRap1_Handler + 0x1A30);
    EXPECT_EQ(rid::KOvi2_Handler, rid::KOvi1_Handler + 0x1740);
    EXPECT_EQ(rid::KComp2_Handler, rid::KComp1_Handler + 0x12D0);
    EXPECT_EQ(rid::KIno2_Handler, rid::KIno1_Handler + 0x1330);
}

TEST_F(AreaTables, EveryEntryIsNoneOrANamedRoutineId) {
    std::set<u32> named;
// The id list expands this once for each name and value, so the set follows the list and needs no
// second copy here.
#define VSN_COLLECT(name, value) named.insert(value);
    VSN_ALL_IDS(VSN_COLLECT)
#undef VSN_COLLECT
    std::set<u32> used;
    // One walk over plain words covers all the tables because they lie back to back with no gap or
    // header between them.
    for (GuestAddr a = kKindTablesFirst; a < kKindTablesEnd; a += 4) {
        const u32 id = g_u32(a);
        // Zero means no routine. It is skipped so that it neither needs a name nor adds one to the
        // count below.
        if (id == 0) continue;
        EXPECT_TRUE(named.count(id)) << std::hex << a << ": " << id;
        used.insert(id);
    }
    // A routine shared by several areas counts once, so this number changes only when a routine
    // enters or leaves the tables altogether.
    EXPECT_EQ(used.size(), 124u);  // every routine the tables name, each one id
}

TEST_F(AreaTables, SetTablesInstallsTheAreasFourTables) {
    const u32 ids[kAreas] = {rid::Area0_SetTables, rid::Area1_SetTables, rid::Area2_SetTables, rid::Area3_SetTables,
                             rid::Area4_SetTables, rid::Area5_SetTables, rid::Area6_SetTables, rid::Area7_SetTables,
                             rid::Area8_SetTables, rid::Area9_SetTables};
    // The four words must start at zero, so that the values found after the first call can only
    // have come from that call.
    EXPECT_EQ(g_u32(kObjectTypeWord), 0u);
    EXPECT_EQ(g_u32(kEffectTypeWord), 0u);
    EXPECT_EQ(g_u32(kStageEffTypeWord), 0u);
    EXPECT_EQ(g_u32(kObjEffTypeWord), 0u);
    // Each area comes once, in mixed order, so every pass after the first has to replace the four
    // words left by a different area.
    for (u32 n : {3u, 9u, 0u, 6u, 1u, 2u, 4u, 5u, 7u, 8u}) {
        RoutineCall(ids[n], 0);
        EXPECT_EQ(g_u16(VSN_GS_ADDR(tables_area)), n);
        EXPECT_EQ(g_u32(kObjectTypeWord), Area_KindTable(n, KindTable::Objects).addr) << n;
        EXPECT_EQ(g_u32(kEffectTypeWord), Area_KindTable(n, KindTable::EffectObjects).addr) << n;
        EXPECT_EQ(g_u32(kStageEffTypeWord), Area_KindTable(n, KindTable::StageEffects).addr) << n;
        EXPECT_EQ(g_u32(kObjEffTypeWord), Area_KindTable(n, KindTable::ObjEffects).addr) << n;
    }
}

TEST_F(AreaTables, OneKindMeansOneRoutinePerArea) {
    RoutineCall(rid::Area8_SetTables, 0);
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 23), rid::Rock_Handler);
    RoutineCall(rid::Area9_SetTables, 0);
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 23), rid::Hum_Handler);
}

TEST_F(AreaTables, AZeroEntryIsReportedOnceAndSkipped) {
    RoutineCall(rid::Area0_SetTables, 0);
    // Kind 15 is well inside area 0's 28 object kinds, so the 0 comes from the entry itself and
    // not from the bound check.
    const u32 id = Kind_Routine(KindTable::Objects, 15);
    ASSERT_EQ(id, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RoutineCall(id, 0x640000), 0u);
    EXPECT_EQ(RoutineCall(id, 0x640000), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    // Two calls, one line: the second call with the same id still returns 0 but prints nothing.
    EXPECT_EQ(err, "not rewritten yet: handler 0x000000 (skipped)\n");
}

// A kind outside its table would reach into the next one (or the one before):
// each of these gives 0, although the neighbouring entry holds a routine.
TEST_F(AreaTables, KindsOutsideTheCurrentTableGiveNoRoutine) {
    // These three asserts give the cases below their meaning: if the neighbouring words were zero,
    // an unchecked read would also give 0 and the test could not tell. Area 0 has 8 object
    // effects, so kind 8 would read 0x738EE8 + 32 = 0x738F08, area 1's first object kind.
    ASSERT_NE(Entry(1, KindTable::Objects, 0), 0u);        // what area 0's object effect 8 would read
    ASSERT_NE(Entry(0, KindTable::StageEffects, 20), 0u);  // what its object effect -1 would read
    // This is the word that kind 0 would read when the current word points 4 bytes into the table,
    // as in one of the cases below.
    ASSERT_NE(Entry(0, KindTable::EffectObjects, 1), 0u);
    struct Case {
        const char* what;
        u32 area;  // installed first
        KindTable t;
        i32 kind;
        GuestAddr word;  // 1: the installed word; else written into the current word
        u32 want;
    } cases[] = {
        {"the last kind of a table", 9, KindTable::Objects, 43, 1, rid::Vgun_Handler},
        {"the last kind of a table", 0, KindTable::StageEffects, 20, 1, rid::Fx_Bob},
        {"the kind equal to the table's size", 0, KindTable::ObjEffects, 8, 1, 0},
        {"the kind equal to the table's size", 9, KindTable::Objects, 44, 1, 0},
        {"a byte kind far past the end", 0, KindTable::EffectObjects, 255, 1, 0},
        {"object-effect kind -1", 0, KindTable::ObjEffects, -1, 1, 0},
        {"object-effect kind -128", 5, KindTable::ObjEffects, -128, 1, 0},
        {"no area installed", 0, KindTable::Objects, 0, 0, 0},
        {"a word inside a table", 0, KindTable::EffectObjects, 0, 0x738E4C + 4, 0},
        {"a word naming no table", 0, KindTable::Objects, 0, 0x600000, 0},
        {"a word at the end of the tables", 0, KindTable::Objects, 0, 0x739B00, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a new guest, so a word written by one case cannot reach the next.
        FreshGuest();
        // Relies on the areas' SetTables ids being 0x40 apart, so area 9 is Area0_SetTables +
        // 0x240.
        RoutineCall(rid::Area0_SetTables + 0x40 * c.area, 0);
        // The marker is 1 and not 0 because 0 is itself a case: it puts the word back to the state
        // with no area installed.
        if (c.word != 1) g_set_u32(Kind_CurrentWord(c.t), c.word);
        EXPECT_EQ(Kind_Routine(c.t, c.kind), c.want) << c.what << " (area " << c.area << ", kind " << c.kind << ")";
    }
}

// Game_Init sets +0x67C to -1 while the words stay: the bound comes from the
// table the word names.
TEST_F(AreaTables, TheBoundComesFromTheWordNotTheAreaNumber) {
    RoutineCall(rid::Area4_SetTables, 0);
    Gs().tables_area = 0xFFFF;
    // Area 4 has 29 object kinds, so 28 is the last one accepted and 29 the first refused, even
    // though the area number no longer names an area.
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 28), rid::Ao28_Handler);
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 29), 0u);
}

}  // namespace
