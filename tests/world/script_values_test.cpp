// The interpreter's arithmetic, operands, data stack, value test and branches.
#include <gtest/gtest.h>

#include <climits>

#include "guest/flags.h"
#include "guest/memory.h"
#include "support/script_machine.h"
#include "world/script.h"

namespace {

struct BinCase {
    u32 op;
    i32 a, b, want;
};

// Every operator, shift counts 31/32/33, the signed comparisons at the
// extremes, and the decided divisions (nothing traps).
const BinCase kBinCases[] = {
    {0, 5, 3, 8},
    {0, INT_MAX, 1, INT_MIN},
    {1, 5, 3, 2},
    {1, INT_MIN, 1, INT_MAX},
    {2, -4, 3, -12},
    {2, 0x10000, 0x10000, 0},
    {3, 7, 2, 3},
    {3, -7, 2, -3},
    {3, 7, 0, 0},
    {3, INT_MIN, -1, INT_MIN},
    {3, INT_MIN, 1, INT_MIN},
    {4, 7, 3, 1},
    {4, -7, 3, -1},
    {4, 7, 0, 0},
    {4, INT_MIN, -1, 0},
    {4, 7, -1, 0},
    {5, 0xF0, 0x0F, 0xFF},
    {6, 0xF0, 0x3C, 0x30},
    {7, 0xFF, 0x0F, 0xF0},
    {8, 5, 99, ~5},
    {9, 1, 31, INT_MIN},
    {9, 1, 32, 1},
    {9, 1, 33, 2},
    {11, 3, 33, 6},
    {10, -8, 1, -4},
    {10, INT_MIN, 31, -1},
    {10, -8, 32, -8},
    {10, -8, 33, -4},
    {12, 0x40000000, 31, 0},
    {12, -1, 33, -1},
    {13, INT_MAX, INT_MIN, 1},
    {13, INT_MIN, INT_MAX, 0},
    {13, -1, 0, 0},
    {13, 4, 4, 0},
    {14, -1, 0, 1},
    {14, INT_MIN, INT_MAX, 1},
    {14, INT_MAX, INT_MIN, 0},
    {15, 5, 5, 1},
    {15, -1, 0, 0},
    {15, INT_MAX, INT_MIN, 1},
    {16, 5, 5, 1},
    {16, 0, -1, 0},
    {16, INT_MIN, INT_MAX, 1},
    {17, 5, 5, 1},
    {17, 5, 6, 0},
    {18, 5, 6, 1},
    {18, -2, -2, 0},
    {19, 0, 7, 1},
    {19, 3, 0, 0},
    {20, INT_MAX, 0, INT_MIN},
    {21, INT_MIN, 0, INT_MAX},
    {22, 9, 4, 9},
    {23, 9, 4, 9},
    {24, 0, 0, 0},
    {24, 0, -4, 1},
    {25, 1, 0, 0},
    {25, 0, 1, 0},
    {25, 3, -2, 1},
    {26, 9, 4, 9},
    {255, -9, 4, -9},
};

TEST(ScriptBinOp, EveryOperator) {
    for (const BinCase& c : kBinCases)
        EXPECT_EQ(Script_BinOp(c.a, c.b, c.op), c.want) << "op " << c.op << " a " << c.a << " b " << c.b;
}

class ScriptValues : public ScriptTest {
   protected:
    i32 G(u32 n) const { return g_i32(a.GlobalsAddr() + 4 * n); }
    u32 Sp0() const { return T(0).sp - ThreadAddr(0); }  // sp of thread 0 from its record
};

// Sources: register, stack slot, global, and every other type as the value.
TEST_F(ScriptValues, LoadFromEveryOperandType) {
    a.Globals(8).SetGlobal(3, -123456);
    a.Sub(0);
    a.Load(1, Imm(-5)).Store(1, Global(0));  // immediate, sign-extended
    a.Load(2, Reg(1)).Store(2, Global(1));   // register
    a.Push(Imm(11)).Push(Imm(22));
    a.Load(0, Slot(0)).Store(0, Global(2));            // top slot
    a.Load(0, Slot(1)).Store(0, Global(4));            // the one below
    a.Load(0, Global(3)).Store(0, Global(5));          // global
    a.Load(0, RawOperand(7, 42)).Store(0, Global(6));  // any other type: the value
    a.Load(0, RawOperand(3, -1)).Store(0, Global(7));
    a.Return();
    Start();
    EXPECT_EQ(G(0), -5);
    EXPECT_EQ(G(1), -5);
    EXPECT_EQ(G(2), 22);
    EXPECT_EQ(G(4), 11);
    EXPECT_EQ(G(5), -123456);
    EXPECT_EQ(G(6), 42);
    EXPECT_EQ(G(7), -1);
    EXPECT_EQ(T(0).state, kThreadEnded);
}

// Destinations: register, stack slot, global; other types write nothing.
TEST_F(ScriptValues, StoreToEveryOperandType) {
    a.Globals(4);
    a.Sub(0);
    a.Push(Imm(1)).Push(Imm(2));
    a.Load(0, Imm(77));
    a.Store(0, Reg(3)).Store(0, Slot(1)).Store(0, Global(2));
    a.Load(0, Imm(-9)).Store(0, RawOperand(0, 0)).Store(0, RawOperand(5, 1));
    a.Wait(100);
    Start();
    const ScriptThread& t = T(0);
    EXPECT_EQ(t.reg[3], 77);
    ASSERT_EQ(t.sp, ThreadAddr(0) + 0x80 - 12);  // two pushes and the wait's argument
    EXPECT_EQ(g_i32(t.sp + 4), 2);               // the top before the wait is unchanged
    EXPECT_EQ(g_i32(t.sp + 8), 77);              // the slot below it took the value
    EXPECT_EQ(G(2), 77);
    EXPECT_EQ(G(0), 0);
    EXPECT_EQ(G(1), 0);
    EXPECT_EQ(G(3), 0);
}

// Push reads its source before it moves sp, so Push of slot 0 copies the top.
TEST_F(ScriptValues, PushOfSlotZeroCopiesTheTop) {
    a.Sub(0).Push(Imm(7)).Push(Slot(0)).Push(Slot(2)).Wait(100);
    Start();
    const ScriptThread& t = T(0);
    ASSERT_EQ(t.sp, ThreadAddr(0) + 0x80 - 16);  // three pushes and the wait's argument
    EXPECT_EQ(g_i32(t.sp + 12), 7);
    EXPECT_EQ(g_i32(t.sp + 8), 7);
    EXPECT_EQ(g_i32(t.sp + 4), 0);  // slot 2 before the third push: the fresh top value 0
}

// Pop's stack-slot destination counts from sp after the pop.
TEST_F(ScriptValues, PopIntoAStackSlot) {
    a.Globals(1);
    a.Sub(0).Push(Imm(11)).Push(Imm(22)).Push(Imm(33)).Pop(Slot(1)).Pop(Global(0)).Wait(100);
    Start();
    const ScriptThread& t = T(0);
    // 33 popped into the slot one below the new top (where 11 was), then 22 into global 0.
    EXPECT_EQ(G(0), 22);
    EXPECT_EQ(t.sp, ThreadAddr(0) + 0x80 - 8);  // pushes 3, pops 2, wait's push and drop
    EXPECT_EQ(g_i32(t.sp + 4 * 0), 100);        // Wait's argument, dropped after it resumes
    EXPECT_EQ(g_i32(t.sp + 4 * 1), 33);
}

// Arith on the stack pointer: sp = BinOp(sp, source x 4); the value test sees the new sp.
TEST_F(ScriptValues, ArithOnTheStackPointer) {
    a.Globals(2);
    a.Sub(0).Push(Imm(1)).Push(Imm(2)).Push(Imm(3));
    a.Arith(kOpAdd, kArithSp, Imm(2));  // drops two values
    a.Pop(Global(0));
    a.Arith(kOpSub, kArithSp, Imm(1));  // brings one back
    a.Pop(Global(1));
    a.Return();
    Start();
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(G(1), 1);
    EXPECT_EQ(T(0).cond, kCondAbove);  // Pop leaves the last test: sp - 4 is positive
}

TEST_F(ScriptValues, ArithOnRegistersWithEverySource) {
    a.Globals(4).SetGlobal(0, 1000);
    a.Sub(0);
    a.Load(1, Imm(6)).Arith(kOpMul, 1, Imm(7)).Store(1, Global(1));              // 42
    a.Push(Imm(5)).Arith(kOpSub, 1, Slot(0)).Store(1, Global(2));                // 37
    a.Arith(kOpAdd, 1, Global(0)).Arith(kOpDiv, 1, Reg(1)).Store(1, Global(3));  // 1037 / 1037
    a.Arith(kOpSub, 1, Imm(1));
    a.Return();
    Start();
    EXPECT_EQ(G(1), 42);
    EXPECT_EQ(G(2), 37);
    EXPECT_EQ(G(3), 1);
    EXPECT_EQ(T(0).reg[1], 0);
    EXPECT_EQ(T(0).cond, kCondZero);
}

// The value test, and branches on conditions 0..8, 31, 32, 33.
struct BranchCase {
    const char* what;
    i32 value;       // loaded into r0 (when flag < 0)
    int flag;        // -1: a value test; 0/1: op 0x1D on a clear/set flag
    u8 cond;         // the condition bits it leaves
    u32 taken_mask;  // bit c set: condition c branches (c = 0..8)
};

const BranchCase kBranchCases[] = {
    {"value -1", -1, -1, 0x70, 0b0'0111'0001}, {"value 0", 0, -1, 0x2A, 0b0'0010'1011},
    {"value 1", 1, -1, 0x4C, 0b0'0100'1101},   {"flag set", 0, 1, 0x40, 0b0'0100'0001},
    {"flag clear", 0, 0, 0x02, 0b0'0000'0011},
};

TEST_F(ScriptValues, ValueTestAndBranches) {
    const u32 kConds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 31, 32, 33};
    for (const BranchCase& c : kBranchCases)
        for (u32 cond : kConds) {
            FreshGuest();
            a = ScriptAsm{};
            a.Globals(1);
            a.Sub(0);
            if (c.flag < 0) {
                a.Load(0, Imm(c.value));
            } else {
                Flag_Set(2, 40, static_cast<u32>(c.flag));
                a.FlagCheck(2, 40);
            }
            ScriptAsm::Label yes = a.NewLabel();
            a.Branch(cond, yes);
            a.Load(1, Imm(2)).Store(1, Global(0)).Return();
            a.Bind(yes).Load(1, Imm(1)).Store(1, Global(0)).Return();
            Install();
            // The condition bits are checked before the branch runs.
            Script_Init();
            const u32 bit = cond == 33 ? 1 : (cond >= 8 ? 99 : cond);  // 33 acts as 1; 31, 32, 8 never branch
            const bool want = bit < 32 && ((c.taken_mask >> bit) & 1);
            EXPECT_EQ(G(0), want ? 1 : 2) << c.what << ", condition " << cond;
        }
}

