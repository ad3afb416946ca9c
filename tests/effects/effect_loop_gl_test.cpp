// Effects in the player's room through the real frame loop on the OpenGL
// back end: a room script's effect-slot controller puts a 2D sprite over the
// picture's top-left quarter; a shot of weapon 7's burst puts a sprite on the
// player's body part 3 that follows the part as the fire animation swings it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "effects/effect_core.h"
#include "effects/effect_loop_gl_fixture.h"
#include "gfx/core/geometry.h"
#include "player/player.h"
#include "state/effect_object.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using namespace effect_loop_gl;
using gltest::RgbNear;

VSN_ROUTINE_TABLE(zz_effect_loop_gl, RoutineEntry{kPlayTaskId, PlayTask, "Test_EffectPlayTask"});

constexpr GuestAddr kEntry = 0x67C290;
constexpr u8 kSlot = 8;
constexpr u8 kDurations[] = {2, 3};  // the sprite's two frames
constexpr u32 kTicks = 5;
constexpr u32 kScriptWait = 4;  // thread 0's frames before op 0x44

class EffectLoop : public EffectLoopGl {
   protected:
    // Look 3's animation: frames of one 160 x 120 piece at (0, 0) of the
    // page, the last one ending it.
    static void WriteQuarterAnim() {
        GuestAddr p = g_u32(kEffectLookTable + 8 * 3 + 4);
        for (size_t k = 0; k < std::size(kDurations); ++k, p += sizeof(SpritePiece)) {
            const u8 flow = k + 1 == std::size(kDurations) ? 1 : 0;
            g_ref<SpritePiece>(p) = SpritePiece{0, 0, 160, 120, static_cast<u8>(flow << 5 | 1), kDurations[k], 0, 0};
        }
    }
    // The controller's one entry: a look-3 2D sprite at (0, 0), nothing attached.
    static void WriteEntry(u8 frame) {
        SpawnScriptEntry s{};
        std::memset(&s, 0, sizeof s);
        s.type = 3;
        s.look = 3;
        s.draw_flags = kDraw2D;
        s.z = 10;
        s.r = s.g = s.b = 128;
        s.attach_mode = 0x10;
        s.frame = frame;
        std::memcpy(&SpawnEntryAt(kEntry), &s, sizeof s);
        g_set_u32(kEntry + kSpawnEntrySize, kSpawnScriptEnd);
        SpawnEntryAt(kEntry + kSpawnEntrySize).frame = 0xFF;
    }
    // Thread 0 waits, places the kind-1 controller (stage slot 0, first
    // slot 8), then waits for ever.
    void Script() {
        ScriptAsm a;
        a.Sub(0).Wait(kScriptWait);
        a.GameOp(0x44, {0, 1, 0, 0, static_cast<i32>(kEntry & 0xFFFF), static_cast<i32>(kEntry >> 16), kSlot << 8, 0},
                 true);
        const ScriptAsm::Label end = a.Here();
        a.Wait(1);
        a.Branch(kCondAlways, end);
        InstallScript(a);
    }
    // The kind-1 record in use, 0 when none.
    static GuestAddr Controller() {
        for (u32 i = 0; i < StageEffCount(); ++i)
            if ((StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) != 0 && StageEffAt(StageEffSlot(i)).kind == 1)
                return StageEffSlot(i);
        return 0;
    }
    void Enter() {
        SetCollisionGroups(player_test::OpenRoomGroups());
        SetCharacter(0, 1);
        EnterPlayer(3000, 0, 3000, 0);
    }
    // Whether the top-left quarter shows `c`: its corners and centre; the
    // rest of the picture shows the plate.
    static bool Quarter(u32 c) {
        for (auto [x, y] : {std::pair{2, 2}, {317, 2}, {2, 237}, {317, 237}, {160, 120}})
            if (!RgbNear(HeadlessGl_Pixel(x, y), c, 6)) return false;
        return true;
    }
    static bool RestIsPlate() {
        for (auto [x, y] : {std::pair{323, 2}, {2, 243}, {323, 243}, {600, 450}})
            if (!RgbNear(HeadlessGl_Pixel(x, y), Plate(), 6)) return false;
        return true;
    }
};

