// The script's record opcodes: the set-ups of object effects, effect objects
// and stage effects byte by byte, placing objects, sounds at a record,
// switching records on and off, links to body parts, holding the creatures,
// hiding body parts and the room's enemy set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/mixer.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "sound/sound_fixture.h"
#include "state/effect_object.h"
#include "state/obj_eff_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/room_load.h"
#include "script_ops_fixture.h"

namespace {

using namespace script_ops_test;

constexpr u8 kPattern = 0xC3;

// A test kind routine: counts its calls and notes what the object held then.
constexpr u32 kTestKindRoutine = 0x4DD900;
u32 g_kind_calls = 0;
GuestAddr g_kind_object = 0;
ObjectRecord g_kind_seen{};
u32 TestKind(u32 object) {
    ++g_kind_calls;
    g_kind_object = object;
    g_kind_seen = ObjAt(object);
    return 0;
}


}  // namespace

VSN_ROUTINE_TABLE(zz_script_records_test, RoutineEntry{kTestKindRoutine, TestKind, "Test_Kind"});

namespace {

class ScriptRecords : public ScriptOps {
   protected:
    void Reset() {
        a = ScriptAsm{};
        SetUp();
    }
};

template <class T>
std::vector<u8> Image(const T& rec) {
    std::vector<u8> v(sizeof(T));
    std::memcpy(v.data(), &rec, sizeof(T));
    return v;
}

// ---- Set-ups ---------------------------------------------------------------------

TEST_F(ScriptRecords, ObjectEffectSetUpIsByteExact) {
    // s14 index .. s0: index 2, kind 0x105, depth mode, slot, mesh, position, angles, four unread.
    a.GameOp(0x13, {2, 0x105, -3, 70000, static_cast<i32>(0x00612345), 11, -12, 13, 1024, -2048, 4095, 9, 9, 9, 9},
             true);
    a.Return();
    Begin();
    g_fill(ObjEff(14), kPattern, 112);
    g_fill(ObjEff(13), kPattern, 112);
    Frame();
    ObjEffRecord want{};
    want.flags = 7;
    want.kind = 5;
    want.depth_mode = -3;
    want.fixed_slot = static_cast<i16>(70000);
    want.mesh = 0x612345;
    want.x = 11, want.y = -12, want.z = 13;
    want.pitch = 1024, want.yaw = -2048, want.roll = 4095;
    EXPECT_EQ(Bytes(ObjEff(14), 112), Image(want));
    EXPECT_EQ(Bytes(ObjEff(13), 112), std::vector<u8>(112, kPattern));
}

TEST_F(ScriptRecords, EffectObjectSetUpIsByteExact) {
    a.GameOp(0x14, {3, 0x207, 100, -200, 300, 1, 2, 3, -4, 5, 70000}, true).Return();
    Begin();
    g_fill(Effect(3), kPattern, 172);
    Frame();
    EffectObject want{};
    want.flags = 1;
    want.size_x = want.size_y = 30;
    want.prim_code = 44;
    want.r = want.g = want.b = 128;
    want.type = 7;
    want.x = 100, want.y = -200, want.z = 300;
    const i16 params[6] = {1, 2, 3, -4, 5, static_cast<i16>(70000)};
    std::memcpy(want.param, params, sizeof params);
    EXPECT_EQ(Bytes(Effect(3), 172), Image(want));
}

TEST_F(ScriptRecords, StageEffectSetUpIsByteExact) {
    a.GameOp(0x44, {0, 0x316, -1, 2, -3, 4, -5, 6}, true).Return();
    Begin();
    g_fill(StageEff(1), kPattern, 52);
    g_fill(StageEff(0), kPattern, 52);
    Frame();
    std::vector<u8> want(52, 0);
    want[0] = 1;
    want[1] = 0x16;
    const i16 params[6] = {-1, 2, -3, 4, -5, 6};
    std::memcpy(want.data() + 0x0C, params, sizeof params);
    EXPECT_EQ(Bytes(StageEff(1), 52), want);
    EXPECT_EQ(Bytes(StageEff(0), 52), std::vector<u8>(52, kPattern));  // slot 0 is not reachable
}

// ---- Placing objects ---------------------------------------------------------------

class ScriptSpawn : public ScriptRecords {
   protected:
    // Area 0's object kind table runs the test routine for `kind`.
    void KindRoutine(u32 kind) {
        Area0_SetTables();
        const KindTableSpan span = Area_KindTable(0, KindTable::Objects);
        ASSERT_LT(kind, span.count);
        g_set_u32(span.addr + 4 * kind, kTestKindRoutine);
        g_kind_calls = 0;
    }
    // Op 0x1A into slot 2.
    void Spawn(i32 kind, i32 param, i32 kill_flag) {
        a.GameOp(0x1A, {2, kind, 1200, -1500, 900, 3000, 0, param, 0x12345, kill_flag}, true).Return();
    }
};

TEST_F(ScriptSpawn, PlacesTheObjectAndRunsItsKindRoutineOnce) {
    Spawn(0x103, 0x4FFFFF, 0);
    Begin();
    KindRoutine(3);
    Frame();
    const ObjectRecord& o = ObjAt(Obj(2));
    EXPECT_EQ(g_kind_calls, 1u);
    EXPECT_EQ(g_kind_object, Obj(2));
    EXPECT_EQ(g_kind_seen.kind, 3);  // everything is in place when it runs
    EXPECT_EQ(g_kind_seen.x, 1200);
    EXPECT_EQ(o.y, -1500);
    EXPECT_EQ(o.z, 900);
    EXPECT_EQ(o.prev_x, 1200);
    EXPECT_EQ(o.prev_y, -1500);
    EXPECT_EQ(o.prev_z, 900);
    EXPECT_EQ(o.yaw, 3000);
    EXPECT_EQ(o.floor_layer, 1);
    EXPECT_EQ(o.model, 0u);
    EXPECT_EQ(o.spawn_param, -1);  // 0x4FFFFF is a spawn parameter: its low 16 bits
    EXPECT_EQ(o.anim_set, 0u);
    EXPECT_EQ(g_u16(Obj(2) + 0x1C0), 0x2345);
    EXPECT_EQ(g_u16(Obj(2) + 0x1C2), 0);
    EXPECT_EQ(g_u8(Obj(2) + 0x11C), 0);
    EXPECT_EQ(Flag_Check(2, 20), 1u);
}

TEST_F(ScriptSpawn, AnAddressFrom0x500000IsTheAnimationSet) {
    Spawn(16, 0x500000, 0);
    Begin();
    KindRoutine(16);
    Frame();
    EXPECT_EQ(ObjAt(Obj(2)).anim_set, 0x500000u);
    EXPECT_EQ(ObjAt(Obj(2)).spawn_param, 0);
    EXPECT_EQ(g_kind_calls, 1u);
    EXPECT_EQ(Flag_Check(2, 20), 0u);  // kind 16 is no creature
}

TEST_F(ScriptSpawn, KindFifteenIsACreature) {
    Spawn(15, 0, 0);
    Run();
    EXPECT_EQ(Flag_Check(2, 20), 1u);
}

TEST_F(ScriptSpawn, AKilledCreatureLeavesTheSlotUntouched) {
    Spawn(3, 0, 37);
    Begin();
    KindRoutine(3);
    Flag_Set(4, 37, 1);
    g_fill(Obj(2), kPattern, kObjectSize);
    Frame();
    EXPECT_EQ(Bytes(Obj(2), kObjectSize), std::vector<u8>(kObjectSize, kPattern));
    EXPECT_EQ(g_kind_calls, 0u);
    EXPECT_EQ(Flag_Check(2, 20), 0u);
    EXPECT_EQ(State0(), kThreadEnded);
}

TEST_F(ScriptSpawn, AKillFlagNotSetPlacesItAndKeepsTheFlagByte) {
    Spawn(3, 0, 37);
    Run();
    EXPECT_EQ(ObjAt(Obj(2)).x, 1200);
    EXPECT_EQ(g_u8(Obj(2) + 0x11C), 37);
}

// An animation set or model outside guest memory stops the thread; the slot stays.
TEST_F(ScriptSpawn, AddressesOutsideGuestMemoryStopTheThread) {
    for (const auto& [param, model] : {std::pair<i32, i32>{0x2887000, 0}, {0, 0x2886FF0}, {0, 0x100}}) {
        Reset();
        a.GameOp(0x1A, {2, 3, 1, 2, 3, 4, model, param, 0, 0}, true).Return();
        Begin();
        const std::string err = StderrOf([&] { Frame(); });
        EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
        EXPECT_EQ(ObjAt(Obj(2)).x, 0);
    }
}

// ---- Sounds at a record --------------------------------------------------------------

using namespace sound_test;

class ScriptSounds : public ScriptRecords {
   protected:
    void SetUp() override {
        ScriptRecords::SetUp();
        Mix_Reset();
    }
    void TearDown() override { Mix_Reset(); }
    // Bank 0 with one tone in list 1, effect 5 plays it; the camera at the origin.
    void SoundSetUp() {
        SetOptions(1, 15, 15);
        MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
        SetDescriptor(5, 0, 1, 0);
        SetCamera(0, 0, 0, 0);
    }
    // The mixer volume and pan of the playing channel's voice.
    std::pair<i32, i32> Playing() {
        for (u32 n = 0; n < kEffectChannelCount; ++n)
            if (Effect_Channel(n).in_use) {
                const SoundSlot* v = Mix_VoiceSlot(Effect_Channel(n).voice);
                return {v->volume, v->pan};
            }
        return {-1, -1};
    }
    // What Se_Play gives for a record standing at (x, y, z).
    std::pair<i32, i32> Model(i16 x, i16 y, i16 z) {
        FreshGuest();
        Mix_Reset();
        SoundSetUp();
        g_fill(kFree, 0, 0x100);
        PlaceObject(kFree, x, y, z);
        Se_Play(kFree, 5);
        return Playing();
    }
};

// An object sounds where its first body part stands, and the object itself
// is left as it was.
TEST_F(ScriptSounds, AnObjectSoundsFromItsFirstPart) {
    const auto want = Model(-20000, 0, 500);
    Reset();
    a.GameOp(0x12, {0, 1}, true).GameOp(0x1B, {5}, true).Return();
    Begin();
    SoundSetUp();
    PlaceObject(Obj(1), 0, 0, 1000);
    const GuestAddr part = pools.parts + 3 * 204;
    ObjAt(Obj(1)).parts = part;
    PartAt(part).x = -20000, PartAt(part).z = 500;
    const std::vector<u8> before = Bytes(Obj(1), kObjectSize);
    const u32 depth = Scratch_Depth();
    Frame();
    EXPECT_EQ(Playing(), want);
    EXPECT_NE(want, Model(0, 0, 1000));  // the two places sound apart
    EXPECT_EQ(Scratch_Depth(), depth);
}

// Kind 1 counts its index from the start of the object-effect pool here, and
// kinds above 3 sound without a place.
TEST_F(ScriptSounds, KindOneCountsFromThePoolStart) {
    const auto far = Model(0, 0, 30000);
    const auto flat = Model(0, 0, 0);
    ASSERT_NE(far, flat);
    for (const auto& [kind, want] : {std::pair{1, far}, {5, flat}, {10, flat}}) {
        SCOPED_TRACE(kind);
        Reset();
        a.GameOp(0x12, {kind, 2}, true).GameOp(0x1B, {5}, true).Return();
        Begin();
        SoundSetUp();
        PlaceObject(ObjEff(2), 0, 0, 30000);
        PlaceObject(ObjEff(14), 0, 0, 900);
        Frame();
        EXPECT_EQ(Playing(), want);
    }
}

// ---- On and off ---------------------------------------------------------------------

TEST_F(ScriptRecords, SwitchingEachKindOnAndOff) {
    struct Case {
        i32 kind;
        u32 at;       // the switched field
        u32 before;   // its value before (u32 or byte)
        u32 on, off;  // after s0 = 1 and s0 = 0
        u8 size;
    };
    const Case cases[] = {
        {1, 0x50, 0xF0, 0xF7, 0xF0, 4},                                     // record n + 12: bits 0-2
        {1, 0x50, 0x0F, 0x0F, 0x08, 4}, {2, 0x50, 0x104, 0x107, 0x104, 4},  // bits 0 and 1
        {3, 0, 0x82, 0x83, 0x82, 1},                                        // record n + 1: bit 0
        {6, 0, 0x05, 0x05, 0x85, 1},                                        // zone byte +0 bit 7: set is off
        {6, 0, 0x85, 0x05, 0x85, 1},    {8, 3, 0x5A, 0x02, 0xFE, 1},        // group byte +3
    };
    for (const Case& c : cases) {
        for (const i32 on : {1, 0, 2}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " before " << c.before << " s0 " << on);
            Reset();
            a.GameOp(0x45, {c.kind, 1, on}, true).Return();
            Install();
            const GuestAddr zones = kFree, list = kFree + 0x400;
            Gs().camera_zones = zones;
            Gs().camera_zone_count = 2;
            g_fill(list, 0, 0x100);
            g_set_u8(list, 2);
            g_set_u32(list + 8 + 4, 0x40);
            Script_Init();
            Gs().collision_groups = list;
            GuestAddr rec = 0;
            if (c.kind == 1) rec = ObjEff(13);
            else if (c.kind == 3) rec = StageEff(2);
            else if (c.kind == 6) rec = zones + 44;
            else if (c.kind == 8) rec = list + 0x40;
            else rec = Effect(1);
            if (c.size == 4) g_set_u32(rec + c.at, c.before);
            else g_set_u8(rec + c.at, static_cast<u8>(c.before));
            Frame();
            const u32 now = c.size == 4 ? g_u32(rec + c.at) : g_u8(rec + c.at);
            EXPECT_EQ(now, on == 1 ? c.on : c.off);
        }
    }
}

