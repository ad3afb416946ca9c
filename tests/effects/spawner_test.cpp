// The spawner (type 6) and the emitter (type 5) playing spawn scripts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "effects/spawners.h"
#include "effects/stage_effects.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/objects.h"

using namespace effect_test;

namespace {

// Checks how spawn scripts are played, one run at a time, without the game frame around them. A
// test writes a script into guest memory, creates a player for it and calls Run once for each
// frame, then reads which effect slots are in use and the tag each object carries in p1.
// SpawnerTest supplies the source object and its parts; EmitterTest builds on it and places its
// emitter by hand in slot 0. A spawner's creating call already plays frame 0, while an emitter
// plays its first entries in its first Run. The last tests give both players scripts that leave
// guest memory.
constexpr GuestAddr kScript = 0x5F0000;
// Taking 0xFE for this means that no ordinary entry in a row can have frame 254.
constexpr u8 kEnd = 0xFE;  // an end marker in a script row

// One script entry as a test writes it: its frame and a tag in P1.
struct Ent {
    u8 frame;
    // In a marker row this holds the marker's own frame instead: {kEnd, 255} is a marker of frame
    // 255.
    i16 tag;
};

// Writes the entries (frame kEnd stands for the marker with frame `marker`).
GuestAddr WriteScript(const std::vector<Ent>& es, GuestAddr at = kScript) {
    GuestAddr p = at;
    for (const Ent& x : es) {
        SpawnScriptEntry s{};
        if (x.frame == kEnd) {
            std::memset(&s, 0, sizeof s);
            // These four bytes of 0xFF make the marker. Its frame stays a separate value, because
            // a marker still ahead of the clock acts differently from one already due, as the two
            // repeat rows show.
            s.type = s.width = s.height = s.draw_flags = 0xFF;
            s.frame = static_cast<u8>(x.tag);
        } else {
            // The position, size, colour and parameter values all differ from one another, so a
            // field copied to the wrong place shows up in the checks. Part 3 is the last of the
            // four that Source links.
            s.type = 3;
            s.width = 40;
            s.height = 20;
            s.frame = x.frame;
            s.part = 3;
            s.x = 7;
            s.y = -9;
            s.z = 11;
            s.r = 10;
            s.g = 20;
            s.b = 30;
            s.extra = 0x2C;
            s.look = 2;
            s.p1 = x.tag;
            s.p2 = 100;
            s.p3 = 200;
            s.p4 = 300;
        }
        std::memcpy(&SpawnEntryAt(p), &s, sizeof s);
        p += kSpawnEntrySize;
    }
    return at;
}

class SpawnerTest : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        Source();
    }
    // Object 1 in use with four parts and a scale of 1.
    void Source() {
        source = ObjectSlot(1);
        ObjAt(source).flags = 1;
        ObjAt(source).x = 1000;
        ObjAt(source).y = -2000;
        ObjAt(source).z = 3000;
        ObjAt(source).scale_x = 4096;
        // The next links run from part 0 to part 3 and end with 0, while the parent links lead
        // back up to the object. Part 3 is reached only by walking the whole list.
        for (u32 k = 0; k < 4; ++k) {
            PartAt(PartSlot(k)).next = k < 3 ? PartSlot(k + 1) : 0;
            PartAt(PartSlot(k)).parent = k == 0 ? source : PartSlot(k - 1);
        }
        ObjAt(source).parts = PartSlot(0);
    }
    // The objects in use other than the excepted one, by slot.
    static std::vector<GuestAddr> InUse(GuestAddr except) {
        std::vector<GuestAddr> v;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const GuestAddr e = EffectSlot(i);
            if (e != except && (EffAt(e).flags & kEffInUse) != 0) v.push_back(e);
        }
        return v;
    }
    // The tags of the objects made since the last call; they are freed.
    static std::vector<i16> Take(GuestAddr spawner) {
        // The scan goes from the highest slot down because the shared slots are handed out from
        // the top. The tags therefore come back in the order of spawning, as expected lists such
        // as {0, 1} need. Freeing each object keeps the next call from counting it again.
        std::vector<i16> tags;
        for (u32 i = EffectCount(); i-- > 0;) {
            const GuestAddr e = EffectSlot(i);
            if (e == spawner || (EffAt(e).flags & kEffInUse) == 0) continue;
            tags.push_back(EffAt(e).p1);
            K2_Unlink(e);
        }
        return tags;
    }
    GuestAddr source = 0;
};

