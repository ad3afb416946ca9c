// The generation-B wave characters' constant records, each against its
// column of the characters' table, field by field.
#include <gtest/gtest.h>

#include "extra/wave_chars_b.h"
#include "extra/xh22.h"
#include "extra/xh24.h"
#include "extra/xh25.h"
#include "extra/xh26.h"

namespace {

// One row of the comparison: the record the program uses beside the values expected of it, with a
// name that tells the rows apart in a failure.
struct RecordCase {
    const char* name;
    // Being a reference, this needs its record to live as long as the row does; the braced array
    // in the test binds it directly.
    const XhFighterRecordB& got;
    // Held by value and filled with designated initializers, which must follow the order of the
    // record's declaration. A field left out of a row still compiles and is compared as its
    // default, so a forgotten value shows up only if the record holds something else.
    XhFighterRecordB want;
};

// Compares member by member with non-fatal checks, so one run reports each listed field that
// differs instead of stopping at the first. The list is kept by hand: a field added to the record
// goes unchecked until it gets a line here.
void ExpectSameRecord(const XhFighterRecordB& got, const XhFighterRecordB& want) {
// Pastes the member name into both sides and prints it through #f. The macro has no closing
// semicolon, so each use supplies its own, and it is undefined again after the last one.
#define VSN_FIELD(f) EXPECT_EQ(got.f, want.f) << #f
    // The address fields are compared as plain numbers; the tables and work words they point to
    // are not read here.
    VSN_FIELD(pressed);
    VSN_FIELD(held);
    VSN_FIELD(angle);
    VSN_FIELD(foe);
    VSN_FIELD(bits);
    VSN_FIELD(state_copy);
    // Zero in three of the rows; only Xh24 expects an address.
    VSN_FIELD(stun);
    VSN_FIELD(main);
    VSN_FIELD(ctl);
    VSN_FIELD(act);
    VSN_FIELD(atkhit);
    VSN_FIELD(sequence);
    VSN_FIELD(power);
    // In three rows this table follows the powers at two bytes an entry: for Xh26, 0x722600 + 2 *
    // 10 = 0x722614. Xh25 differs, its address lying just past its angle word at 0x746D0A.
    VSN_FIELD(attack_id);
    VSN_FIELD(cylinders);
    VSN_FIELD(body);
    VSN_FIELD(spheres);
    VSN_FIELD(health);
    VSN_FIELD(first_anim);
    VSN_FIELD(glow);
    VSN_FIELD(shadow_width);
    VSN_FIELD(shadow_depth);
    VSN_FIELD(head_part);
    VSN_FIELD(head_160);
    VSN_FIELD(pitch_step);
    VSN_FIELD(yaw_step);
    // This field and the next three are non-zero only in the Xh25 row.
    VSN_FIELD(alternative);
    VSN_FIELD(foe_copy);
    VSN_FIELD(summon);
    VSN_FIELD(no_collision);
    // This field and the next two are set only in the Xh26 row.
    VSN_FIELD(angle_after);
    VSN_FIELD(shadow_shape);
    VSN_FIELD(keep_light);
    // The counts agree with the spacing of the tables at four bytes an entry: for Xh24, main at
    // 0x73B344 plus 4 * 4 gives ctl at 0x73B354, and 10 * 4 more gives act at 0x73B37C. Change a
    // count and its addresses together.
    VSN_FIELD(main_entries);
    VSN_FIELD(ctl_entries);
    VSN_FIELD(act_entries);
    VSN_FIELD(atkhit_entries);
    VSN_FIELD(power_entries);
#undef VSN_FIELD
}

// The expected values are written out as literals instead of being derived from the records, so an
// accidental edit to a record fails here and a deliberate one has to be made in both places.
TEST(XhRecords, EachHoldsItsCharactersColumn) {
    const RecordCase cases[] = {
        {"Xh22",
         Xh22_Record(),
         {.pressed = 0x746C48u,
          .held = 0x746C98u,
          .angle = 0x746C9Au,
          .foe = 0x746C94u,
          .bits = 0x746C50u,
          .state_copy = 0x746C5Au,
          .stun = 0u,
          .main = 0x71B0B0u,
          .ctl = 0x71B0C0u,
          .act = 0x71B100u,
          .atkhit = 0x71B1A0u,
          .sequence = 0x71B0A0u,
          .power = 0x71B1E0u,
          .attack_id = 0x71B200u,
          .cylinders = 0x71B030u,
          .body = 0x71B060u,
          .spheres = 0x71B070u,
          .health = 1500,
          .first_anim = 22,
          .glow = 1,
          .shadow_width = 10096u,
          .shadow_depth = 20096u,
          .head_part = 3,
          .head_160 = 2,
          .pitch_step = 64,
          .yaw_step = 64,
          .alternative = 0u,
          .foe_copy = 0u,
          .summon = 0u,
          .no_collision = 0,
          .angle_after = 0,
          .shadow_shape = 0,
          .keep_light = 0,
          .main_entries = 4,
          .ctl_entries = 16,
          .act_entries = 16,
          .atkhit_entries = 16,
          .power_entries = 16}},
        {"Xh24",
         Xh24_Record(),
         {.pressed = 0x75BD58u,
          .held = 0x75BDA4u,
          .angle = 0x75BDA6u,
          .foe = 0x75BDA0u,
          .bits = 0x75BD60u,
          .state_copy = 0x75BD6Au,
          .stun = 0x75BD70u,
          .main = 0x73B344u,
          .ctl = 0x73B354u,
          .act = 0x73B37Cu,
          .atkhit = 0x73B3FCu,
          .sequence = 0x73B334u,
          .power = 0x73B424u,
          .attack_id = 0x73B438u,
          .cylinders = 0x73B2D8u,
          .body = 0x73B300u,
          .spheres = 0x73B310u,
          .health = 2200,
          .first_anim = 4,
          .glow = 0,
          .shadow_width = 20000u,
          .shadow_depth = 30000u,
          .head_part = 12,
          .head_160 = 8,
          .pitch_step = 21,
          .yaw_step = 32,
          .alternative = 0u,
          .foe_copy = 0u,
          .summon = 0u,
          .no_collision = 0,
          .angle_after = 0,
          .shadow_shape = 0,
          .keep_light = 0,
          .main_entries = 4,
          .ctl_entries = 10,
          .act_entries = 10,
          .atkhit_entries = 10,
          .power_entries = 10}},
        {"Xh25",
         kXh25Record,
         {.pressed = 0x746CA8u,
          .held = 0x746D08u,
          .angle = 0x746D0Au,
          .foe = 0x746CFCu,
          .bits = 0x746CB0u,
          .state_copy = 0x746CBAu,
          .stun = 0u,
          .main = 0x71D614u,
          .ctl = 0x71D624u,
          .act = 0x71D648u,
          .atkhit = 0x71D6B4u,
          .sequence = 0x71D604u,
          .power = 0x71D6D8u,
          .attack_id = 0x746D0Cu,
          .cylinders = 0x71D5D8u,
          .body = 0x71D5E8u,
          .spheres = 0x71D5F8u,
          .health = 1,
          .first_anim = 22,
          .glow = 0,
          .shadow_width = 5000u,
          .shadow_depth = 5000u,
          .head_part = 2,
          .head_160 = 1,
          .pitch_step = 21,
          .yaw_step = 32,
          .alternative = rid::Xh25_Pack,
          .foe_copy = 0x746CD4u,
          .summon = 0x746CE6u,
          .no_collision = 1,
          .angle_after = 0,
          .shadow_shape = 0,
          .keep_light = 0,
          .main_entries = 4,
          .ctl_entries = 9,
          .act_entries = 9,
          .atkhit_entries = 9,
          .power_entries = 9}},
        {"Xh26",
         kXh26Record,
         {.pressed = 0x74B1A8u,
          .held = 0x74B1FCu,
          .angle = 0x74B1FEu,
          .foe = 0x74B1F8u,
          .bits = 0x74B1B0u,
          .state_copy = 0x74B1BAu,
          .stun = 0u,
          .main = 0x722528u,
          .ctl = 0x722538u,
          .act = 0x722560u,
          .atkhit = 0x7225D8u,
          .sequence = 0x722518u,
          .power = 0x722600u,
          .attack_id = 0x722614u,
          .cylinders = 0x7224C8u,
          .body = 0x7224F0u,
          .spheres = 0x722500u,
          .health = 1200,
          .first_anim = 22,
          .glow = 0,
          .shadow_width = 8096u,
          .shadow_depth = 15096u,
          .head_part = 3,
          .head_160 = 2,
          .pitch_step = 96,
          .yaw_step = 128,
          .alternative = 0u,
          .foe_copy = 0u,
          .summon = 0u,
          .no_collision = 0,
          .angle_after = 1,
          .shadow_shape = 1,
          .keep_light = 1,
          .main_entries = 4,
          .ctl_entries = 10,
          .act_entries = 10,
          .atkhit_entries = 10,
          .power_entries = 10}},
    };
    for (const RecordCase& c : cases) {
        // The checks sit in a shared helper and fail on the same lines for each character; this
        // trace adds the name, and it lasts until the end of the iteration.
        SCOPED_TRACE(c.name);
        ExpectSameRecord(c.got, c.want);
    }
}

}  // namespace
