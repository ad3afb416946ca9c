// Where a host code address lies, told the same way in every run of the same
// program: its offset from the start of the loaded image (the executable or
// a library) that holds it. Address-space randomisation moves the image,
// never the offset, so dumps of identical runs stay identical.
#pragma once
#include <cstdint>

// The offset of `address` within the image that holds it; 0 for a null
// address or one that no loaded image holds.
uint64_t Code_ImageOffset(const void* address) noexcept;
