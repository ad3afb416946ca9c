// A ScriptBlock assembler for tests: the 28-byte header, the subroutine
// table, byte code with labels, a data area and the globals, resolved for a
// load address.
//
//   ScriptAsm a;
//   a.Sub(0);                                  // subroutine 0 starts here
//   ScriptAsm::Label loop = a.Here();
//   a.Load(0, Global(2)).Arith(kOpAdd, 0, Imm(1)).Store(0, Global(2));
//   a.Wait(1);                                 // push 1, op 0x10, drop 1
//   a.Branch(0, loop);
//   a.Sub(1).GameOp(0x44, {slot, kind, p0, p1, p2, p3, p4, p5}, true);
//   std::vector<u8> bytes = a.Build(0x5E1000);
//
// Every instruction form has its exact bytes (see script_ops_core.cpp). An
// operand that does not fit its field (a register byte, an i16, a label too
// far for a branch) fails the test at assembly (ScriptAsm_Fail). Values of a
// game op's argument list that do not fit a Push immediate are kept as
// constant globals and pushed from there; data addresses are resolved the
// same way once the load address is known.
#pragma once
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "guest/types.h"

// Called for every assembly error; the tests' version fails the running test.
void ScriptAsm_Fail(const std::string& what);

// Operand types of Load, Store, Arith, Push and Pop.
struct ScriptOperand {
    u8 type;
    i32 n;
};
inline ScriptOperand Reg(i32 n) { return {1, n}; }     // register r[n]
inline ScriptOperand Slot(i32 n) { return {2, n}; }    // stack slot sp + 4n
inline ScriptOperand Global(i32 n) { return {6, n}; }  // global variable n
inline ScriptOperand Imm(i32 v) { return {0, v}; }     // the value (as a source)
inline ScriptOperand RawOperand(u8 type, i32 n) { return {type, n}; }

// Operators of Arith (op 0x03).
enum ScriptOperator : u8 {
    kOpAdd = 0,
    kOpSub = 1,
    kOpMul = 2,
    kOpDiv = 3,
    kOpMod = 4,
    kOpOr = 5,
    kOpAnd = 6,
    kOpXor = 7,
    kOpNot = 8,
    kOpShl = 9,
    kOpSar = 10,
    kOpShl2 = 11,
    kOpSar2 = 12,
    kOpGt = 13,
    kOpLt = 14,
    kOpGe = 15,
    kOpLe = 16,
    kOpEq = 17,
    kOpNe = 18,
    kOpIsZero = 19,
    kOpInc = 20,
    kOpDec = 21,
    kOpSame = 22,
    kOpSame2 = 23,
    kOpEither = 24,
    kOpBoth = 25,
};
inline constexpr u8 kArithSp = 0xFF;  // Arith's destination byte for sp

// Branch conditions: the condition bit numbers of a value test.
enum ScriptCond : u8 {
    kCondAlways = 0,
    kCondEq0 = 1,
    kCondGt0 = 2,
    kCondGe0 = 3,
    kCondLt0 = 4,
    kCondLe0 = 5,
    kCondNe0 = 6,
};

// The pools of the header (bytes +2..+9) and the thread count (+0xB), in
// records; the header stores them as the room set-up reads them.
struct ScriptPools {
    u32 objects = 4;              // byte +2 = objects - 1 (1..256)
    u8 creature_floor = 1;        // byte +3
    u32 effect_objects = 8;       // byte +4 (0..255)
    u8 front_effects = 0;         // byte +5
    u32 stage_effects = 4;        // byte +6 = stage effects - 1 (1..256)
    u8 script_stage_effects = 0;  // byte +7
    u32 obj_effects = 16;         // byte +8 = object effects - 12 (12..267)
    u8 obj_eff_reserve = 0;       // byte +9
    u32 threads = 10;             // byte +0xB (0..255)
};

class ScriptAsm {
   public:
    struct Label {
        int id = -1;
    };
    // A piece of the data area.
    struct Data {
        int id = -1;
    };
    // A game op argument: a value, an operand pushed as it is, or the guest
    // address of a data piece.
    using Arg = std::variant<i32, ScriptOperand, Data>;

    ScriptPools pools;

    // ---- Layout ----
    Label NewLabel();
    ScriptAsm& Bind(Label l);  // the label is the next instruction
    Label Here();              // a new label bound here
    ScriptAsm& Sub(i32 n);     // subroutine n starts here
    // Table entry n holds `offset` (from the table) instead of a code position.
    ScriptAsm& SubEntry(i32 n, u32 offset);
    // Globals 0..count-1 exist (0 until set); constants come after them.
    ScriptAsm& Globals(u32 count);
    // Global n (0-based) holds v.
    ScriptAsm& SetGlobal(i32 n, i32 v);
    // Global n holds the guest address of a data piece.
    ScriptAsm& SetGlobalAddr(i32 n, Data d);
    // The globals offset of the header (+0xC) is `offset` instead of the globals' place.
    ScriptAsm& GlobalsOffset(u32 offset);
    // Header byte `at` is v, over the pools.
    ScriptAsm& HeaderByte(u32 at, u8 v);
    // Bytes in the data area (4-aligned); texts get their terminating zero with DataText.
    Data AddData(const std::vector<u8>& bytes);
    Data DataText(const std::string& s);
    // The u32 at `at` in piece d holds the guest address of piece e (+ add).
    ScriptAsm& DataAddr(Data d, u32 at, Data e, u32 add = 0);

