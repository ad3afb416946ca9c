// The test support's script assembler: the exact bytes of every instruction
// form, the block layout, labels, data and constants, and its errors.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/script_assembler.h"

namespace {

// Assembles small scripts and compares the built block with bytes and offsets worked out by hand.
// Instructions are emitted into a subroutine, Build lays out header, subroutine table, code, data
// and globals for a load address, and the tests then read the result. CodeSize, TableOffset,
// AddrOf and GlobalsAddr are asked after Build, once the layout is settled. Offsets repeat
// throughout: the table starts at +28 and has 4 bytes per subroutine, so a block with just
// subroutine 0 has its code at +32.
constexpr GuestAddr kLoad = 0x5E1000;

// Copies the four bytes out, since a word at an arbitrary offset in a byte vector need not be
// aligned for a u32 read.
u32 Word(const std::vector<u8>& b, u32 at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The code of a one-subroutine block.
std::vector<u8> CodeOf(ScriptAsm& a) {
    // Build comes first because CodeSize is read after it. The 28 is the header and the 4 the
    // single table entry, so a script with a second subroutine would need a larger offset here.
    const std::vector<u8> b = a.Build(kLoad);
    const u32 code = 28 + 4;
    return {b.begin() + code, b.begin() + code + a.CodeSize()};
}

TEST(ScriptAssembler, InstructionBytes) {
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in emit.
    struct Case {
        const char* what;
        void (*emit)(ScriptAsm&);
        std::vector<u8> bytes;
    };
    // Operands are a mode byte, a zero byte and a signed little-endian 16-bit value. The modes
    // seen here are 0 immediate, 1 register, 2 slot and 6 global, so global -3 is 06 00 FD FF and
    // immediate 300 is 00 00 2C 01. Drop is an add to register byte 0xFF, the stack pointer, and
    // Wait is a push, op 0x10 and a drop of one slot.
    const Case cases[] = {
        {"nop", [](ScriptAsm& a) { a.Nop(); }, {0x00, 0x00}},
        {"load r2, global -3", [](ScriptAsm& a) { a.Load(2, Global(-3)); }, {0x01, 0x02, 0x06, 0x00, 0xFD, 0xFF}},
        {"store r1, slot 5", [](ScriptAsm& a) { a.Store(1, Slot(5)); }, {0x02, 0x01, 0x02, 0x00, 0x05, 0x00}},
        {"arith mul r3, 300", [](ScriptAsm& a) { a.Arith(kOpMul, 3, Imm(300)); }, {0x03, 0x02, 0x03, 0x00, 0x2C, 0x01}},
        {"drop 2", [](ScriptAsm& a) { a.Drop(2); }, {0x03, 0x00, 0xFF, 0x00, 0x02, 0x00}},
        {"return", [](ScriptAsm& a) { a.Return(); }, {0x04}},
        {"push r1", [](ScriptAsm& a) { a.Push(Reg(1)); }, {0x05, 0x01, 0x01, 0x00}},
        {"pop slot 0", [](ScriptAsm& a) { a.Pop(Slot(0)); }, {0x06, 0x02, 0x00, 0x00}},
        {"branch 5 by -8", [](ScriptAsm& a) { a.BranchBy(5, -8); }, {0x07, 0x05, 0xF8, 0xFF}},
        {"call 7", [](ScriptAsm& a) { a.Call(7); }, {0x08, 0x00, 0x07, 0x00}},
        {"op 0x10", [](ScriptAsm& a) { a.Op(0x10); }, {0x10, 0x00}},
        {"wait 3",
         [](ScriptAsm& a) { a.Wait(3); },
         {0x05, 0x00, 0x03, 0x00, 0x10, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x01, 0x00}},
        {"game op 0x44 (sN first)",
         [](ScriptAsm& a) {
             // No drop follows the opcode here; the caller asks for one with GameOp's third
             // argument, as the wide-argument test does.
             a.GameOp(0x44, {1, -2});
         },
         {0x05, 0x00, 0x01, 0x00, 0x05, 0x00, 0xFE, 0xFF, 0x44, 0x00}},
        {"raw bytes",
         [](ScriptAsm& a) {
             a.Bytes({0x60, 0x01, 0x02});
         },
         {0x60, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        // A new assembler per case, so that the code starts empty and its size is that of the one
        // instruction form.
        ScriptAsm a;
        a.Sub(0);
        c.emit(a);
        EXPECT_EQ(CodeOf(a), c.bytes) << c.what;
    }
}

// Header, table, code, data and globals, resolved for the load address.
TEST(ScriptAssembler, BlockLayout) {
    // Some header bytes hold a pool count less its reserved entries: 20 object effects are stored
    // as 8, because 12 are reserved. The 9 effect objects and 6 threads are stored as they are.
    ScriptAsm a;
    a.pools.objects = 5;
    a.pools.effect_objects = 9;
    a.pools.stage_effects = 3;
    a.pools.obj_effects = 20;
    a.pools.threads = 6;
    a.pools.creature_floor = 2;
    a.Globals(2).SetGlobal(1, 77);
    const ScriptAsm::Data text = a.DataText("HI");
    const ScriptAsm::Data rec = a.AddData(std::vector<u8>(8, 0));
    // Puts the address of text plus 1 into the word at offset 4 of rec, which Build can fill in
    // once the load address is known.
    a.DataAddr(rec, 4, text, 1);
    a.Sub(0).Nop();
    a.Sub(2).Return();
    const std::vector<u8> b = a.Build(kLoad);
    EXPECT_EQ(b[2], 4);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[4], 9);
    EXPECT_EQ(b[6], 2);
    EXPECT_EQ(b[8], 8);
    EXPECT_EQ(b[0xB], 6);
    // Table of three entries at +28, code after it.
    EXPECT_EQ(Word(b, 28), 12u);
    // Defining subroutines 0 and 2 still gives a table of three entries. Offsets count from the
    // table: 12 is the first byte after it, and 14 is past the two-byte Nop.
    EXPECT_EQ(Word(b, 28 + 4), 0u);  // subroutine 1 not defined
    EXPECT_EQ(Word(b, 28 + 8), 14u);
    EXPECT_EQ(b[28 + 12], 0x00);
    EXPECT_EQ(b[28 + 14], 0x04);
    // Data after the code (4-aligned), the globals after it; +0xC counts from the table.
    EXPECT_EQ(a.TableOffset(text), 16u);
    // The code ends at 12 + 2 + 1 = 15, which rounds up to 16 for the data.
    EXPECT_EQ(a.AddrOf(text), kLoad + 28 + 16);
    // Three bytes, to take in the terminating zero that DataText adds.
    EXPECT_EQ(std::memcmp(b.data() + 28 + 16, "HI", 3), 0);
    EXPECT_EQ(Word(b, 28 + a.TableOffset(rec) + 4), a.AddrOf(text) + 1);
    EXPECT_EQ(Word(b, 0xC), a.GlobalsAddr() - (kLoad + 28));
    EXPECT_EQ(Word(b, a.GlobalsAddr() - kLoad + 4), 77u);
    // Two globals of 4 bytes are the last thing in the block, hence the 8.
    EXPECT_EQ(b.size(), a.GlobalsAddr() - kLoad + 8);
}

// A label used before it is bound; backwards too.
TEST(ScriptAssembler, LabelsForwardAndBack) {
    ScriptAsm a;
    a.Sub(0);
    ScriptAsm::Label end = a.NewLabel();
    ScriptAsm::Label top = a.Here();
    // The displacement counts from the branch's own first byte, not from the instruction after it.
    // Forward that is 10 - 0 = 0x0A; the branch back is 0 - 6 = -6, or FA FF.
    a.Branch(kCondEq0, end);     // at +0
    a.Nop();                     // +4
    a.Branch(kCondAlways, top);  // +6
    a.Bind(end);                 // +10
    a.Return();
    const std::vector<u8> code = CodeOf(a);
    EXPECT_EQ(code, (std::vector<u8>{0x07, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x07, 0x00, 0xFA, 0xFF, 0x04}));
    EXPECT_EQ(a.AddrOf(end), kLoad + 28 + 4 + 10);
}

// Game op values too wide for a push immediate come from constant globals;
// data pieces are pushed as their guest address.
TEST(ScriptAssembler, WideArgumentsAndDataAddresses) {
    ScriptAsm a;
    // One global is declared, index 0, so the constants the assembler adds take 1 and 2 and leave
    // the script's own global alone.
    a.Globals(1);
    const ScriptAsm::Data d = a.DataText("X");
    // 0x5E2000 becomes global 1 and the address of d global 2, while the register is pushed
    // directly. The final true appends a drop of the three arguments, the last six bytes expected
    // below.
    a.Sub(0).GameOp(0x4F, {0x5E2000, d, Reg(2)}, true);
    const std::vector<u8> b = a.Build(kLoad);
    const std::vector<u8> code(b.begin() + 32, b.begin() + 32 + a.CodeSize());
    EXPECT_EQ(code, (std::vector<u8>{0x05, 0x06, 0x01, 0x00, 0x05, 0x06, 0x02, 0x00, 0x05, 0x01,
                                     0x02, 0x00, 0x4F, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x03, 0x00}));
    EXPECT_EQ(Word(b, a.GlobalsAddr() - kLoad + 4), 0x5E2000u);
    EXPECT_EQ(Word(b, a.GlobalsAddr() - kLoad + 8), a.AddrOf(d));
}

// An operand outside its field fails the test at assembly.
TEST(ScriptAssembler, OperandsOutsideTheirFieldFail) {
    // The macro passes if the statement raises exactly one non-fatal failure with this text. 40000
    // would fit an unsigned field, so this also fixes the operand as signed, with 32767 as its
    // largest value.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.Push(Imm(40000));
        },
        "does not fit 16 bits");
    // The register field is one byte, so 255 is the last value that can be written.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.Load(256, Imm(0));
        },
        "register byte 256");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.Call(-40000);
        },
        "does not fit 16 bits");
    // 20000 Nops of 2 bytes plus the 4-byte branch put the label 40004 bytes away, beyond the
    // 32767 a signed displacement can hold.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.Sub(0);
            ScriptAsm::Label far = a.NewLabel();
            a.Branch(0, far);
            for (int i = 0; i < 20000; ++i) a.Nop();
            a.Bind(far);
            a.Build(kLoad);
        },
        "too far");
    // The label is created but given no position, so the branch has nothing to be resolved to.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.Sub(0);
            a.Branch(0, a.NewLabel());
            a.Build(kLoad);
        },
        "never bound");
    // With 12 object effects reserved, a pool of 11 would leave a negative count for the header
    // byte.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptAsm a;
            a.pools.obj_effects = 11;
            a.Build(kLoad);
        },
        "object effects");
}

}  // namespace
