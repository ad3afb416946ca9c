// The media libraries (FFmpeg's demultiplexer, decoders, scaler and utilities),
// opened on first use rather than at start-up: a run that plays no movie and
// no MP3 stream never maps them, so starting takes no longer than a plain
// SDL and OpenGL program. The headers give the entry points' types; the
// libraries are opened by their sonames and every entry point the program
// uses is looked up once, all of them or none.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

// X(library, entry point): every entry point the decoders call, by the
// library that holds it (0 avutil, 1 swscale, 2 avcodec, 3 avformat).
#define VSN_MEDIA_ENTRIES(X) \
    X(0, av_frame_alloc) \
    X(0, av_frame_free) \
    X(0, av_frame_unref) \
    X(0, av_frame_get_buffer) \
    X(0, av_image_copy_plane) \
    X(0, av_log_set_level) \
    X(0, av_malloc) \
    X(0, av_free) \
    X(0, av_freep) \
    X(1, sws_getCachedContext) \
    X(1, sws_scale) \
    X(1, sws_freeContext) \
    X(2, avcodec_find_decoder) \
    X(2, avcodec_find_decoder_by_name) \
    X(2, avcodec_alloc_context3) \
    X(2, avcodec_free_context) \
    X(2, avcodec_open2) \
    X(2, avcodec_send_packet) \
    X(2, avcodec_receive_frame) \
    X(2, avcodec_flush_buffers) \
    X(2, av_packet_alloc) \
    X(2, av_packet_free) \
    X(2, av_packet_unref) \
    X(2, av_packet_move_ref) \
    X(2, av_new_packet) \
    X(2, av_parser_init) \
    X(2, av_parser_parse2) \
    X(2, av_parser_close) \
    X(3, avformat_alloc_context) \
    X(3, avformat_open_input) \
    X(3, avformat_close_input) \
    X(3, av_find_input_format) \
    X(3, av_read_frame) \
    X(3, avio_alloc_context) \
    X(3, avio_context_free)

// The entry points, named as the libraries name them.
struct MediaLibs {
#define VSN_MEDIA_FIELD(lib, name) decltype(&::name) name;
    VSN_MEDIA_ENTRIES(VSN_MEDIA_FIELD)
#undef VSN_MEDIA_FIELD
};

// The libraries' entry points, loaded on the first call. nullptr when a
// library or one of its entry points is missing: the first such call writes
// one line to the error stream, later ones stay quiet, and callers then go
// on without the libraries (movies end at once, MP3 streams hold silence).
const MediaLibs* Media_Libs() noexcept;

// Test hook: the four sonames to open instead of the built-in ones (nullptr
// restores those), and forgets what was loaded so the next Media_Libs call
// loads afresh.
void Media_SetLibraryNames(const char* const* names) noexcept;
