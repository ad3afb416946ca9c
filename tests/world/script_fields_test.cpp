// The field codes of ops 0x1E (write) and 0x1F (read) on every record kind:
// each listed field takes 0x8765F3A1 in its own width, reads back with its
// own extension, and nothing else of the record changes; codes a kind does
// not list write nothing and read 0. Then the side effects: object writes,
// the depth shift, the camera fields, the camera record's word and the timer.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/effect_object.h"
#include "state/room_pools.h"
#include "world/camera_look.h"
#include "script_ops_fixture.h"

namespace {

using namespace script_ops_test;

constexpr i32 kValue = static_cast<i32>(0x8765F3A1u);
constexpr u8 kPattern = 0x5A;

// One field as the tables give it: where, how wide, how a read extends it,
// and which directions know it.
struct FieldSpec {
    i32 code;
    u32 at;     // offset in the record
    u8 size;    // 1, 2, 4
    bool sign;  // a read sign-extends
    bool get, set;
};

FieldSpec B(i32 c, u32 at) { return {c, at, 1, false, true, true}; }
FieldSpec S8(i32 c, u32 at) { return {c, at, 1, true, true, true}; }
FieldSpec I16(i32 c, u32 at) { return {c, at, 2, true, true, true}; }
FieldSpec U16(i32 c, u32 at) { return {c, at, 2, false, true, true}; }
FieldSpec U32(i32 c, u32 at) { return {c, at, 4, false, true, true}; }
FieldSpec GetOnly(FieldSpec f) {
    f.set = false;
    return f;
}
FieldSpec SetOnly(FieldSpec f) {
    f.get = false;
    return f;
}

std::vector<FieldSpec> ObjectSpecs() {
    std::vector<FieldSpec> v = {B(0, 0x54),     B(1, 0x55),    B(2, 0x56),    B(3, 0x57),    I16(4, 0x40),
                                I16(5, 0x42),   I16(6, 0x44),  I16(7, 0x48),  I16(8, 0x4A),  I16(9, 0x4C),
                                U16(10, 0x10C), I16(11, 0xF0), I16(12, 0xF2), I16(13, 0xF4), U32(14, 0x50)};
    for (i32 c = 15; c <= 24; ++c) v.push_back(I16(c, 0x1C0 + 2 * (c - 15)));
    v.insert(v.end(), {GetOnly(U32(30, 0x1C0)), I16(31, 0x5A), I16(32, 0x108), B(34, 0x118), B(35, 0x11B),
                       SetOnly(U32(36, 0x88)), SetOnly(B(37, 0xFE)), U16(38, 0x102), U16(39, 0x174)});
    return v;  // 33 (all three scale words) is checked on its own
}

std::vector<FieldSpec> ObjEffSpecs() {
    return {S8(0, 0x46),   S8(1, 0x47),   I16(4, 0x40),  I16(5, 0x42),  I16(6, 0x44),
            I16(7, 0x48),  I16(8, 0x4A),  I16(9, 0x4C),  S8(10, 0x4F),  I16(11, 0x60),
            I16(12, 0x62), I16(13, 0x64), U32(14, 0x50), U16(30, 0x6C), U16(31, 0x6E)};
}

std::vector<FieldSpec> EffectSpecs() {
    std::vector<FieldSpec> v = {B(0, 0x54),
                                I16(4, 0x40),
                                I16(5, 0x42),
                                I16(6, 0x44),
                                SetOnly(I16(7, 0x48)),
                                SetOnly(I16(8, 0x4A)),
                                SetOnly(I16(9, 0x4C)),
                                B(10, 0x7A),
                                U32(14, 0x50)};
    for (i32 c = 15; c <= 24; ++c) v.push_back(I16(c, 0x98 + 2 * (c - 15)));
    v.insert(v.end(), {SetOnly(U32(30, 0x70)), SetOnly(I16(31, 0x68)), SetOnly(I16(32, 0x6A)), B(34, 0x64), B(35, 0x65),
                       B(36, 0x66), U16(37, 0x6C), U16(38, 0x6E), B(39, 0x84)});
    return v;  // 33 (both size words) is checked on its own
}

std::vector<FieldSpec> StageEffSpecs() {
    std::vector<FieldSpec> v = {S8(0, 0x03), B(10, 0x02), B(14, 0x00), B(25, 0x01)};
    for (i32 c = 15; c <= 24; ++c) v.push_back(I16(c, 0x0C + 2 * (c - 15)));
    return v;
}

// What a read of the written value gives in the field's width.
i32 ReadBack(const FieldSpec& f) {
    const u32 v = static_cast<u32>(kValue);
    switch (f.size) {
        case 1: return f.sign ? static_cast<i8>(v) : static_cast<i32>(v & 0xFF);
        case 2: return f.sign ? static_cast<i16>(v) : static_cast<i32>(v & 0xFFFF);
        default: return kValue;
    }
}

// Bytes an object write always rewrites besides the field: the matrix and
// the previous position.
bool ObjectAfterWrite(u32 off) { return (off >= 0x20 && off < 0x40) || (off >= 0xE0 && off < 0xE6); }

// The field's value in `bytes` read in its width.
i32 ReadIn(const std::vector<u8>& bytes, const FieldSpec& f) {
    u32 v = 0;
    std::memcpy(&v, bytes.data() + f.at, f.size);
    if (f.size == 1) return f.sign ? static_cast<i8>(v) : static_cast<i32>(v);
    if (f.size == 2) return f.sign ? static_cast<i16>(v) : static_cast<i32>(v);
    return static_cast<i32>(v);
}

// The record of selected kind `kind` index `index`, and its size.
struct RecordAt {
    GuestAddr addr;
    u32 size;
};

class ScriptFields : public ScriptOps {
   protected:
    void CheckKind(i32 kind, const std::vector<FieldSpec>& specs);
    // Thread 0: select (kind, index); write the code; read it into global 0; r0
    // and the condition bits then come from the read.
    void Program(i32 kind, i32 index, i32 code, bool write = true) {
        a.GameOp(0x12, {kind, index}, true);
        if (write) a.GameOp(0x1E, {code, kValue}, true);
        a.GameOp(0x1F, {code}, false);
        a.Store(0, Global(0));
        a.Return();
    }
    RecordAt Record(i32 kind, i32 index) const {
        switch (kind % 9) {
            case 0: return {Obj(static_cast<u32>(index)), 608};
            case 1: return {ObjEff(static_cast<u32>(index) + 12), 112};
            case 2: return {Effect(static_cast<u32>(index)), 172};
            case 3: return {StageEff(static_cast<u32>(index) + 1), 52};
            default: return {0, 0};
        }
    }
    void Reset() {
        a = ScriptAsm{};
        SetUp();
    }
    // Fills the record with the pattern before the frame with the opcodes;
    // an object keeps no body.
    void Fill(RecordAt r, i32 kind) {
        g_fill(r.addr, kPattern, r.size);
        if (kind % 9 == 0) g_set_u32(r.addr + 0x64, 0);
    }
};

// Every field of one record kind: the write in its width, the read with its
// extension, set-only fields read 0, get-only fields take no write, and no
// other byte of the record changes.
void ScriptFields::CheckKind(i32 kind, const std::vector<FieldSpec>& specs) {
    ScriptFields& t = *this;
    for (const FieldSpec& f : specs) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " code " << f.code);
        t.Reset();
        t.Program(kind, 2, f.code);
        t.Begin();
        const RecordAt r = t.Record(kind, 2);
        t.Fill(r, kind);
        const std::vector<u8> before = Bytes(r.addr, r.size);
        t.Frame();
        ASSERT_EQ(t.State0(), kThreadEnded);
        const i32 want = !f.get ? 0 : f.set ? ReadBack(f) : ReadIn(before, f);
        EXPECT_EQ(t.G(0), want);
        EXPECT_EQ(t.T(0).cond, want == 0 ? kCondZero : want > 0 ? kCondAbove : kCondBelow);
        const std::vector<u8> after = Bytes(r.addr, r.size);
        for (u32 i = 0; i < r.size; ++i) {
            const bool field = f.set && i >= f.at && i < f.at + f.size;
            const bool floor = kind % 9 == 0 && f.code == 5 && (i == 0x5A || i == 0x5B);
            if (field) {
                EXPECT_EQ(after[i], static_cast<u8>(static_cast<u32>(kValue) >> (8 * (i - f.at)))) << "byte +" << i;
            } else if (!floor && !(kind % 9 == 0 && ObjectAfterWrite(i))) {
                EXPECT_EQ(after[i], before[i]) << "byte +" << std::hex << i;
            }
        }
    }
}

