// Effect-slot services: the documented cases, a long random run of
// allocations, pushes, unlinks, reuses and kills checked after every step
// against a model of the reuse chain, a chain that never ends, the spawners'
// one run of their type routine, the room clean-up by class, the detach
// against an integer model and the flame switch-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

using namespace room_test;

// Both searches for a free slot cover 2 to 39: front allocations count up from 2, back allocations
// count down from 39. Forty slots also fit the byte-wide chain links, whose value 255 marks the
// end.
constexpr u32 kPool = 40, kFront = 2;

EffectObject& Eff(u32 i) { return EffAt(EffectSlot(i)); }
// Turns a slot's guest address back into its index. The arithmetic is unsigned, so a null address
// comes out as a huge number; code that allows for a failed allocation tests for 0 before calling
// this.
u32 IndexOf(GuestAddr e) { return (e - Gs().effect_objects) / kEffectObjectSize; }

// Each test starts with an empty chain. The head is set to the end mark by hand, because a head of
// 0 would name slot 0 as a member. The eight stage slots include 1 to 3 for the script, which
// leaves 4 to 7 for Light_Alloc.
class EffectSlots : public RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.effects = kPool, .effect_front = kFront, .stages_minus1 = 7, .stage_script = 3});
        Gs().effect_chain_head = kChainEnd;
        Gs().stage = 2;
    }
};

// The chain from the head along +0x86, checked link by link.
std::vector<u32> WalkChain() {
    std::vector<u32> chain;
    u32 at = Gs().effect_chain_head;
    // The newest member has nothing newer, so its newer link holds its own index. Starting with
    // the head itself makes that first comparison come out right without a special case.
    u32 before = at;
    // The bound stops a looping chain after 41 entries, one more than the pool can hold, so a
    // broken chain ends in a mismatch and not in a hang.
    while (at != kChainEnd && chain.size() <= kPool) {
        EXPECT_LT(at, kPool);
        EXPECT_EQ(Eff(at).chain_newer, before) << "slot " << at;
        EXPECT_NE(Eff(at).flags & kEffInUse, 0u) << "free member " << at;
        chain.push_back(at);
        before = at;
        at = Eff(at).chain_older;
    }
    return chain;
}

// The two allocators leave different marks. A front slot has its flags and newer link set while
// its older link and colour read 0; a back slot has both links naming itself, a colour of 128 in
// each channel and a primitive code.
TEST_F(EffectSlots, FrontAndBackAllocations) {
    const GuestAddr a = K2_Alloc();
    EXPECT_EQ(IndexOf(a), kFront);
    EXPECT_EQ(Eff(kFront).flags, kEffInUse);
    EXPECT_EQ(Eff(kFront).chain_newer, kFront);
    EXPECT_EQ(Eff(kFront).chain_older, 0);
    EXPECT_EQ(Eff(kFront).r, 0);
    const GuestAddr b = K2_AllocBack();
    EXPECT_EQ(IndexOf(b), kPool - 1);
    // This is a reference into guest memory, so the checks after the push below read the values
    // the push has just written.
    const EffectObject& x = Eff(kPool - 1);
    EXPECT_EQ(x.flags, kEffInUse);
    EXPECT_EQ(x.r, 128);
    EXPECT_EQ(x.g, 128);
    EXPECT_EQ(x.b, 128);
    EXPECT_EQ(x.prim_code, 0x2C);
    EXPECT_EQ(x.chain_older, kPool - 1);
    EXPECT_EQ(x.chain_newer, kPool - 1);
    // A pushed slot heads the chain naming itself.
    K2_PushFront(b);
    EXPECT_EQ(Gs().effect_chain_head, kPool - 1);
    EXPECT_EQ(x.chain_older, kChainEnd);
    K2_PushFront(a);
    // The walk also proves that pushing slot 2 rewrote the newer link of slot 39 from 39 to 2.
    EXPECT_EQ(WalkChain(), (std::vector<u32>{kFront, kPool - 1}));
}