// Frame 0 is the creating call; each later frame is one run of the spawner.
struct Row {
    const char* name;
    std::vector<Ent> script;
    u32 flags;
    // The first value is an index into the script, or the starting clock when flag 0x100 is set. A
    // last index of 0 is raised to 255, so it puts no upper limit on the window.
    u8 first, last;
    bool at;                                // Effect_SpawnAt instead of Effect_Spawn
    int kill;                               // frame before which the source ends, or -1
    // The length of this list is also the number of frames the test runs, so it has to reach the
    // frame named in freed.
    std::vector<std::vector<i16>> spawned;  // per frame
    int ends;                               // frame in which top state 3 is reached, -1 never
    int freed;                              // frame after which it is out of use, -1 never
};

const std::vector<Row>& Rows() {
    // Frame 1 is empty in each row that is still playing, because that run only steps the state on
    // and leaves the clock alone. In the first row, clock 0 is frame 0, clock 1 is frame 2 and
    // clock 2 is frame 3, where tag 2 appears and the marker ends the script; frame 4 frees the
    // spawner. In the out-of-order row the walk stops at the frame-3 entry until the clock is 3,
    // and by then the frame-1 entry behind it is in the past and is passed over.
    static const std::vector<Row> rows = {
        {"whole script, end raised to 255",
         {{0, 0}, {0, 1}, {2, 2}, {kEnd, 0}},
         0,
         0,
         0,
         false,
         -1,
         {{0, 1}, {}, {}, {2}, {}},
         3,
         4},
        {"first frame at 5 fires at once", {{5, 0}, {6, 1}, {kEnd, 0}}, 0, 0, 0, true, -1, {{0}, {}, {1}, {}}, 2, 3},
        {"start time 4 passes the earlier entries",
         {{0, 0}, {2, 1}, {4, 2}, {5, 3}, {kEnd, 0}},
         0x100,
         4,
         0,
         false,
         -1,
         {{2}, {}, {3}, {}},
         2,
         3},
        {"start time past the whole script", {{0, 0}, {1, 1}, {kEnd, 0}}, 0x100, 4, 0, false, -1, {{}, {}}, 0, 1},
        {"first index 4 with the clock at 0",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {kEnd, 0}},
         0,
         4,
         255,
         false,
         -1,
         {{4}, {}, {5}, {}},
         2,
         3},
        {"entries outside the index window",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {kEnd, 0}},
         0,
         1,
         2,
         false,
         -1,
         {{1, 2}, {}},
         0,
         1},
        {"an entry out of order never fires",
         {{0, 0}, {3, 1}, {1, 2}, {3, 3}, {kEnd, 0}},
         0,
         0,
         0,
         false,
         -1,
         {{0}, {}, {}, {}, {1, 3}, {}},
         4,
         5},
        {"the source ends", {{0, 0}, {2, 1}, {kEnd, 0}}, 0, 0, 0, false, 2, {{0}, {}, {}, {}}, 2, 3},
        {"repeat past a marker of frame 255",
         {{0, 0}, {1, 1}, {kEnd, 255}},
         0x08,
         0,
         0,
         false,
         -1,
         {{0}, {}, {1}, {}, {0}, {1}, {}, {0}, {1}},
         -1,
         -1},
        {"repeat from a reached marker",
         {{0, 0}, {1, 1}, {kEnd, 0}},
         0x08,
         0,
         0,
         false,
         -1,
         {{0}, {}, {1}, {0}, {1}, {0}, {1}},
         -1,
         -1},
    };
    // The last two rows differ only in the marker's frame. A marker of frame 0 is already due when
    // the walk gets to it, so the script starts over on the very next frame and tags 0 and 1
    // alternate. A marker of frame 255 is still ahead of the clock, which costs one empty frame in
    // each round.
    return rows;
}

TEST_F(SpawnerTest, ScriptRowsSpawnByFrameAndEnd) {
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.name);
        // Each row starts over from SetUp, which also puts object 1 back in use after the row that
        // ends it.
        SetUp();
        WriteScript(r.script);
        const GuestAddr s = r.at ? Effect_SpawnAt(source, kScript)
                                 : Effect_Spawn(source, kScript, r.first, r.last, r.flags, 0);
        ASSERT_NE(s, 0u);
        // A script with nothing left to play reaches state 3 inside the creating call, so the
        // state is read once before the loop and counted as frame 0.
        int ended = EffAt(s).state == 3 ? 0 : -1, freed = -1;
        for (size_t f = 0; f < r.spawned.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            if (f > 0) {
                // The source goes out of use before the run, so the spawner must notice it in this
                // frame, ahead of the entry that would be due later.
                if (static_cast<int>(f) == r.kill) ObjAt(source).flags = 0;
                Run(s);
            }
            EXPECT_EQ(Take(s), r.spawned[f]);
            if (ended < 0 && EffAt(s).state == 3) ended = static_cast<int>(f);
            if (freed < 0 && (EffAt(s).flags & kEffInUse) == 0) freed = static_cast<int>(f);
        }
        EXPECT_EQ(ended, r.ends);
        EXPECT_EQ(freed, r.freed);
    }
}