TEST_F(ScriptFields, ObjectFields) { CheckKind(0, ObjectSpecs()); }
TEST_F(ScriptFields, ObjectEffectFields) { CheckKind(1, ObjEffSpecs()); }
TEST_F(ScriptFields, EffectObjectFields) { CheckKind(2, EffectSpecs()); }
TEST_F(ScriptFields, StageEffectFields) { CheckKind(3, StageEffSpecs()); }

// Kind 10 is kind 1 for these two ops (kinds of 9 or more are taken modulo 9).
TEST_F(ScriptFields, KindTenActsAsKindOne) { CheckKind(10, ObjEffSpecs()); }

// Codes a kind does not list: nothing is written and the read gives 0, value-tested.
TEST_F(ScriptFields, UnlistedCodesWriteNothingAndReadZero) {
    const struct {
        i32 kind;
        std::vector<i32> codes;
    } cases[] = {
        {0, {25, 29, 40, 99, -1}},
        {1, {2, 3, 15, 24, 29, 32}},
        {2, {1, 2, 3, 11, 13, 25, 29, 40}},
        {3, {1, 4, 9, 11, 13, 26, 30}},
    };
    for (const auto& c : cases)
        for (i32 code : c.codes) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << code);
            Reset();
            Program(c.kind, 1, code);
            Begin();
            const RecordAt r = Record(c.kind, 1);
            Fill(r, c.kind);
            const std::vector<u8> before = Bytes(r.addr, r.size);
            Frame();
            EXPECT_EQ(G(0), 0);
            EXPECT_EQ(T(0).cond, kCondZero);
            const std::vector<u8> after = Bytes(r.addr, r.size);
            for (u32 i = 0; i < r.size; ++i)
                if (!(c.kind == 0 && ObjectAfterWrite(i))) {
                    EXPECT_EQ(after[i], before[i]) << "byte +" << i;
                }
        }
}