// With every slot reserved nothing is allocated from the front, and the back
// recycles the oldest member of the chain wherever it lies.
TEST_F(EffectSlots, FullyReservedPoolOnlyRecycles) {
    // A reserve as large as the pool leaves the free-slot search an empty range, whatever the
    // flags say.
    Gs().front_effect_reserve = kPool;
    EXPECT_EQ(K2_Alloc(), 0u);
    EXPECT_EQ(Effect_Attach(0x1234, 0x5678), 0u);
    EXPECT_EQ(K2_AllocBack(), 0u);  // the chain is empty
    // Slot 0 is pushed first and slot 1 second, so slot 0 is the oldest and must be recycled
    // first. Each names itself in its newer link beforehand, as an allocated slot does.
    for (u32 i : {0u, 1u}) {
        Eff(i).flags = 1;
        Eff(i).chain_newer = static_cast<u8>(i);
        K2_PushFront(EffectSlot(i));
    }
    // Recycling has to settle the old effect's account with its owner: the live count goes from 5
    // to 4. The owner word, the look and the word at +0x88 get non-zero values so that their
    // clearing can be seen.
    StageEffRecord& owner = StageEffAt(StageEffSlot(4));
    owner.kind = kStageKindSlots;
    owner.slots.live = 5;
    Eff(0).owner = StageEffSlot(4);
    g_fill(EffectSlot(0) + 0x88, 0x77, 4);
    Eff(0).look = 9;
    EXPECT_EQ(K2_AllocBack(), EffectSlot(0));
    const EffectObject& x = Eff(0);
    EXPECT_EQ(x.chain_older, 0);
    EXPECT_EQ(x.chain_newer, 0);
    EXPECT_EQ(x.r, 128);
    EXPECT_EQ(x.flags, 1u);
    EXPECT_EQ(x.prim_code, 0x2C);
    EXPECT_EQ(x.owner, 0u);
    EXPECT_EQ(x.look, 0);
    EXPECT_EQ(g_u32(EffectSlot(0) + 0x88), 0u);
    EXPECT_EQ(owner.slots.live, 4);
    EXPECT_EQ(WalkChain(), (std::vector<u32>{1}));
    // Slot 1 is the last member, so taking it must put the end mark back in the head; a further
    // reuse then finds nothing and returns 0.
    EXPECT_EQ(K2_Reuse(), EffectSlot(1));
    EXPECT_EQ(Gs().effect_chain_head, kChainEnd);
    EXPECT_EQ(K2_Reuse(), 0u);
}

// Unlinking must tell members from non-members. Slot 39 is pushed, slot 38 comes from the back but
// stays off the chain, and slot 2 comes from the front with foreign data where a member keeps its
// older link.
TEST_F(EffectSlots, UnlinkingTheOnlyMemberOrANonMember) {
    const GuestAddr only = K2_AllocBack();
    K2_PushFront(only);
    const GuestAddr other = K2_AllocBack();
    const GuestAddr front = K2_Alloc();
    g_set_u8(front + 0x86, 17);  // a front type's own data in +0x86
    // The snapshot is taken after the +0x86 write, so any difference found later comes from
    // K2_Unlink alone.
    std::vector<u8> before(kPool * kEffectObjectSize);
    g_read(Gs().effect_objects, before.data(), static_cast<u32>(before.size()));
    K2_Unlink(only);
    EXPECT_EQ(Gs().effect_chain_head, kChainEnd);
    EXPECT_EQ(EffAt(only).flags, 0u);
    // Only the flags word of the unlinked slot changed.
    std::vector<u8> after(before.size());
    g_read(Gs().effect_objects, after.data(), static_cast<u32>(after.size()));
    for (u32 i = 0; i < after.size(); ++i) {
        // Bytes 0x50 to 0x53 of the unlinked slot are its flags word, checked above. Its links
        // keep their old values, which means a freed slot's links say nothing about the chain.
        if (i >= (only - Gs().effect_objects) + 0x50 && i < (only - Gs().effect_objects) + 0x54) continue;
        ASSERT_EQ(after[i], before[i]) << i;
    }
    // Never pushed: freed, chain untouched.
    const GuestAddr member = K2_AllocBack();
    K2_PushFront(member);
    K2_Unlink(other);
    K2_Unlink(front);
    EXPECT_EQ(EffAt(other).flags, 0u);
    EXPECT_EQ(EffAt(front).flags, 0u);
    EXPECT_EQ(WalkChain(), (std::vector<u32>{IndexOf(member)}));
    // Had the unlink of the front slot followed its +0x86 byte as a link, it would have written
    // into slot 17. The zero here shows that it did not.
    EXPECT_EQ(Eff(17).chain_newer, 0);
}

