// The ScriptBlock assembler of the tests.
#include "support/script_assembler.h"

#include <cstring>

namespace {

// Assembles a script block in memory: the instruction methods append bytes to one code buffer,
// while labels, subroutines, data pieces and globals are kept in side lists by number. Build then
// lays out header, subroutine table, code, data and globals in that order, and fills in what
// depends on the layout, such as branch displacements and data addresses. It also stores the load
// address and the section offsets, which the address queries at the end use, so those are
// meaningful only after Build. Misuse is reported through ScriptAsm_Fail.
constexpr u32 kHeaderSize = 28;

bool FitsI16(i64 v) { return v >= -32768 && v <= 32767; }
bool FitsU8(i64 v) { return v >= 0 && v <= 255; }
// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
u32 Align4(u32 v) { return (v + 3) & ~3u; }

void Put32(std::vector<u8>& b, u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

// The id is the index into labels_, and -1 there marks a label not bound yet, so a branch can name
// it before its target exists.
ScriptAsm::Label ScriptAsm::NewLabel() {
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size()) - 1};
}

ScriptAsm& ScriptAsm::Bind(Label l) {
    if (l.id < 0 || l.id >= static_cast<int>(labels_.size())) {
        ScriptAsm_Fail("script assembler: binding an unknown label");
        return *this;
    }
    if (labels_[l.id] >= 0) ScriptAsm_Fail("script assembler: label " + std::to_string(l.id) + " bound twice");
    // The label stands for the next byte to be emitted, as an offset into the code alone; Build
    // and AddrOf add where the code lies.
    labels_[l.id] = static_cast<i64>(code_.size());
    return *this;
}

ScriptAsm::Label ScriptAsm::Here() {
    Label l = NewLabel();
    Bind(l);
    return l;
}

ScriptAsm& ScriptAsm::Sub(i32 n) {
    if (n < 0 || n > 4095) {
        ScriptAsm_Fail("script assembler: subroutine number " + std::to_string(n) + " outside 0..4095");
        return *this;
    }
    // Numbers skipped over get -1, undefined, for which Build writes a table entry of 0.
    if (static_cast<size_t>(n) >= subs_.size()) subs_.resize(n + 1, -1);
    if (subs_[n] != -1) ScriptAsm_Fail("script assembler: subroutine " + std::to_string(n) + " defined twice");
    subs_[n] = static_cast<i64>(code_.size());
    return *this;
}

ScriptAsm& ScriptAsm::SubEntry(i32 n, u32 offset) {
    if (n < 0 || n > 4095) {
        ScriptAsm_Fail("script assembler: subroutine number " + std::to_string(n) + " outside 0..4095");
        return *this;
    }
    if (static_cast<size_t>(n) >= subs_.size()) subs_.resize(n + 1, -1);
    // One number holds three cases: 0 and up is a code offset, -1 is undefined, and -2 or less is
    // a literal table entry. Offset 100 is kept as -102, and Build gets it back as -2 - (-102). An
    // earlier definition of the number is replaced without a report.
    subs_[n] = -2 - static_cast<i64>(offset);
    return *this;
}

ScriptAsm& ScriptAsm::Globals(u32 count) {
    // Only grows. Reserving the numbers a script uses itself before any constants are pushed keeps
    // ConstantGlobal's slots behind them.
    if (globals_.size() < count) globals_.resize(count);
    return *this;
}

ScriptAsm& ScriptAsm::SetGlobal(i32 n, i32 v) {
    if (n < 0 || n > 65535) {
        ScriptAsm_Fail("script assembler: global " + std::to_string(n) + " outside 0..65535");
        return *this;
    }
    if (static_cast<size_t>(n) >= globals_.size()) globals_.resize(n + 1);
    // Slots taken by ConstantGlobal count as set too, so a number it has already handed out is
    // reported here.
    if (globals_[n].set) ScriptAsm_Fail("script assembler: global " + std::to_string(n) + " set twice");
    globals_[n] = GlobalValue{true, v, -1};
    return *this;
}

ScriptAsm& ScriptAsm::SetGlobalAddr(i32 n, Data d) {
    SetGlobal(n, 0);
    // SetGlobal has done the range and duplicate checks; the bounds test skips a number it
    // refused. The address itself is filled in by Build.
    if (n >= 0 && static_cast<size_t>(n) < globals_.size()) globals_[n].data = d.id;
    return *this;
}

// Changes only the offset word in the header; the globals stay where Build puts them.
ScriptAsm& ScriptAsm::GlobalsOffset(u32 offset) {
    globals_offset_set_ = true;
    globals_offset_ = offset;
    return *this;
}

