// The per-area kind tables in the data image, the routines that install an
// area's four, and the one bounded lookup every runner and spawner uses.
#include "world/area_tables.h"

#include <array>
#include <vector>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"

namespace {

// Entries of each table, by area.
constexpr u32 kCount[kKindTables][kAreas] = {
    {28, 28, 28, 28, 29, 28, 27, 28, 28, 44},  // objects
    {18, 21, 18, 19, 19, 17, 17, 18, 22, 19},  // effect objects
    {21, 21, 22, 21, 22, 19, 19, 22, 23, 23},  // stage effects
    {8, 17, 17, 17, 17, 18, 8, 9, 16, 17},     // object effects
};

// Flattens an area and a table kind into one position in kStart, with the four tables of an area
// side by side. Area 2 with StageEffects gives 2 * 4 + 2 = 10.
constexpr u32 Index(u32 area, KindTable t) { return area * kKindTables + static_cast<u32>(t); }

// The start of every table: back to back, area by area.
constexpr std::array<GuestAddr, kAreas * kKindTables> Starts() {
    std::array<GuestAddr, kAreas * kKindTables> s{};
    GuestAddr a = kKindTablesFirst;
    for (u32 area = 0; area < kAreas; ++area)
        for (u32 t = 0; t < kKindTables; ++t) {
            // Each start is the running sum of the sizes before it, at 4 bytes an entry. In area 0
            // the objects start at 0x738DDC, the effect objects 4 * 28 bytes later at 0x738E4C,
            // and the stage effects 4 * 18 bytes after that at 0x738E94. Changing one count
            // therefore moves every table that follows it.
            s[area * kKindTables + t] = a;
            a += 4 * kCount[t][area];
        }
    return s;
}
constexpr std::array<GuestAddr, kAreas* kKindTables> kStart = Starts();
// The end of the last table, area 9's object effects, has to meet the address where the tables
// stop, so a count that changes the total size fails to compile. Two wrong counts that cancel out
// would still pass.
static_assert(kStart.back() + 4 * kCount[3][9] == kKindTablesEnd);

// One table being filled: kinds past its end are not there.
struct Table {
    std::vector<u32> e;
    void Set(u32 kind, u32 id) {
        // Lets a row cover more areas than have room for its kind: object kind 27 is listed for
        // all areas, but area 6 has 27 entries, 0 to 26, so the row is dropped there instead of
        // writing past the vector.
        if (kind < e.size()) e[kind] = id;
    }
};

// `id` in the areas whose bit is set in `areas` (bit n = area n).
constexpr u32 In(std::initializer_list<u32> list) {
    u32 m = 0;
    // In({1, 2, 8}) sets bits 1, 2 and 8, which is 0x106.
    for (u32 a : list) m |= 1u << a;
    return m;
}
// Ten set bits, areas 0 to 9. Clearing one leaves an area out: kAll & ~In({1}) is 0x3FD.
constexpr u32 kAll = 0x3FF;

// One row puts one routine id at the same kind in several areas. Rows may share a kind as long as
// their areas do not overlap; where they do, the later row wins, because Fill applies them in
// order.
struct Entry {
    u32 kind;
    u32 areas;
    u32 id;
};

// Kinds without a row for an area stay 0 there, such as kind 1 in areas 3, 4, 5 and 9. Only area
// 9's table, with 44 entries, reaches kinds 29 to 43.
constexpr Entry kObjectEntries[] = {
    {0, kAll, rid::Player_Handler},
    {1, In({0, 1, 2, 6, 7, 8}), rid::Generic_Handler},
    {2, kAll, rid::Raptor_Handler},
    {3, kAll, rid::TRex_Handler},
    {4, kAll, rid::Ptera_Type},
    {5, kAll, rid::Plesio_Handler},
    {6, kAll, rid::Gig_Handler},
    {7, In({0, 1, 2, 3, 4, 8, 9}), rid::Ovi_Handler},
    {8, kAll, rid::Allo_Handler},
    {9, kAll, rid::Tri_Handler},
    {10, kAll, rid::Mosa_Handler},
    {11, kAll, rid::Ples11_Type},
    {12, kAll, rid::Ples12_Type},
    {13, kAll & ~In({1}), rid::Compso_Handler},
    {13, In({1}), rid::KAllo2_Handler},
    {14, kAll, rid::Ino_Handler},
    {15, In({9}), rid::Player_Setup},
    {16, kAll, rid::Prop_Handler},
    {17, In({1, 2, 8}), rid::Drop_Handler},
    {17, In({9}), rid::Ao17_Handler},
    {18, In({1, 2, 8, 9}), rid::Shell_Handler},
    {19, In({2, 6, 7}), rid::Mover_Handler},
    {19, In({9}), rid::Ao19_Handler},
    {20, In({8}), rid::Ao20_Handler},
    {20, In({9}), rid::Xh20_Handler},
    {21, In({1}), rid::Bird_Handler},
    {21, In({9}), rid::Xh21_Handler},
    {22, In({1}), rid::Plant_Handler},
    {22, In({3}), rid::Roam_Type},
    {22, In({9}), rid::Xh22_Handler},
    {23, In({8}), rid::Rock_Handler},
    {23, In({9}), rid::Hum_Handler},
    {24, In({0}), rid::Pt2_Type},
    {24, In({9}), rid::Xh24_Handler},
    {25, In({4}), rid::Ao25_Handler},
    {25, In({9}), rid::Xh25_Handler},
    {26, In({4}), rid::Burner_Handler},
    {26, In({6}), rid::Bug_Handler},
    {26, In({9}), rid::Xh26_Handler},
    {27, kAll, rid::Bug_Handler},  // area 6's table ends before kind 27
    {28, In({4}), rid::Ao28_Handler},
    // The extra modes' fighters and vehicle.
    {29, In({9}), rid::KRap1_Handler},
    {30, In({9}), rid::KRap2_Handler},
    {31, In({9}), rid::KOvi1_Handler},
    {32, In({9}), rid::KOvi2_Handler},
    {33, In({9}), rid::KAllo1_Handler},
    {34, In({9}), rid::KAllo2_Handler},
    {35, In({9}), rid::KRex1_Handler},
    {36, In({9}), rid::KRex2_Handler},
    {37, In({9}), rid::KTri1_Handler},
    {38, In({9}), rid::KTri2_Handler},
    {39, In({9}), rid::KComp1_Handler},
    {40, In({9}), rid::KComp2_Handler},
    {41, In({9}), rid::KIno1_Handler},
    {42, In({9}), rid::KIno2_Handler},
    {43, In({9}), rid::Vgun_Handler},
};

// Kinds 0, 9, 10 and 11 have no row, so they are 0 in every area. From 16 up the numbering is
// local to the area: K2_Sparks is kind 16 in areas 1, 3, 8 and 9, kind 17 in area 7 and kind 18 in
// area 4.
constexpr Entry kEffectEntries[] = {
    {1, kAll, rid::WeaponObj_Type},  {2, kAll, rid::SubWeaponObj_Type},
    {3, kAll, rid::K2_Handler},      {4, kAll & ~In({7}), rid::K2_Handler2},
    {5, kAll, rid::K2_Emitter},      {6, kAll, rid::K2_Emitter2},
    {7, kAll, rid::K2_EShot},        {8, kAll, rid::K2_PShot},
    {12, kAll, rid::K2_Flare},       {13, kAll, rid::K2_Puff},
    {14, kAll, rid::K2_Glow},        {15, kAll, rid::K2_Lone},
    {16, In({0}), rid::K2_Thing0},   {16, In({1, 3, 8, 9}), rid::K2_Sparks},
    {16, In({2}), rid::K2_Lone},     {16, In({4}), rid::K2_Fume},
    {16, In({6}), rid::K2_Burst6},   {16, In({7}), rid::K2_Burst7},
    {17, In({0, 2}), rid::K2_Stuck}, {17, In({4}), rid::K2_Flare17},
    {17, In({7}), rid::K2_Sparks},   {17, In({8}), rid::K2_Drops8},
    {17, In({9}), rid::K2_Drops9},   {18, In({1, 3, 8, 9}), rid::K2_Drops},
    {18, In({4}), rid::K2_Sparks},   {19, In({1}), rid::K2_Stuck},
    {19, In({8}), rid::K2_Splash19}, {20, In({1}), rid::K2_Swing},
    {20, In({8}), rid::K2_Thing8},   {21, In({8}), rid::K2_Burst21},
};

// Kinds 7 to 15 are left at 0. The same routine can sit at different kinds here too: EffArea_Start
// is kind 16 in area 9, kind 21 in area 4 and kind 20 in areas 1, 3, 7 and 8.
constexpr Entry kStageEntries[] = {
    {0, kAll, rid::CamFx},
    {1, kAll, rid::EffSlots},
    {2, kAll, rid::Light_Step},
    {3, kAll, rid::Water},
    {4, kAll, rid::FxBurst},
    {5, kAll, rid::Flame},
    {6, In({2, 8, 9}), rid::Fx_Pieces},
    {16, In({0}), rid::Turret},
    {16, In({5}), rid::Fx_Count},
    {16, In({7}), rid::Fx_Wave},
    {16, In({8}), rid::Ride},
    {16, In({9}), rid::EffArea_Start},
    {17, In({0, 1, 6}), rid::Fx_PlBurst},
    {17, In({5}), rid::Fx_Shades},
    {17, In({8}), rid::VScroll},
    {17, In({9}), rid::Meter},
    {18, In({1}), rid::Fx_Walk2},
    {18, In({3, 4, 5}), rid::Fx_Idle},
    {18, In({6}), rid::Fx_Hold},
    {18, In({9}), rid::Vehicle},
    {19, In({1, 7, 8}), rid::Tint},
    {19, In({4}), rid::Gun},
    {19, In({9}), rid::Waves},
    {20, In({0, 2}), rid::Fx_Bob},
    {20, In({1, 3, 7, 8}), rid::EffArea_Start},
    {20, In({4}), rid::Fx_Face},
    {20, In({9}), rid::MultiCam},
    {21, In({2}), rid::Fx_Pulse},
    {21, In({4}), rid::EffArea_Start},
    {21, In({7}), rid::Water2},
    {21, In({8}), rid::Meter},
    {21, In({9}), rid::Versus},
    {22, In({8}), rid::Fx_Blasts},
    {22, In({9}), rid::Duel},
};

// Areas 0 and 6 have 8 entries, so their tables stop at kind 7 and no row from kind 8 up names
// them.
constexpr Entry kObjEffEntries[] = {
    {0, kAll, rid::DrawSync},  // kinds 0, 2 and 3 do nothing
    {1, kAll, rid::ObjEff_Turning},
    {2, kAll, rid::DrawSync},
    {3, kAll, rid::DrawSync},
    {4, kAll, rid::ObjEff_Blink},
    {8, In({1, 2, 3, 8, 9}), rid::ObjEff_Debris},
    {8, In({7}), rid::ObjEff_Hurl},
    {9, In({2, 8, 9}), rid::ObjEff_Thrown},
    {16, In({1}), rid::ObjEff_InHand},
    {16, In({2}), rid::ObjEff_Lit},
    {16, In({3}), rid::ObjEff_Burst1},
    {16, In({4}), rid::ObjEff_Flung},
    {16, In({5}), rid::ObjEff_Burst2},
    {16, In({9}), rid::ObjEff_Burst3},
    {17, In({5}), rid::ObjEff_Shaded},
};

template <size_t N>
void Fill(ImageBuilder& b, KindTable t, const Entry (&entries)[N]) {
    for (u32 area = 0; area < kAreas; ++area) {
        // Starts as all zeros at the area's exact size, so a kind that no row sets reads as having
        // no routine.
        Table table{std::vector<u32>(kCount[static_cast<u32>(t)][area], 0)};
        for (const Entry& e : entries)
            if (e.areas & (1u << area)) table.Set(e.kind, e.id);
        // The whole table goes out, zeros included, at the same start that SetTables later
        // installs.
        b.ids(kStart[Index(area, t)], table.e);
    }
}

// Indexed by KindTable, so the words must stay in the order of that enum.
constexpr GuestAddr kCurrentWord[kKindTables] = {kObjectTypeWord, kEffectTypeWord, kStageEffTypeWord, kObjEffTypeWord};

// The size of the table that starts at `addr`, 0 when none of the forty does.
u32 TableCount(GuestAddr addr) noexcept {
    // Also catches the 0 a current word holds before any area is installed.
    if (addr < kKindTablesFirst || addr >= kKindTablesEnd) return 0;
    // Only an exact start matches; an address in the middle of a table gives 0. The position is
    // split back the way Index built it: i = 6 is area 1, table 2, with 21 entries.
    for (u32 i = 0; i < kStart.size(); ++i)
        if (kStart[i] == addr) return kCount[i % kKindTables][i / kKindTables];
    return 0;
}

// Installing only repoints the four words and copies no entries, so the next Kind_Routine call
// already uses the new area. The area must be 0 to 9, which the ten callers below fix as
// constants.
u32 SetTables(u32 area) noexcept {
    for (u32 t = 0; t < kKindTables; ++t) g_set_u32(kCurrentWord[t], kStart[Index(area, static_cast<KindTable>(t))]);
    Gs().tables_area = static_cast<u16>(area);
    return 0;
}

}  // namespace