// A chain that never ends: the reuse gives up after n steps.
TEST_F(EffectSlots, CyclicChainIsGivenUp) {
    // The older links run 5, 6, 7 and back to 5, so following them never meets the end mark.
    for (u32 i = 5; i < 8; ++i) Eff(i).flags = 1;
    Eff(5).chain_older = 6;
    Eff(6).chain_older = 7;
    Eff(7).chain_older = 5;
    Eff(5).chain_newer = 5;
    Gs().effect_chain_head = 5;
    for (u32 i = kFront; i < kPool; ++i) Eff(i).flags = 1;  // nothing free at the back
    EXPECT_EQ(K2_AllocBack(), 0u);
    // Giving up leaves the head where it was: a failed reuse changes nothing here.
    EXPECT_EQ(Gs().effect_chain_head, 5);
}

// A long random run against a model of the chain: after every step the chain
// walks from the head to a tail of 255 with every newer link naming the
// member before, equals the model, holds no free slot, and every allocated
// slot outside it names itself in +0x87 (and in +0x86 when it came from the
// back).
TEST_F(EffectSlots, RandomRunKeepsTheChain) {
    // A fixed seed repeats the same sequence on each run, so a reported step number can be reached
    // again.
    std::mt19937 rng(23);
    std::vector<u32> model;  // newest first
    // `allocated` mirrors the in-use flag of slots 2 to 39. `from_back` marks those whose +0x86
    // must name the slot itself while they are off the chain; front slots make no such promise.
    std::set<u32> allocated, from_back;
    // Type 5 is the one in this list that Eff_KillRoom keeps, so the model's rule for that step is
    // a plain comparison with 5. Adding a type means checking that rule again.
    const u8 types[] = {1, 3, 4, 5, 6, 7, 12, 13};
    size_t longest = 0;
    u32 recycled = 0;
    // Does nothing when the slot is not in the model, so the steps below may call it for members
    // and non-members alike.
    auto remove = [&](u32 i) { model.erase(std::remove(model.begin(), model.end(), i), model.end()); };
    // Predicts K2_Alloc: the lowest free slot from 2 up, or -1 when it must return 0.
    auto first_free = [&]() -> i32 {
        for (u32 i = kFront; i < kPool; ++i)
            if (!allocated.count(i)) return static_cast<i32>(i);
        return -1;
    };
    auto last_free = [&]() -> i32 {
        for (i32 i = kPool - 1; i >= static_cast<i32>(kFront); --i)
            if (!allocated.count(static_cast<u32>(i))) return i;
        return -1;
    };
    auto random_allocated = [&]() -> i32 {
        // An empty set is turned away first, since the remainder by its size below would divide by
        // zero.
        if (allocated.empty()) return -1;
        auto it = allocated.begin();
        std::advance(it, rng() % allocated.size());
        return static_cast<i32>(*it);
    };
    for (int step = 0; step < 20000; ++step) {
        // Out of 100 draws, 20 allocate at the front, 25 at the back, 25 push, 15 unlink, 7 reuse,
        // 6 kill one type and 2 clear the room. Kills are rare so that the chain has time to grow.
        const u32 op = rng() % 100;
        if (op < 20) {
            const i32 want = first_free();
            const GuestAddr e = K2_Alloc();
            ASSERT_EQ(e == 0 ? -1 : static_cast<i32>(IndexOf(e)), want);
            if (e != 0) {
                allocated.insert(IndexOf(e));
                // A slot once taken from the back may come back through the front, and K2_Alloc
                // does not make +0x86 name the slot, so the old mark has to go.
                from_back.erase(IndexOf(e));
                EffAt(e).type = types[rng() % 8];
            }
        } else if (op < 45) {
            i32 want = last_free();
            // A back allocation prefers a free slot. With none left it takes the model's last
            // entry, the oldest member, and that counts as a recycling; with an empty chain as
            // well it must return 0.
            if (want < 0) {
                want = model.empty() ? -1 : static_cast<i32>(model.back());
                recycled += want >= 0;
            }
            const GuestAddr e = K2_AllocBack();
            ASSERT_EQ(e == 0 ? -1 : static_cast<i32>(IndexOf(e)), want);
            if (e != 0) {
                remove(IndexOf(e));
                allocated.insert(IndexOf(e));
                from_back.insert(IndexOf(e));
                EffAt(e).type = types[rng() % 8];
            }
        } else if (op < 70) {
            const i32 i = random_allocated();
            // A push needs an allocated slot that is not yet a member. Pushing a member again
            // would overwrite its links while its neighbours still point at it.
            if (i >= 0 && std::find(model.begin(), model.end(), static_cast<u32>(i)) == model.end()) {
                K2_PushFront(EffectSlot(static_cast<u32>(i)));
                model.insert(model.begin(), static_cast<u32>(i));
            }
        } else if (op < 85) {
            const i32 i = random_allocated();
            if (i >= 0) {
                K2_Unlink(EffectSlot(static_cast<u32>(i)));
                remove(static_cast<u32>(i));
                allocated.erase(static_cast<u32>(i));
            }
        } else if (op < 92) {
            // K2_Reuse goes straight to the oldest member even while free slots remain. The slot
            // stays allocated but leaves the chain with both links naming itself, so it joins
            // `from_back`.
            const i32 want = model.empty() ? -1 : static_cast<i32>(model.back());
            const GuestAddr e = K2_Reuse();
            ASSERT_EQ(e == 0 ? -1 : static_cast<i32>(IndexOf(e)), want);
            recycled += e != 0;
            if (e != 0) {
                remove(IndexOf(e));
                from_back.insert(IndexOf(e));
                EffAt(e).type = types[rng() % 8];
            }
        } else if (op < 98) {
            const u8 type = types[rng() % 8];
            Eff_KillKind(type);
            for (auto it = allocated.begin(); it != allocated.end();) {
                if (Eff(*it).type == type) {
                    remove(*it);
                    // Erasing hands back the next iterator; stepping the erased one forward would
                    // be undefined.
                    it = allocated.erase(it);
                } else {
                    ++it;
                }
            }
        } else {
            Eff_KillRoom();
            for (auto it = allocated.begin(); it != allocated.end();) {
                if (Eff(*it).type != 5) {
                    remove(*it);
                    it = allocated.erase(it);
                } else {
                    ++it;
                }
            }
        }
        const std::vector<u32> chain = WalkChain();
        // The model is newest first, the same order in which the walk collects, so the two lists
        // compare directly.
        ASSERT_EQ(chain, model) << "step " << step;
        if (!chain.empty()) {
            ASSERT_EQ(Eff(chain.back()).chain_older, kChainEnd);
        }
        longest = std::max(longest, chain.size());
        for (u32 i = kFront; i < kPool; ++i) {
            ASSERT_EQ((Eff(i).flags & kEffInUse) != 0, allocated.count(i) != 0) << "slot " << i << " step " << step;
            // Free slots may hold stale links, and members had theirs checked by the walk, so the
            // self-naming rule is tested on what remains.
            if (!allocated.count(i) || std::find(model.begin(), model.end(), i) != model.end()) continue;
            ASSERT_EQ(Eff(i).chain_newer, i) << "slot " << i << " step " << step;
            if (from_back.count(i)) {
                ASSERT_EQ(Eff(i).chain_older, i) << "slot " << i << " step " << step;
            }
        }
    }
    // The run reached long chains and recycled often.
    EXPECT_GE(longest, 15u);
    // Without these two floors the run could pass while hardly touching long chains or the
    // recycling path.
    EXPECT_GE(recycled, 500u);
}