TEST_F(ScriptRecords, TriggerAreasSwitchTheirFlagsBit) {
    a.GameOp(0x45, {4, 31, 1}, true).GameOp(0x45, {4, 30, 0}, true).Return();
    Begin();
    g_set_u8(0x7593B8 + 31 * 40, 0x10);
    g_set_u8(0x7593B8 + 30 * 40, 0x11);
    Frame();
    EXPECT_EQ(g_u8(0x7593B8 + 31 * 40), 0x11);
    EXPECT_EQ(g_u8(0x7593B8 + 30 * 40), 0x10);
}

// Objects only go off, and only when active: flags, every part's flags and the body.
TEST_F(ScriptRecords, AnActiveObjectGoesOffWithItsParts) {
    a.GameOp(0x45, {0, 1, 0}, true).GameOp(0x45, {0, 2, 1}, true).GameOp(0x45, {0, 3, 0}, true).Return();
    Begin();
    const GuestAddr p0 = pools.parts, p1 = pools.parts + 204, p2 = pools.parts + 408;
    ObjectRecord& o = ObjAt(Obj(1));
    o.flags = 0x40000007;
    o.parts = p0;
    PartAt(p0).next = p1, PartAt(p1).next = p2, PartAt(p2).next = 0;
    for (GuestAddr p : {p0, p1, p2}) PartAt(p).flags = 3;
    ObjAt(Obj(2)).flags = 0x6;  // off: on does nothing
    ObjAt(Obj(3)).flags = 0x6;  // inactive: off does nothing
    ObjAt(Obj(3)).parts = p2;
    Frame();
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.parts, 0u);
    for (GuestAddr p : {p0, p1, p2}) EXPECT_EQ(PartAt(p).flags, 0u);
    EXPECT_EQ(PartAt(p0).next, p1);
    EXPECT_EQ(ObjAt(Obj(2)).flags, 0x6u);
    EXPECT_EQ(ObjAt(Obj(3)).flags, 0x6u);
    EXPECT_EQ(ObjAt(Obj(3)).parts, p2);
}