VSN_IMAGE_TABLES(world_area_tables) {
    // Each call pairs a row list with its own KindTable; the kind picks both the sizes and the
    // addresses, so the pairing must hold.
    Fill(b, KindTable::Objects, kObjectEntries);
    Fill(b, KindTable::EffectObjects, kEffectEntries);
    Fill(b, KindTable::StageEffects, kStageEntries);
    Fill(b, KindTable::ObjEffects, kObjEffEntries);
}

// A table kind out of range gives {0, 0} as well. Area 1's object effects are position 7: 75
// entries of area 0 and 70 of area 1 come first, so they start 580 bytes in, at 0x739020, with 17
// entries.
KindTableSpan Area_KindTable(u32 area, KindTable t) noexcept {
    if (area >= kAreas || static_cast<u32>(t) >= kKindTables) return {0, 0};
    return {kStart[Index(area, t)], kCount[static_cast<u32>(t)][area]};
}

// Gives 0 for a kind outside the enum, which Kind_Routine tests before it reads through the
// address.
GuestAddr Kind_CurrentWord(KindTable t) noexcept {
    return static_cast<u32>(t) < kKindTables ? kCurrentWord[static_cast<u32>(t)] : 0;
}

// A kind outside the table would read the next table and run a routine of
// another record family on the record, so it gives 0 instead.
u32 Kind_Routine(KindTable t, i32 kind) noexcept {
    const GuestAddr word = Kind_CurrentWord(t);
    if (word == 0 || kind < 0) return 0;
    const GuestAddr table = g_u32(word);
    // The size comes from the address in the word, not from tables_area, so the limit always
    // belongs to the table about to be read. An unknown address has size 0, which makes the next
    // test reject every kind before the entry is read.
    const u32 count = TableCount(table);
    if (static_cast<u32>(kind) >= count) return 0;
    // A 0 from here is a kind inside the table that has no routine. Object kind 27 with area 0
    // installed reads 0x738DDC + 108; with area 6 installed it was already turned away, as 27 is
    // not below 27.
    return g_u32(table + 4 * static_cast<u32>(kind));
}