    // ---- Instructions ----
    ScriptAsm& Nop(u8 op = 0x00);
    ScriptAsm& Load(u32 reg, ScriptOperand src);
    ScriptAsm& Store(u32 reg, ScriptOperand dst);
    ScriptAsm& Arith(u32 op, u32 reg, ScriptOperand src);  // reg kArithSp: sp
    ScriptAsm& Drop(i32 k);                                // Arith 0, sp, k: drops k values
    ScriptAsm& Return();
    ScriptAsm& Push(ScriptOperand src);
    ScriptAsm& Pop(ScriptOperand dst);
    ScriptAsm& Branch(u32 cond, Label to);
    ScriptAsm& BranchBy(u32 cond, i32 displacement);  // from the branch's own opcode
    ScriptAsm& Call(i32 sub);
    ScriptAsm& Op(u32 code);  // a 2-byte op, its second byte 0
    ScriptAsm& Bytes(std::initializer_list<u8> bytes);
    // Pushes args in order (sN first, s0 last), emits op `code`, and with
    // `drop` removes the arguments after it.
    ScriptAsm& GameOp(u32 code, std::initializer_list<Arg> args, bool drop = false);
    ScriptAsm& PushArg(const Arg& a);

    // The interpreter's stack ops, each with its arguments dropped after it.
    ScriptAsm& Wait(i32 frames) { return GameOp(0x10, {frames}, true); }
    ScriptAsm& ThreadStart(i32 thread, i32 sub) { return GameOp(0x15, {thread, sub}, true); }
    ScriptAsm& ThreadKill(i32 thread) { return GameOp(0x16, {thread}, true); }
    ScriptAsm& ThreadPause(i32 thread) { return GameOp(0x17, {thread}, true); }
    ScriptAsm& ThreadResume(i32 thread) { return GameOp(0x18, {thread}, true); }
    ScriptAsm& ThreadGoto(i32 sub) { return GameOp(0x19, {sub}, true); }
    ScriptAsm& FlagSet(i32 g, i32 b, i32 v) { return GameOp(0x1C, {g, b, v}, true); }
    // The flag test keeps its two arguments: a drop is an Arith, whose value
    // test would overwrite the condition bits the test just set.
    ScriptAsm& FlagCheck(i32 g, i32 b) { return GameOp(0x1D, {g, b}, false); }
    ScriptAsm& SetSkip(i32 sub) { return GameOp(0x22, {sub}, true); }
    ScriptAsm& WaitFlag(i32 g, i32 b, i32 want) { return GameOp(0x28, {g, b, want}, true); }
    ScriptAsm& WaitFrame(i32 frame) { return GameOp(0x2A, {frame}, true); }
    ScriptAsm& Random() { return Op(0x48); }

    // ---- Results ----
    // The whole block for load address `load`.
    std::vector<u8> Build(GuestAddr load);
    // After Build: where things landed.
    GuestAddr AddrOf(Label l) const;  // a label's guest address
    GuestAddr AddrOf(Data d) const;   // a data piece's guest address
    u32 TableOffset(Data d) const;    // its offset from the subroutine table
    GuestAddr TableAddr() const { return load_ + 28; }
    GuestAddr GlobalsAddr() const;
    u32 CodeSize() const { return static_cast<u32>(code_.size()); }

   private:
    struct Fix {
        u32 at;    // offset in the code of the i16
        u32 from;  // offset of the branch opcode
        int label;
    };
    struct GlobalValue {
        bool set = false;
        i32 value = 0;
        int data = -1;  // >= 0: the address of this data piece
    };
    struct DataFix {
        int piece;
        u32 at;
        int target;
        u32 add;
    };
    void Emit8(u32 v);
    void Emit16(i32 v);
    void EmitOperand(ScriptOperand o);
    i32 ConstantGlobal(i32 value, int data);

    std::vector<u8> code_;
    std::vector<i64> labels_;  // code offset, -1 unbound
    std::vector<Fix> fixes_;
    std::vector<i64> subs_;  // code offset, or -2 - table offset for SubEntry, -1 none
    std::vector<GlobalValue> globals_;
    std::vector<std::vector<u8>> data_;
    std::vector<DataFix> data_fixes_;
    std::vector<std::pair<u32, u8>> header_bytes_;
    bool globals_offset_set_ = false;
    u32 globals_offset_ = 0;

    // After Build.
    GuestAddr load_ = 0;
    u32 code_at_ = 0;  // offsets from the block start
    std::vector<u32> data_at_;
    u32 globals_at_ = 0;
};