// ---- Links ----------------------------------------------------------------------

TEST_F(ScriptRecords, LinkCountsMoveAlongTheChain) {
    const struct {
        i32 sel_kind, src_kind, count;
        int want;  // index into the chain below, -1 the source object effect itself, -2 untouched
    } cases[] = {
        {1, 0, 0, 0},   {1, 0, 1, 1},  {1, 0, 3, 3},  {2, 0, 0, 0},
        {2, 0, 3, 3},   {1, 1, 0, -1}, {1, 1, 1, 1},  // an object effect's owner word links on to the part it hangs on
        {10, 0, 1, -2}, {0, 0, 1, -2}, {1, 2, 1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sel_kind << " " << c.src_kind << " " << c.count);
        Reset();
        a.GameOp(0x12, {c.sel_kind, 1}, true).GameOp(0x47, {c.src_kind, c.src_kind == 0 ? 2 : 3, c.count}, true);
        a.Return();
        Begin();
        GuestAddr chain[4];
        for (u32 i = 0; i < 4; ++i) chain[i] = pools.parts + (i + 5) * 204;
        ObjAt(Obj(2)).parts = chain[0];
        for (u32 i = 0; i < 3; ++i) PartAt(chain[i]).next = chain[i + 1];
        ObjEffAt(ObjEff(15)).owner = chain[1];  // object effect 3 hangs on part 1
        ObjEffAt(ObjEff(13)).owner = 0x77;
        EffAt(Effect(1)).parent = 0x77;
        g_set_u32(Obj(1) + 0x54, 0x77);
        Frame();
        const GuestAddr dest = c.sel_kind == 2 ? Effect(1) + 0x60 : c.sel_kind == 1 ? ObjEff(13) + 0x54 : Obj(1) + 0x54;
        const u32 want = c.want == -2 ? 0x77 : c.want == -1 ? ObjEff(15) : chain[c.want];
        EXPECT_EQ(g_u32(dest), want);
        EXPECT_EQ(g_u32(ObjEff(13) + 0x54) == 0x77 || c.sel_kind == 1, true);
    }
}