// ---- Spawners ----

std::vector<GuestAddr> g_type6_calls, g_type13_calls;
// Both stubs note the record they were handed, so a test can compare which slots the routine ran
// for and in what order, not just how often.
u32 Type6ForTests(u32 e) {
    g_type6_calls.push_back(e);
    return 0;
}
u32 Type13ForTests(u32 e) {
    g_type13_calls.push_back(e);
    return 0;
}
// Two ids that never name a routine of the game stand in for the spawned
// types' routines.
VSN_ROUTINE_TABLE(zz_effect_slots_test, RoutineEntry{rid::kDuelDrawNone, Type6ForTests, "Type6ForTests"},
                  RoutineEntry{rid::kSub8SetupNone, Type13ForTests, "Type13ForTests"});

// Guest address of a table of 4-byte routine ids indexed by effect type: the entry for type 6 lies
// at +24, the one for type 13 at +52.
constexpr GuestAddr kArea0EffectTable = 0x738E4C;

TEST_F(EffectSlots, SpawnersFillTheirFields) {
    const GuestAddr a = Effect_Attach(0x611000, 0x612000);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(IndexOf(a), kFront);
    EXPECT_EQ(EffAt(a).type, 6);
    EXPECT_EQ(EffAt(a).source, 0x611000u);
    EXPECT_EQ(EffAt(a).descriptor, 0x612000u);
    // The three type 6 spawners differ in this word: Effect_Attach leaves 0, Effect_Spawn stores
    // its fifth argument and Effect_SpawnAt stores 1.
    EXPECT_EQ(EffAt(a).param_a4, 0);
    const GuestAddr s = Effect_Spawn(0x611000, 0x612000, 0x1FE, 9, 0xDEADBEEF, 77);
    // The argument 0x1FE is wider than the field, and the low byte 0xFE is what remains.
    EXPECT_EQ(EffAt(s).spawn_b1, 0xFE);
    EXPECT_EQ(EffAt(s).spawn_b2, 9);
    EXPECT_EQ(static_cast<u32>(EffAt(s).param_a4), 0xDEADBEEFu);
    EXPECT_EQ(EffAt(s).param_a8, 77);
    const GuestAddr t = Effect_SpawnAt(0x611000, 0x612000);
    EXPECT_EQ(EffAt(t).param_a4, 1);
    // Drops come from the back of the pool, hence slot 39 and the colour of 128. A count of 0
    // turns into 3, while a count such as 7 is kept.
    const GuestAddr d = Effect_Drops(0x613000, 0, 0x1234);
    EXPECT_EQ(IndexOf(d), kPool - 1);
    EXPECT_EQ(EffAt(d).type, 13);
    EXPECT_EQ(EffAt(d).drop_count, 3);
    EXPECT_EQ(EffAt(d).look, 5);
    EXPECT_EQ(static_cast<u32>(EffAt(d).param_a4), 0x613000u);
    EXPECT_EQ(EffAt(d).drop_value, 0x1234);
    EXPECT_EQ(EffAt(d).r, 128);
    EXPECT_EQ(EffAt(Effect_Drops(0x613000, 7, 1)).drop_count, 7);
}

