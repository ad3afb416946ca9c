// The burst at a point.
#include "effects/burst_scripts.h"

#include <cstddef>
#include <cstring>

#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/geometry_records.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"

namespace {

constexpr u8 kBurstType = 4;

// Script 1's sprites: their velocity turned by the record's angles, and the
// record's yaw added to their second parameter.
void Turn(GuestAddr record, GuestAddr ne) noexcept {
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    RotMatrix(record + kStageEffData + offsetof(BurstView, angles), m);
    ApplyMatrixSV(m, ne + offsetof(EffectObject, vel_x), ne + offsetof(EffectObject, vel_x));
    Scratch_Free(sizeof(GeomMatrix));
    EffectObject& n = EffAt(ne);
    n.p2 = static_cast<i16>(n.p2 + BurstOf(StageEffAt(record)).angles[1]);
}

}  // namespace

// Only scripts 0 and 1 exist: a larger number (an enemy set's spawn point
// byte can give up to 254) frees the record before anything is read, since
// other tables or memory past the image would be taken as entries.
u32 FxBurst(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const u32 number = r.param;
    if (number >= kBurstScriptCount) return Eff_Off(record);
    const i32 counter = BurstOf(r).counter;
    for (GuestAddr e = kBurstScripts + kBurstScriptSize * number;; e += kSpawnEntrySize) {
        const i32 frame = SpawnEntryAt(e).frame;
        if (frame > counter) break;
        if (SpawnEntryIsEnd(e)) {
            Eff_Off(record);
            break;
        }
        if (frame != counter) continue;
        const GuestAddr ne = K2_AllocBack();
        if (ne == 0) break;
        SpawnEntry_Fill(ne, e);
        EffectObject& n = EffAt(ne);
        n.type = kBurstType;
        n.x = static_cast<i16>(n.x + BurstOf(r).pos[0]);
        n.y = static_cast<i16>(n.y + BurstOf(r).pos[1]);
        n.z = static_cast<i16>(n.z + BurstOf(r).pos[2]);
        if (number == 1) Turn(record, ne);
    }
    BurstOf(r).counter = static_cast<i16>(BurstOf(r).counter + 1);
    return 0;
}

VSN_ROUTINE_TABLE(effects_burst_scripts, VSN_ROUTINE(FxBurst));

namespace {

// Sixteen sprites at one frame, each with its second parameter, the velocity
// (0, -300, vz) and one entry's own vz; then the terminator.
void Script(ImageBuilder& b, GuestAddr at, u8 frame, i16 vz, u32 odd, i16 odd_vz, const i16 (&p2)[16]) {
    SpawnScriptEntry e[17]{};
    for (u32 i = 0; i < 16; ++i) {
        SpawnScriptEntry& s = e[i];
        s.type = 4;
        s.width = s.height = 3;
        s.draw_flags = 1;
        s.r = s.g = s.b = 128;
        s.y = -1000;
        s.frame = frame;
        s.vel_y = -300;
        s.vel_z = i == odd ? odd_vz : vz;
        s.look = 1;
        s.motion_step = 1;
        s.p1 = 1024;
        s.p2 = p2[i];
    }
    std::memset(&e[16], 0xFF, sizeof e[16]);
    b.bytes(at, e, sizeof e);
}

}  // namespace

VSN_IMAGE_TABLES(effects_burst_scripts) {
    static constexpr i16 kUp[16] = {0,    1024, 1424, 2064, 2640, 3072, 1808, 1120,
                                    1664, 3488, 2912, 2398, 608,  1472, 2048, 3120};
    static constexpr i16 kTurned[16] = {-1280, -720,  -1392, -576,  -1200, -752, -1024, -1488,
                                        -784,  -1264, -336,  -1776, -1024, -896, -1120, -2000};
    Script(b, kBurstScripts, 0, 50, 1, 60, kUp);
    Script(b, kBurstScripts + kBurstScriptSize, 13, 100, 0, 110, kTurned);
}