TEST_F(ScriptValues, ConditionBitsOfEachTest) {
    for (const BranchCase& c : kBranchCases) {
        FreshGuest();
        a = ScriptAsm{};
        a.Sub(0);
        if (c.flag < 0) {
            a.Load(0, Imm(c.value));
        } else {
            Flag_Set(2, 40, static_cast<u32>(c.flag));
            a.FlagCheck(2, 40);
        }
        a.Push(Imm(1000)).Op(0x2A);  // wait for frame 1000: yields without a value test
        Start();
        EXPECT_EQ(T(0).cond, c.cond) << c.what;
        if (c.flag >= 0) {
            EXPECT_EQ(T(0).reg[0], c.flag) << c.what;
        }
    }
}

// Script_SetCond and the signed test at the extremes.
TEST(ScriptSetCond, SignedExtremes) {
    FreshGuest();
    const GuestAddr t = 0x1000000;
    const std::pair<i32, u8> cases[] = {{INT_MIN, 0x70}, {-1, 0x70}, {0, 0x2A}, {1, 0x4C}, {INT_MAX, 0x4C}};
    for (const auto& [v, want] : cases) {
        Script_SetCond(t, v);
        EXPECT_EQ(g_ref<ScriptThread>(t).cond, want) << v;
    }
}

// A branch counts its displacement from its own opcode, backwards too.
TEST_F(ScriptValues, BranchDisplacementFromItsOwnOpcode) {
    a.Globals(1);
    a.Sub(0);
    a.Load(0, Imm(3));
    ScriptAsm::Label top = a.Here();
    a.Load(1, Global(0)).Arith(kOpAdd, 1, Imm(1)).Store(1, Global(0));
    a.Arith(kOpSub, 0, Imm(1));
    a.Branch(kCondGt0, top);
    a.Return();
    Start();
    EXPECT_EQ(G(0), 3);
    // And a raw displacement: +4 skips nothing but itself, landing on the next instruction.
    FreshGuest();
    a = ScriptAsm{};
    a.Globals(1);
    a.Sub(0).BranchBy(0, 4).Load(0, Imm(5)).Store(0, Global(0)).Return();
    Start();
    EXPECT_EQ(G(0), 5);
}

}  // namespace