TEST_F(EffectLoop, AScriptsControllerLightsTheTopLeftQuarterForTheAnimationsTicks) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteQuarterAnim();
    WriteEntry(0);
    Script();
    Enter();
    StartLoop();
    std::vector<u32> lit;
    u32 placed = 0;
    for (u32 pass = 0; pass < 20; ++pass) {
        ASSERT_TRUE(Frame_Pass());
        if (placed == 0 && Controller() != 0) placed = pass;
        if (Quarter(Lit())) {
            lit.push_back(pass);
        } else {
            EXPECT_TRUE(Quarter(Plate())) << "pass " << pass;
        }
        EXPECT_TRUE(RestIsPlate()) << "pass " << pass;
    }
    // Script_Init ran the wait's first frame; the op runs in the pass after its last.
    ASSERT_EQ(placed, kScriptWait - 1);
    std::vector<u32> want;
    for (u32 k = 0; k < kTicks; ++k) want.push_back(placed + k);
    EXPECT_EQ(lit, want);
    EXPECT_EQ(Controller(), 0u) << "freed after its sprite";
    EXPECT_EQ(EffAt(EffectSlot(kSlot)).flags & kEffInUse, 0u);
}

// The same controller whose entry waits for frame 200 never spawns.
TEST_F(EffectLoop, AnEntryOfFrame200NeverLightsTheQuarter) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteQuarterAnim();
    WriteEntry(200);
    Script();
    Enter();
    StartLoop();
    for (u32 pass = 0; pass < 20; ++pass) {
        ASSERT_TRUE(Frame_Pass());
        EXPECT_TRUE(Quarter(Plate())) << "pass " << pass;
    }
    EXPECT_NE(Controller(), 0u) << "the controller waits";
}

// ---- Weapon 7's burst ----

constexpr GuestAddr kShotScript = 0x67C290, kEndScript = 0x67C264;
constexpr u16 kAim = 0x08, kFire = 0x20;
constexpr u8 kShotDurations[] = {1, 2, 1};  // the sprite's three frames
constexpr u32 kShotTicks = 4;
constexpr i16 kArm = 300;  // part 1 beside the root: parts 1 to 3 swing as the player turns
constexpr i32 kDepth = 3000, kScreen = 1000;
constexpr u32 kKeyBytes = (6 * player_test::kBodyParts + 19) & ~3u;

bool g_fired = false;

class BurstLoop : public EffectLoopGl {
   protected:
    void SetUp() override {
        EffectLoopGl::SetUp();
        if (gl == nullptr) return;
        // The camera at the origin looking along +z, the player kDepth ahead.
        SetGeomScreen(kScreen);
        GameState& gs = Gs();
        gs.camera_matrix = GeomMatrix{};
        for (u32 k = 0; k < 3; ++k) gs.camera_matrix.m[k][k] = 4096;
        ScriptAsm a;
        a.Sub(0);
        const ScriptAsm::Label end = a.Here();
        a.Wait(1);
        a.Branch(kCondAlways, end);
        InstallScript(a);
        ModelPartAt(player_test::kPlayerModelAddr, 1).offset[0] = kArm;
        // The fire animations turn the root a quarter about y over their
        // first key: parts 1 to 3 swing round it.
        for (u32 n : {42u, 44u}) {
            SetAnimLength(n, 12);
            const GuestAddr a = g_u32(kAnimSetWeapon + 4 * n);
            g_set_i16(a + sizeof(AnimRecord) + kKeyBytes + 4 + 14, 1024);
        }
        SetCollisionGroups(player_test::OpenRoomGroups());
        SetCharacter(0, 7);
        EnterPlayer(0, 0, static_cast<i16>(kDepth), 0);
        Gs().progress.weapons[0] = InventorySlot{1, 7, 0, 0, 10, 99};
        // One type-3 entry on body part 3 (look 3, a 16 x 16 piece at size
        // 16), and a script of only its end marker.
        SpawnScriptEntry s{};
        std::memset(&s, 0, sizeof s);
        s.type = 3;
        s.look = 3;
        s.part = 3;
        s.width = s.height = 16;
        s.r = s.g = s.b = 128;
        s.extra = 0x2C;
        std::memcpy(&SpawnEntryAt(kShotScript), &s, sizeof s);
        g_set_u32(kShotScript + kSpawnEntrySize, kSpawnScriptEnd);
        g_fill(kEndScript, 0, kSpawnEntrySize);
        g_set_u32(kEndScript, kSpawnScriptEnd);
        GuestAddr f = g_u32(kEffectLookTable + 8 * 3 + 4);
        for (size_t k = 0; k < std::size(kShotDurations); ++k, f += sizeof(SpritePiece)) {
            const u8 flow = k + 1 == std::size(kShotDurations) ? 1 : 0;
            g_ref<SpritePiece>(f) = SpritePiece{0,  0, 16, 16, static_cast<u8>(flow << 5 | 1), kShotDurations[k],
                                                -8, -8};
        }
        g_fired = false;
    }
    // The in-use effect objects made from a descriptor (spawners), and the others.
    std::vector<GuestAddr> InUse(bool spawners) const {
        std::vector<GuestAddr> v;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            if ((e.flags & kEffInUse) != 0 && (e.descriptor != 0) == spawners) v.push_back(EffectSlot(i));
        }
        return v;
    }
    // The window pixel of a world point through the camera.
    static std::pair<i32, i32> Window(i32 x, i32 y, i32 z) {
        return {2 * (160 + kScreen * x / z), 2 * (120 + kScreen * y / z)};
    }
};