// The argument is ignored: each function fixes its own area, so it can be registered below as a
// routine that needs no parameter.
u32 Area0_SetTables(u32) noexcept { return SetTables(0); }
u32 Area1_SetTables(u32) noexcept { return SetTables(1); }
u32 Area2_SetTables(u32) noexcept { return SetTables(2); }
u32 Area3_SetTables(u32) noexcept { return SetTables(3); }
u32 Area4_SetTables(u32) noexcept { return SetTables(4); }
u32 Area5_SetTables(u32) noexcept { return SetTables(5); }
u32 Area6_SetTables(u32) noexcept { return SetTables(6); }
u32 Area7_SetTables(u32) noexcept { return SetTables(7); }
u32 Area8_SetTables(u32) noexcept { return SetTables(8); }
u32 Area9_SetTables(u32) noexcept { return SetTables(9); }

// The base byte of the area (from the guest table) plus the room, 8 bits.
u32 Room_GlobalIndex(u32 area, u32 room) noexcept { return (g_u8(kRoomBaseTable + area) + room) & 0xFF; }

VSN_ROUTINE_TABLE(world_area_tables, VSN_ROUTINE(Area0_SetTables), VSN_ROUTINE(Area1_SetTables),
                  VSN_ROUTINE(Area2_SetTables), VSN_ROUTINE(Area3_SetTables), VSN_ROUTINE(Area4_SetTables),
                  VSN_ROUTINE(Area5_SetTables), VSN_ROUTINE(Area6_SetTables), VSN_ROUTINE(Area7_SetTables),
                  VSN_ROUTINE(Area8_SetTables), VSN_ROUTINE(Area9_SetTables));
