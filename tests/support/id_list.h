// The id list of guest/routine_ids.h as a table the tests can walk: each id
// with its name.
#pragma once
#include "guest/routine_ids.h"

struct IdName {
    u32 id;
    const char* name;
};

#define VSN_ID_ENTRY(name, value) IdName{value, #name},
inline constexpr IdName kGivenIds[] = {VSN_GIVEN_IDS(VSN_ID_ENTRY)};
inline constexpr IdName kBandIds[] = {VSN_BAND_IDS(VSN_ID_ENTRY) IdName{0, nullptr}};  // ended by {0, nullptr}
inline constexpr IdName kAllIds[] = {VSN_ALL_IDS(VSN_ID_ENTRY)};
#undef VSN_ID_ENTRY