// A chain that ends before the count would read guest address 0: the thread stops.
TEST_F(ScriptRecords, ALinkPastTheChainStopsTheThread) {
    a.GameOp(0x12, {2, 0}, true).GameOp(0x47, {0, 2, 5}, true).Return();
    Begin();
    ObjAt(Obj(2)).parts = pools.parts;
    EffAt(Effect(0)).parent = 0x77;
    const std::string err = StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
    EXPECT_EQ(EffAt(Effect(0)).parent, 0x77u);
}

// Op 0x52: object effects detach through the effect-slot services, effect
// objects through K2_Detach; kind 10 and others do nothing.
TEST_F(ScriptRecords, DetachTakesTheRawKind) {
    for (const auto& [kind, calls] : {std::pair{2, 1u}, {10, 0u}, {0, 0u}, {3, 0u}}) {
        Reset();
        a.GameOp(0x12, {kind, 3}, true).Op(0x52).Return();
        Begin();
        // Effect object 3 stands in its own frame, shifted by (100, 0, 0).
        EffectObject& e = EffAt(Effect(3));
        e.parent = Effect(3);
        e.frame.m[0][0] = e.frame.m[1][1] = e.frame.m[2][2] = 4096;
        e.frame.t[0] = 100;
        e.x = 5;
        Frame();
        EXPECT_EQ(e.parent, calls ? 0u : Effect(3)) << kind;
        EXPECT_EQ(e.x, calls ? 105 : 5) << kind;
        EXPECT_EQ(State0(), kThreadEnded);
    }
}

