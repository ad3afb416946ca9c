// The effect controllers: EffSlots (kind 1), the emitter controller (kind 2)
// and the area controller, run through their dispatchers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "effects/stage_effects.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "world/objects.h"

using namespace effect_test;

namespace {

// Runs three effect controllers on small spawn scripts and checks which effect objects they make,
// in which frame and with what contents. A script entry carries a tag that ends up in the made
// object's p1, so a test can tell which entry an object came from. The usual path is to write a
// script, build a stage effect record that points to it, call the dispatcher once per frame, then
// collect and free the objects the record owns. Freeing also lowers the record's live count, which
// kind 1 waits on before it ends. The area controller uses no script: it fills a range of effect
// slots from bytes in its record and runs them at draw time.
constexpr GuestAddr kScript = 0x5F0000;
constexpr GuestAddr kBase = 0x5E0000;
constexpr u8 kEnd = 0xFE;  // a row's end marker; its tag is the marker's frame byte

struct Ent {
    u8 frame;
    i16 tag;
};

// Entries are laid end to end from the given address. No marker is added, so the caller's list has
// to end with one.
GuestAddr WriteScript(const std::vector<Ent>& es, GuestAddr at = kScript) {
    GuestAddr p = at;
    for (const Ent& x : es) {
        SpawnScriptEntry s{};
        // 0xFF in these four bytes makes the entry a marker. Its frame byte still matters: a
        // counter that reaches it ends or repeats the script at that point, while 0xFF stays out
        // of reach in these tests.
        if (x.frame == kEnd) {
            s.type = s.width = s.height = s.draw_flags = 0xFF;
            s.frame = static_cast<u8>(x.tag);
        } else {
            s.type = 3;
            s.width = 40;
            s.height = 20;
            s.frame = x.frame;
            s.x = 7;
            s.y = -9;
            s.z = 11;
            s.r = 10;
            s.g = 20;
            s.b = 30;
            s.extra = 0x77;
            s.vel_x = 5;
            s.anim_offset = 0x30;
            s.clut_page = 0x00AB00CD;
            s.look = 2;
            s.motion_step = 4;
            s.part = 2;
            // The tag by which Made and Take recognise the entry an object came from.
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

// Object 1 is the shared target and source: it is active, unscaled and has a chain of four parts.
// Tests with several rows call SetUp again for each row, because slots, chain and flags would
// otherwise carry over.
class ControllerTest : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        // The same room with four object effects past the allocator's twelve.
        MakeRoom({.objects_minus1 = 7,
                  .effects = kPool,
                  .effect_front = kFront,
                  .stages_minus1 = 7,
                  .stage_script = 3,
                  .obj_effs_minus12 = 4});
        // Begins with an empty chain, so the allocator has no older effect to fall back on.
        Gs().effect_chain_head = kChainEnd;
        Area1_SetTables();
        obj = ObjectSlot(1);
        ObjAt(obj).flags = 1;
        ObjAt(obj).x = 1000;
        ObjAt(obj).y = -2000;
        ObjAt(obj).z = 3000;
        // 4096 is a scale of 1, which leaves the entry's 40 by 20 as it is.
        ObjAt(obj).scale_x = 4096;
        // Entries ask for part 2, which is reached through these links, so their parent is
        // PartSlot(2). The last link is 0.
        for (u32 k = 0; k < 4; ++k) PartAt(PartSlot(k)).next = k < 3 ? PartSlot(k + 1) : 0;
        ObjAt(obj).parts = PartSlot(0);
    }
    // A kind-1 record in stage slot 2.
    static GuestAddr Slots(u8 flags, u8 first, i8 target) {
        const GuestAddr r = StageEffSlot(2);
        g_fill(r, 0, kStageEffSize);
        StageEffRecord& s = StageEffAt(r);
        s.flags = kStageEffInUse;
        s.kind = 1;
        // The tests use bit 1 to allocate slots, 2 for an offset, 4 for a colour and 8 to repeat.
        // Without bit 1 the slots are taken in order from first.
        s.param = flags;
        s.slots.base = kBase;
        s.slots.entry = kScript;
        s.slots.first = first;
        s.slots.target = target;
        return r;
    }
    // Objects in use made by the record, as (slot, tag).
    static std::vector<std::pair<u32, i16>> Made(GuestAddr owner) {
        std::vector<std::pair<u32, i16>> v;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const GuestAddr e = EffectSlot(i);
            // The owner field ties an object to its controller, so effects that the test itself
            // marked busy are not counted.
            if ((EffAt(e).flags & kEffInUse) && EffAt(e).owner == owner) v.push_back({i, EffAt(e).p1});
        }
        return v;
    }
    // Frees every made object, lowering the live count as the core does.
    static std::vector<i16> Take(GuestAddr owner) {
        std::vector<i16> tags;
        // Made returns a copy, so the slots can be unlinked while the list is walked.
        for (auto [slot, tag] : Made(owner)) {
            tags.push_back(tag);
            K2_Unlink(EffectSlot(slot));
            StageEff_LowerLive(owner);
        }
        return tags;
    }
    GuestAddr obj = 0;
};

TEST_F(ControllerTest, ImageHoldsTheStepTablesAndAreaTypes) {
    struct Row {
        GuestAddr at;
        std::vector<u32> words;
    };
    // The first two tables are indexed by the record's step. The third is indexed by the area
    // number: entries 1, 4 and 7 hold 16, 18 and 17, the types the area test expects after the
    // matching SetTables calls.
    const std::vector<Row> rows = {
        {0x71E17C, {rid::EffSlots_Start, rid::EffSlots_Step, rid::EffSlots_Wait, rid::Eff_Off}},
        {0x71E1B4, {rid::Emit_Start, rid::Emit_Run, rid::Eff_Off}},
        {0x71E75C, {0, 16, 0, 16, 18, 0, 0, 17, 16, 16}},
    };
    for (const Row& r : rows)
        for (size_t k = 0; k < r.words.size(); ++k) EXPECT_EQ(g_u32(r.at + 4 * k), r.words[k]) << r.at << " " << k;
}

TEST_F(ControllerTest, ThreeFrameZeroEntriesFillSlotsFiveToSevenThenWait) {
    WriteScript({{0, 0}, {0, 1}, {0, 2}, {kEnd, 0xFF}});
    const GuestAddr r = Slots(0, 5, 1);
    // One call goes through the start step and the first frame of the script, so the objects exist
    // at once and the record is already at step 2.
    EffSlots(r);
    const auto made = Made(r);
    ASSERT_EQ(made.size(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(made[k].first, 5 + k);
        EXPECT_EQ(made[k].second, static_cast<i16>(k));
        const EffectObject& n = EffAt(EffectSlot(5 + k));
        EXPECT_EQ(n.flags, 3u);
        EXPECT_EQ(n.prim_code, 0x2C);
        // Both links name the slot itself: an object put in a fixed slot is not joined to the
        // chain of allocated ones.
        EXPECT_EQ(n.chain_older, 5 + k);
        EXPECT_EQ(n.chain_newer, 5 + k);
        EXPECT_EQ(n.parent, PartSlot(2));  // N = 0: part 2 of object 1
        EXPECT_EQ(n.sprite_anim, kBase + 0x30);
        EXPECT_EQ(n.x, 7);
        EXPECT_EQ(n.unused47, 0);  // the entry's frame byte
        EXPECT_EQ(n.frame_timer, 0x30);
        EXPECT_EQ(n.vel_x, 5);
        EXPECT_EQ(n.motion_step, 4);
        EXPECT_EQ(n.r, 10);
        EXPECT_EQ(g_u32(EffectSlot(5 + k) + 0x68), 0x00AB00CDu);
        EXPECT_EQ(n.p4, 300);
    }
    EXPECT_EQ(StageEffAt(r).slots.live, 3);
    EXPECT_EQ(StageEffAt(r).step, 2);  // waiting: the marker stands next
    // Three objects are still live, so the wait step holds.
    EffSlots(r);
    EXPECT_EQ(StageEffAt(r).step, 2);
    Take(r);
    // The wait step sees a live count of 0 and only moves on; freeing the record takes one more
    // call.
    EffSlots(r);
    EXPECT_EQ(StageEffAt(r).step, 3);
    EffSlots(r);
    EXPECT_EQ(StageEffAt(r).flags, 0);
}

// Per frame the tags made (and freed at once), then the frame it is freed.
struct SlotsRow {
    const char* name;
    std::vector<Ent> script;
    u8 flags, first;
    std::vector<std::vector<i16>> spawned;
    // -1 when the record is still in use after the listed frames.
    int freed;
};

TEST_F(ControllerTest, SlotRowsSpawnByFrame) {
    // In the first row tag 1 is made in frame 2 and the marker follows at once; frame 3 finds
    // nothing live and frame 4 frees the record. In the third row frame 3 makes tags 1 and 3,
    // while tag 2 asks for frame 1, which has gone by, and is skipped. In the repeating rows the
    // last entry is at frame 1, so a marker of 0xFF gives a cycle of three frames and a marker of
    // 1 gives one of two.
    const std::vector<SlotsRow> rows = {
        {"frames 0, 2", {{0, 0}, {2, 1}, {kEnd, 0xFF}}, 0, 5, {{0}, {}, {1}, {}, {}}, 4},
        {"frame 200 never spawns", {{0, 0}, {200, 1}, {kEnd, 0xFF}}, 0, 5, {{0}, {}, {}, {}}, -1},
        {"out of order passes", {{0, 0}, {3, 1}, {1, 2}, {3, 3}, {kEnd, 0xFF}}, 0, 5, {{0}, {}, {}, {1, 3}, {}, {}}, 5},
        {"allocating", {{0, 0}, {1, 1}, {kEnd, 0xFF}}, 1, 0, {{0}, {1}, {}, {}}, 3},
        {"repeat past a marker of 0xFF: cycle last + 2",
         {{0, 0}, {1, 1}, {kEnd, 0xFF}},
         8,
         5,
         {{0}, {1}, {}, {0}, {1}, {}, {0}},
         -1},
        {"repeat at a reached marker: cycle last + 1",
         {{0, 0}, {1, 1}, {kEnd, 1}},
         8,
         5,
         {{0}, {1}, {0}, {1}, {0}},
         -1},
    };
    for (const SlotsRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        WriteScript(row.script);
        const GuestAddr r = Slots(row.flags, row.first, 1);
        int freed = -1;
        for (size_t f = 0; f < row.spawned.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            if ((StageEffAt(r).flags & 1) == 0) break;
            EffSlots(r);
            // Objects are freed in the frame they are made, so the live count is back at 0 and the
            // same slots are free for the next pass of a repeating script.
            std::vector<i16> tags = Take(r);
            // Made lists by slot, and allocated slots need not follow the order of the script.
            std::sort(tags.begin(), tags.end());
            EXPECT_EQ(tags, row.spawned[f]);
            if (freed < 0 && StageEffAt(r).flags == 0) freed = static_cast<int>(f);
        }
        EXPECT_EQ(freed, row.freed);
    }
}

TEST_F(ControllerTest, RepeatAfterABusySlotRestartsOneEntryLate) {
    WriteScript({{0, 0}, {0, 1}, {kEnd, 0}});
    EffAt(EffectSlot(6)).flags = 1;  // busy
    const GuestAddr r = Slots(8, 5, 1);
    EffSlots(r);
    EXPECT_EQ(Take(r), (std::vector<i16>{0}));
    // The slot is free again, so only the place where the rewind lands decides which tag comes
    // next.
    EffAt(EffectSlot(6)).flags = 0;
    // One slot was counted, so the rewind goes back one entry: entry 1.
    EffSlots(r);
    EXPECT_EQ(Take(r), (std::vector<i16>{1}));
}

TEST_F(ControllerTest, FlagsChooseOffsetColourAndOverride) {
    struct Case {
        u8 flags;
        u16 w1c, w1e;
        i16 x;
        u8 r, b;
        u32 clut;
        GuestAddr parent;
    };
    const GuestAddr part = PartSlot(2);
    for (const Case& c :
         {Case{2, 0x0102, 0x0003, 7 + 0x0102, 10, 30, 0x00AB00CD, 0},
          Case{4, 0x0102, 0x0003, 7, 0x02, 0x03, 0x00AB00CD, part},
          Case{0, 0x0102, 0x0003, 7, 10, 30, 0x00030102, part}, Case{0, 0x0000, 0x0003, 7, 10, 30, 0x00AB00CD, part}}) {
        // Made afresh for each case, since slot 5 still holds the object of the case before.
        SetUp();
        WriteScript({{0, 0}, {kEnd, 0xFF}});
        const GuestAddr r = Slots(c.flags, 5, 1);
        // The three words at 0x1A to 0x1E mean different things by flag. With 2 they are an
        // offset, so x becomes 7 + 258 = 265 and the parent is dropped. With 4 the low bytes 0x02
        // and 0x03 replace r and b. With neither, the words at 0x1C and 0x1E form the clut word
        // 0x00030102, but a zero at 0x1C keeps the entry's own even though 0x1E is set.
        g_set_u16(r + 0x1A, 0x0102);
        g_set_u16(r + 0x1C, c.w1c);
        g_set_u16(r + 0x1E, c.w1e);
        EffSlots(r);
        const EffectObject& n = EffAt(EffectSlot(5));
        EXPECT_EQ(n.x, c.x) << int{c.flags};
        EXPECT_EQ(n.r, c.r) << int{c.flags};
        EXPECT_EQ(n.b, c.b) << int{c.flags};
        EXPECT_EQ(g_u32(EffectSlot(5) + 0x68), c.clut) << int{c.flags};
        EXPECT_EQ(n.parent, c.parent) << int{c.flags};
    }
}

TEST_F(ControllerTest, DrawBitSixMakesTheCodeSemiTransparent) {
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    SpawnEntryAt(kScript).draw_flags = 0x40;
    EffSlots(Slots(0, 5, 1));
    // 0x2C with bit 1 added, which is the semi-transparency bit of the primitive code.
    EXPECT_EQ(EffAt(EffectSlot(5)).prim_code, 0x2E);
}

TEST_F(ControllerTest, AttachModesAndTargetsOutOfUse) {
    const GuestAddr oe = ObjEffSlot(12 + 1);
    ObjEffAt(oe).flags = 1;
    struct Case {
        u8 mode;
        i8 target;
        bool ok;
        GuestAddr parent;
    };
    // Mode 0 hangs the object on a part of the target object, 0x40 on object effect 12 + target,
    // and 0x10 on nothing. With 16 object effects a target of 4 gives slot 16, the first one past
    // the pool. A target of -5 would give slot 7, which exists, but a negative target is refused
    // all the same.
    for (const Case& c : {Case{0x00, 1, true, PartSlot(2)}, Case{0x40, 1, true, oe}, Case{0x10, 1, true, 0},
                          Case{0x00, 2, false, 0}, Case{0x40, 0, false, 0},
                          // Past the pools or negative: out of use, nothing read.
                          Case{0x00, 100, false, 0}, Case{0x00, -1, false, 0}, Case{0x40, 4, false, 0},
                          Case{0x40, 100, false, 0}, Case{0x40, -5, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.target));
        SetUp();
        // SetUp has just rebuilt the room, so the object effect has to be marked in use again.
        ObjEffAt(oe).flags = 1;
        WriteScript({{0, 0}, {0, 1}, {kEnd, 0xFF}});
        SpawnEntryAt(kScript).attach_mode = c.mode;
        const GuestAddr r = Slots(0, 5, c.target);
        EffSlots(r);
        if (c.ok) {
            EXPECT_EQ(EffAt(EffectSlot(5)).parent, c.parent);
            EXPECT_EQ(StageEffAt(r).slots.live, 2);
        } else {
            EXPECT_EQ(EffAt(EffectSlot(5)).flags & kEffInUse, 0u);
            EXPECT_EQ(StageEffAt(r).slots.live, 0);
            // Nothing was made, yet the script still counts as played, so the record can go on to
            // its end instead of hanging.
            EXPECT_EQ(StageEffAt(r).step, 2);
            EXPECT_TRUE(Made(r).empty());
        }
    }
}

TEST_F(ControllerTest, TheLastSlotIsFilledAndASlotPastThePoolWritesNothing) {
    WriteScript({{0, 0}, {0, 1}, {kEnd, 0xFF}});
    // The first entry takes the last slot and the second has none left. The record must still
    // reach the wait step.
    const GuestAddr r = Slots(0, kPool - 1, 1);
    EffSlots(r);
    EXPECT_EQ(Made(r).size(), 1u);
    EXPECT_EQ(StageEffAt(r).step, 2);

    SetUp();
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    // The stage effects follow the pool: a pattern in the two records before ours.
    const GuestAddr after = EffectSlot(kPool);
    // Two records only: ours is stage slot 2 and would break the comparison if it were inside the
    // span.
    const u32 span = 2 * kStageEffSize;
    g_fill(after, 0xA5, span);
    std::vector<u8> before(span);
    g_read(after, before.data(), span);
    const GuestAddr r2 = Slots(0, kPool, 1);
    EffSlots(r2);
    std::vector<u8> now(span);
    g_read(after, now.data(), span);
    EXPECT_EQ(now, before);
    EXPECT_EQ(StageEffAt(r2).step, 2);
}

TEST_F(ControllerTest, AFullPoolLosesTheFramesEntries) {
    WriteScript({{0, 0}, {1, 1}, {kEnd, 0xFF}});
    // The slots below kFront stay free, and still nothing is made: the allocator does not hand
    // them out.
    for (u32 i = kFront; i < kPool; ++i) EffAt(EffectSlot(i)).flags = 1;  // full, chain empty
    const GuestAddr r = Slots(1, 0, 1);
    EffSlots(r);
    EXPECT_TRUE(Made(r).empty());
    for (u32 i = kFront; i < kPool; ++i) EffAt(EffectSlot(i)).flags = 0;
    // The entry of frame 0 is not tried again once there is room; the counter has moved on and
    // only tag 1 is made.
    EffSlots(r);
    EXPECT_EQ(Take(r), (std::vector<i16>{1}));
}

TEST_F(ControllerTest, AScriptLeavingGuestMemoryEndsWithoutAFault) {
    const GuestAddr r = Slots(8, 5, 1);
    // An entry is longer than 20 bytes, so reading one here would run over the end. The repeat
    // flag is set as well, to show that the record does not start such a script over.
    StageEffAt(r).slots.entry = kGuestEnd - 20;
    EffSlots(r);
    EXPECT_EQ(StageEffAt(r).step, 2);
    const GuestAddr e = StageEffSlot(3);
    StageEffAt(e).flags = 1;
    StageEffAt(e).kind = 2;
    StageEffAt(e).emit.entry = kGuestEnd - 8;
    // Kind 2 has no live objects to wait for and is freed in the same call.
    Light_Step(e);
    EXPECT_EQ(StageEffAt(e).flags, 0);
}

// ---- Kind 2 ---------------------------------------------------------------------

GuestAddr Emit(u8 first, u8 last, u32 flags, GuestAddr source) {
    const GuestAddr r = StageEffSlot(3);
    g_fill(r, 0, kStageEffSize);
    StageEffRecord& s = StageEffAt(r);
    s.flags = 1;
    s.kind = 2;
    s.emit.entry = kScript;
    // A window of entry indices, not of frames or slots.
    s.emit.first = first;
    s.emit.last = last;
    s.emit.emit_flags = flags;
    s.emit.source = source;
    return r;
}

TEST_F(ControllerTest, EmitWindowsSpawnByIndex) {
    struct Case {
        u8 first, last;
        std::vector<i16> tags;
    };
    // With first and last equal there is no upper end: 3 and 3 give all entries from 3 on, and 0
    // and 0 give the whole script.
    for (const Case& c : {Case{2, 4, {2, 3, 4}}, Case{3, 3, {3, 4, 5}}, Case{0, 0, {0, 1, 2, 3, 4, 5}}}) {
        SetUp();
        WriteScript({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {kEnd, 0xFF}});
        const GuestAddr r = Emit(c.first, c.last, 0, obj);
        Light_Step(r);
        std::vector<i16> tags = Take(r);
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, c.tags) << int{c.first};
    }
}

TEST_F(ControllerTest, EmitFirstFrameFlagStartsAtTheFirstEntrysFrame) {
    WriteScript({{3, 0}, {4, 1}, {kEnd, 0xFF}});
    // Flag 1 starts the counter at the first entry's frame, 3, so tag 0 is due in the first call.
    // From 0 it would have to wait three frames.
    const GuestAddr r = Emit(0, 0, 1, obj);
    Light_Step(r);
    EXPECT_EQ(Take(r), (std::vector<i16>{0}));
    EXPECT_EQ(StageEffAt(r).emit.counter, 4);
}

TEST_F(ControllerTest, EmitParentsAndScales) {
    struct Case {
        u32 flags;
        i32 scale;
        GuestAddr parent;
        i16 w, h, x;
    };
    // Flag 2 takes the object itself as parent. Flag 4 takes none and adds the object's position
    // instead, so x is 7 + 1000, and the scale is left out. Without flags the parent is part 2 and
    // the size is scaled: 6144 / 4096 is 1.5, so 40 by 20 becomes 60 by 30, and a negative scale
    // turns both signs.
    for (const Case& c : {Case{2, 4096, 0, 40, 20, 7}, Case{4, 6144, 0, 40, 20, 1007}, Case{0, 4096, 0, 40, 20, 7},
                          Case{0, 6144, 0, 60, 30, 7}, Case{0, -6144, 0, -60, -30, 7}}) {
        SetUp();
        ObjAt(obj).scale_x = c.scale;
        WriteScript({{0, 0}, {kEnd, 0xFF}});
        SpawnEntryAt(kScript).width = 40;
        SpawnEntryAt(kScript).height = 20;
        const GuestAddr r = Emit(0, 0, c.flags, obj);
        // Replaces the clut word of the entry, 0x00AB00CD, in each of these cases.
        StageEffAt(r).emit.override = 0x00110022;
        Light_Step(r);
        const auto made = Made(r);
        ASSERT_EQ(made.size(), 1u);
        const EffectObject& n = EffAt(EffectSlot(made[0].first));
        const GuestAddr want = c.flags == 2 ? obj : c.flags == 4 ? 0 : PartSlot(2);
        EXPECT_EQ(n.parent, want) << c.flags;
        if (c.flags == 2) {
            EXPECT_EQ(n.size_x, 40 * c.scale / 4096);
        } else {
            EXPECT_EQ(n.size_x, c.w) << c.scale;
            EXPECT_EQ(n.size_y, c.h) << c.scale;
        }
        EXPECT_EQ(n.x, c.x);
        EXPECT_EQ(g_u32(EffectSlot(made[0].first) + 0x68), 0x00110022u);
        EXPECT_EQ(n.sprite_anim, 0u);
    }
}

TEST_F(ControllerTest, EmitEndsAtItsMarker) {
    // Marker reached in the scan: freed in that frame.
    WriteScript({{0, 0}, {kEnd, 0}});
    GuestAddr r = Emit(0, 0, 0, obj);
    Light_Step(r);
    EXPECT_EQ(StageEffAt(r).flags, 0);
    // Marker above the counter: the step moves on, freed the next frame.
    SetUp();
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    // The made object is left alive on purpose: unlike kind 1, this controller is freed without
    // waiting for what it made.
    r = Emit(0, 0, 0, obj);
    Light_Step(r);
    EXPECT_EQ(StageEffAt(r).flags, 1);
    EXPECT_EQ(StageEffAt(r).step, 2);
    Light_Step(r);
    EXPECT_EQ(StageEffAt(r).flags, 0);
}

TEST_F(ControllerTest, EmitRepeatsFromAReachedMarker) {
    // The marker's frame equals the last entry's, so it is reached in the same frame and the next
    // call begins again at frame 0. That gives a cycle of two.
    WriteScript({{0, 0}, {1, 1}, {kEnd, 1}});
    const GuestAddr r = Emit(0, 0, 8, obj);
    std::vector<i16> all;
    for (int f = 0; f < 5; ++f) {
        Light_Step(r);
        for (i16 t : Take(r)) all.push_back(t);
    }
    EXPECT_EQ(all, (std::vector<i16>{0, 1, 0, 1, 0}));
    EXPECT_EQ(StageEffAt(r).flags, 1);
}

TEST_F(ControllerTest, EmitBeginTakesARecordOrNothing) {
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    Emit_Begin(obj, kScript);
    GuestAddr got = 0;
    // The caller gets no address back, so the record is found by its kind and its in-use bit.
    for (u32 i = 0; i < StageEffCount(); ++i)
        if (StageEffAt(StageEffSlot(i)).kind == 2 && (StageEffAt(StageEffSlot(i)).flags & 1)) got = StageEffSlot(i);
    ASSERT_NE(got, 0u);
    EXPECT_EQ(StageEffAt(got).emit.source, obj);
    // Emit_Begin also runs the first frame, so the object is there and the step has moved on
    // without a call of Light_Step.
    EXPECT_EQ(StageEffAt(got).step, 2);
    EXPECT_EQ(Made(got).size(), 1u);

    SetUp();
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    // With no free stage record the call has to give up before it makes any object.
    for (u32 i = 0; i < StageEffCount(); ++i) StageEffAt(StageEffSlot(i)).flags = 1;
    Emit_Begin(obj, kScript);
    for (u32 i = 0; i < EffectCount(); ++i) EXPECT_EQ(EffAt(EffectSlot(i)).flags & kEffInUse, 0u);
}

// ---- The area controller --------------------------------------------------------

// Calls of K2_Sparks' id (the observer sees each call).
std::vector<std::string> g_seen;
// Counts a call whether the observer's text holds the routine's name or its number.
u32 SparksCalls() {
    u32 n = 0;
    for (const std::string& w : g_seen)
        if (w.find("K2_Sparks") != std::string::npos || w.find("4C40DC") != std::string::npos) ++n;
    return n;
}

TEST_F(ControllerTest, AreaFillsItsSlotsOnceAndRunsThemAtDraw) {
    struct Case {
        u32 (*set)(u32);
        u8 type;
    };
    for (const Case& c : {Case{Area1_SetTables, 16}, Case{Area4_SetTables, 18}, Case{Area7_SetTables, 17}}) {
        SetUp();
        c.set(0);
        // Cleared first, so that the check below proves EffArea_Start raises it.
        Flag_Set(kFlagDrawStageEffects, 0);
        const GuestAddr r = StageEffSlot(4);
        StageEffAt(r).flags = 1;
        // Byte 0x0C is the first slot and 0x0D the number of slots, here 3 and 4. The next three
        // bytes go to p1, p2 and p3 of each object.
        g_set_u8(r + 0x0C, 3);
        g_set_u8(r + 0x0D, 2);
        g_set_u8(r + 0x0E, 0xFF);
        g_set_u8(r + 0x0F, 7);
        g_set_u8(r + 0x10, 0x80);
        // A leftover that has to be gone afterwards: the slot is cleared before it is filled.
        EffAt(EffectSlot(3)).r = 9;
        EffArea_Start(r);
        for (u32 s : {3u, 4u}) {
            const EffectObject& n = EffAt(EffectSlot(s));
            EXPECT_EQ(n.flags, 1u);
            EXPECT_EQ(n.type, c.type);
            EXPECT_EQ(n.r, 0);
            // The bytes are widened without a sign: 0xFF gives 255 and 0x80 gives 128, not -1 and
            // -128.
            EXPECT_EQ(n.p1, 255);
            EXPECT_EQ(n.p2, 7);
            EXPECT_EQ(n.p3, 128);
        }
        EXPECT_EQ(EffAt(EffectSlot(5)).flags, 0u);
        EXPECT_EQ(StageEffAt(r).draw, rid::EffArea_Run);
        EXPECT_EQ(Flag_Check(kFlagDrawStageEffects), 1u);
        // A second call does nothing.
        EffAt(EffectSlot(3)).p1 = 1;
        EffArea_Start(r);
        EXPECT_EQ(EffAt(EffectSlot(3)).p1, 1);
    }
}

TEST_F(ControllerTest, AreaRunCallsTheTypeRoutineWithTopStateTwoOnTheClippedRange) {
    const GuestAddr r = StageEffSlot(4);
    StageEffAt(r).flags = 1;
    // Ten slots from kPool - 2 would reach eight past the pool, so only two may be filled and run.
    g_set_u8(r + 0x0C, kPool - 2);
    g_set_u8(r + 0x0D, 10);                     // runs past the pool
    const GuestAddr after = EffectSlot(kPool);  // the stage effects, our record is 4
    // Covers stage records 0 to 3, which lie where the overrun would land. Record 4 drives the run
    // and must stay out of the pattern.
    g_fill(after, 0xA5, 4 * kStageEffSize);
    std::vector<u8> before(4 * kStageEffSize);
    g_read(after, before.data(), static_cast<u32>(before.size()));
    EffArea_Start(r);
    std::vector<u8> now(before.size());
    g_read(after, now.data(), static_cast<u32>(now.size()));
    EXPECT_EQ(now, before);
    // The run has to set the top state itself: this object does not hold the 2 that the draw step
    // needs.
    EffAt(EffectSlot(kPool - 1)).state = 0;
    // The spark draw links its tiles into the scene table from the packet area.
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    g_seen.clear();
    // The lambda captures nothing, so the list it fills has to be at namespace scope.
    Routine_SetObserver([](const char* what) { g_seen.emplace_back(what); });
    EffArea_Run(r);
    // Taken off at once, so that later tests do not go on adding to the list.
    Routine_SetObserver(nullptr);
    EXPECT_EQ(SparksCalls(), 2u);
    // The draw step (state 2) hands back to state 1 after its nine tiles.
    EXPECT_EQ(EffAt(EffectSlot(kPool - 2)).state, 1);
    EXPECT_EQ(EffAt(EffectSlot(kPool - 1)).state, 1);
}

}  // namespace

namespace {

TEST_F(ControllerTest, StepsOutsideTheTablesRunNothing) {
    WriteScript({{0, 0}, {kEnd, 0xFF}});
    // One below the tables, one past the four steps of kind 1, and the lowest signed byte. Kind 2
    // has three steps, so 4 is outside its table too.
    for (i8 step : {i8{-1}, i8{4}, i8{-128}}) {
        SetUp();
        WriteScript({{0, 0}, {kEnd, 0xFF}});
        const GuestAddr r = Slots(0, 5, 1);
        StageEffAt(r).step = step;
        EffSlots(r);
        EXPECT_TRUE(Made(r).empty()) << int{step};
        // Still in use: an unknown step must not end the record either.
        EXPECT_EQ(StageEffAt(r).flags, 1) << int{step};
        const GuestAddr e = Emit(0, 0, 0, obj);
        StageEffAt(e).step = step;
        Light_Step(e);
        EXPECT_TRUE(Made(e).empty()) << int{step};
        EXPECT_EQ(StageEffAt(e).flags, 1) << int{step};
    }
}

}  // namespace