// Kinds 4 and 7 name no record: writes do nothing and reads give 0.
TEST_F(ScriptFields, KindsWithoutRecordsReadZero) {
    for (i32 kind : {4, 7, 13, 16}) {
        SCOPED_TRACE(kind);
        Reset();
        a.Load(0, Imm(77));
        Program(kind, 0, 30);
        Begin();
        const std::vector<u8> gs = Bytes(kGameState, kGameStateSize);
        Frame();
        EXPECT_EQ(State0(), kThreadEnded);
        EXPECT_EQ(G(0), 0);
        EXPECT_EQ(Bytes(kGameState, kGameStateSize), gs);
    }
}

// Camera zones (kind 6) and collision groups (kind 8).
TEST_F(ScriptFields, CameraZoneAndCollisionGroupBytes) {
    const GuestAddr zones = kFree, list = kFree + 0x400;
    const struct {
        i32 kind, code;
        u32 at;  // from the record
    } cases[] = {{6, 30, 4}, {6, 31, 6}, {6, 32, 5}, {8, 30, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        Reset();
        Program(c.kind, 1, c.code);
        Install();
        Gs().camera_zones = zones;
        Gs().camera_zone_count = 3;
        g_fill(zones, kPattern, 3 * 44);
        g_fill(list, 0, 0x100);
        g_set_u8(list, 2);                  // two groups
        g_set_u32(list + 8 + 4 * 1, 0x40);  // group 1 at list + 0x40
        g_fill(list + 0x40, kPattern, 16);
        Script_Init();
        Gs().collision_groups = list;
        const GuestAddr rec = c.kind == 6 ? zones + 44 : list + 0x40;
        const u32 size = c.kind == 6 ? 44 : 16;
        std::vector<u8> before = Bytes(rec, size);
        Frame();
        EXPECT_EQ(G(0), 0xA1);
        before[c.at] = 0xA1;
        EXPECT_EQ(Bytes(rec, size), before);
    }
}

// ---- Objects ----------------------------------------------------------------

// Writing y moves the floor level with it: -(y / 1000), truncated.
TEST_F(ScriptFields, ObjectYMovesTheFloorLevel) {
    for (const auto& [y, floor] : {std::pair{-1500, 1}, {-999, 0}, {1000, -1}, {-2000, 2}, {0x10000 - 3000, 3}}) {
        SCOPED_TRACE(y);
        Reset();
        a.GameOp(0x12, {0, 1}, true).GameOp(0x1E, {5, y}, true).Return();
        Run();
        EXPECT_EQ(ObjAt(Obj(1)).floor_layer, floor);
        EXPECT_EQ(ObjAt(Obj(1)).y, static_cast<i16>(y));
    }
}

// Any object write rebuilds the matrix from the angles and scale (an object
// without a body: its own matrix only) and makes the previous position the
// current one, so a pending motion history is cancelled.
TEST_F(ScriptFields, ObjectWriteRebuildsTheMatrixAndResetsThePreviousPosition) {
    a.GameOp(0x12, {0, 3}, true).GameOp(0x1E, {8, 1024}, true).Return();  // a quarter turn of yaw
    Begin();
    ObjectRecord& o = ObjAt(Obj(3));
    o.x = 100, o.y = -200, o.z = 300;
    o.prev_x = 1, o.prev_y = 2, o.prev_z = 3;
    o.scale_x = o.scale_y = o.scale_z = 4096;
    g_fill(Obj(3) + 0x20, 0x77, 20);
    Frame();
    EXPECT_EQ(o.prev_x, 100);
    EXPECT_EQ(o.prev_y, -200);
    EXPECT_EQ(o.prev_z, 300);
    // The rotation of yaw 1024 as the geometry library builds it.
    const GuestAddr angles = kFree, m = kFree + 0x10;
    g_fill(angles, 0, 8);
    g_set_i16(angles + 2, 1024);
    RotMatrixYXZ(angles, m);
    EXPECT_EQ(Bytes(Obj(3) + 0x20, 18), Bytes(m, 18));
    EXPECT_EQ(o.world.m[0][2], 4096);  // a quarter turn: x' follows z
    EXPECT_EQ(o.world.m[0][0], 0);
}

// Scale writes all three scale words, and the matrix takes them.
TEST_F(ScriptFields, ObjectScaleWritesAllThreeWords) {
    a.GameOp(0x12, {0, 0}, true).GameOp(0x1E, {33, 2048}, true).GameOp(0x1F, {33}, false);
    a.Store(0, Global(0)).Return();
    Run();
    const ObjectRecord& o = ObjAt(Obj(0));
    EXPECT_EQ(o.scale_x, 2048);
    EXPECT_EQ(o.scale_y, 2048);
    EXPECT_EQ(o.scale_z, 2048);
    EXPECT_EQ(G(0), 2048);
    EXPECT_EQ(o.world.m[0][0], 2048);  // the identity rotation scaled by a half
    EXPECT_EQ(o.world.m[1][1], 2048);
    EXPECT_EQ(o.world.m[2][2], 2048);
}

// An effect object's size code sets both size words; only the separate codes read them.
TEST_F(ScriptFields, EffectObjectSizeWritesBothWords) {
    a.GameOp(0x12, {2, 1}, true).GameOp(0x1E, {33, -40}, true).GameOp(0x1F, {33}, false);
    a.Store(0, Global(0)).GameOp(0x1F, {38}, false).Store(0, Global(1)).Return();
    Run();
    EXPECT_EQ(EffAt(Effect(1)).size_x, -40);
    EXPECT_EQ(EffAt(Effect(1)).size_y, -40);
    EXPECT_EQ(G(0), 0);       // set only
    EXPECT_EQ(G(1), 0xFFD8);  // read as u16
}

// An object index outside the pool stops the thread before anything is written.
TEST_F(ScriptFields, ARecordOutsideItsPoolStopsTheThread) {
    a.GameOp(0x12, {0, 8}, true).GameOp(0x1E, {32, 5}, true).Store(0, Global(0)).Return();
    Begin();
    const std::string err = StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("index 8 out of range"), std::string::npos) << err;
    EXPECT_EQ(State0(), kThreadEnded);
}