// ---- Holding the creatures ----------------------------------------------------------

TEST_F(ScriptRecords, HoldAndRestoreTheCreaturesAfterTheReserve) {
    a.pools.objects = 40;
    a.GameOp(0x54, {0}, true).Wait(1).GameOp(0x54, {1}, true).Return();
    Begin();
    Gs().first_enemy_slot = 2;  // objects 3..39: 37 after the reserve, 32 held
    for (u32 i = 0; i < 40; ++i) ObjAt(Obj(i)).flags = 0x100 + i;
    Frame();
    ScriptControl& c = g_ref<ScriptControl>(kScriptControl);
    for (u32 i = 0; i < 40; ++i) {
        const bool held = i >= 3 && i < 35;
        EXPECT_EQ(ObjAt(Obj(i)).flags, held ? 0u : 0x100 + i) << i;
    }
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(c.save[i], 0x103 + i);
    EXPECT_EQ(g_u32(0x87FCCC), 0u);  // nothing after the save area
    for (u32 i = 3; i < 35; ++i) ObjAt(Obj(i)).flags |= 0x8000;
    Frame();
    Frame();
    for (u32 i = 0; i < 40; ++i) EXPECT_EQ(ObjAt(Obj(i)).flags, 0x100 + i) << i;
}

// ---- Body parts --------------------------------------------------------------------

