// The creature tests' room (see the header).
#include "support/creature_room.h"

#include <array>
#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"

namespace creature_test {

namespace {

// Plain functions stand in for a creature family's routines and reach the running test through
// g_room, which is set only between SetUp and TearDown. SetUp writes their ids into guest tables
// that probe_ points to. A probe called through a table logs itself, offers the call to on_call
// and otherwise falls back to RunDefault. The other members prepare creatures, models, hits and
// random draws for the tests.
constexpr GuestAddr kCreatureModels = 0x674000;  // one model per slot, 0x400 apart
constexpr u32 kModelStride = 0x400;
constexpr u32 kProbeIdBase = 0x4DE000;  // this fixture's own routine ids

// Indexed by table number, as are kTableNames and the report names in SetUp, so all three must
// keep the same order.
constexpr u32 kTableEntries[kCreatureTables] = {kMainEntries,     kProbeActions,    kProbeActions,
                                                kProbeHitEntries, kProbeHitEntries, kProbeActions};
constexpr const char* kTableNames[kCreatureTables] = {"main", "think", "act", "hit", "die", "attack-hit"};

CreatureRoomTest* g_room = nullptr;

// Counts the entries of the tables before this one, which gives its start when all six are laid
// end to end.
u32 FirstIndex(u32 table) {
    u32 n = 0;
    for (u32 t = 0; t < table; ++t) n += kTableEntries[t];
    return n;
}

// Ids step by 4 over the joined tables, so no two entries share one: think 2 gets the base plus 4
// * (kMainEntries + 2).
u32 ProbeId(u32 table, u32 index) { return kProbeIdBase + 4 * (FirstIndex(table) + index); }

// A routine receives only the creature, so its table and index are fixed as template arguments,
// with one function for each entry.
template <u32 Table, u32 Index>
u32 Probe(u32 creature) {
    CreatureRoomTest* r = g_room;
    // Without a running fixture there is nothing to log to or call back.
    if (r == nullptr) return 0;
    r->Log(std::string(kTableNames[Table]) + std::to_string(Index));
    const CreatureTable t = static_cast<CreatureTable>(Table);
    if (r->Call(t, Index, creature)) return 0;
    r->RunDefault(t, Index, creature);
    return 0;
}

template <u32 Table, u32... I>
constexpr void AddTable(std::vector<RoutineEntry>& v, std::integer_sequence<u32, I...>) {
    (v.push_back(RoutineEntry{ProbeId(Table, I), &Probe<Table, I>, "Probe"}), ...);
}

std::vector<RoutineEntry> MakeEntries() {
    std::vector<RoutineEntry> v;
    AddTable<kTabMain>(v, std::make_integer_sequence<u32, kMainEntries>{});
    AddTable<kTabThink>(v, std::make_integer_sequence<u32, kProbeActions>{});
    AddTable<kTabAct>(v, std::make_integer_sequence<u32, kProbeActions>{});
    AddTable<kTabHit>(v, std::make_integer_sequence<u32, kProbeHitEntries>{});
    AddTable<kTabDie>(v, std::make_integer_sequence<u32, kProbeHitEntries>{});
    AddTable<kTabAttackHit>(v, std::make_integer_sequence<u32, kProbeActions>{});
    return v;
}

// The vector is a local static, built on first use, so the data pointer given to kProbeReg stays
// valid and both calls there see the same vector.
const std::vector<RoutineEntry>& Entries() {
    static const std::vector<RoutineEntry> v = MakeEntries();
    return v;
}

const RoutineTableReg kProbeReg("zz_test_creature_probe", Entries().data(), Entries().size());

void HookLog(const char* what) {
    if (g_room != nullptr) g_room->Log(what);
}

}  // namespace

::testing::AssertionResult TablesChained(const CreatureFamily& f, GuestAddr end) {
    // These counts come from the family under test, not from the probe's own sizes in
    // kTableEntries.
    const u32 entries[kCreatureTables] = {kMainEntries, f.actions, f.actions, f.hit_entries, f.hit_entries, f.actions};
    GuestAddr next = f.tables[0];
    for (u32 t = 0; t < kCreatureTables; ++t) {
        if (f.tables[t] != next)
            return ::testing::AssertionFailure()
                   << "table " << t << " at 0x" << std::hex << f.tables[t] << ", not at 0x" << next;
        // Entries are 4 bytes, so a table of 12 moves the expected start of the next one by 48.
        next += 4 * entries[t];
    }
    if (next != end) return ::testing::AssertionFailure() << "the tables end at 0x" << std::hex << next;
    return ::testing::AssertionSuccess();
}

void CreatureRoomTest::SetUp() {
    PlayerRoomTest::SetUp();
    g_room = this;
    Dispatch_ResetReports();
    EnterPlayer(0, 0, 0, 0);
    // The probe's tables, one heap block.
    u32 total = 0;
    for (u32 t = 0; t < kCreatureTables; ++t) total += kTableEntries[t];
    tables_ = Crt_malloc(4 * total);
    probe_ = CreatureFamily{};
    probe_.name = "Probe";
    probe_.kind = 30;
    for (u32 t = 0; t < kCreatureTables; ++t) {
        probe_.tables[t] = tables_ + 4 * FirstIndex(t);
        for (u32 i = 0; i < kTableEntries[t]; ++i) g_set_u32(probe_.tables[t] + 4 * i, ProbeId(t, i));
        // Static because only the character pointers are handed on, and they must outlive this
        // loop.
        static const std::string names[kCreatureTables] = {"creatures: Probe main", "creatures: Probe think",
                                                           "creatures: Probe act",  "creatures: Probe hit",
                                                           "creatures: Probe die",  "creatures: Probe attack-hit"};
        probe_.reports[t] = names[t].c_str();
    }
    probe_.actions = kProbeActions;
    probe_.hit_entries = kProbeHitEntries;
    probe_.character_flag = 0x206;
    probe_.head_limit = 1280;
    probe_.head = HeadAim::kAngle;
    probe_.floor_level = true;
    probe_.token_release = true;
    probe_.prev_state = kPrevStateAt;
    // The hooks capture nothing, so they find the fixture through g_room by way of HookLog.
    probe_.pre_save = [](GuestAddr) { HookLog("pre_save"); };
    probe_.before_main = [](GuestAddr) { HookLog("before_main"); };
    probe_.after_main = [](GuestAddr) { HookLog("after_main"); };
    probe_.timer = [](GuestAddr) { HookLog("timer"); };
    probe_.removal = [](GuestAddr) { HookLog("removal"); };
    rules_ = DamageRules{};
    log_.clear();
}

// What the protocol runs for an entry when the test does not take it over.
void CreatureRoomTest::RunDefault(CreatureTable table, u32 index, GuestAddr c) {
    // Entries not named here do nothing beyond the log line their probe wrote.
    if (table == kTabMain && index == 1) Creature_Normal(c, probe_);
    if (table == kTabMain && index == 2) Creature_Hit(c, probe_);
    if (table == kTabMain && index == 3) Creature_Die(c, probe_);
    if (table == kTabHit && index == 0) Creature_Damage(c, probe_, rules_);
}

void CreatureRoomTest::TearDown() {
    // Cleared first, so a probe that runs during the base teardown returns at once.
    g_room = nullptr;
    PlayerRoomTest::TearDown();
}

GuestAddr CreatureRoomTest::MakeCreature(u32 slot, i16 x, i16 y, i16 z, i16 yaw, u32 parts) {
    const GuestAddr c = objects_ + kObjectSize * slot;
    // Parts of an earlier creature in the slot must be freed before the fill, which wipes the
    // address they are found by.
    if (ObjAt(c).parts != 0) Obj_Free(c);
    g_fill(c, 0, kObjectSize);
    Obj_Init(slot);
    ObjectRecord& o = ObjAt(c);
    o.flags = kObjActive | kObjVisible | kObjTargetable;
    o.x = o.prev_x = x;
    o.y = o.prev_y = y;
    o.z = o.prev_z = z;
    o.yaw = yaw;
    o.state_word = 0x0001;
    // Division truncates towards zero: y = -2500 gives layer 2 and y = -999 gives layer 0.
    o.floor_layer = static_cast<i16>(y / -1000);
    const GuestAddr model = kCreatureModels + kModelStride * slot;
    MakeBody(model, parts);
    // With no parts the creature keeps the zero parts address from the fill.
    if (parts != 0) Model_Setup(c, model);
    Obj_UpdateMatrix(c);
    return c;
}

void CreatureRoomTest::MakeBody(GuestAddr model, u32 parts) {
    ModelAt(model).part_count = parts;
    for (u32 j = 0; j < parts; ++j) {
        ModelPartEntry& e = ModelPartAt(model, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.offset[2] = 0;
        // Part 0 gets parent -1 and so is the root; part 3 hangs from part 2.
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
}

void CreatureRoomTest::StartUpWithModel(GuestAddr creature, GuestAddr model, u32 parts, GuestAddr set_word,
                                        u32 (*start_up)(u32)) {
    constexpr u32 kKeep = 0x400;
    // Only these 0x400 bytes are put back. With a 0x1C header and 20 bytes per part, a body of up
    // to 49 parts fits in them.
    std::array<u8, kKeep> keep{};
    g_read(model, keep.data(), kKeep);
    const u32 set = g_u32(set_word);
    g_fill(model, 0, kKeep);
    MakeBody(model, parts);
    g_set_u32(set_word, 0);
    if (ObjAt(creature).parts != 0) Obj_Free(creature);
    start_up(creature);
    g_write(model, keep.data(), kKeep);
    g_set_u32(set_word, set);
}

void CreatureRoomTest::SetFrameFlag(u32 n, u32 bit) {
    AnimRecord& r = g_ref<AnimRecord>(player_test::kAnimRecords + player_test::kAnimBlock * n);
    if (bit == 0) {
        r.frame_flags = 0;
        return;
    }
    // 64 bytes of 0xFF give 512 set bits. A zero bit is expressed by having no bitmap at all.
    const GuestAddr map = Crt_malloc(64);
    g_fill(map, 0xFF, 64);
    r.frame_flags = map;
}

std::vector<u32> CreatureRoomTest::Draws(u32 n) {
    const u16 s = g_u16(kRand8State);
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) v.push_back(Rand8() & 0xFF);
    // Putting the state back makes this a look ahead: the code under test will draw the same
    // values.
    g_set_u16(kRand8State, s);
    return v;
}

u16 CreatureRoomTest::SeedWhere(u32 n, const std::function<bool(const std::vector<u32>&)>& ok) {
    for (u32 s = 1; s < 0x10000; ++s) {
        // Draws restores the state, so on success the seed that fitted is still in place when this
        // returns.
        g_set_u16(kRand8State, static_cast<u16>(s));
        if (ok(Draws(n))) return static_cast<u16>(s);
    }
    ADD_FAILURE() << "no seed fits";
    return 0;
}

// Rewinds to the earlier state and draws again until the current state comes up, then puts the
// current state back. The check comes before each draw, so an unchanged state gives 0.
u32 CreatureRoomTest::DrawsSince(u16 before) {
    const u16 now = g_u16(kRand8State);
    g_set_u16(kRand8State, before);
    u32 found = 99;
    for (u32 i = 0; i <= 16; ++i) {
        if (g_u16(kRand8State) == now) {
            found = i;
            break;
        }
        Rand8();
    }
    g_set_u16(kRand8State, now);
    return found;
}

void CreatureRoomTest::SetBoxes(GuestAddr creature, std::vector<AttackBox> boxes) {
    if (boxes.empty()) {
        ObjAt(creature).attack_boxes = 0;
        return;
    }
    const GuestAddr a = Crt_malloc(static_cast<u32>(sizeof(AttackBox) * boxes.size()));
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Marks whether another box follows: three boxes get 1, 1, 0. The list is a copy, so the
        // caller's boxes keep their own values.
        boxes[i].more = i + 1 < boxes.size() ? 1 : 0;
        g_ref<AttackBox>(a + static_cast<u32>(sizeof(AttackBox) * i)) = boxes[i];
    }
    ObjAt(creature).attack_boxes = a;
}

void CreatureRoomTest::Shoot(GuestAddr creature, u16 damage, i16 kind, i16 direction, u16 attack_flags) {
    ObjectRecord& o = ObjAt(creature);
    g_set_u16(creature + 0x170, attack_flags);
    g_set_i16(creature + 0x172, kind);
    o.hit_marks = 1;
    o.hit_damage = damage;
    o.hit_direction = direction;
    o.hit_cooldown = 1;
    // Top state 2 with action 0; for the probe family, main entry 2 runs Creature_Hit by default.
    o.state_word = 0x0002;
}

}  // namespace creature_test
