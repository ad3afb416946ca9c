// MPEG audio decoding with libavcodec: the MPEG audio parser splits the
// memory image into frames, and each frame goes to the decoder of its layer
// ("mp1", "mp2", "mp3": the fixed-point decoders, which give signed 16-bit
// samples; the float ones are the fallback, scaled by 32768 with rounding and
// clamping).
#include "audio/mp3_decode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media_libs.h"

namespace {

// The media libraries' entry points; called only once Media_Libs has given
// them (the decoder's records exist only then).
const MediaLibs& Av() noexcept { return *Media_Libs(); }

// Layer and byte length of the frame whose header is h, or false when h is
// no valid header (free-format frames included, as the parser skips them).
struct FrameHeader {
    u32 layer;   // 1..3
    u32 length;  // bytes of the whole frame
};
bool ParseHeader(u32 h, FrameHeader* out) noexcept {
    static constexpr u16 kBitrates[2][3][15] = {// MPEG-1 layers I, II, III
                                                {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                                 {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                                // MPEG-2 and 2.5 layers I, II, III
                                                {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                                 {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                                 {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr u32 kRates[3] = {44100, 48000, 32000};
    if ((h & 0xFFE00000u) != 0xFFE00000u) return false;
    const u32 version = (h >> 19) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const u32 layer_bits = (h >> 17) & 3;
    const u32 bitrate_index = (h >> 12) & 15;
    const u32 rate_index = (h >> 10) & 3;
    const u32 padding = (h >> 9) & 1;
    if (version == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return false;
    const u32 layer = 4 - layer_bits;
    const bool mpeg1 = version == 3;
    const u32 rate = kRates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const u32 bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrate_index] * 1000u;
    u32 length;
    if (layer == 1) length = (12 * bitrate / rate + padding) * 4;
    else if (layer == 3 && !mpeg1) length = 72 * bitrate / rate + padding;
    else length = 144 * bitrate / rate + padding;
    out->layer = layer;
    out->length = length;
    return true;
}

// Big-endian 32-bit read.
u32 Be32(const u8* p) noexcept {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// A float sample on the 16-bit scale.
i16 FloatToS16(f32 v) noexcept {
    const long r = std::lrintf(v * 32768.0f);
    return static_cast<i16>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

}  // namespace

// The first frame, after an ID3v2 tag when there is one, must be a layer III
// header; its block sits after the side information (Xing or Info) or at 32
// bytes (VBRI). The LAME extension follows the Xing fields: a 9-byte encoder
// name, then 12 bytes, then delay and padding as two 12-bit numbers.
bool Mp3_FindInfoFrame(const u8* data, size_t size, Mp3InfoFrame* out) noexcept {
    if (data == nullptr || out == nullptr) return false;
    size_t at = 0;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) {
        const u32 tag = (u32{data[6]} & 0x7F) << 21 | (u32{data[7]} & 0x7F) << 14 | (u32{data[8]} & 0x7F) << 7 |
                        (u32{data[9]} & 0x7F);
        at = 10 + size_t{tag} + ((data[5] & 0x10) != 0 ? 10 : 0);  // a footer adds 10
    }
    if (at + 4 > size) return false;
    const u32 h = Be32(data + at);
    FrameHeader fh;
    if (!ParseHeader(h, &fh) || fh.layer != 3) return false;
    const bool mpeg1 = ((h >> 19) & 3) == 3;
    const bool mono = ((h >> 6) & 3) == 3;
    const size_t frame_end = std::min(size, at + fh.length);
    const u8* f = data + at;
    const size_t n = frame_end - at;
    const size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    Mp3InfoFrame r{static_cast<u32>(at), fh.length, mpeg1 ? 1152u : 576u, 0, false, 0, 0};
    size_t p = 4 + side;
    if (p + 8 <= n && (std::memcmp(f + p, "Xing", 4) == 0 || std::memcmp(f + p, "Info", 4) == 0)) {
        const u32 flags = Be32(f + p + 4);
        p += 8;
        if (flags & 1) {
            if (p + 4 > n) return false;
            r.frames = Be32(f + p);
            p += 4;
        }
        if (flags & 2) p += 4;    // bytes
        if (flags & 4) p += 100;  // table of contents
        if (flags & 8) p += 4;    // quality
        if (p + 24 <= n && (std::memcmp(f + p, "LAME", 4) == 0 || std::memcmp(f + p, "Lavf", 4) == 0 ||
                            std::memcmp(f + p, "Lavc", 4) == 0)) {
            const u32 v = u32{f[p + 21]} << 16 | u32{f[p + 22]} << 8 | f[p + 23];
            r.gapless = true;
            r.delay = v >> 12;
            r.padding = v & 0xFFF;
        }
    } else if (!(36 + 4 <= n && std::memcmp(f + 36, "VBRI", 4) == 0)) {
        return false;
    }
    *out = r;
    return true;
}

struct Mp3Decoder::Impl {
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parse_ctx = nullptr;  // receives what the parser learns; not decoded with
    AVCodecContext* decoders[3] = {};     // layers I, II, III, opened on first use
    bool decoder_failed[3] = {};
    u32 last_layer = 0;  // layer of the frame decoded last
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<i16> pcm;

    // Releases the parser, the decoders and the packet and frame records.
    ~Impl() {
        if (!packet && !frame && !parse_ctx) return;  // the libraries never loaded
        if (parser) Av().av_parser_close(parser);
        Av().avcodec_free_context(&parse_ctx);
        for (AVCodecContext*& c : decoders) Av().avcodec_free_context(&c);
        Av().av_packet_free(&packet);
        Av().av_frame_free(&frame);
    }

    // The decoder of a layer; the fixed-point one, else the float one.
    AVCodecContext* Decoder(u32 layer) noexcept {
        const u32 k = layer - 1;
        if (decoders[k] || decoder_failed[k]) return decoders[k];
        static const char* const kFixed[3] = {"mp1", "mp2", "mp3"};
        static const char* const kFloat[3] = {"mp1float", "mp2float", "mp3float"};
        const AVCodec* codec = Av().avcodec_find_decoder_by_name(kFixed[k]);
        if (!codec) codec = Av().avcodec_find_decoder_by_name(kFloat[k]);
        AVCodecContext* c = codec ? Av().avcodec_alloc_context3(codec) : nullptr;
        if (c) c->request_sample_fmt = AV_SAMPLE_FMT_S16;
        if (c && Av().avcodec_open2(c, codec, nullptr) < 0) Av().avcodec_free_context(&c);
        decoders[k] = c;
        decoder_failed[k] = c == nullptr;
        return c;
    }

    // Finds the next frame: restarts the parser (each call looks only at the
    // bytes it is given), feeds it the data and, at the data's end, flushes
    // it. Returns the bytes the frame took and sets the packet; 0 when none.
    size_t NextPacket(const u8* data, size_t size, const u8** pkt, int* pkt_size) noexcept {
        if (parser) Av().av_parser_close(parser);
        parser = Av().av_parser_init(AV_CODEC_ID_MP3);
        if (!parser || !parse_ctx) return 0;
        size_t off = 0;
        *pkt_size = 0;
        while (off < size) {
            const int chunk = static_cast<int>(size - off < INT_MAX / 2 ? size - off : INT_MAX / 2);
            const int used = Av().av_parser_parse2(parser, parse_ctx, const_cast<u8**>(pkt), pkt_size, data + off,
                                                   chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used <= 0 && *pkt_size <= 0) return 0;
            off += static_cast<size_t>(used > 0 ? used : 0);
            if (*pkt_size > 0) return off;
        }
        Av().av_parser_parse2(parser, parse_ctx, const_cast<u8**>(pkt), pkt_size, nullptr, 0, AV_NOPTS_VALUE,
                              AV_NOPTS_VALUE, 0);
        return *pkt_size > 0 ? size : 0;
    }

    // Appends a decoded frame to pcm as interleaved s16; false when its
    // layout is not one MPEG audio can have.
    bool TakeFrame(u32* channels, u32* rate) noexcept {
        const int ch = frame->ch_layout.nb_channels;
        const int n = frame->nb_samples;
        if (ch < 1 || ch > 2 || n <= 0) return false;
        if (!pcm.empty() && *channels != static_cast<u32>(ch)) return false;
        *channels = static_cast<u32>(ch);
        *rate = static_cast<u32>(frame->sample_rate > 0 ? frame->sample_rate : 0);
        const size_t base = pcm.size();
        pcm.resize(base + static_cast<size_t>(n) * ch);
        i16* dst = pcm.data() + base;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < ch; ++c) {
                i16 v;
                switch (frame->format) {
                    case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const i16*>(frame->data[0])[i * ch + c]; break;
                    case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const i16*>(frame->data[c])[i]; break;
                    case AV_SAMPLE_FMT_FLT:
                        v = FloatToS16(reinterpret_cast<const f32*>(frame->data[0])[i * ch + c]);
                        break;
                    case AV_SAMPLE_FMT_FLTP: v = FloatToS16(reinterpret_cast<const f32*>(frame->data[c])[i]); break;
                    default: pcm.resize(base); return false;
                }
                dst[i * ch + c] = v;
            }
        }
        return true;
    }
};

// Sets up the parser's context and the packet and frame records; the
// decoders open when a frame of their layer first comes.
Mp3Decoder::Mp3Decoder() noexcept : impl_(new Impl) {
    if (!Media_Libs()) return;  // no libraries: every frame decodes to nothing
    impl_->parse_ctx = Av().avcodec_alloc_context3(nullptr);
    impl_->packet = Av().av_packet_alloc();
    impl_->frame = Av().av_frame_alloc();
}

// Ends the session.
Mp3Decoder::~Mp3Decoder() { delete impl_; }

// Decodes the first frame in data[0..size): the parser finds it (the bytes it
// takes include any junk before the frame); a frame header found inside the
// packet where the packet's end is that frame's end marks where the junk stops;
// the frame goes, copied with the padding the decoders read past the end, to
// the decoder of its layer.
Mp3Frame Mp3Decoder::DecodeFrame(const u8* data, size_t size) noexcept {
    Mp3Frame r{};
    Impl& m = *impl_;
    m.pcm.clear();
    if (!data || size == 0 || !m.packet || !m.frame) return r;
    const u8* pkt = nullptr;
    int pkt_size = 0;
    const size_t used = m.NextPacket(data, size, &pkt, &pkt_size);
    if (used == 0) return r;
    r.bytes = static_cast<u32>(used);

    // Skip junk in front of the frame.
    const u32 n = static_cast<u32>(pkt_size);
    u32 start = 0;
    FrameHeader fh{3, 0};
    bool found = n >= 4 && ParseHeader(Be32(pkt), &fh);
    if (!found || fh.length != n) {
        for (u32 p = 1; p + 4 <= n; ++p) {
            FrameHeader h;
            if (ParseHeader(Be32(pkt + p), &h) && p + h.length == n) {
                start = p;
                fh = h;
                found = true;
                break;
            }
        }
    }
    if (!found) return r;  // junk without a frame: nothing to decode
    AVCodecContext* dec = m.Decoder(fh.layer);
    if (!dec) return r;
    // A run of frames of another layer starts its decoder afresh, as a
    // stream of its own (nothing is left over from an earlier run).
    if (fh.layer != m.last_layer) Av().avcodec_flush_buffers(dec);
    m.last_layer = fh.layer;
    if (Av().av_new_packet(m.packet, static_cast<int>(n - start)) < 0) return r;
    std::memcpy(m.packet->data, pkt + start, n - start);
    const int sent = Av().avcodec_send_packet(dec, m.packet);
    Av().av_packet_unref(m.packet);
    if (sent < 0) return r;
    u32 channels = 0, rate = 0;
    while (Av().avcodec_receive_frame(dec, m.frame) >= 0) {
        m.TakeFrame(&channels, &rate);
        Av().av_frame_unref(m.frame);
    }
    if (m.pcm.empty()) return r;
    r.channels = channels;
    r.rate = rate;
    r.samples = static_cast<u32>(m.pcm.size() / channels);
    r.pcm = m.pcm.data();
    return r;
}
