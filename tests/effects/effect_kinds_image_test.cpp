// The data image of the shot, puff, spark, burst, drop and thing kinds: the
// step tables, look tables and scripts at their addresses, byte for byte, and
// every effect type of these kinds reaching a written routine in each area
// whose table lists it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "support/guest_machine.h"
#include "world/area_tables.h"

namespace {

// Checks the guest data image against hand-written copies of these effect kinds' tables, and
// checks that the kinds' routine ids resolve. Small builders turn readable rows into the byte
// layout the tables have in guest memory; the first test compares those bytes with what is read
// there, then walks the image's chunks to see that the address range has no hole. The second test
// installs each area's tables in turn and looks up the effect types through them, so it depends on
// the area set up last. Both tests rely on the state the guest fixture prepares.
class KindsImageTest : public GuestTest {};

// Lays the words end to end, four bytes each, by copying them in the host's own byte order. On a
// little-endian host 0x00721740 becomes 40 17 72 00, the same low-byte-first order that the look
// and burst builders write by hand.
std::vector<u8> Words(std::initializer_list<u32> w) {
    std::vector<u8> out(4 * w.size());
    u32 i = 0;
    for (u32 v : w) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

// EffectLook-form entries: code bits, byte, palette, 0, animation.
std::vector<u8> Looks(std::initializer_list<std::array<u32, 4>> rows) {
    std::vector<u8> out;
    for (const auto& r : rows) {
        // Each of the first three columns is narrowed to one byte, so a value above 255 would lose
        // its high bits. With the zero byte and the animation address a row takes 8 bytes: nine
        // rows from 0x721950 fill 72 bytes and end at 0x721998, where the next table starts.
        out.insert(out.end(), {static_cast<u8>(r[0]), static_cast<u8>(r[1]), static_cast<u8>(r[2]), 0});
        // The address goes out low byte first: 0x681BA8 gives A8 1B 68 00.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(r[3] >> (8 * k)));
    }
    return out;
}

// BurstLooks: code 2, 0, page, CLUT, 0, 0, animation.
std::vector<u8> Bursts(std::initializer_list<std::array<u32, 3>> rows) {
    std::vector<u8> out;
    for (const auto& r : rows) {
        // Page and CLUT are 16-bit fields split low byte first, so 58 gives 3A 00 and 0x7F80 gives
        // 80 7F. A row takes 12 bytes; nine rows from 0x721A68 end at 0x721AD4.
        out.insert(out.end(), {2, 0, static_cast<u8>(r[0]), static_cast<u8>(r[0] >> 8), static_cast<u8>(r[1]),
                               static_cast<u8>(r[1] >> 8), 0, 0});
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(r[2] >> (8 * k)));
    }
    return out;
}

// A script of n bytes that is only its end marker.
std::vector<u8> EndOnly(u32 n) {
    // The size must be at least 16, because byte 15 is written below without a check. What lies
    // past the marker stays zero and is compared as well.
    std::vector<u8> out(n, 0);
    for (int k = 0; k < 4; ++k) out[k] = 0xFF;
    out[15] = 0xFF;
    return out;
}

TEST_F(KindsImageTest, TablesLieAtTheirAddresses) {
    using namespace rid;
    struct Row {
        GuestAddr at;
        std::vector<u8> bytes;
    };
    // Each row's length comes from its bytes, so a trailing 0 word is part of what is checked: the
    // fourth word at 0x721830 fills the space up to 0x721840. The rows follow one another without
    // a gap except from 0x7219E8 to 0x721A48, which only the coverage check below looks at.
    const std::vector<Row> rows = {
        {0x721740, EndOnly(240)},
        {0x721830, Words({K2Shot_Init, K2EShot_Move, K2_Unlink, 0})},
        {0x721840, EndOnly(240)},
        {0x721930, Words({K2Shot_Init, K2PShot_Move, K2_Unlink})},
        {0x72193C, Words({K2Flare_Init, K2Flare_Grow, K2Flare_Wait, K2Glow_Dim, K2_Unlink})},
        {0x721950, Looks({{2, 0, 0, 0x681BA8},
                          {2, 0, 0, 0x681CA8},
                          {2, 0, 0, 0x681D48},
                          {0, 0, 4, 0x681FB0},
                          {0, 0, 4, 0x681FB8},
                          {0, 0, 0, 0x681E30},
                          {2, 1, 3, 0x681BA8},
                          {2, 1, 3, 0x681CA8},
                          {2, 1, 3, 0x681D48}})},
        {0x721998, Words({K2Puff_Init, K2Puff_Move, K2Puff_Wait, K2Puff_Shrink, K2_Unlink})},
        {0x7219AC, Words({K2Glow_Init, K2Glow_Dim, K2Glow_Brighten})},
        {0x7219B8, Words({K2Lone_Init, K2Lone_Move, K2Lone_End})},
        {0x7219C4,
         Words({K2Sparks_Init, K2Sparks_Turn, K2Sparks_Draw, K2Sparks_Off, K2Bursts_Init, K2Bursts_Run, K2Sparks_Off})},
        {0x7219E0, Words({K2Swing_Init, K2Swing_Move})},
        {0x721A48, Words({K2Fume_Init, K2Lone_Move, K2_Gone})},
        {0x721A54, Words({K2FlareShot_Init, K2FlareShot_Fly, K2_Gone})},
        {0x721A60, Words({K2_FlareShot, K2_FlareGlow})},
        {0x721A68, Bursts({{58, 0x7F80, 0},
                           {58, 0x7F80, 0},
                           {59, 0x7F40, 0},
                           {59, 0x7F40, 0},
                           {59, 0x7F40, 0},
                           {56, 0x7E40, 0},
                           {56, 0x7E40, 0},
                           {56, 0x7E40, 0},
                           {56, 0x7E40, 0}})},
        {0x721AD4, Words({K2Burst21_Init, K2_Drift, K2_Unlink, K2Burst21_Looks})},
        {0x721AE4, Words({K2Splash19_Init, K2Splash19_Rise, K2Splash19_Spread})},
        {0x721AF0, Words({K2Drop_Init, K2Drop_Fall, K2_Unlink})},
        {0x721AFC, Words({K2Drop_Init, K2Lone_Move, K2Lone_End})},
        {0x721B08, Looks({{2, 3, 2, 0x681EB8},
                          {2, 2, 2, 0x681EB8},
                          {0, 0, 0, 0},
                          {2, 1, 1, 0x5E0030},
                          {2, 1, 0, 0x5E0038},
                          {2, 1, 0, 0x5E0090},
                          {2, 1, 0, 0x5E0148},
                          {2, 1, 0, 0x5E0270},
                          {2, 1, 0, 0x5E01E0},
                          {2, 1, 0, 0x5E0220}})},
        {0x721B58, Words({K2Thing0_Init, K2Thing0_Move, K2_Unlink, 0})},
        {0x721B68, Bursts({{58, 0x7F80, 0},
                           {58, 0x7F80, 0},
                           {59, 0x7F40, 0},
                           {59, 0x7F40, 0},
                           {59, 0x7F40, 0},
                           {58, 0x7F80, 0},
                           {58, 0x7F80, 0},
                           {58, 0x7F80, 0},
                           {58, 0x7F80, 0}})},
        {0x721BD4, Words({K2Burst6_Init, K2_Drift, K2_Unlink, K2Burst6_Looks, 0})},
        {0x721BE8, Bursts({{58, 0x7F80, 0},
                           {59, 0x7F80, 0},
                           {58, 0x7F80, 0},
                           {59, 0x7F80, 0},
                           {59, 0x7F81, 0},
                           {42, 0x7F41, 0},
                           {59, 0x7F80, 0x682410},
                           {58, 0x7F80, 0},
                           {58, 0x7F80, 0}})},
        {0x721C54, Words({K2Burst7_Init, K2_Drift, K2_Unlink, K2Burst7_Looks, 0})},
        {0x721C68, EndOnly(640)},
        {0x721EE8, Looks({{0, 0, 0, 0},
                          {0, 0, 0, 0},
                          {0, 0, 0, 0},
                          {2, 1, 1, 0x5E0090},
                          {2, 1, 1, 0x5E00F8},
                          {0, 0, 0, 0x5E02B8},
                          {0, 0, 0, 0x5E02C8},
                          {0, 0, 0, 0x5E02D8},
                          {0, 0, 0, 0x5E02E0},
                          {0, 0, 0, 0x5E02E8},
                          {0, 0, 0, 0x5E02F0},
                          {0, 0, 0, 0x5E02F8},
                          {0, 0, 0, 0x5E0300}})},
        {0x721F50, Words({K2Thing8_Init, K2Thing8_Move, K2_Unlink})},
    };
    for (const Row& r : rows) {
        // The buffer takes its size from the expected bytes, so a mismatch is always one of
        // content. A failing row does not stop the later ones from being checked.
        std::vector<u8> got(r.bytes.size());
        g_read(r.at, got.data(), static_cast<u32>(got.size()));
        EXPECT_EQ(got, r.bytes) << std::hex << r.at;
    }
    // With the spawners' tables the rows tile 0x721740..0x721F5C: every byte
    // of it belongs to one chunk of the image.
    std::vector<bool> covered(0x721F5C - 0x721740, false);
    for (const ImageChunk& c : Image_Chunks())
        for (u32 k = 0; k < c.length; ++k) {
            // The sum is made in 64 bits so that a chunk near the top of the 32-bit address space
            // cannot wrap round into the tested range.
            const u64 a = u64{c.addr} + k;
            if (a >= 0x721740 && a < 0x721F5C) covered[a - 0x721740] = true;
        }
    // The addition binds tighter than the shift, so the message prints the address of the
    // uncovered byte.
    for (u32 k = 0; k < covered.size(); ++k) EXPECT_TRUE(covered[k]) << std::hex << 0x721740 + k;
}

// Every type these kinds serve reaches a written routine in each area that
// lists it.
TEST_F(KindsImageTest, EveryTypeReachesAWrittenRoutine) {
    using namespace rid;
    // The index is the area number. A call through a pointer cannot use a default argument, which
    // is why the loop passes 0 itself.
    u32 (*const set[10])(u32) = {::Area0_SetTables, ::Area1_SetTables, ::Area2_SetTables, ::Area3_SetTables,
                                 ::Area4_SetTables, ::Area5_SetTables, ::Area6_SetTables, ::Area7_SetTables,
                                 ::Area8_SetTables, ::Area9_SetTables};
    const std::vector<u32> ours = {K2_EShot,  K2_PShot,    K2_Flare,  K2_Puff,    K2_Glow,    K2_Lone,
                                   K2_Sparks, K2_Swing,    K2_Fume,   K2_Flare17, K2_Burst21, K2_Burst6,
                                   K2_Burst7, K2_Splash19, K2_Drops8, K2_Drops9,  K2_Thing0,  K2_Thing8};
    std::vector<u32> seen;
    for (u32 area = 0; area < 10; ++area) {
        // Must come before the lookups, since the same type number can lead to a different routine
        // once another area's tables are in place.
        set[area](0);
        for (i32 type = 0; type < 32; ++type) {
            const u32 id = Kind_Routine(KindTable::EffectObjects, type);
            // Ids outside the list belong to other kinds and are passed over, whether or not they
            // have a routine.
            if (std::find(ours.begin(), ours.end(), id) == ours.end()) continue;
            EXPECT_NE(Routine_Find(id), nullptr) << "area " << area << " type " << type;
            seen.push_back(id);
        }
    }
    // Keeps the check above from passing by finding nothing: an id that no area lists would never
    // have been looked up, so each must have been seen at least once. Repeats from several areas
    // do no harm.
    for (u32 id : ours) EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << std::hex << id;
}

}  // namespace
