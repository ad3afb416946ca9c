// The room-script interpreter's guest records: the control block at
// 0x87FC20..0x87FCCB and the ScriptThread of each of the (at most 10) threads.
// The interpreter owns them; the room set-up writes the thread array's
// address, the message box writes the answer byte, the game opcodes read the
// frame counter and the save area, and the diagnostics list the threads.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

// One script thread: a small stack machine with four registers.
struct ScriptThread {
    GuestAddr pc;    // +0x00: the next instruction
    u32 stack[32];   // +0x04..+0x83: data-stack slots; the stack grows down from +0x80
    GuestAddr sp;    // +0x84: the top slot (thread + 0x80 at start, so a fresh top value is 0)
    i32 reg[4];      // +0x88: r0 to r3
    u16 wait;        // +0x98: frames left while waiting
    u8 unused9a;     // +0x9A
    u8 state;        // +0x9B: 0 ended (free), 1 running, 2 waiting; bit 7 paused
    u8 cond;         // +0x9C: condition bits of the last value test
    u8 depth;        // +0x9D: call depth
    u8 sel_kind;     // +0x9E: kind of the selected record
    i8 sel_index;    // +0x9F: index of the selected record
    u8 last_camera;  // +0xA0: last camera seen by the camera wait (0xFF at start)
    u8 unuseda1[3];  // +0xA1
};
static_assert(sizeof(ScriptThread) == 164);
static_assert(offsetof(ScriptThread, stack) == 0x04);
static_assert(offsetof(ScriptThread, sp) == 0x84);
static_assert(offsetof(ScriptThread, reg) == 0x88);
static_assert(offsetof(ScriptThread, wait) == 0x98);
static_assert(offsetof(ScriptThread, state) == 0x9B);
static_assert(offsetof(ScriptThread, cond) == 0x9C);
static_assert(offsetof(ScriptThread, depth) == 0x9D);
static_assert(offsetof(ScriptThread, sel_kind) == 0x9E);
static_assert(offsetof(ScriptThread, sel_index) == 0x9F);
static_assert(offsetof(ScriptThread, last_camera) == 0xA0);

// The control block (guest 0x87FC20).
struct ScriptControl {
    GuestAddr threads;  // 0x87FC20: the thread array (written by the room set-up)
    u8 unused24[0x1C];  // 0x87FC24..0x87FC3F: not touched by the interpreter
    GuestAddr globals;  // 0x87FC40: the global variables (i32 each)
    u8 request;         // 0x87FC44: 0 run, 1 skip the cut-scene, 2 start the skip subroutine
    u8 answer;          // 0x87FC45: answer of the last message box, 0xFF while none
    u8 unused46;        // 0x87FC46
    u8 skip_sub;        // 0x87FC47: subroutine thread 0 runs after a skip, 0xFF none
    u8 thread_count;    // 0x87FC48: thread count of the block header (room set-up; cleared at start)
    u8 unused49;        // 0x87FC49
    i16 frame;          // 0x87FC4A: script frame counter, +1 every interpreter frame
    u32 save[32];       // 0x87FC4C..0x87FCCB: flags words held by the creature-hold op
};
static_assert(sizeof(ScriptControl) == 0xAC);  // up to 0x87FCCC
static_assert(offsetof(ScriptControl, globals) == 0x20);
static_assert(offsetof(ScriptControl, request) == 0x24);
static_assert(offsetof(ScriptControl, answer) == 0x25);
static_assert(offsetof(ScriptControl, skip_sub) == 0x27);
static_assert(offsetof(ScriptControl, thread_count) == 0x28);
static_assert(offsetof(ScriptControl, frame) == 0x2A);
static_assert(offsetof(ScriptControl, save) == 0x2C);

#pragma pack(pop)

inline constexpr GuestAddr kScriptControl = 0x87FC20;
inline constexpr GuestAddr kScriptAnswer = 0x87FC45;        // the message answer byte
inline constexpr GuestAddr kScriptFrameCounter = 0x87FC4A;  // i16
inline constexpr GuestAddr kScriptBlockWord = 0x7598C0;     // u32: the current ScriptBlock header
inline constexpr GuestAddr kScriptRequestTable = 0x738DC0;  // 3 routine ids by request byte

inline constexpr u32 kScriptThreadMax = 10;  // threads the interpreter runs at most
inline constexpr u32 kScriptThreadSize = sizeof(ScriptThread);
inline constexpr u32 kScriptStackTop = 0x80;  // sp of a fresh thread, from the record

// Thread states.
inline constexpr u8 kThreadEnded = 0;
inline constexpr u8 kThreadRunning = 1;
inline constexpr u8 kThreadWaiting = 2;
inline constexpr u8 kThreadPaused = 0x80;  // OR-ed into the state

// Condition bits a value test writes.
inline constexpr u8 kCondZero = 0x2A;       // equal to 0: bits 1, 3, 5
inline constexpr u8 kCondAbove = 0x4C;      // above 0: bits 2, 3, 6
inline constexpr u8 kCondBelow = 0x70;      // below 0: bits 4, 5, 6
inline constexpr u8 kCondFlagSet = 0x40;    // the flag test: set
inline constexpr u8 kCondFlagClear = 0x02;  // and clear
