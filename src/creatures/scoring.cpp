// Kill, hit, event and chain points.
#include "creatures/scoring.h"

#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "state/combo_counter.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/objects.h"

namespace {

// Turns kills, hits and events into points. Score_Kill and Score_Event look up a base value by
// object kind, while Score_Hit is handed its points. All three pass through the same doubling and
// add to the total, the room's points and the earned points, of which the total alone is capped.
// Combo_Kill works apart from them, with its own counter and sums, and leaves the total alone.
VSN_IMAGE_TABLES(creatures_scoring) {
    b.halves(kKillPoints, {100, 100, 100, 10000, 200, 10000, 15000, 100, 5000, 3000, 600, 400, 400, 0,   600, 100,
                           100, 100, 100, 100,   100, 100,   200,   100, 250,  100,  100, 100, 100, 100, 100, 100});
    b.halves(kEventPoints, {50, 50, 50, 500, 50, 300, 1000, 30, 800, 0,  200, 50, 50, 50, 400, 50,
                            50, 50, 50, 50,  50, 50,  50,   50, 50,  50, 50,  50, 50, 50, 50,  50});
}

// Kind 8 has its own points in room word 0x0808; kind 2 in room word 0x0407
// and, wherever it stands, with spawn parameter 5.
constexpr u8 kKind8 = 8;
constexpr u8 kKind2 = 2;
constexpr u16 kRoom8 = 0x0808;
constexpr u16 kRoom2 = 0x0407;
constexpr i16 kKind2SpawnParam = 5;
constexpr u32 kKind8KillPoints = 1000, kKind8HitPoints = 100;
constexpr u32 kKind2RoomPoints = 50, kKind2SpawnPoints = 7000;
constexpr i32 kValueLimit = 100;
constexpr i16 kChainGrowsUpTo = 9;  // longer chains give triple points

// Doubled with the double-points item, and again on the easiest difficulty.
u32 Doubled(u32 p) noexcept {
    // The two doublings stack: 100 points become 400 with the item on difficulty 0.
    if (Flag_Check(kFlagDoublePoints) != 0) p *= 2;
    if (Gs().progress.difficulty == 0) p *= 2;
    return p;
}

// The total never passes the cap.
void CapTotal() noexcept {
    i32& total = Gs().progress.points;
    if (total > kPointsCap) total = kPointsCap;
}

// Total, room and earned points grow by p; the total is capped.
void AddPoints(u32 p) noexcept {
    GameState& gs = Gs();
    gs.progress.points += static_cast<i32>(p);
    CapTotal();
    gs.room_points += static_cast<i32>(p);
    gs.progress.points_earned += static_cast<i32>(p);
}

}  // namespace

u32 Score_Kill(u32 creature) noexcept {
    GameState& gs = Gs();
    ObjectRecord& o = ObjAt(creature);
    const u8 kind = o.kind;
    u32 p = g_u16(kKillPoints + 2u * kind);
    if (kind == kKind8 && gs.room_word == kRoom8) p = kKind8KillPoints;
    if (kind == kKind2) {
        if (gs.room_word == kRoom2) p = kKind2RoomPoints;
        // Tested after the room, so the spawn parameter wins when both match.
        if (o.spawn_param == kKind2SpawnParam) p = kKind2SpawnPoints;
    }
    p = Doubled(p);

    i32 v = o.kill_value;
    // kill_value is a percentage on top of the base: -100 gives nothing, 0 the plain points, 100
    // twice them. The clamp keeps v + 100 from going negative before the unsigned multiplication.
    if (v < -kValueLimit) v = -kValueLimit;
    if (v > kValueLimit) v = kValueLimit;
    o.kill_value = static_cast<i8>(v);

    Room_CountUp();
    u32 e = p * static_cast<u32>(v + 100) / 100u;

    if (gs.chain_running == 0) {
        gs.chain_length = 0;
        gs.chain_points = 0;
    }
    if (gs.hud_boss_shown == 0) {
        ++gs.room_kills;
        gs.last_kill_kind = kind;
    }
    if (gs.chain_running != 0) {
        const i16 c = gs.chain_length;
        // The length is read before this kill is counted, so a chain's first kill has c = 0 and no
        // bonus. With e = 100, c = 5 gives 200, c = 9 gives 280 and c = 10 the flat 300.
        e = c <= kChainGrowsUpTo ? e + e * static_cast<u32>(c) / 5u : e * 3u;
    }
    ++gs.chain_length;
    if (gs.chain_length > gs.best_chain) gs.best_chain = gs.chain_length;

    gs.hud_points_mark = 1;
    gs.progress.points += static_cast<i32>(e);
    CapTotal();
    gs.chain_points += static_cast<i32>(e);
    gs.room_points += static_cast<i32>(e);
    gs.progress.points_earned += static_cast<i32>(e);
    gs.chain_running = 1;
    return 0;
}

void Score_Hit(GuestAddr creature, u32 points) noexcept {
    u32 p = static_cast<u16>(points);
    // Tested before the kind 8 override, so a hit worth 0 stays worth 0 there too.
    if (p == 0) return;
    GameState& gs = Gs();
    if (ObjAt(creature).kind == kKind8 && gs.room_word == kRoom8) p = kKind8HitPoints;
    p = static_cast<u16>(Doubled(p));
    gs.hud_points_mark = 1;
    AddPoints(p);
    // Assigned, not added: the hit's points replace the sum that Score_Kill builds up here.
    gs.chain_points = static_cast<i32>(p);
}

u32 Score_Event(u32 creature) noexcept {
    const u32 p = Doubled(g_u16(kEventPoints + 2u * ObjAt(creature).kind));
    Gs().hud_event_mark = 1;
    AddPoints(p);
    return 0;
}

u32 Combo_Kill(u32 kind) noexcept {
    constexpr u32 kKindDoubleStep = 12;
    constexpr u16 kChainFrames = 130;
    constexpr u16 kGrowsUpTo = 7;
    const u32 step = kind == kKindDoubleStep ? 160u : 80u;
    ComboCounter& cc = Combo();
    GameState& gs = Gs();
    cc.timer = kChainFrames;
    ++cc.count;
    if (static_cast<i16>(cc.count) > gs.best_chain) gs.best_chain = static_cast<i16>(cc.count);
    // With step 80 the seventh kill gives 560, the eighth and all later ones 640.
    const u32 c = cc.count <= kGrowsUpTo ? cc.count * step : 8u * step;
    cc.sum_a += static_cast<i32>(c);
    cc.sum_b += static_cast<i32>(c);
    gs.room_points = cc.sum_a;
    return 0;
}