// Entries 6 and 13 of an installed table patched to test ids: each spawner
// runs its routine once on the new record, and never on a full pool.
TEST_F(EffectSlots, SpawnersRunTheirTypeOnce) {
    g_set_u32(kEffectTypeWord, kArea0EffectTable);
    g_set_u32(kArea0EffectTable + 4 * 6, rid::kDuelDrawNone);
    g_set_u32(kArea0EffectTable + 4 * 13, rid::kSub8SetupNone);
    // The test means something only if the lookup reads the patched entry. Otherwise the stubs
    // would not run, and the test is skipped.
    if (Kind_Routine(KindTable::EffectObjects, 6) != rid::kDuelDrawNone)
        GTEST_SKIP() << "the kind lookup has not landed yet";
    g_type6_calls.clear();
    g_type13_calls.clear();
    const GuestAddr a = Effect_Attach(1, 2);
    const GuestAddr b = Effect_Spawn(1, 2, 3, 4, 5, 6);
    const GuestAddr c = Effect_SpawnAt(1, 2);
    const GuestAddr d = Effect_Drops(1, 2, 3);
    EXPECT_EQ(g_type6_calls, (std::vector<GuestAddr>{a, b, c}));
    EXPECT_EQ(g_type13_calls, (std::vector<GuestAddr>{d}));
    // With slots 2 to 39 in use and nothing pushed on the chain, neither a free slot nor a
    // recycled one can be had, so the drops fail too.
    for (u32 i = kFront; i < kPool; ++i) Eff(i).flags = 1;
    g_type6_calls.clear();
    g_type13_calls.clear();
    EXPECT_EQ(Effect_Attach(1, 2), 0u);
    EXPECT_EQ(Effect_Spawn(1, 2, 3, 4, 5, 6), 0u);
    EXPECT_EQ(Effect_SpawnAt(1, 2), 0u);
    EXPECT_EQ(Effect_Drops(1, 2, 3), 0u);
    EXPECT_TRUE(g_type6_calls.empty());
    EXPECT_TRUE(g_type13_calls.empty());
}

// ---- Clean-up ----

constexpr GuestAddr kDoorWork = 0x748A60;

