// Ordering tables: the end node every list of packets finishes at.
#include "guest/data_image.h"

namespace {
constexpr GuestAddr kEndNode = 0x73C04C;  // link word 0xFFFFFFFF: nothing follows
}

VSN_IMAGE_TABLES(gfx_ordering_table) { b.words(kEndNode, {0xFFFFFFFFu}); }