ScriptAsm& ScriptAsm::HeaderByte(u32 at, u8 v) {
    if (at >= kHeaderSize) ScriptAsm_Fail("script assembler: header byte " + std::to_string(at) + " past the header");
    else header_bytes_.push_back({at, v});
    return *this;
}

ScriptAsm::Data ScriptAsm::AddData(const std::vector<u8>& bytes) {
    data_.push_back(bytes);
    return Data{static_cast<int>(data_.size()) - 1};
}

ScriptAsm::Data ScriptAsm::DataText(const std::string& s) {
    std::vector<u8> b(s.begin(), s.end());
    // The closing zero byte is part of the piece.
    b.push_back(0);
    return AddData(b);
}

// Makes the four bytes at offset at of piece d hold the guest address of piece e plus add. Only
// the place of the word is checked, not whether add stays inside e.
ScriptAsm& ScriptAsm::DataAddr(Data d, u32 at, Data e, u32 add) {
    if (d.id < 0 || d.id >= static_cast<int>(data_.size()) || e.id < 0 || e.id >= static_cast<int>(data_.size()) ||
        at + 4 > data_[d.id].size())
        ScriptAsm_Fail("script assembler: a data address outside its piece");
    else data_fixes_.push_back({d.id, at, e.id, add});
    return *this;
}

void ScriptAsm::Emit8(u32 v) { code_.push_back(static_cast<u8>(v)); }

// Low byte first, upper bits dropped: -2 becomes FE FF. Range checks are left to the callers.
void ScriptAsm::Emit16(i32 v) {
    const u16 u = static_cast<u16>(v);
    code_.push_back(static_cast<u8>(u));
    code_.push_back(static_cast<u8>(u >> 8));
}

void ScriptAsm::EmitOperand(ScriptOperand o) {
    if (!FitsI16(o.n))
        ScriptAsm_Fail("script assembler: operand " + std::to_string(o.n) + " of type " + std::to_string(o.type) +
                       " does not fit 16 bits");
    Emit16(o.n);
}

ScriptAsm& ScriptAsm::Nop(u8 op) {
    Emit8(op);
    Emit8(0);
    return *this;
}

// Six bytes: opcode, register, operand type, a zero byte and the 16-bit operand.
ScriptAsm& ScriptAsm::Load(u32 reg, ScriptOperand src) {
    if (!FitsU8(reg)) ScriptAsm_Fail("script assembler: register byte " + std::to_string(reg));
    Emit8(0x01);
    Emit8(reg);
    Emit8(src.type);
    Emit8(0);
    EmitOperand(src);
    return *this;
}

ScriptAsm& ScriptAsm::Store(u32 reg, ScriptOperand dst) {
    if (!FitsU8(reg)) ScriptAsm_Fail("script assembler: register byte " + std::to_string(reg));
    Emit8(0x02);
    Emit8(reg);
    Emit8(dst.type);
    Emit8(0);
    EmitOperand(dst);
    return *this;
}

// Also six bytes, but the operator takes a byte of its own, so there is no zero byte before the
// operand.
ScriptAsm& ScriptAsm::Arith(u32 op, u32 reg, ScriptOperand src) {
    if (!FitsU8(op)) ScriptAsm_Fail("script assembler: operator byte " + std::to_string(op));
    if (!FitsU8(reg)) ScriptAsm_Fail("script assembler: register byte " + std::to_string(reg));
    Emit8(0x03);
    Emit8(op);
    Emit8(reg);
    Emit8(src.type);
    EmitOperand(src);
    return *this;
}

// Takes k pushed values off by adding k to the stack pointer, as a six-byte Arith.
ScriptAsm& ScriptAsm::Drop(i32 k) { return Arith(kOpAdd, kArithSp, Imm(k)); }

ScriptAsm& ScriptAsm::Return() {
    // A single byte, with no zero byte after it, so the code that follows can start at an odd
    // offset.
    Emit8(0x04);
    return *this;
}

ScriptAsm& ScriptAsm::Push(ScriptOperand src) {
    Emit8(0x05);
    Emit8(src.type);
    EmitOperand(src);
    return *this;
}

ScriptAsm& ScriptAsm::Pop(ScriptOperand dst) {
    Emit8(0x06);
    Emit8(dst.type);
    EmitOperand(dst);
    return *this;
}

