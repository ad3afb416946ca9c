// Menu sound effects on a test bank: each effect id the test names plays a
// short tone of its own and leaves its id in the channel it takes, so a test
// can list the effects a frame started.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "audio/mixer.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"

namespace menusound {

// Effects `ids` (each below 16) on bank 0, list 0, entry = id.
inline void MakeSounds(std::initializer_list<u8> ids) {
    Mix_Reset();
    sound_test::SetOptions(1, 15, 15);
    std::vector<sound_test::EntrySpec> entries;
    std::vector<std::vector<u8>> waves;
    for (u8 id : ids) {
        entries.push_back(sound_test::EntrySpec{0, id, static_cast<u8>(waves.size() + 1), 0, 127, 64});
        waves.push_back(sound_test::ToneWav());
        sound_test::SetDescriptor(id, 0, 0, id);
    }
    sound_test::MakeBank(0, entries, waves);
}

// The effects started since the last call, in rising order; their channels freed.
inline std::vector<u32> Heard() {
    std::vector<u32> ids;
    for (u32 n : sound_test::ChannelsInUse()) {
        ids.push_back(Effect_Channel(n).group);
        Effect_Channel(n).in_use = 0;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace menusound
