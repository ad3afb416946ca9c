// Fuzz target of the room background decoder: the input is the JPEG of a
// camera file, lying at the top of guest memory, decoded into the background
// plate. Nothing but the plate may change.
#include "fuzz/fuzz_guest.h"
#include "gfx/draw/jpeg_background.h"
#include "guest/loader.h"

namespace {
constexpr GuestAddr kPlateEnd = kPictureBuffer + kBgMaxWidth * kBgMaxHeight * 2;
}

// One guest machine for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzGuest_Start();
    FuzzGuest_Snapshot();
    return 0;
}

// Decodes one input as the game does and checks what it wrote.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const GuestAddr src = FuzzGuest_PlaceInput(data, size);
    Bg_DecodeJpeg(kPictureBuffer, src, static_cast<u32>(size), kBgModePixels15);
    FuzzGuest_Check("Bg_DecodeJpeg", {{kPictureBuffer, kPlateEnd}});
    FuzzGuest_Reset();
    return 0;
}
