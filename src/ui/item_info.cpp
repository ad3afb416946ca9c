// The ItemInfo lookup of the menu screens.
#include "ui/item_info.h"

#include "guest/memory.h"

ItemInfo ItemInfo_Get(u32 id) noexcept {
    if (id >= kItemInfoIds) return ItemInfo{};
    return g_ref<ItemInfo>(ItemInfo_Addr(id));
}
