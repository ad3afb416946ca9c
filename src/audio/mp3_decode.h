// MPEG audio (layers I, II and III) decoded frame by frame from memory into
// signed 16-bit samples. This is the only interface to the audio decoders of
// FFmpeg; nothing else includes FFmpeg for sound.
#pragma once
#include <cstddef>

#include "guest/types.h"

// What one call decoded.
struct Mp3Frame {
    u32 bytes;       // input bytes the frame took, junk before it included; 0 = no frame left
    u32 samples;     // sample frames per channel (0: the frame yielded nothing)
    u32 channels;    // 1 or 2
    u32 rate;        // sample rate in Hz
    const i16* pcm;  // samples x channels interleaved values, valid until the next call
};

// An information frame as encoders put first in a stream: a valid layer III
// frame header holding no audio but a Xing, Info or VBRI block, which in a
// LAME extension also records the encoder's delay and padding.
struct Mp3InfoFrame {
    u32 offset;             // where the frame starts (after an ID3v2 tag)
    u32 bytes;              // the frame's length
    u32 samples_per_frame;  // of every frame of the stream: 1152, or 576 at the lower rates
    u32 frames;             // audio frames the block counts, 0 when it gives none
    bool gapless;           // delay and padding are recorded
    u32 delay;              // samples the encoder put in front of the audio
    u32 padding;            // samples it put after the audio
};
// Finds the information frame that starts the data; false when the stream's
// first frame is an audio frame (or there is none).
bool Mp3_FindInfoFrame(const u8* data, size_t size, Mp3InfoFrame* out) noexcept;
// Samples the layer III decoder puts in front of every stream (its own delay).
inline constexpr u32 kMp3DecoderDelay = 529;

// One decoding session over consecutive frames of a stream (the decoders
// keep their state from frame to frame, layer III its bit reservoir). Each
// frame is decoded by the decoder of its own layer; where the layer changes,
// that decoder starts afresh.
class Mp3Decoder {
   public:
    Mp3Decoder() noexcept;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Decodes the first frame found in data[0..size). The data is taken to
    // end there: a frame cut short by the end is tried as it is.
    Mp3Frame DecodeFrame(const u8* data, size_t size) noexcept;

   private:
    struct Impl;
    Impl* impl_;
};
