// The walker on the recording host: a fresh device, packets built in a packet
// area and chained into one list, and a device table that logs every state
// the walker sets before the device stores it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/device/fog.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/walker.h"
#include "guest/memory.h"
#include "support/guest_machine.h"
#include "support/recording_host_gfx.h"

namespace walktest {

inline constexpr GuestAddr kListStart = 0x600000;  // a pure link to the first packet
inline constexpr GuestAddr kPackets = 0x550000;

// One state the walker set: render state (stage -1) or texture-stage state.
struct SetState {
    i32 stage;
    u32 state;
    u32 value;
    bool operator==(const SetState&) const = default;
};

inline std::vector<SetState>* g_state_log = nullptr;

inline u32 LogRenderState(u32 state, u32 value) {
    if (g_state_log != nullptr) g_state_log->push_back({-1, state, value});
    return Dev_DeviceOps()->set_render_state(state, value);
}
inline u32 LogStageState(u32 stage, u32 state, u32 value) {
    if (g_state_log != nullptr) g_state_log->push_back({static_cast<i32>(stage), state, value});
    return Dev_DeviceOps()->set_texture_stage_state(stage, state, value);
}

class WalkerTest : public ::testing::Test {
   public:
    void SetUp() override {
        FreshGuest();
        Gfx_Start(rec.ops(), 640, 480);
        g_set_u8(kWalkerOnDisplay, 1);
        logging_ops = *Dev_DeviceOps();
        logging_ops.set_render_state = LogRenderState;
        logging_ops.set_texture_stage_state = LogStageState;
        Dev_SetTable(&logging_ops);
        g_state_log = &states;
        rec.calls.clear();
        next = kPackets;
    }
    void TearDown() override { g_state_log = nullptr; }

    // Places a packet record in the packet area; its link is set by Walk.
    template <typename T>
    GuestAddr Put(const T& packet) {
        const GuestAddr at = next;
        g_write(at, &packet, sizeof packet);
        next += (sizeof packet + 15) & ~15u;
        return at;
    }

    // Chains the packets (in order) behind the list start and walks the list.
    void Walk(const std::vector<GuestAddr>& packets) {
        GuestAddr prev = kListStart;
        g_set_u32(kListStart, kOtEndNode);
        for (GuestAddr p : packets) {
            g_set_u32(prev, (g_u32(prev) & 0xFF000000u) | p);
            g_set_u32(p, kLinkPrim | kOtEndNode);
            prev = p;
        }
        states.clear();
        rec.calls.clear();
        OtDraw(kListStart);
    }

    std::vector<const RecordedHostCall*> Draws() const { return rec.Of(HostCall::Draw); }

    // The render states set by the last walk with this number, in order.
    std::vector<u32> Set(u32 state) const {
        std::vector<u32> out;
        for (const SetState& s : states)
            if (s.stage < 0 && s.state == state) out.push_back(s.value);
        return out;
    }

    RecordingHostGfx rec;
    DeviceOps logging_ops{};
    std::vector<SetState> states;
    GuestAddr next = kPackets;
};

// ---- packet makers -------------------------------------------------------------

inline PrimHead Head(u8 code, u8 r = 0x40, u8 g = 0x80, u8 b = 0xFF) { return PrimHead{0, r, g, b, code}; }
inline PacketXyz Xyz(f32 x, f32 y, f32 z = 0.5f) { return PacketXyz{x, y, z}; }

// Texel-table entry t, as the walker uses it.
inline f32 Texel(u32 t) { return static_cast<f32>(t / 256.0 + 0.002); }

// Draw-state fields the walker chooses, for comparison.
struct Picked {
    u8 depth_test, depth_write, depth_func;
    u8 src_blend, dst_blend;
    u8 flat, fog;
};
inline Picked PickedOf(const HostDrawState& s) {
    return {s.depth_test, s.depth_write, s.depth_func, s.src_blend, s.dst_blend, s.flat, s.fog};
}
inline bool operator==(const Picked& a, const Picked& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline std::ostream& operator<<(std::ostream& o, const Picked& p) {
    return o << "{depth " << +p.depth_test << "/" << +p.depth_write << "/" << +p.depth_func << " blend " << +p.src_blend
             << "/" << +p.dst_blend << " flat " << +p.flat << " fog " << +p.fog << "}";
}

}  // namespace walktest