TEST_F(ScriptRecords, PartsHideAndShow) {
    a.GameOp(0x12, {0, 1}, true).GameOp(0x58, {2, 0}, true).GameOp(0x58, {0, 1}, true);
    a.GameOp(0x58, {7, 0}, true).GameOp(0x12, {0, 2}, true).GameOp(0x58, {0, 0}, true).Return();
    Begin();
    GuestAddr p[3];
    for (u32 i = 0; i < 3; ++i) p[i] = pools.parts + i * 204;
    ObjAt(Obj(1)).parts = p[0];
    PartAt(p[0]).next = p[1], PartAt(p[1]).next = p[2];
    PartAt(p[0]).flags = 0x10000003;
    PartAt(p[2]).flags = 3;
    Frame();
    EXPECT_EQ(PartAt(p[0]).flags, 3u);           // part 0 shown
    EXPECT_EQ(PartAt(p[2]).flags, 0x10000003u);  // part 2 hidden
    EXPECT_EQ(PartAt(p[1]).flags, 0u);           // part 7 is past the end: nothing
    EXPECT_EQ(State0(), kThreadEnded);           // object 2 has no body: nothing
}

// ---- The enemy set ---------------------------------------------------------------------

class ScriptEnemySet : public ScriptRecords {
   protected:
    // The current room (area 0, room 0) and its global index.
    u32 Room() const { return Room_GlobalIndex(0, 0); }
    static constexpr GuestAddr kSet = kFree + 0x1000;
    void SetRecord(u8 generation, u8 zones = 1) {
        g_fill(kSet, 0, 0x100);
        g_set_u8(kSet, zones);
        g_set_u8(kSet + 1, 3);
        g_set_u8(kSet + 4, 2);
        g_set_u8(kSet + 7, generation);
    }
};

TEST_F(ScriptEnemySet, ANewSetStartsItsWorkAfresh) {
    a.GameOp(0x4F, {static_cast<i32>(kSet)}, true).Return();
    Begin();
    SetRecord(4);
    GameState& gs = Gs();
    gs.stage = 0, gs.room = 0;
    gs.progress.set_generations[Room()] = 3;
    gs.progress.room_kills[Room()] = 9;
    g_fill(VSN_GS_ADDR(set_state), 0x44, 0x52);
    Frame();
    EXPECT_EQ(gs.enemy_set, kSet);
    EXPECT_EQ(gs.progress.set_generations[Room()], 4);
    EXPECT_EQ(gs.progress.room_kills[Room()], 0);
    for (u32 i = 0; i < 0x52; ++i) {
        const u8 want = i == 9 || i == 0x51 ? 0xFF : i < 72 ? 0 : 0x44;
        EXPECT_EQ(gs.set_state[i], want) << "+0x" << std::hex << 0xA80 + i;
    }
}