TEST_F(SpawnerTest, APartParentScalesTheSizeTowardZero) {
    WriteScript({{0, 0}, {kEnd, 0}});
    SpawnEntryAt(kScript).width = 41;
    SpawnEntryAt(kScript).height = 3;
    struct Case {
        i32 scale;
        i16 w, h;
    };
    // A scale of 4096 is 1, so 6144 is 1.5: 41 gives 61.5 and is cut to 61, and 3 gives 4.5 and is
    // cut to 4. The negative scale tells cutting from rounding down, since an arithmetic shift
    // would give -62 and -5 instead of -61 and -4.
    for (const Case& c : {Case{4096, 41, 3}, Case{6144, 61, 4}, Case{-6144, -61, -4}}) {
        SetUp();
        ObjAt(source).scale_x = c.scale;
        WriteScript({{0, 0}, {kEnd, 0}});
        SpawnEntryAt(kScript).width = 41;
        SpawnEntryAt(kScript).height = 3;
        const GuestAddr s = Effect_Attach(source, kScript);
        const std::vector<GuestAddr> made = InUse(s);
        ASSERT_EQ(made.size(), 1u);
        const EffectObject& n = EffAt(made[0]);
        EXPECT_EQ(n.parent, PartSlot(3));
        EXPECT_EQ(n.size_x, c.w) << c.scale;
        EXPECT_EQ(n.size_y, c.h) << c.scale;
        // Everything else comes from the entry unchanged.
        EXPECT_EQ(n.type, 3);
        EXPECT_EQ(n.x, 7);
        EXPECT_EQ(n.y, -9);
        EXPECT_EQ(n.look, 2);
        EXPECT_EQ(n.r, 10);
        EXPECT_EQ(n.prim_code, 0x2C);
        EXPECT_EQ(n.p4, 300);
    }
}

TEST_F(SpawnerTest, AFullPoolRetriesTheSameEntryWithTheClockKept) {
    // The clock must stand still while an entry waits for a slot. If it went on to 1, the waiting
    // frame-0 entries would lie in the past and be passed over for good, like the out-of-order
    // entry in the rows above.
    WriteScript({{0, 0}, {0, 1}, {1, 2}, {kEnd, 0}});
    // Every shared slot but the spawner's taken, none in the reuse chain.
    const GuestAddr s = K2_Alloc();
    std::vector<GuestAddr> fill;
    for (GuestAddr e; (e = K2_Alloc()) != 0;) fill.push_back(e);
    // The spawner is put together by hand because the pool has to be full before its first call,
    // and that call is made directly through K2_Emitter2.
    EffectObject& x = EffAt(s);
    x.type = 6;
    x.source = source;
    x.descriptor = kScript;
    K2_Emitter2(s);
    EXPECT_EQ(SpawnerAt(s).clock, 0);
    EXPECT_EQ(SpawnerAt(s).entry, kScript);
    Run(s);  // the step-next frame
    Run(s);  // still full: nothing, the clock kept
    EXPECT_EQ(SpawnerAt(s).clock, 0);
    EXPECT_EQ(SpawnerAt(s).index, 0);
    // One freed slot lets exactly one entry through. Entry 0 takes it, and entry 1, also of frame
    // 0, stays current with index 1 and the clock still at 0.
    K2_Unlink(fill.back());
    Run(s);  // one slot: entry 0, then entry 1 waits again
    EXPECT_EQ(EffAt(fill.back()).p1, 0);
    EXPECT_EQ(SpawnerAt(s).entry, kScript + kSpawnEntrySize);
    EXPECT_EQ(SpawnerAt(s).clock, 0);
    EXPECT_EQ(SpawnerAt(s).index, 1);
}