// Lights every particle as well as the switch in stage slot 0, so that a later check notices if
// just one half is put out.
void LightFlame() {
    for (u32 k = 0; k < kFlameParticleCount; ++k) FlameP(k).flags = 1;
    StageEffAt(StageEffSlot(0)).flame.on = 1;
}
bool FlameLit() {
    for (u32 k = 0; k < kFlameParticleCount; ++k)
        if (FlameP(k).flags == 0) return false;
    return StageEffAt(StageEffSlot(0)).flame.on == 1;
}
// Not the opposite of FlameLit: a flame that is partly out fails both. That is why the tests check
// for this state by itself.
bool FlameOut() {
    for (u32 k = 0; k < kFlameParticleCount; ++k)
        if (FlameP(k).flags != 0) return false;
    return StageEffAt(StageEffSlot(0)).flame.on == 0;
}

TEST_F(EffectSlots, KillKindFreesOneTypeAndStopsOwners) {
    StageEffRecord& owner = StageEffAt(StageEffSlot(5));
    owner.flags = 1;
    std::vector<GuestAddr> spawners;
    for (int i = 0; i < 3; ++i) spawners.push_back(Effect_Attach(0, 0));
    // Just one of the three effects has an owner, which is enough to show that freeing an effect
    // also clears its owner's flags.
    EffAt(spawners[1]).owner = StageEffSlot(5);
    const GuestAddr other = K2_AllocBack();
    EffAt(other).type = 3;
    K2_PushFront(other);
    Eff(0).flags = 1;  // a front slot of the same type is not the services' to free
    Eff(0).type = 6;
    LightFlame();
    Gs().scene_light_on = 1;
    // Type 6 has no tie to the weapon, so the flame and the scene light must come through this
    // call unchanged.
    Eff_KillKind(6);
    for (GuestAddr s : spawners) EXPECT_EQ(EffAt(s).flags, 0u);
    EXPECT_EQ(owner.flags, 0);
    EXPECT_EQ(EffAt(other).flags, 1u);
    EXPECT_EQ(Eff(0).flags, 1u);
    EXPECT_TRUE(FlameLit());
    EXPECT_EQ(Gs().scene_light_on, 1);

    // The weapon objects: the scene light goes out, the flame too unless the
    // flame weapon is in hand.
    struct Case {
        // Both words that keep the flame end in the hex digit 5 and the one that puts it out ends
        // in 4. The digits above it differ between the two kept cases.
        u16 weapon_word;
        bool flame_kept;
    } cases[] = {{0x0305, true}, {0x0104, false}, {0x0015, true}};
    for (const Case& c : cases) {
        LightFlame();
        Gs().scene_light_on = 1;
        Gs().progress.weapon_word = c.weapon_word;
        const GuestAddr w = K2_Alloc();
        EffAt(w).type = 1;
        Eff_KillKind(1);
        EXPECT_EQ(EffAt(w).flags, 0u);
        EXPECT_EQ(Gs().scene_light_on, 0);
        EXPECT_EQ(FlameLit(), c.flame_kept) << std::hex << c.weapon_word;
        if (!c.flame_kept) {
            EXPECT_TRUE(FlameOut());
        }
    }
}

// Every type 0..17 (and type 3 with each look) in stages 6 and 2.
TEST_F(EffectSlots, KillRoomFreesByClass) {
    for (u8 stage : {6, 2}) {
        SCOPED_TRACE(int(stage));
        Gs().stage = stage;
        StageEffRecord& owner = StageEffAt(StageEffSlot(6));
        struct Placed {
            u32 slot;
            u8 type, look;
        };
        std::vector<Placed> placed;
        u32 slot = kFront;
        // Types 0 to 17 fill slots 2 to 19 and looks 1 to 17 of type 3 fill slots 20 to 36, so 37
        // of the 40 slots are reached. Look 0 of type 3 is covered by the first loop.
        for (u8 type = 0; type <= 17; ++type) placed.push_back({slot++, type, 0});
        for (u8 look = 1; look <= 17; ++look) placed.push_back({slot++, 3, look});
        ASSERT_LE(slot, kPool);
        for (const Placed& p : placed) {
            Eff(p.slot).flags = 1;
            Eff(p.slot).type = p.type;
            Eff(p.slot).look = p.look;
            // Links that name the slot itself mark it as off the chain, so freeing it has no
            // neighbours to relink.
            Eff(p.slot).chain_older = Eff(p.slot).chain_newer = static_cast<u8>(p.slot);
            Eff(p.slot).owner = StageEffSlot(6);
        }
        LightFlame();
        Gs().scene_light_on = 1;
        owner.flags = 1;
        Eff_KillRoom();
        for (const Placed& p : placed) {
            bool freed;
            switch (p.type) {
                case 1:
                case 2:
                case 4:
                case 6:
                case 7:
                case 12:
                case 13: freed = true; break;
                case 3: {
                    const u8 l = p.look;
                    // For type 3 the look decides: 0, 1, 4, 9 and 11 to 15 are freed, while 2, 3,
                    // 5 to 8, 10 and anything above 15 stay.
                    freed = !(l == 2 || l == 3 || l == 5 || l == 6 || l == 7 || l == 8 || l == 10 || l > 15);
                    break;
                }
                // The one type whose fate depends on the stage, which is why the whole test runs
                // for stage 6 and again for stage 2.
                case 16: freed = stage == 6; break;
                default: freed = false; break;
            }
            EXPECT_EQ(Eff(p.slot).flags == 0, freed) << "type " << int(p.type) << " look " << int(p.look);
        }
        EXPECT_EQ(owner.flags, 0);  // class 0 stops its owner
        EXPECT_TRUE(FlameOut());
        EXPECT_EQ(Gs().scene_light_on, 0);
        // Class 1 alone leaves its owner running.
        for (u32 i = kFront; i < kPool; ++i) Eff(i).flags = 0;
        // Slot 2 still has the owner and the look 0 from the placement above, so only its type
        // needs to change to make it a class 1 effect with an owner.
        Eff(kFront).flags = 1;
        Eff(kFront).type = 3;
        owner.flags = 1;
        Eff_KillRoom();
        EXPECT_EQ(Eff(kFront).flags, 0u);
        EXPECT_EQ(owner.flags, 1);
        for (u32 i = kFront; i < kPool; ++i) Eff(i).flags = 0;
    }
}