TEST_F(ScriptEnemySet, TheSameGenerationKeepsTheKillCount) {
    a.GameOp(0x4F, {static_cast<i32>(kSet)}, true).Return();
    Begin();
    SetRecord(4);
    Gs().progress.set_generations[Room()] = 4;
    Gs().progress.room_kills[Room()] = 9;
    Frame();
    EXPECT_EQ(Gs().progress.room_kills[Room()], 9);
    EXPECT_EQ(Gs().enemy_set, kSet);
}

TEST_F(ScriptEnemySet, TheCurrentSetAgainChangesNothing) {
    a.GameOp(0x4F, {static_cast<i32>(kSet)}, true).Return();
    Begin();
    SetRecord(4);
    Gs().enemy_set = kSet;
    g_fill(VSN_GS_ADDR(set_state), 0x44, 0x52);
    Frame();
    EXPECT_EQ(Bytes(VSN_GS_ADDR(set_state), 0x52), std::vector<u8>(0x52, 0x44));
}

TEST_F(ScriptEnemySet, NoSetClearsTheWorkOnly) {
    a.GameOp(0x4F, {0}, true).Return();
    Begin();
    Gs().enemy_set = kSet;
    Gs().progress.room_kills[Room()] = 9;
    g_fill(VSN_GS_ADDR(set_state), 0x44, 0x52);
    Frame();
    EXPECT_EQ(Gs().enemy_set, 0u);
    EXPECT_EQ(Gs().progress.room_kills[Room()], 9);
    EXPECT_EQ(Gs().set_zone, 0xFF);
    EXPECT_EQ(Gs().set_spawned, 0);
}

// A kill count exists only for an area of 9 or less.
TEST_F(ScriptEnemySet, AnAreaAboveNineHasNoKillCount) {
    a.GameOp(0x4F, {static_cast<i32>(kSet)}, true).Return();
    Begin();
    SetRecord(4);
    Gs().stage = 10;
    Gs().progress.set_generations[Room()] = 3;
    Gs().progress.room_kills[Room()] = 9;
    Frame();
    EXPECT_EQ(Gs().progress.room_kills[Room()], 9);
    EXPECT_EQ(Gs().progress.set_generations[Room()], 3);
    EXPECT_EQ(Gs().enemy_set, kSet);
}

// A set record (or its zones) outside guest memory: the thread stops and the
// room keeps its set; the model op refuses the same records.
TEST_F(ScriptEnemySet, RecordsOutsideGuestMemoryAreRefused) {
    const GuestAddr near_end = kGuestEnd - 0x30;  // the header fits, two zones do not
    for (const auto& [op, addr] : {std::pair<u32, GuestAddr>{0x4F, near_end}, {0x4F, 0x2890000}, {0x23, near_end}}) {
        SCOPED_TRACE(testing::Message() << std::hex << op << " " << addr);
        Reset();
        if (op == 0x4F) a.GameOp(0x4F, {static_cast<i32>(addr)}, true).Return();
        else a.GameOp(0x23, {static_cast<i32>(addr), 0}, true).Return();
        Begin();
        if (addr == near_end) g_set_u8(near_end, 2);
        Gs().enemy_set = kSet;
        g_fill(VSN_GS_ADDR(set_state), 0x44, 0x52);
        const std::string err = StderrOf([&] { Frame(); });
        EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
        EXPECT_EQ(Gs().enemy_set, kSet);
        EXPECT_EQ(Bytes(VSN_GS_ADDR(set_state), 0x52), std::vector<u8>(0x52, 0x44));
    }
}

}  // namespace

#include "world/effect_slots.h"
#include "world/object_motion.h"

