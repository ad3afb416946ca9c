// The video-mode list of the options screen and its guest records.
#include "frontend/video_modes.h"

#include <algorithm>
#include <cstring>

#include "guest/data_image.h"
#include "guest/memory.h"

VSN_IMAGE_TABLES(host_video_modes) {
    // choice, full screen, two unused words, width, height, colour depth
    b.words(kVideoOptions, {1, 1, 0, 0, 640, 480, 16});
}

namespace {

constexpr u32 kAdapterSlots = 4;   // adapter records that fit before the texture cache
constexpr u32 kModeListSlots = 8;  // a hardware and a second list for each of 4 adapters

VideoApplyFn g_apply = nullptr;

GuestAddr AdapterRecord(u32 a) noexcept { return kAdapterRecords + kAdapterRecordSize * a; }
GuestAddr ModeList(u32 k) noexcept { return kModeLists + kModeListSize * k; }
GuestAddr ModeEntry(u32 k, u32 j) noexcept { return ModeList(k) + 4 + 8 * j; }

// Writes n modes into list k with the given depth.
void FillModeList(u32 k, const VideoMode* modes, u32 n, u16 depth) noexcept {
    g_set_u32(ModeList(k), n);
    for (u32 j = 0; j < n; ++j) {
        const GuestAddr e = ModeEntry(k, j);
        g_set_u16(e + 0, modes[j].width);
        g_set_u16(e + 2, modes[j].height);
        g_set_u16(e + 4, depth);
        g_set_u16(e + 6, 0);
    }
}

}  // namespace

// Builds adapter 0's record, both its mode lists and the video options.
void Options_VideoModes(const char* name, i32 hardware, const VideoMode* modes, i32 count, i32 current, i32 full_screen,
                        VideoApplyFn apply) noexcept {
    const GuestAddr rec = AdapterRecord(0);
    const u32 hw = hardware != 0 ? 1 : 0;
    g_fill(rec, 0, kAdapterRecordSize);
    g_set_u32(rec, hw);
    if (name != nullptr) {
        const size_t len = std::min<size_t>(std::strlen(name), kAdapterNameSize - 1);
        std::memcpy(g_ptr(rec + kAdapterNameOffset), name, len);
    }

    g_fill(ModeList(0), 0, kModeListSize);
    g_fill(ModeList(4), 0, kModeListSize);
    const u32 n = modes == nullptr || count <= 0 ? 0 : std::min<u32>(static_cast<u32>(count), kModeListMax);
    if (hw != 0) FillModeList(0, modes, n, 32);
    FillModeList(4, modes, n, 32);

    const VideoMode cur = n == 0                                          ? VideoMode{0, 0}
                          : current >= 0 && static_cast<u32>(current) < n ? modes[current]
                                                                          : modes[0];
    g_set_u32(kAdapterCount, 1);
    g_set_u32(kVideoChoice, 0);
    g_set_u32(kVideoFullScreen, full_screen != 0 || hw == 0 ? 1 : 0);
    g_set_u32(kVideoWidth, cur.width);
    g_set_u32(kVideoHeight, cur.height);
    g_set_u32(kVideoDepth, 32);

    g_set_u32(kCurrentHardware, hw);
    g_set_u32(kCurrentAdapterName, rec + kAdapterNameOffset);
    g_apply = apply;
}

// Steps through the mode list of an adapter and writes the chosen entry.
u32 PcVid_StepMode(u32 adapter, u32 list, GuestAddr hardware_word, GuestAddr name_word, GuestAddr width_word,
                   GuestAddr height_word, GuestAddr depth_word, i32 step) noexcept {
    if (adapter >= kAdapterSlots) return 0;
    const u32 hw = g_u32(AdapterRecord(adapter));
    const u64 k = list != 0 || hw != 0 ? u64{adapter} + 4 * u64{list} : u64{adapter} + 4;
    if (k >= kModeListSlots) return 0;
    const u32 n = std::min(g_u32(ModeList(static_cast<u32>(k))), kModeListMax);
    if (n == 0) return 0;  // an empty list has no entry to step to

    const u32 w = g_u32(width_word), h = g_u32(height_word), d = g_u32(depth_word);
    u32 j = 0;
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr e = ModeEntry(static_cast<u32>(k), i);
        if (g_u16(e) == w && g_u16(e + 2) == h && g_u16(e + 4) == d) {
            j = i;
            break;
        }
    }
    if (step == 1) j = j + 1 < n ? j + 1 : 0;
    else if (step == -1) j = j > 0 ? j - 1 : n - 1;

    const GuestAddr e = ModeEntry(static_cast<u32>(k), j);
    g_set_u32(width_word, g_u16(e));
    g_set_u32(height_word, g_u16(e + 2));
    g_set_u32(depth_word, g_u16(e + 4));
    g_set_u32(name_word, AdapterRecord(adapter) + kAdapterNameOffset);
    g_set_u32(hardware_word, hw);
    return 0;
}

// Applies the chosen mode through the host's callback.
u32 PcVid_Apply() noexcept { return g_apply != nullptr ? g_apply() : 0; }