// ---- Game fields --------------------------------------------------------------

struct GameSpec {
    i32 code;
    GuestAddr at;
    u8 size;
    bool sign, get, set;
};

GameSpec Gf(i32 c, u32 gs_offset, u8 size, bool sign, bool get = true, bool set = true) {
    return {c, GsAddr(gs_offset), size, sign, get, set};
}

// The plain game fields (no side effects beyond the write).
std::vector<GameSpec> GameSpecs() {
    return {Gf(30, 0x10A8, 2, false, true, false),
            Gf(31, 0x7C6, 1, false, true, false),
            Gf(32, 0x10B4, 2, false, true, false),
            {33, kObjectCount, 4, false, true, true},
            Gf(34, 0x108F, 1, false, true, false),
            Gf(36, 0x7C4, 1, false, true, false),
            Gf(37, 0xB58, 1, false),
            Gf(38, 0xB59, 1, false),
            Gf(39, 0xB5A, 1, false),
            Gf(53, 0xB5B, 1, false),
            Gf(54, 0x1204, 1, false),
            Gf(55, 0x1205, 1, false),
            Gf(56, 0x1206, 1, false),
            Gf(57, 0x1207, 1, false),
            Gf(58, 0xB54, 4, false),
            {59, 0x87DE00, 4, false, false, true},
            Gf(60, 0x108E, 1, true, true, false),
            Gf(61, 0x1388, 2, true),
            Gf(62, 0x10AA, 1, true, true, false),
            Gf(63, 0x10AA, 1, true, true, false),
            Gf(65, 0x10AA, 1, true),
            Gf(66, 0xB5C, 1, false),
            Gf(67, 0xB5D, 1, true),
            Gf(70, 0x850, 1, false),
            Gf(71, 0x851, 1, false),
            Gf(72, 0x138A, 2, true)};
}

