// An MPEG-1 program stream read from a file, for the movie player: the file
// is read in 16 KB pieces as the demultiplexer asks for them, the packets of
// the video stream (0xE0) wait in a queue until the video decoder wants them,
// the payloads of the audio stream (0xC0) go to an audio byte queue that the
// soundtrack decoder reads, and every other stream is dropped. Pictures come
// out in display order with their time in seconds (from the presentation
// time stamps) and are converted to 32-bit B, G, R, A pixels.
//
// This is the only interface to FFmpeg's demultiplexer, video decoder and
// scaler; nothing else includes FFmpeg for movies.
#pragma once
#include <cstddef>
#include <cstdio>

#include "guest/types.h"

inline constexpr u32 kMpegReadPiece = 16384;  // bytes of one file read
inline constexpr u32 kMpegVideoStream = 0xE0;
inline constexpr u32 kMpegAudioStream = 0xC0;
// The audio feed stops demultiplexing while this many bytes of video wait in
// the queue: audio that has not come by then is not coming (the file has no
// audio stream, or its audio ended before its video).
inline constexpr size_t kMpegVideoAheadMax = 1u << 20;
// A sequence header not found within this many bytes of the file: there is none.
inline constexpr u64 kMpegHeaderSearchMax = 4u << 20;

class MpegStream {
   public:
    MpegStream() noexcept;
    ~MpegStream();
    MpegStream(const MpegStream&) = delete;
    MpegStream& operator=(const MpegStream&) = delete;

    // Takes the file (closed with the stream) and sets up the demultiplexer
    // and the video decoder; false when they cannot be made.
    bool Open(std::FILE* file) noexcept;

    // Demultiplexes until a video payload holds a sequence header (start code
    // 0xB3) with a nonzero size and gives that size; false when the stream
    // ends, or kMpegHeaderSearchMax bytes have been read, without one.
    bool FindSequenceHeader(u32* width, u32* height) noexcept;

    // Decodes the next picture in display order and gives its time in
    // seconds; false when the video has no more pictures (the decoder is
    // flushed at the end of the stream so its last pictures come out too).
    bool DecodeFrame(f64* time) noexcept;
    // Converts the picture decoded last into width x height pixels of 4
    // bytes (B, G, R, A; every alpha byte 255), rows top first, pitch width x 4.
    void ConvertFrame(u8* bgra, u32 width, u32 height) noexcept;

    // The audio byte queue: the unread bytes, their count, and taking bytes
    // off its front.
    const u8* AudioData() const noexcept;
    size_t AudioQueued() const noexcept;
    void AudioConsume(size_t n) noexcept;
    void AudioDiscard() noexcept;
    // Demultiplexes one packet for the audio feed; false when the
    // demultiplexer has run out or kMpegVideoAheadMax bytes of video wait.
    bool DemuxForAudio() noexcept;

    // Bytes read from the file so far and bytes of video waiting, for
    // diagnostics and tests.
    u64 FileBytesRead() const noexcept;
    size_t VideoBytesQueued() const noexcept;

   private:
    struct Impl;
    Impl* impl_;
};
