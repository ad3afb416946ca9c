// The guest input words of both pads, built once per frame from the host
// pad words.
#include "world/input_frame.h"

#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"

namespace {

u16 g_host_pad[2] = {0, 0};

// The pad record of the frame: previous = held, held = raw, newly pressed
// = held and not previous, the rest zeroed.
void UpdateRecord(GuestAddr rec, GuestAddr raw) noexcept {
    PadRecord& r = g_ref<PadRecord>(rec);
    r.previous = r.held;
    r.held = g_u16(raw);
    r.pressed = static_cast<u16>(r.held & ~r.previous);
    for (u8& b : r.cleared) b = 0;
}

// The combined word of a pad: newly pressed against the held half of last
// frame's combined word; the old held half is kept as the previous word.
u16 UpdateCombined(GuestAddr both, GuestAddr previous, u16 held) noexcept {
    const u16 old_held = static_cast<u16>(g_u32(both));
    const u16 pressed = static_cast<u16>(held & ~old_held);
    g_set_u16(previous, old_held);
    g_set_u32(both, static_cast<u32>(pressed) << 16 | held);
    return pressed;
}

}  // namespace

// Takes the host pad words of this pass.
void Pad_SetHostWords(u16 pad1, u16 pad2) noexcept {
    g_host_pad[0] = pad1;
    g_host_pad[1] = pad2;
}

// Copies a host pad word into its pad's raw word.
void Pad_Store(u32 n) noexcept {
    if (n > 1) return;
    g_set_u16(kPadRaw1 + 36 * n, g_host_pad[n]);
}

// The frame's input words: lights first, then pad 1, pad 2 and the gating
// by flag (1,0).
u32 Input_Frame(u32) {
    // The lights first, called by their routine id.
    RoutineCall(rid::Lights_Run, 0);

    Pad_Store(0);
    UpdateRecord(kPadRecord1, kPadRaw1);
    Pad_Store(1);
    UpdateRecord(kPadRecord2, kPadRaw2);
    g_set_u16(kPad2HeldOn, g_ref<PadRecord>(kPadRecord2).held);

    const u16 held1 = g_ref<PadRecord>(kPadRecord1).held;
    g_set_u16(kPad1Held, held1);
    g_set_u16(kPad1Pressed, UpdateCombined(kPad1Both, kPad1Previous, held1));
    const u16 held2 = g_ref<PadRecord>(kPadRecord2).held;
    g_set_u16(kPad2PressedOn, UpdateCombined(kPad2Both, kPad2Previous, held2));

    if (Flag_Check(1, 0)) {            // input off
        g_set_u32(kPad2PressedOn, 0);  // one store: pad-2 and pad-1 newly pressed
        g_set_u16(kPad2HeldOn, 0);
        g_set_u16(kPad1HeldOn, 0);
    } else {
        g_set_u16(kPad1HeldOn, g_u16(kPad1Held));
        g_set_u16(kPad1PressedOn, g_u16(kPad1Pressed));
    }
    return 0;
}

VSN_ROUTINE_TABLE(host_input_frame, VSN_ROUTINE(Input_Frame));