TEST_F(ScriptFields, GameFields) {
    for (const GameSpec& f : GameSpecs()) {
        SCOPED_TRACE(f.code);
        Reset();
        Program(5, 99, f.code);  // the index is ignored
        Begin();
        g_fill(f.at, kPattern, f.size);
        const u32 object_count = ObjectCount();
        const std::vector<u8> gs = Bytes(kGameState, kGameStateSize);
        u32 raw = 0;
        g_read(f.at, &raw, f.size);
        Frame();
        EXPECT_EQ(State0(), kThreadEnded);
        const FieldSpec as{f.code, 0, f.size, f.sign, f.get, f.set};
        std::vector<u8> raw_bytes(4);
        std::memcpy(raw_bytes.data(), &raw, 4);
        const i32 want = !f.get ? 0 : f.set ? ReadBack(as) : ReadIn(raw_bytes, as);
        EXPECT_EQ(G(0), want);
        std::vector<u8> now = Bytes(kGameState, kGameStateSize);
        for (u32 i = 0; i < kGameStateSize; ++i) {
            const GuestAddr addr = kGameState + i;
            const bool field = f.set && addr >= f.at && addr < f.at + f.size;
            if (field) {
                EXPECT_EQ(now[i], static_cast<u8>(static_cast<u32>(kValue) >> (8 * (addr - f.at))));
            } else {
                EXPECT_EQ(now[i], gs[i]) << "GameState +" << std::hex << i;
            }
        }
        if (f.at == kObjectCount) {
            EXPECT_EQ(ObjectCount(), 0x8765F3A1u);
        } else {
            EXPECT_EQ(ObjectCount(), object_count);
        }
        if (f.code == 59) {
            EXPECT_EQ(g_u32(0x87DE00), 0x8765F3A1u);
        }
    }
}