ScriptAsm& ScriptAsm::Branch(u32 cond, Label to) {
    if (!FitsU8(cond)) ScriptAsm_Fail("script assembler: condition byte " + std::to_string(cond));
    if (to.id < 0 || to.id >= static_cast<int>(labels_.size())) ScriptAsm_Fail("script assembler: unknown label");
    // The displacement counts from the opcode byte, not from the end of the instruction, so that
    // position is noted before anything is emitted.
    const u32 from = static_cast<u32>(code_.size());
    Emit8(0x07);
    Emit8(cond);
    // Two bytes are out by now, so the fix points at the placeholder. A branch at offset 10 to a
    // label at 24 gets 14 written to bytes 12 and 13.
    fixes_.push_back({static_cast<u32>(code_.size()), from, to.id});
    Emit16(0);
    return *this;
}

ScriptAsm& ScriptAsm::BranchBy(u32 cond, i32 displacement) {
    if (!FitsU8(cond)) ScriptAsm_Fail("script assembler: condition byte " + std::to_string(cond));
    if (!FitsI16(displacement))
        ScriptAsm_Fail("script assembler: displacement " + std::to_string(displacement) + " does not fit 16 bits");
    Emit8(0x07);
    Emit8(cond);
    // Written as given: no fix is recorded, so Build leaves it alone.
    Emit16(displacement);
    return *this;
}

ScriptAsm& ScriptAsm::Call(i32 sub) {
    // Only the 16-bit range is checked, so a call may come before its Sub or name a number that is
    // never defined.
    if (!FitsI16(sub)) ScriptAsm_Fail("script assembler: subroutine " + std::to_string(sub) + " does not fit 16 bits");
    Emit8(0x08);
    Emit8(0);
    Emit16(sub);
    return *this;
}

ScriptAsm& ScriptAsm::Op(u32 code) {
    if (!FitsU8(code)) ScriptAsm_Fail("script assembler: opcode " + std::to_string(code));
    Emit8(code);
    Emit8(0);
    return *this;
}

ScriptAsm& ScriptAsm::Bytes(std::initializer_list<u8> bytes) {
    // Raw bytes, unchecked; labels and subroutines bound later still count them.
    code_.insert(code_.end(), bytes.begin(), bytes.end());
    return *this;
}

i32 ScriptAsm::ConstantGlobal(i32 value, int data) {
    // Each call takes a new slot at the end, even for a value already stored.
    globals_.push_back(GlobalValue{true, value, data});
    return static_cast<i32>(globals_.size()) - 1;
}

ScriptAsm& ScriptAsm::PushArg(const Arg& a) {
    if (const i32* v = std::get_if<i32>(&a)) {
        // An operand has 16 bits: 1000 is pushed as an immediate, while 70000 goes into a global
        // of its own and is pushed from there.
        if (FitsI16(*v)) return Push(Imm(*v));
        return Push(Global(ConstantGlobal(*v, -1)));
    }
    if (const ScriptOperand* o = std::get_if<ScriptOperand>(&a)) return Push(*o);
    const Data d = std::get<Data>(a);
    if (d.id < 0 || d.id >= static_cast<int>(data_.size())) ScriptAsm_Fail("script assembler: unknown data piece");
    // The piece's address is known only in Build, so the push reads a global that Build fills with
    // it.
    return Push(Global(ConstantGlobal(0, d.id)));
}

ScriptAsm& ScriptAsm::GameOp(u32 code, std::initializer_list<Arg> args, bool drop) {
    // Arguments are pushed in the order given, the last one ending up on top. Three arguments with
    // drop make 12 + 2 + 6 = 20 bytes.
    for (const Arg& a : args) PushArg(a);
    Op(code);
    if (drop && args.size()) Drop(static_cast<i32>(args.size()));
    return *this;
}