// Aim, fire until the first shot, then aim alone: the shot's two spawners
// go in the pass that made them, its sprite hangs on part 3 for its frames
// wherever the fire animation swings the part, and its place then shows the
// plate.
TEST_F(BurstLoop, AShotsSpriteFollowsBodyPartThreeForItsFrames) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    StartLoop([](u32) -> u16 { return g_fired ? u16{kAim} : u16{kAim | kFire}; });
    u32 pass = 0;
    for (; pass < 40 && InUse(false).empty(); ++pass) {
        ASSERT_TRUE(Frame_Pass());
        ASSERT_TRUE(InUse(true).empty()) << "the spawners end in the pass of the shot, pass " << pass;
    }
    const std::vector<GuestAddr> sprites = InUse(false);
    ASSERT_EQ(sprites.size(), 1u) << "one sprite from one shot by pass " << pass;
    g_fired = true;
    EXPECT_EQ(Gs().progress.weapons[0].count, 9);
    const GuestAddr sprite = sprites[0];
    const GuestAddr part = Obj_Part(ObjAt(player()).parts, 3);
    EXPECT_EQ(EffAt(sprite).parent, part);
    const GuestAddr anim = g_u32(kEffectLookTable + 8 * 3 + 4);
    const GuestAddr frames[kShotTicks] = {anim, anim + 8, anim + 8, anim + 16};
    std::vector<std::pair<i32, i32>> places;
    for (u32 t = 0; t < kShotTicks; ++t) {
        SCOPED_TRACE(t);
        const EffectObject& x = EffAt(sprite);
        ASSERT_NE(x.flags & kEffInUse, 0u);
        EXPECT_EQ(x.anim_frame, frames[t]);
        const PartRecord& p = PartAt(part);
        EXPECT_EQ(x.frame.t[0], p.x);
        EXPECT_EQ(x.frame.t[1], p.y);
        EXPECT_EQ(x.frame.t[2], p.z);
        const auto [wx, wy] = Window(p.x, p.y, p.z);
        places.push_back({wx, wy});
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(wx, wy), Lit(), 6)) << "at " << wx << "," << wy;
        if (t + 1 < kShotTicks) {
            ASSERT_TRUE(Frame_Pass());
        }
    }
    EXPECT_NE(places.front(), places.back()) << "the animation moved part 3";
    ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(EffAt(sprite).flags & kEffInUse, 0u);
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(places.back().first, places.back().second), Plate(), 6));
    EXPECT_TRUE(InUse(true).empty());
}

}  // namespace
