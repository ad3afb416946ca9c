// A room for the game opcodes of the script: the script fixture's pools, a
// thread 0 that first waits one frame (so a test can look at the world just
// before the opcodes run), and helpers to read the results it stores.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/script_control.h"
#include "support/script_machine.h"
#include "world/script.h"

namespace script_ops_test {

// Test records that lie in no pool and no game table.
inline constexpr GuestAddr kFree = 0x620000;

class ScriptOps : public ScriptTest {
   protected:
    void SetUp() override {
        ScriptTest::SetUp();
        a.pools.objects = 8;
        a.Globals(8);
        a.Sub(0).Wait(1);
    }
    // Installs the script and runs the first frame (thread 0 waits there).
    void Begin() { Start(); }
    // One more interpreter frame.
    void Frame() { Script_Tick(); }
    // Installs, runs the waiting frame and then the frame with the opcodes.
    void Run() {
        Begin();
        Frame();
    }
    i32 G(u32 n) const { return g_i32(a.GlobalsAddr() + 4 * n); }
    GuestAddr Obj(u32 n) const { return pools.objects + n * kObjectSize; }
    GuestAddr ObjEff(u32 n) const { return pools.obj_effects + n * 112; }  // from the pool's start
    GuestAddr Effect(u32 n) const { return pools.effect_objects + n * 172; }
    GuestAddr StageEff(u32 n) const { return pools.stage_effects + n * 52; }
    // The thread's program counter relative to the start of subroutine 0's code.
    u8 State0() const { return T(0).state; }
};

// Stderr of a block of code.
template <class F>
std::string StderrOf(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The bytes of a guest range.
inline std::vector<u8> Bytes(GuestAddr a, u32 n) {
    std::vector<u8> v(n);
    g_read(a, v.data(), n);
    return v;
}

}  // namespace script_ops_test