// First fixes all offsets, then writes. The collected code is patched in a copy, so the same
// script can be built again for another address.
std::vector<u8> ScriptAsm::Build(GuestAddr load) {
    load_ = load;
    const u32 table = kHeaderSize;
    code_at_ = table + 4 * static_cast<u32>(subs_.size());
    // With 3 subroutines the code starts at 28 + 12 = 40; 10 bytes of code end at 50, so data
    // starts at 52. A 5-byte piece there puts the next at 60.
    u32 at = Align4(code_at_ + static_cast<u32>(code_.size()));
    data_at_.clear();
    for (const std::vector<u8>& d : data_) {
        data_at_.push_back(at);
        at = Align4(at + static_cast<u32>(d.size()));
    }
    globals_at_ = at;
    const u32 end = globals_at_ + 4 * static_cast<u32>(globals_.size());

    std::vector<u8> b(end, 0);
    // Header.
    const ScriptPools& p = pools;
    // The ranges are what one header byte can hold once the bias is taken off: objects and stage
    // effects are stored less 1 and object effects less 12, so 256 and 267 both become 255.
    if (p.objects < 1 || p.objects > 256) ScriptAsm_Fail("script assembler: objects outside 1..256");
    if (p.effect_objects > 255) ScriptAsm_Fail("script assembler: effect objects outside 0..255");
    if (p.stage_effects < 1 || p.stage_effects > 256) ScriptAsm_Fail("script assembler: stage effects outside 1..256");
    if (p.obj_effects < 12 || p.obj_effects > 267) ScriptAsm_Fail("script assembler: object effects outside 12..267");
    if (p.threads > 255) ScriptAsm_Fail("script assembler: threads outside 0..255");
    b[2] = static_cast<u8>(p.objects - 1);
    b[3] = p.creature_floor;
    b[4] = static_cast<u8>(p.effect_objects);
    b[5] = p.front_effects;
    b[6] = static_cast<u8>(p.stage_effects - 1);
    b[7] = p.script_stage_effects;
    b[8] = static_cast<u8>(p.obj_effects - 12);
    b[9] = p.obj_eff_reserve;
    b[0xB] = static_cast<u8>(p.threads);
    // Counted from the subroutine table, not from the block's start: globals at 60 give 32.
    Put32(b, 0xC, globals_offset_set_ ? globals_offset_ : globals_at_ - table);
    for (const auto& [off, v] : header_bytes_) b[off] = v;

    // Subroutine table.
    for (size_t n = 0; n < subs_.size(); ++n) {
        const i64 s = subs_[n];
        u32 entry = 0;
        // Also relative to the table, so a subroutine at the very start of the code gets the
        // table's size, 12 for 3 entries. A real one is therefore never 0, the entry of an
        // undefined number.
        if (s >= 0) entry = code_at_ + static_cast<u32>(s) - table;
        else if (s <= -2) entry = static_cast<u32>(-2 - s);
        Put32(b, table + 4 * static_cast<u32>(n), entry);
    }
    // Code with its branch displacements.
    std::vector<u8> code = code_;
    for (const Fix& f : fixes_) {
        const i64 to = labels_[f.label];
        if (to < 0) {
            ScriptAsm_Fail("script assembler: label " + std::to_string(f.label) + " never bound");
            // The placeholder 0 stays in the code for this branch.
            continue;
        }
        const i64 d = to - static_cast<i64>(f.from);
        if (!FitsI16(d)) ScriptAsm_Fail("script assembler: branch of " + std::to_string(d) + " bytes is too far");
        const u16 u = static_cast<u16>(d);
        code[f.at] = static_cast<u8>(u);
        code[f.at + 1] = static_cast<u8>(u >> 8);
    }
    if (!code.empty()) std::memcpy(b.data() + code_at_, code.data(), code.size());
    // Data and globals.
    for (size_t i = 0; i < data_.size(); ++i)
        if (!data_[i].empty()) std::memcpy(b.data() + data_at_[i], data_[i].data(), data_[i].size());
    // Has to follow the copying of the pieces, which would overwrite these words. They are
    // absolute guest addresses, hence the load address.
    for (const DataFix& f : data_fixes_) Put32(b, data_at_[f.piece] + f.at, load + data_at_[f.target] + f.add);
    for (size_t n = 0; n < globals_.size(); ++n) {
        const GlobalValue& g = globals_[n];
        // A data piece takes precedence over the plain value.
        const u32 v = g.data >= 0 ? load + data_at_[g.data] : static_cast<u32>(g.value);
        Put32(b, globals_at_ + 4 * static_cast<u32>(n), v);
    }
    return b;
}

GuestAddr ScriptAsm::AddrOf(Label l) const {
    if (l.id < 0 || l.id >= static_cast<int>(labels_.size()) || labels_[l.id] < 0) {
        ScriptAsm_Fail("script assembler: address of an unbound label");
        return 0;
    }
    // The label's offset is known once it is bound, but load_ and code_at_ come from the last
    // Build.
    return load_ + code_at_ + static_cast<u32>(labels_[l.id]);
}

// TableOffset counts from behind the header, so the header's size is added back.
GuestAddr ScriptAsm::AddrOf(Data d) const { return load_ + TableOffset(d) + kHeaderSize; }

u32 ScriptAsm::TableOffset(Data d) const {
    // data_at_ is filled by Build, so a piece added since the last build is reported as unknown
    // too.
    if (d.id < 0 || d.id >= static_cast<int>(data_at_.size())) {
        ScriptAsm_Fail("script assembler: offset of an unknown data piece (build first)");
        return 0;
    }
    return data_at_[d.id] - kHeaderSize;
}

// The real place of the globals, even when GlobalsOffset put another offset in the header.
GuestAddr ScriptAsm::GlobalsAddr() const { return load_ + globals_at_; }