TEST_F(SpawnerTest, TheParentFlags) {
    struct Case {
        const char* name;
        u32 flags;
    };
    // A position source: three i16 and two bytes after them.
    constexpr GuestAddr kPoint = 0x5F8000;
    for (const Case& c : {Case{"on the source", 0x02}, Case{"offset by the source", 0x04}, Case{"at a point", 0x20},
                          Case{"the source's frame", 0x200}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteScript({{0, 0}, {kEnd, 0}});
        // A scale of 2 would turn the width of 40 into 80, so the size check below shows whether a
        // parent other than a part scales.
        ObjAt(source).scale_x = 8192;
        ObjAt(source).world.m[0][0] = 1234;
        ObjAt(source).world.t[1] = 55;
        // The fourth value fills the two bytes after the position; they are expected as one 16-bit
        // word at +0xA0 of the new object.
        const i16 point[4] = {-100, 200, -300, 0x0605};
        g_write(kPoint, point, sizeof point);
        const GuestAddr src = c.flags == 0x20 ? kPoint : source;
        const GuestAddr s = Effect_Spawn(src, kScript, 0, 0, c.flags, 0);
        const std::vector<GuestAddr> made = InUse(s);
        ASSERT_EQ(made.size(), 1u);
        const GuestAddr ne = made[0];
        const EffectObject& n = EffAt(ne);
        // Only a part parent scales.
        EXPECT_EQ(n.size_x, 40);
        switch (c.flags) {
            case 0x02: EXPECT_EQ(n.parent, source); break;
            // The source's position is added once to the entry's 7, -9 and 11, giving 1007, -2009
            // and 3011. With no parent, the object does not follow the source afterwards.
            case 0x04:
                EXPECT_EQ(n.parent, 0u);
                EXPECT_EQ(n.x, 1007);
                EXPECT_EQ(n.y, -2009);
                EXPECT_EQ(n.z, 3011);
                break;
            // The object becomes its own parent, so its own frame holds the point. The spawner
            // keeps no source here but has the point in its own position.
            case 0x20:
                EXPECT_EQ(n.parent, ne);
                EXPECT_EQ(n.frame.t[0], -100);
                EXPECT_EQ(n.frame.t[1], 200);
                EXPECT_EQ(n.frame.t[2], -300);
                EXPECT_EQ(g_u16(ne + 0xA0), 0x0605);
                EXPECT_EQ(SpawnerAt(s).source, 0u);
                EXPECT_EQ(EffAt(s).x, -100);
                break;
            // The source's matrix is copied, but the translation of 55 set above must not come
            // with it: y is -2000, the source's position.
            case 0x200:
                EXPECT_EQ(n.parent, ne);
                EXPECT_EQ(n.frame.m[0][0], 1234);
                EXPECT_EQ(n.frame.t[0], 1000);  // the source's position, not its translation
                EXPECT_EQ(n.frame.t[1], -2000);
                break;
        }
    }
}

TEST_F(SpawnerTest, HiddenZoneColourAndPageOverride) {
    WriteScript({{0, 0}, {kEnd, 0}});
    // Without flag 0x40 the last argument is a page word, so the entry's colour stays at 10 while
    // the word lands at +0x68.
    GuestAddr s = Effect_Spawn(source, kScript, 0, 0, 0x80, 0x12345678);
    std::vector<GuestAddr> made = InUse(s);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(EffAt(made[0]).flags & kEffHiddenTest, 0u);
    EXPECT_EQ(EffAt(made[0]).r, 10);
    EXPECT_EQ(g_u32(made[0] + 0x68), 0x12345678u);
    // Both objects are freed so that the next InUse call again finds just the one new object.
    K2_Unlink(made[0]);
    K2_Unlink(s);
    // The high half alone overrides nothing.
    s = Effect_Spawn(source, kScript, 0, 0, 0, 0x12340000);
    made = InUse(s);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(g_u32(made[0] + 0x68), 0u);
    EXPECT_EQ(EffAt(made[0]).flags & kEffHiddenTest, 0u);
    K2_Unlink(made[0]);
    K2_Unlink(s);
    // Flag 0x40: the whole colour word, code 0x2C, no page override.
    s = Effect_Spawn(source, kScript, 0, 0, 0x40, 0x99332211);
    made = InUse(s);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(EffAt(made[0]).r, 0x11);
    EXPECT_EQ(EffAt(made[0]).g, 0x22);
    EXPECT_EQ(EffAt(made[0]).b, 0x33);
    EXPECT_EQ(EffAt(made[0]).prim_code, 0x2C);
    EXPECT_EQ(g_u32(made[0] + 0x68), 0u);
}

TEST_F(SpawnerTest, TheSpawnerLookMarksWeaponTypes) {
    WriteScript({{0, 0}, {kEnd, 0}});
    SpawnEntryAt(kScript).type = 2;
    const GuestAddr s = Effect_Attach(source, kScript);
    // The mark sits on the spawner itself, although it comes from the type of an entry in its
    // script.
    EXPECT_EQ(EffAt(s).look, 1);
}

TEST_F(SpawnerTest, ImageTables) {
    // The tables hold one routine a word, indexed by state. The spawner has a step-next state
    // between its start and its step, which is why its frame 1 is empty and why it ends in state
    // 3. The emitter has no such state and ends in state 2.
    EXPECT_EQ(g_u32(kSpawnerStepTable), rid::K2_Emitter2Start);
    EXPECT_EQ(g_u32(kSpawnerStepTable + 4), rid::K2_StepNext);
    EXPECT_EQ(g_u32(kSpawnerStepTable + 8), rid::K2_Emitter2Step);
    EXPECT_EQ(g_u32(kSpawnerStepTable + 12), rid::K2_Unlink);
    EXPECT_EQ(g_u32(kEmitterStepTable), rid::K2_EmitterStart);
    EXPECT_EQ(g_u32(kEmitterStepTable + 4), rid::K2_EmitterStep);
    EXPECT_EQ(g_u32(kEmitterStepTable + 8), rid::K2_Unlink);
}

}  // namespace