namespace {

// Op 0x2F with -1: after the room's effect objects, every object effect in
// use of kind 3 whose byte +0x4F is above 2 and not 16 is freed.
TEST_F(ScriptRecords, EffectCleanUpFreesTheKindThreeObjectEffects) {
    a.GameOp(0x2F, {-1}, true).Return();
    Begin();
    struct Rec {
        u32 n;
        u32 flags;
        i8 kind;
        u8 state;
        bool freed;
    } recs[] = {{0, 1, 3, 3, true},    {1, 1, 3, 2, false}, {2, 1, 3, 16, false},  {3, 1, 3, 17, true},
                {4, 0x6, 3, 9, false}, {5, 1, 2, 9, false}, {13, 3, 3, 200, true}, {15, 1, 4, 9, false}};
    for (const Rec& r : recs) {
        ObjEffAt(ObjEff(r.n)).flags = r.flags;
        ObjEffAt(ObjEff(r.n)).kind = r.kind;
        ObjEffAt(ObjEff(r.n)).state = r.state;
    }
    Frame();
    for (const Rec& r : recs) EXPECT_EQ(ObjEffAt(ObjEff(r.n)).flags, r.freed ? 0u : r.flags) << r.n;
    EXPECT_EQ(State0(), kThreadEnded);
}

// Op 0x2B switches the ground shadow of object s3 on, as Obj_SetShadow does.
TEST_F(ScriptRecords, ShadowOpSetsTheShadow) {
    a.GameOp(0x2B, {2, 5, 0x12000, 0x1800}, true).Return();
    Run();
    const ObjectRecord& o = ObjAt(Obj(2));
    EXPECT_EQ(o.shadow, 0x85);
    EXPECT_EQ(o.shadow_size_x, 0x2000);
    EXPECT_EQ(o.shadow_size_z, 0x1800);
}

// Op 0x40 resets the head tracking with the mode's head mode; a mode above 4
// leaves the object alone.
TEST_F(ScriptRecords, HeadResetTakesTheModeOfEachForm) {
    const struct {
        i32 mode;
        i32 m;  // the head mode handed on, -1 none
    } cases[] = {{0, 0x33}, {1, 1}, {2, 2}, {3, 0x44}, {4, 4}, {5, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Reset();
        // s5 = 0x144, s4 = mode, s3, s2 = 0x233, s1, s0
        a.GameOp(0x12, {0, 1}, true).GameOp(0x40, {0x144, c.mode, 9, 0x233, 8, 7}, true).Return();
        Begin();
        g_fill(Obj(1) + 0x140, 0x66, 0x30);
        g_fill(kFree, 0x66, kObjectSize);
        if (c.m >= 0) Obj_MoveReset(kFree, static_cast<u32>(c.m));
        const std::vector<u8> want = c.m >= 0 ? Bytes(kFree + 0x140, 0x30) : std::vector<u8>(0x30, 0x66);
        Frame();
        EXPECT_EQ(Bytes(Obj(1) + 0x140, 0x30), want);
    }
}

// Op 0x52 on an object effect detaches it through the effect-slot services.
TEST_F(ScriptRecords, DetachOfAnObjectEffect) {
    a.GameOp(0x12, {1, 2}, true).Op(0x52).Return();
    Begin();
    ObjectRecord& owner = ObjAt(Obj(1));
    owner.x = 1000, owner.y = -200, owner.z = 300;
    const GuestAddr rec = ObjEff(14);
    ObjEffAt(rec).owner = Obj(1);
    ObjEffAt(rec).x = 10;
    g_write(kFree, g_ptr(rec), 112);
    Eff_Detach(kFree);
    const std::vector<u8> want = Bytes(kFree, 112);
    Frame();
    EXPECT_EQ(Bytes(rec, 112), want);
    EXPECT_EQ(ObjEffAt(rec).owner, 0u);
}

// A write to an object with a body also places its parts.
TEST_F(ScriptRecords, AnObjectWriteMovesItsBody) {
    a.GameOp(0x12, {0, 1}, true).GameOp(0x1E, {4, 500}, true).Return();
    Begin();
    ObjectRecord& o = ObjAt(Obj(1));
    o.scale_x = o.scale_y = o.scale_z = 4096;
    o.state = 1;
    const GuestAddr part = pools.parts;
    o.parts = part;
    PartAt(part).parent = Obj(1);
    PartAt(part).offset[1] = -100;
    Frame();
    EXPECT_EQ(PartAt(part).x, 500);
    EXPECT_EQ(PartAt(part).y, -100);
    EXPECT_EQ(PartAt(part).saved[0], 500);  // synced after the move
}

}  // namespace
