// Emptying sound banks and stream channels.
#include "sound/sound_banks.h"

#include "guest/heap.h"
#include "guest/memory.h"
#include "sound/mixer.h"

// Voices first, then the block that held their images.
void Snd_FreeBank(u32 bank) noexcept {
    if (bank >= kSoundBanks) return;
    SoundBankSlot& slot = g_ref<SoundBankSlot>(Snd_BankSlotAddr(bank));
    if (slot.data == 0) return;
    for (u32 i = 0; i < kBankWaves; ++i) {
        const BankWave& w = g_ref<BankWave>(slot.data + kBankWaveTable + 8 * i);
        if (w.offset != 0) Mix_Free(w.voice);
    }
    Crt_free(slot.data);
    slot = SoundBankSlot{0, 0};
}

// The mixer's stream, the source block, then the whole record.
void Snd_FreeStream(u32 channel) noexcept {
    if (channel >= kStreamChannelCount) return;
    const GuestAddr a = Snd_StreamChannelAddr(channel);
    StreamChannel& c = g_ref<StreamChannel>(a);
    if (c.source == 0) return;
    Mix_StrmFree(c.slot);
    Crt_free(c.source);
    g_fill(a, 0, sizeof(StreamChannel));
}