namespace {

// ---- The emitter -------------------------------------------------------------------

constexpr GuestAddr kAnimBase = 0x600000;

class EmitterTest : public SpawnerTest {
   protected:
    // An emitter in front slot 0 over the script, attached to object 1.
    GuestAddr Emitter(u8 flags, u8 first_slot) {
        const GuestAddr m = EffectSlot(0);
        g_fill(m, 0, kEffectObjectSize);
        EffAt(m).flags = kEffInUse;
        EffAt(m).type = 5;
        EmitterView& v = EmitterAt(m);
        v.emitter_flags = flags;
        v.first_slot = first_slot;
        v.entry = kScript;
        v.anim_base = kAnimBase;
        v.target = 1;
        return m;
    }
    // The tags of the objects in use in slots 1 and above, by slot; freed.
    static std::vector<std::pair<u32, i16>> TakeSlots() {
        std::vector<std::pair<u32, i16>> v;
        for (u32 i = 1; i < EffectCount(); ++i) {
            const GuestAddr e = EffectSlot(i);
            if ((EffAt(e).flags & kEffInUse) == 0) continue;
            v.emplace_back(i, EffAt(e).p1);
            K2_Unlink(e);
        }
        return v;
    }
};

using Slots = std::vector<std::pair<u32, i16>>;

TEST_F(EmitterTest, FixedSlotsPassABusySlotAndKeepItsNumber) {
    WriteScript({{0, 0}, {0, 1}, {0, 2}, {kEnd, 0}});
    EffAt(EffectSlot(6)).flags = kEffInUse;
    EffAt(EffectSlot(6)).p1 = 99;
    const GuestAddr m = Emitter(0, 5);
    Run(m);
    const EffectObject& n = EffAt(EffectSlot(5));
    EXPECT_EQ(n.flags, kEffInUse | kEffVisible);
    EXPECT_EQ(n.prim_code, 0x2C);
    EXPECT_EQ(n.chain_older, 5);
    EXPECT_EQ(n.chain_newer, 5);
    EXPECT_EQ(n.parent, PartSlot(3));
    EXPECT_EQ(n.size_x, 40);  // unscaled
    EXPECT_EQ(n.sprite_anim, kAnimBase);
    EXPECT_EQ(g_u8(m), 1);
    EXPECT_EQ(EmitterAt(m).count, 1);
    // Entries 1 and 2 both find slot 6 busy. A passed entry does not move the slot number on, so
    // neither goes to slot 7 and the count stays at 1.
    EXPECT_EQ(EmitterAt(m).slot, 6);
    EXPECT_EQ(EffAt(m).state, 2);  // the marker ended it
    EXPECT_EQ(TakeSlots(), (Slots{{5, 0}, {6, 99}}));
    Run(m);
    EXPECT_EQ(EffAt(m).flags & kEffInUse, 0u);
}

TEST_F(EmitterTest, TheLastSlotEndsTheEmitterAndASlotPastThePoolWritesNothing) {
    WriteScript({{0, 0}, {0, 1}, {kEnd, 0}});
    GuestAddr m = Emitter(0, kPool - 1);
    Run(m);
    EXPECT_EQ(EffAt(m).state, 2);
    EXPECT_EQ(TakeSlots(), (Slots{{kPool - 1, 0}}));
    // Past the pool: the memory after it stays as it was.
    const GuestAddr after = EffectSlot(kPool);
    std::vector<u8> before(kEffectObjectSize), now(kEffectObjectSize);
    g_read(after, before.data(), kEffectObjectSize);
    m = Emitter(0, kPool);
    Run(m);
    EXPECT_EQ(EffAt(m).state, 2);
    g_read(after, now.data(), kEffectObjectSize);
    EXPECT_EQ(before, now);
    EXPECT_EQ(EmitterAt(m).count, 0);
}

TEST_F(EmitterTest, BackObjectsLoseTheRestOfAFrameOnAFullPool) {
    // The marker has frame 5 so that it is not yet due and the emitter is still playing in the
    // second run.
    WriteScript({{0, 0}, {0, 1}, {1, 2}, {kEnd, 5}});
    const GuestAddr m = Emitter(kEmitBack, 0);
    std::vector<GuestAddr> fill;
    for (GuestAddr e; (e = K2_Alloc()) != 0;) fill.push_back(e);
    Run(m);
    // Unlike the spawner, the emitter moves its clock on even though nothing could be made. At
    // clock 1 the two frame-0 entries are in the past, so the second run makes only tag 2, in the
    // highest free slot.
    EXPECT_EQ(EmitterAt(m).clock, 1);
    EXPECT_EQ(EmitterAt(m).entry, kScript);
    for (GuestAddr e : fill) K2_Unlink(e);
    Run(m);
    EXPECT_EQ(TakeSlots(), (Slots{{kPool - 1, 2}}));
    EXPECT_EQ(EmitterAt(m).count, 1);
}

TEST_F(EmitterTest, AnAttachTargetOutOfUseFreesTheObjectAndEndsTheEmitter) {
    WriteScript({{0, 0}, {0, 1}, {kEnd, 0}});
    struct Case {
        const char* name;
        u8 mode;
    };
    for (const Case& c : {Case{"object", 0x00}, Case{"object effect", 0x40}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteScript({{0, 0}, {0, 1}, {kEnd, 0}});
        for (u32 k = 0; k < 2; ++k) SpawnEntryAt(kScript + k * kSpawnEntrySize).attach_mode = c.mode;
        ObjAt(source).flags = 0;
        const GuestAddr m = Emitter(0, 5);
        Run(m);
        // The first entry already ends the emitter, so the second one never gets a slot.
        EXPECT_EQ(EffAt(m).state, 2);
        EXPECT_EQ(EffAt(EffectSlot(5)).flags & kEffInUse, 0u);
        EXPECT_EQ(TakeSlots(), Slots{});
    }
    // A live object effect past the first 12 is the parent; other modes attach nothing.
    SetUp();
    // The emitter's target is 1 and the object effects that can be attached to start after the
    // first 12, so the parent is number 12 + 1 = 13. The room needs more object effects than that,
    // which the assertion below checks.
    MakeRoom({.objects_minus1 = 7,
              .effects = kPool,
              .effect_front = kFront,
              .stages_minus1 = 7,
              .stage_script = 3,
              .obj_effs_minus12 = 4});
    Source();
    WriteScript({{0, 0}, {0, 1}, {kEnd, 0}});
    SpawnEntryAt(kScript).attach_mode = 0x40;
    SpawnEntryAt(kScript + kSpawnEntrySize).attach_mode = 0x10;
    const u32 n_obj_eff = ObjEffCount();
    ASSERT_GT(n_obj_eff, 13u);
    ObjEffAt(ObjEffSlot(13)).flags = 1;
    const GuestAddr m = Emitter(0, 5);
    Run(m);
    EXPECT_EQ(EffAt(EffectSlot(5)).parent, ObjEffSlot(13));
    EXPECT_EQ(EffAt(EffectSlot(6)).parent, 0u);
}

TEST_F(EmitterTest, ColourPageAndOffsetBits) {
    struct Case {
        const char* name;
        u8 flags;
        u8 r, g, b;
        u32 page;
        i16 x;
        bool parent;
    };
    // The entry has a page word of its own, so a case without an override can show that it is
    // kept.
    const u32 kEntryPage = 0x00220011;
    for (const Case& c :
         {Case{"none: the override", 0, 10, 20, 30, 0x00AB00CD, 7, true},
          Case{"bit 2: the colour", kEmitColour, 0x11, 0x22, 0x33, kEntryPage, 7, true},
          Case{"bit 1: the offset only", kEmitOffset | kEmitColour, 10, 20, 30, kEntryPage, 8, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteScript({{0, 0}, {kEnd, 0}});
        SpawnEntryAt(kScript).clut_page = kEntryPage;
        SpawnEntryAt(kScript).anim_offset = 0x120;
        SpawnEntryAt(kScript).draw_flags = kDrawSemiTrans;
        const GuestAddr m = Emitter(c.flags, 5);
        // The offset's second and third values are the same numbers the colour case stores, yet
        // the entry's 10, 20 and 30 stay: with the offset bit set, the colour bit has no effect.
        // The x position becomes 7 + 1 = 8, and the object gets no parent.
        if ((c.flags & kEmitOffset) != 0) {
            EmitterAt(m).offset[0] = 1;
            EmitterAt(m).offset[1] = 0x2211;
            EmitterAt(m).offset[2] = 0x33;
        } else if ((c.flags & kEmitColour) != 0) {
            g_set_u16(m + 0xA8, 0x2211);
            g_set_u8(m + 0xAA, 0x33);
        } else {
            EmitterAt(m).override = 0x00AB00CD;
        }
        Run(m);
        const EffectObject& n = EffAt(EffectSlot(5));
        EXPECT_EQ(n.r, c.r);
        EXPECT_EQ(n.g, c.g);
        EXPECT_EQ(n.b, c.b);
        EXPECT_EQ(g_u32(EffectSlot(5) + 0x68), c.page);
        EXPECT_EQ(n.x, c.x);
        EXPECT_EQ(n.parent != 0, c.parent);
        // kDrawSemiTrans turns the entry's code 0x2C into 0x2E. The animation address is the
        // emitter's base plus the entry's offset of 0x120.
        EXPECT_EQ(n.prim_code, 0x2E);
        EXPECT_EQ(n.sprite_anim, kAnimBase + 0x120);
    }
}

TEST_F(EmitterTest, RepeatRewindsBySlots) {
    struct Case {
        const char* name;
        u8 marker;
        std::vector<Slots> frames;
    };
    // A rewind takes the slot number back to 5 together with the script, so tag 0 always lands in
    // slot 5 and tag 1 in slot 6. TakeSlots empties both after each run; a sprite still alive
    // there would make its slot busy and its entry would be passed.
    for (const Case& c : {Case{"marker reached in the walk", 0, {{{5, 0}}, {{6, 1}}, {{5, 0}}, {{6, 1}}, {{5, 0}}}},
                          Case{"marker ahead of the clock", 255, {{{5, 0}}, {{6, 1}}, {}, {{5, 0}}, {{6, 1}}, {}}}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteScript({{0, 0}, {1, 1}, {kEnd, c.marker}});
        const GuestAddr m = Emitter(kEmitRepeat, 5);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            Run(m);
            EXPECT_EQ(TakeSlots(), c.frames[f]) << "frame " << f;
        }
        EXPECT_EQ(EffAt(m).state, 1);
    }
}

// A fixed-slot sprite that pushes itself into the reuse chain leaves the
// chain whole: its own slot in both links, as a slot outside the chain.
TEST_F(EmitterTest, AFixedSlotSpritePushedAtItsInitKeepsTheChain) {
    WriteScript({{0, 0}, {kEnd, 0}});
    SpawnEntryAt(kScript).look = 0;
    SpawnEntryAt(kScript).attach_mode = 0x10;  // no parent
    const GuestAddr older = Sprite(0);
    // The older sprite has to run first so that it is the head of the chain when the sprite in
    // slot 5 pushes itself in front of it.
    Run(older);
    const GuestAddr m = Emitter(0, 5);
    Run(m);
    Run(EffectSlot(5));
    EXPECT_EQ(Gs().effect_chain_head, 5);
    EXPECT_EQ(EffAt(EffectSlot(5)).chain_newer, 5);
    EXPECT_EQ(EffAt(EffectSlot(5)).chain_older, SlotOf(older));
    EXPECT_EQ(EffAt(older).chain_newer, 5);
    EXPECT_EQ(EffAt(older).chain_older, kChainEnd);
}

}  // namespace

namespace {

// ---- Script addresses outside guest memory -------------------------------------------

// Where a script can stand that the players must not read: far outside guest
// memory, just below it, straddling its end, and a run of entries without a
// marker whose next entry would start past the end.
struct WildScript {
    const char* name;
    GuestAddr at;
    u32 entries;  // frame-0 entries written before the walk leaves memory
};

// The entry count is what a player can still make before it must stop. In the last case two
// entries fit exactly, and the third would start at kGuestEnd itself. In the other three not even
// the first entry lies wholly in guest memory.
const WildScript kWild[] = {
    {"far outside", 0x30000000, 0},
    {"just below", kGuestLow - kSpawnEntrySize, 0},
    {"straddling the end", kGuestEnd - 20, 0},
    {"running past the end", kGuestEnd - 2 * kSpawnEntrySize, 2},
};

// Frame-0 entries up to the address and no marker after them.
void WriteUnended(const WildScript& w) {
    // With a count of 0 the list is empty and WriteScript stores nothing, so the test itself does
    // not write to the outside address.
    std::vector<Ent> es;
    for (u32 k = 0; k < w.entries; ++k) es.push_back({0, static_cast<i16>(k)});
    WriteScript(es, w.at);
}

TEST_F(SpawnerTest, AScriptOutsideGuestMemoryEndsWithoutRepeat) {
    for (const WildScript& w : kWild) {
        for (const u32 flags : {0u, kSpawnRepeat, kSpawnRepeat | kSpawnStartTime, kSpawnFirstFrame}) {
            SCOPED_TRACE(std::string(w.name) + ", flags " + std::to_string(flags));
            SetUp();
            WriteUnended(w);
            const GuestAddr s = Effect_Spawn(source, w.at, flags & kSpawnStartTime ? 1 : 0, 0, flags, 0);
            ASSERT_NE(s, 0u);
            // With a start time of 1 the two frame-0 entries are passed without making anything,
            // but the walk still goes over them and off the end. State 3 must follow even with the
            // repeat flag set, since a rewind would play the same entries again and again.
            EXPECT_EQ(Take(s).size(), flags & kSpawnStartTime ? 0u : w.entries);
            EXPECT_EQ(EffAt(s).state, 3);
            Run(s);
            EXPECT_EQ(EffAt(s).flags & kEffInUse, 0u);
        }
    }
}

TEST_F(EmitterTest, AScriptOutsideGuestMemoryEndsWithoutRepeat) {
    for (const WildScript& w : kWild) {
        // The third set of flags draws objects from the shared slots instead of slot 5 onwards;
        // the number of objects made must be the same either way.
        for (const u8 flags : {u8{0}, kEmitRepeat, u8{kEmitRepeat | kEmitBack}}) {
            SCOPED_TRACE(std::string(w.name) + ", flags " + std::to_string(flags));
            SetUp();
            WriteUnended(w);
            const GuestAddr m = Emitter(flags, 5);
            EmitterAt(m).entry = w.at;
            Run(m);
            EXPECT_EQ(TakeSlots().size(), w.entries);
            EXPECT_EQ(EffAt(m).state, 2);
            Run(m);
            EXPECT_EQ(EffAt(m).flags & kEffInUse, 0u);
        }
    }
}

// The way such an address arrives: a controller's entry names a spawner or an
// emitter, and its parameter words become the new object's script address.
TEST_F(SpawnerTest, AControllerEntryNamingAPlayerWithAWildScriptEndsIt) {
    for (const u8 type : {u8{5}, u8{6}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        SetUp();
        WriteScript({{0, 0}, {kEnd, 0}});
        SpawnEntryAt(kScript).type = type;
        SpawnEntryAt(kScript).attach_mode = 0x10;  // no parent
        // Both pairs of parameter words get the address, so either type finds it wherever it reads
        // its script from.
        g_set_u32(kScript + offsetof(SpawnScriptEntry, p1), 0x30000000);
        g_set_u32(kScript + offsetof(SpawnScriptEntry, p3), 0x30000000);
        const GuestAddr r = StageEffSlot(2);
        g_fill(r, 0, kStageEffSize);
        StageEffAt(r).flags = kStageEffInUse;
        StageEffAt(r).kind = kStageKindSlots;
        StageEffAt(r).slots.entry = kScript;
        StageEffAt(r).slots.first = 5;
        // The controller puts the player into fixed slot 5 without running its script; the wild
        // address is first used when the player itself runs.
        EffSlots(r);
        const GuestAddr made = EffectSlot(5);
        ASSERT_EQ(EffAt(made).type, type);
        // One run is not enough, because a player first goes to its ending state and is freed only
        // by a later run.
        for (int f = 0; f < 3; ++f) Run(made);
        EXPECT_EQ(EffAt(made).flags & kEffInUse, 0u);
    }
}

}  // namespace
