// The ItemInfo lookup of the menu screens and the image's item tables.
#include "ui/item_lookup.h"

#include "guest/data_image.h"
#include "guest/memory.h"

VSN_IMAGE_TABLES(ui_item_info) {
    // Every ItemInfo entry is zero: no name, no description, no flags.
    static const u8 zero[kItemInfoIds * sizeof(ItemInfo)] = {};
    b.bytes(kItemInfoTable, zero, sizeof zero);
    u8 ratings[kWeaponRatingIds * 4] = {};
    const u8 rows[3][4] = {{3, 100, 20, 10}, {8, 80, 20, 100}, {17, 10, 100, 90}};
    for (const auto& r : rows)
        for (u32 k = 0; k < 3; ++k) ratings[4 * r[0] + k] = r[k + 1];
    b.bytes(kWeaponRatings, ratings, sizeof ratings);
}

ItemInfo ItemInfo_Get(u32 id) noexcept {
    if (id >= kItemInfoIds) return ItemInfo{};
    return g_ref<ItemInfo>(ItemInfo_Addr(id));
}

u32 Weapon_Rating(u32 id, u32 r) noexcept {
    if (id >= kWeaponRatingIds || r > 2) return 0;
    return g_u8(kWeaponRatings + 4 * id + r);
}

u32 Item_CharMask(u32 character) noexcept {
    switch (character) {
        case 0: return 0x01;
        case 1:
        case 5:
        case 6: return 0x02;
        case 2: return 0x04;
        default: return 0;
    }
}