// The script frame counter as field 68.
TEST_F(ScriptFields, FrameCounterField) {
    a.GameOp(0x12, {5, 0}, true).GameOp(0x1E, {68, -7}, true).GameOp(0x1F, {68}, false);
    a.Store(0, Global(0)).Return();
    Run();
    EXPECT_EQ(G(0), -7);
    EXPECT_EQ(g_i16(kScriptFrameCounter), -6);  // the frame's own step after the run
}

// The depth shift sets the depth scale to 1024 << (shift mod 32) as a float.
TEST_F(ScriptFields, DepthShiftSetsTheDepthScale) {
    const struct {
        i32 value;
        f32 scale;  // the library keeps twice its argument
    } cases[] = {{4, 32768.0f}, {0, 2048.0f}, {5, 65536.0f}, {33, 4096.0f}, {21, -4294967296.0f}, {22, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Reset();
        a.GameOp(0x12, {5, 0}, true).GameOp(0x1E, {35, c.value}, true).Return();
        Begin();
        SetDepthScale(1.0f);
        Frame();
        EXPECT_EQ(g_f32(0x87B440), c.scale);  // the library's DepthScale register
        EXPECT_EQ(Gs().depth_shift, static_cast<u8>(c.value));
    }
}

// Field 52: word +6 of the current camera's record (camera 2 here, the one
// the view is built from), and the projection distance.
TEST_F(ScriptFields, CameraRecordWordSetsTheScreenDistance) {
    a.GameOp(0x12, {5, 0}, true).GameOp(0x1E, {52, 640}, true).GameOp(0x1F, {52}, false);
    a.Store(0, Global(0)).Return();
    Begin();
    Gs().camera_records = kFree;
    Gs().camera = 2;
    g_fill(kFree, 0x33, 3 * 16);
    Frame();
    EXPECT_EQ(g_u16(kFree + 6), 0x3333);
    EXPECT_EQ(g_u16(kFree + 16 + 6), 0x3333);
    EXPECT_EQ(g_u16(kFree + 32 + 6), 640);
    EXPECT_EQ(g_u8(kFree + 32 + 5), 0x33);
    EXPECT_EQ(g_u8(kFree + 32 + 8), 0x33);
    EXPECT_EQ(G(0), 640);
    EXPECT_EQ(ReadGeomScreen(), 640);
}

// Without a camera record in guest memory the thread stops and nothing moves.
TEST_F(ScriptFields, CameraRecordOutsideGuestMemoryStopsTheThread) {
    a.GameOp(0x12, {5, 0}, true).GameOp(0x1E, {52, 640}, true).Return();
    Begin();
    Gs().camera_records = 0;
    const i32 screen = ReadGeomScreen();
    const std::string err = StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
    EXPECT_EQ(ReadGeomScreen(), screen);
}

// Field 69 starts the HUD timer instead of writing the remaining time; the
// read gives the remaining time.
TEST_F(ScriptFields, TimerFieldStartsTheTimer) {
    a.GameOp(0x12, {5, 0}, true).GameOp(0x1E, {69, 900}, true).GameOp(0x1F, {69}, false);
    a.Store(0, Global(0)).Return();
    Begin();
    Gs().progress.timer_left = 123;
    Frame();
    EXPECT_EQ(Gs().progress.timer_initial, 900);
    EXPECT_EQ(Gs().progress.timer_left, 900);
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 1u);
    EXPECT_EQ(G(0), 900);
}

