// The sound chunks of the data files, registered with the loader's handler
// table: a bank's waves go to mixer voices, a stream's MP3 image to a channel.
#include "sound/sound_chunks.h"

#include "audio/mixer.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "sound/music.h"
#include "sound/sound_effects.h"

// Checks the bank number, the wave table and every wave offset, then frees
// the old bank and loads the new one, each wave limited to the bytes after it.
bool File_SoundBank(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    const u32 bank = e.dest;
    const u32 size = e.size;
    if (bank >= kSoundBankCount || size < kBankWaveTable + kBankWaves * sizeof(WaveRecord)) return false;
    for (u32 i = 0; i < kBankWaves; ++i) {
        const u32 offset = g_u32(data + kBankWaveTable + 8 * i);
        if (offset != 0 && offset >= size) return false;  // a wave outside the bank
    }
    Snd_FreeBank(bank);
    const GuestAddr block = File_HeapCopy(data, size);
    if (block == 0) return false;
    g_ref<SoundBankSlot>(SoundBankAddr(bank)) = SoundBankSlot{block, block + kBankWaveTable};
    for (u32 i = 0; i < kBankWaves; ++i) {
        WaveRecord& w = g_ref<WaveRecord>(block + kBankWaveTable + 8 * i);
        if (w.offset != 0) w.voice = Snd_LoadWavImage(block + w.offset, size - w.offset, 0);
    }
    return true;
}

// Frees the channel, then opens a heap copy of the MP3 image on it.
bool File_Stream(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    const u32 channel = e.dest;
    if (channel >= kStreamChannelCount) return false;
    Snd_FreeStream(channel);
    const GuestAddr block = File_HeapCopy(data, e.size);
    if (block == 0) return false;
    StreamChannel& c = g_ref<StreamChannel>(StreamChannelAddr(channel));
    c.source = block;
    c.slot = Strm_OpenMp3Image(block, static_cast<i32>(e.size), static_cast<i32>(e.extent));
    return true;
}

VSN_CHUNK_HANDLER(kChunkBank, File_SoundBank);
VSN_CHUNK_HANDLER(kChunkStream, File_Stream);