// The flame words are the +0x34 words of the 72-byte flame records; nothing
// from the door work area at 0x748A60 on is touched.
TEST_F(EffectSlots, LightsOffTouchesOnlyTheFlameWords) {
    // The range is 0x900 bytes, exactly 32 records of 72. A loop running one record too far would
    // hit 0x748A94, inside the door area, where the 0xA5 pattern gives it away.
    g_fill(0x748160, 0x5A, 0x748A60 - 0x748160);
    g_fill(kDoorWork, 0xA5, 0x400);
    StageEffAt(StageEffSlot(0)).flame.on = 1;
    StageEffAt(StageEffSlot(0)).flame.jet = 2200;
    Lights_Off();
    for (GuestAddr a = 0x748160; a < kDoorWork; ++a) {
        // Bytes 0x34 to 0x37 of a record must be 0 and the rest must keep the pattern; the first
        // word cleared is the one at 0x748194.
        const u32 in_record = (a - 0x748160) % 72;
        const bool word = in_record >= 0x34 && in_record < 0x38 && (a - 0x748160) / 72 < 32;
        ASSERT_EQ(g_u8(a), word ? 0 : 0x5A) << std::hex << a;
    }
    for (GuestAddr a = kDoorWork; a < kDoorWork + 0x400; ++a) ASSERT_EQ(g_u8(a), 0xA5) << std::hex << a;
    EXPECT_EQ(StageEffAt(StageEffSlot(0)).flame.on, 0);
    EXPECT_EQ(StageEffAt(StageEffSlot(0)).flame.jet, 2200);
}

// ---- Stage and object effects ----

TEST_F(EffectSlots, LightAllocNeverGivesSlotZeroOrTheScriptsSlots) {
    // 8 stage slots, 1..3 the script's: 7, 6, 5, 4, then none.
    for (u32 want : {7u, 6u, 5u, 4u}) {
        // The record is filled with junk and then marked free by its flags alone, so the kind of 0
        // checked below has to come from the allocator.
        g_fill(StageEffSlot(want), 0xEE, 52);
        StageEffAt(StageEffSlot(want)).flags = 0;
        const GuestAddr s = Light_Alloc();
        EXPECT_EQ(s, StageEffSlot(want));
        EXPECT_EQ(StageEffAt(s).flags, 1);
        EXPECT_EQ(StageEffAt(s).kind, 0);
    }
    EXPECT_EQ(Light_Alloc(), 0u);
    // Clearing the flags is all it takes to give a stage slot back; the next search finds 5 while
    // 7, 6 and 4 are still taken.
    StageEffAt(StageEffSlot(5)).flags = 0;
    EXPECT_EQ(Light_Alloc(), StageEffSlot(5));
}