// ---- The camera ---------------------------------------------------------------

// Eye points worked out by hand: target (1000, -500, 2000), offset (0, 0, 3000)
// (the eye stands 3000 behind the target along its view axis).
TEST_F(ScriptFields, CameraFieldsRebuildTheEye) {
    const struct {
        i16 ax, ay, az;
        i16 eye[3];
    } cases[] = {
        {0, 0, 0, {1000, -500, -1000}},            // looking along +z: the eye 3000 toward -z
        {0, 1024, 0, {-2000, -500, 2000}},         // a quarter turn of yaw: the eye toward -x
        {0, 2048, 0, {1000, -500, 5000}},          // a half turn: toward +z
        {0, 1024 + 4096, 0, {-2000, -500, 2000}},  // angles are masked to 12 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ay);
        Reset();
        a.GameOp(0x12, {5, 0}, true);
        a.GameOp(0x1E, {43, 1000}, true).GameOp(0x1E, {44, -500}, true).GameOp(0x1E, {45, 2000}, true);
        a.GameOp(0x1E, {49, 0}, true).GameOp(0x1E, {50, 0}, true).GameOp(0x1E, {51, 3000}, true);
        a.GameOp(0x1E, {46, c.ax}, true).GameOp(0x1E, {48, c.az}, true).GameOp(0x1E, {47, c.ay}, true);
        a.Return();
        Run();
        const GameState& gs = Gs();
        EXPECT_EQ(gs.camera_eye[0], c.eye[0]);
        EXPECT_EQ(gs.camera_eye[1], c.eye[1]);
        EXPECT_EQ(gs.camera_eye[2], c.eye[2]);
        EXPECT_EQ(gs.camera_angles[1], c.ay & 0xFFF);
        // The view matrix is RotMatrix of (-x, -y, z).
        const GuestAddr angles = kFree, m = kFree + 0x10;
        g_fill(angles, 0, 8);
        g_set_i16(angles, static_cast<i16>(-c.ax));
        g_set_i16(angles + 2, static_cast<i16>(-(c.ay & 0xFFF)));
        g_set_i16(angles + 4, c.az);
        RotMatrix(angles, m);
        EXPECT_EQ(Bytes(VSN_GS_ADDR(camera_matrix), 18), Bytes(m, 18));
    }
}

// Camera_LookAt turns the negated offset: a sideways offset with a pitch.
TEST_F(ScriptFields, LookAtTurnsTheNegatedOffset) {
    const GuestAddr pos = kFree, off = kFree + 8, ang = kFree + 16, out = kFree + 24;
    g_fill(kFree, 0, 64);
    g_set_i16(pos, 10), g_set_i16(pos + 2, 20), g_set_i16(pos + 4, 30);
    g_set_i16(off, 400);       // offset x 400
    g_set_i16(ang + 4, 1024);  // a quarter turn of roll: x goes to y
    const u32 depth = Scratch_Depth();
    Camera_LookAt(pos, off, ang, out);
    EXPECT_EQ(g_i16(out), 10);
    EXPECT_EQ(g_i16(out + 2), 20 - 400);
    EXPECT_EQ(g_i16(out + 4), 30);
    EXPECT_EQ(Scratch_Depth(), depth);
    Camera_LookAt(pos, off, ang, pos);  // out may be the position itself
    EXPECT_EQ(g_i16(pos + 2), 20 - 400);
}

}  // namespace