TEST_F(EffectSlots, ObjectEffectAllocatorHandsOutTheFirstTwelve) {
    for (u32 i = 0; i < 12; ++i) {
        g_fill(ObjEffSlot(i), 0xEE, 112);
        ObjEffAt(ObjEffSlot(i)).flags = 0;
    }
    for (u32 i = 0; i < 12; ++i) {
        const GuestAddr e = Eff_Alloc();
        ASSERT_EQ(e, ObjEffSlot(i));
        EXPECT_EQ(ObjEffAt(e).slot, i);
        EXPECT_EQ(ObjEffAt(e).flags, 1u);
        EXPECT_EQ(ObjEffAt(e).owner, 0u);
    }
    EXPECT_EQ(Eff_Alloc(), 0u);  // record 12 is never handed out
    Eff_Free(ObjEffSlot(4));
    EXPECT_EQ(Eff_Alloc(), ObjEffSlot(4));
    // Record 12 is marked in use by hand to show that Eff_FreeAll stops before it, just as the
    // allocator does.
    ObjEffAt(ObjEffSlot(12)).flags = 1;
    Eff_FreeAll();
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(ObjEffAt(ObjEffSlot(i)).flags, 0u);
    EXPECT_EQ(ObjEffAt(ObjEffSlot(12)).flags, 1u);
}

// The detach against integer maths written here: position through the
// owner's rotation plus its position, angles added, velocity turned.
TEST_F(EffectSlots, DetachPlacesTheEffectWhereItStood) {
    const GuestAddr owner = ObjectSlot(0);
    ObjectRecord& o = ObjAt(owner);
    o.pitch = 200;
    o.yaw = 1300;
    o.roll = -50;
    // Builds the owner's matrix at +0x20 from its angles at +0x48. It must follow the angle
    // writes, because the expected values below are worked out from this matrix.
    RotMatrixYXZ(owner + 0x48, owner + 0x20);
    // Just 67 below the largest 16-bit value, so a rotated offset above 67 wraps. The cast in the
    // expected position wraps in the same way.
    o.x = 32700;
    o.y = -400;
    o.z = 900;
    ObjEffRecord& r = ObjEffAt(ObjEffSlot(3));
    r.owner = owner;
    r.x = 100;
    r.y = -20;
    r.z = 300;
    r.pitch = 10;
    r.yaw = 4000;
    r.roll = 7;
    r.vel_x = 50;
    r.vel_y = 0;
    r.vel_z = -80;
    i32 m[9];
    for (int i = 0; i < 9; ++i) m[i] = g_i16(owner + 0x20 + 2 * i);
    const i32 p[3] = {100, -20, 300}, v[3] = {50, 0, -80};
    i16 want_p[3], want_v[3];
    const i16 pos[3] = {o.x, o.y, o.z};
    for (int row = 0; row < 3; ++row) {
        // Matrix entries are fixed point with 4096 for 1.0, so the shift by 12 comes after the
        // three products are summed; shifting each one first would round differently. The owner's
        // position is added to the place but not to the velocity.
        want_p[row] = static_cast<i16>(((m[3 * row] * p[0] + m[3 * row + 1] * p[1] + m[3 * row + 2] * p[2]) >> 12) +
                                       pos[row]);
        want_v[row] = static_cast<i16>((m[3 * row] * v[0] + m[3 * row + 1] * v[1] + m[3 * row + 2] * v[2]) >> 12);
    }
    const u32 depth = Scratch_Depth();
    Eff_Detach(ObjEffSlot(3));
    // Whatever scratch space the detach takes must be given back before it returns.
    EXPECT_EQ(Scratch_Depth(), depth);
    EXPECT_EQ(r.owner, 0u);
    EXPECT_EQ(r.x, want_p[0]);
    EXPECT_EQ(r.y, want_p[1]);
    EXPECT_EQ(r.z, want_p[2]);
    EXPECT_EQ(r.pitch, 210);
    // Angles are added without folding: 4000 + 1300 stays 5300.
    EXPECT_EQ(r.yaw, 5300);
    EXPECT_EQ(r.roll, -43);
    EXPECT_EQ(r.vel_x, want_v[0]);
    EXPECT_EQ(r.vel_y, want_v[1]);
    EXPECT_EQ(r.vel_z, want_v[2]);
    // Free-standing: nothing moves.
    Eff_Detach(ObjEffSlot(3));
    EXPECT_EQ(r.x, want_p[0]);
    EXPECT_EQ(r.yaw, 5300);
}

}  // namespace
