// MPEG-1 program streams with FFmpeg: libavformat's program-stream
// demultiplexer over our own read callback (16 KB pieces of the file, no
// seeking), libavcodec's MPEG-1 video decoder fed one packet at a time from
// the video queue, and libswscale for the YCbCr to BGRA conversion.
#include "movie/mpeg_stream.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "guest/file_api.h"

#include "platform/media_libs.h"

namespace {

// The media libraries' entry points; called only once Open has found them
// loaded.
const MediaLibs& Av() noexcept { return *Media_Libs(); }

constexpr int kStreamIdVideo = 0x100 | kMpegVideoStream;  // FFmpeg keeps the whole start code
constexpr int kStreamIdAudio = 0x100 | kMpegAudioStream;
constexpr size_t kAudioCompactAt = 65536;  // read position from which unread bytes move to the front
constexpr u32 kMaxDecodeErrors = 64;       // errors in a row after which the video is taken as ended

// The audio payloads waiting for the soundtrack decoder: a growable buffer
// with a read and a write position.
struct ByteQueue {
    std::vector<u8> buf;
    size_t read = 0;
    size_t write = 0;

    // Appends a payload: once the read position has passed 64 KB the unread
    // bytes move to the front first, and so they do whenever the payload
    // does not fit, before the buffer grows to twice what it must then hold.
    void Append(const u8* p, size_t n) {
        if (read > kAudioCompactAt || buf.size() - write < n) Compact();
        if (buf.size() - write < n) buf.resize(2 * (write + n));
        std::memcpy(buf.data() + write, p, n);
        write += n;
    }
    // Moves the unread bytes to the front.
    void Compact() noexcept {
        if (read == 0) return;
        std::memmove(buf.data(), buf.data() + read, write - read);
        write -= read;
        read = 0;
    }
    // Bytes appended and not yet read.
    size_t Queued() const noexcept { return write - read; }
    // Takes n bytes (at most what is queued) off the front.
    void Consume(size_t n) noexcept { read += std::min(n, Queued()); }
    // Drops everything queued.
    void Clear() noexcept { read = write = 0; }
};

// The size in a sequence header found in data, or false when it holds none
// with a nonzero width and height.
bool ScanSequenceHeader(const u8* data, size_t size, u32* width, u32* height) noexcept {
    for (size_t i = 0; i + 7 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB3) continue;
        const u32 w = (static_cast<u32>(data[i + 4]) << 4) | (data[i + 5] >> 4);
        const u32 h = (static_cast<u32>(data[i + 5] & 15) << 8) | data[i + 6];
        if (w != 0 && h != 0) {
            *width = w;
            *height = h;
            return true;
        }
    }
    return false;
}

// FFmpeg's own messages stay quiet: damaged pictures and audio are handled by
// the player's rules, and a movie must not fill the error stream.
void QuietLibraryLog() noexcept {
    static bool done = false;
    if (!done) Av().av_log_set_level(AV_LOG_FATAL);
    done = true;
}

}  // namespace

struct MpegStream::Impl {
    std::FILE* file = nullptr;
    bool libs = false;  // the media libraries were there at Open
    u64 file_read = 0;
    bool file_end = false;
    u64 read_limit = 0;  // nonzero: the reads stop there (the header search)
    bool limit_hit = false;

    AVIOContext* avio = nullptr;
    AVFormatContext* fmt = nullptr;
    bool demux_end = false;

    AVCodecContext* video = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* bgra = nullptr;  // the scaler's output, with the padding its wide stores need
    std::deque<AVPacket*> video_queue;
    size_t video_bytes = 0;
    AVRational time_base{1, 90000};
    bool flushed = false;    // the end of the video was handed to the decoder
    bool video_end = false;  // the decoder has no more pictures
    bool have_time = false;
    f64 last_time = 0.0;

    ByteQueue audio;

    // The read callback: the next piece of the file for the demultiplexer;
    // fewer bytes than asked mark the end of the file.
    static int Movie_LoadFile(void* opaque, u8* buffer, int size) {
        Impl& m = *static_cast<Impl*>(opaque);
        if (!m.file || m.file_end || size <= 0) return AVERROR_EOF;
        if (m.read_limit != 0 && m.file_read >= m.read_limit) {
            m.limit_hit = true;
            return AVERROR_EOF;
        }
        const size_t want = std::min<size_t>(static_cast<size_t>(size), kMpegReadPiece);
        const size_t got = DiscRead(buffer, want, m.file);
        if (got < want) m.file_end = true;
        m.file_read += got;
        return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
    }

    // Releases the scaler, the decoder, the demultiplexer and its reader,
    // the queued packets and the file.
    ~Impl() {
        if (libs) Release();
        if (file) std::fclose(file);
    }

    void Release() noexcept {
        Av().sws_freeContext(sws);
        Av().av_frame_free(&bgra);
        for (AVPacket* p : video_queue) Av().av_packet_free(&p);
        Av().av_packet_free(&pkt);
        Av().av_frame_free(&frame);
        Av().avcodec_free_context(&video);
        Av().avformat_close_input(&fmt);
        if (avio) Av().av_freep(&avio->buffer);
        Av().avio_context_free(&avio);
    }

    // One packet from the demultiplexer: video to the video queue, audio to
    // the audio queue, the rest dropped (and its stream no longer read).
    // False when the demultiplexer has run out; an error it cannot get past
    // counts as the end of the stream.
    bool DemuxOne() {
        if (demux_end || !fmt || !pkt) return false;
        if (Av().av_read_frame(fmt, pkt) < 0) {
            demux_end = true;
            return false;
        }
        AVStream* st = fmt->streams[pkt->stream_index];
        const AVMediaType type = st->codecpar->codec_type;
        if (st->id == kStreamIdVideo && type == AVMEDIA_TYPE_VIDEO && pkt->size > 0) {
            AVPacket* p = Av().av_packet_alloc();
            if (p) {
                Av().av_packet_move_ref(p, pkt);
                time_base = st->time_base;
                video_queue.push_back(p);
                video_bytes += static_cast<size_t>(p->size);
            }
        } else if (st->id == kStreamIdAudio && type == AVMEDIA_TYPE_AUDIO && pkt->size > 0) {
            audio.Append(pkt->data, static_cast<size_t>(pkt->size));
        } else if (st->id != kStreamIdVideo && st->id != kStreamIdAudio) {
            st->discard = AVDISCARD_ALL;
        }
        Av().av_packet_unref(pkt);
        return true;
    }

    // Demultiplexes until a video packet waits; false when the demultiplexer
    // has run out first (the end of the video stream).
    bool Movie_LoadVideo() {
        while (video_queue.empty())
            if (!DemuxOne()) return false;
        return true;
    }

    // The next video packet (the caller owns it); nullptr at the end of the
    // video stream.
    AVPacket* NextVideoPacket() {
        if (!Movie_LoadVideo()) return nullptr;
        AVPacket* p = video_queue.front();
        video_queue.pop_front();
        video_bytes -= static_cast<size_t>(p->size);
        return p;
    }

    // The time of the picture in frame: its presentation time stamp (the
    // decoder's best guess). Pictures come in display order, so a picture
    // without a time stamp, or with one that does not come after the previous
    // picture's (the last pictures of a stream often repeat one), is taken to
    // be one frame period after the previous picture.
    f64 FrameTime() noexcept {
        const AVRational fr = video->framerate;
        const f64 period = fr.num > 0 && fr.den > 0 ? av_q2d(av_inv_q(fr)) : 1.0 / 30.0;
        const bool stamped = frame->best_effort_timestamp != AV_NOPTS_VALUE;
        f64 t = stamped ? static_cast<f64>(frame->best_effort_timestamp) * av_q2d(time_base) : 0.0;
        if (have_time && (!stamped || t <= last_time)) t = last_time + period;
        have_time = true;
        last_time = t;
        return t;
    }
};

// An empty stream; Open gives it its file.
MpegStream::MpegStream() noexcept : impl_(new Impl) {}

// Releases everything and closes the file.
MpegStream::~MpegStream() { delete impl_; }

// Takes the file, opens the program-stream demultiplexer over the read
// callback and the MPEG-1 video decoder.
bool MpegStream::Open(std::FILE* file) noexcept {
    Impl& m = *impl_;
    m.file = file;
    if (!file) return false;
    if (!Media_Libs()) return false;  // no libraries: the movie ends before it starts
    m.libs = true;
    QuietLibraryLog();
    u8* buffer = static_cast<u8*>(Av().av_malloc(kMpegReadPiece));
    if (!buffer) return false;
    m.avio = Av().avio_alloc_context(buffer, kMpegReadPiece, 0, &m, Impl::Movie_LoadFile, nullptr, nullptr);
    if (!m.avio) {
        Av().av_free(buffer);
        return false;
    }
    m.fmt = Av().avformat_alloc_context();
    if (!m.fmt) return false;
    m.fmt->pb = m.avio;
    m.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* ps = Av().av_find_input_format("mpeg");
    if (!ps || Av().avformat_open_input(&m.fmt, nullptr, ps, nullptr) < 0) return false;  // frees fmt

    const AVCodec* codec = Av().avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    m.video = codec ? Av().avcodec_alloc_context3(codec) : nullptr;
    if (!m.video) return false;
    m.video->thread_count = 1;  // no frame threads: a picture is out as soon as it is decoded
    if (Av().avcodec_open2(m.video, codec, nullptr) < 0) return false;
    m.pkt = Av().av_packet_alloc();
    m.frame = Av().av_frame_alloc();
    return m.pkt && m.frame;
}

// Looks through the video payloads as they come, keeping them queued for the
// decoder. The file is read no further than the search limit meanwhile (the
// demultiplexer itself may read far while it looks for a start code); a
// search that reached the limit has failed, since the stream's reader has
// then seen its end.
bool MpegStream::FindSequenceHeader(u32* width, u32* height) noexcept {
    Impl& m = *impl_;
    m.read_limit = kMpegHeaderSearchMax;
    size_t seen = 0;  // queued packets already looked at
    bool found = false;
    while (!found && !m.limit_hit) {
        for (; seen < m.video_queue.size() && !found; ++seen) {
            const AVPacket* p = m.video_queue[seen];
            found = ScanSequenceHeader(p->data, static_cast<size_t>(p->size), width, height);
        }
        if (!found && !m.DemuxOne()) break;
    }
    m.read_limit = 0;
    return found && !m.limit_hit;
}

// Receives pictures from the decoder, handing it the next video packet each
// time it needs one and the end of the stream when there are no more.
// Damaged packets are dropped; only errors that keep coming end the video.
bool MpegStream::DecodeFrame(f64* time) noexcept {
    Impl& m = *impl_;
    if (m.video_end || !m.video || !m.frame) return false;
    u32 errors = 0;
    for (;;) {
        const int r = Av().avcodec_receive_frame(m.video, m.frame);
        if (r == 0) {
            *time = m.FrameTime();
            return true;
        }
        if (r != AVERROR(EAGAIN)) {
            if (r == AVERROR_EOF || r == AVERROR(ENOMEM) || ++errors > kMaxDecodeErrors || m.flushed) {
                m.video_end = true;
                return false;
            }
            continue;
        }
        if (m.flushed) {  // nothing more will come
            m.video_end = true;
            return false;
        }
        AVPacket* p = m.NextVideoPacket();
        const int s = Av().avcodec_send_packet(m.video, p);  // nullptr: the end of the stream
        if (p) Av().av_packet_free(&p);
        else m.flushed = true;
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_EOF) {
            if (s == AVERROR(ENOMEM) || ++errors > kMaxDecodeErrors) {
                m.video_end = true;
                return false;
            }
        }
    }
}

// Scales and converts the decoded picture into the pixel buffer (a picture
// of another size than the buffer's is scaled to it). The scaler writes
// whole groups of pixels, past the end of a row whose width is no multiple
// of 16 and so past the end of a buffer of exactly width x height pixels: it
// writes into a frame of FFmpeg's own, padded as FFmpeg needs, and the rows
// are copied from there.
void MpegStream::ConvertFrame(u8* bgra, u32 width, u32 height) noexcept {
    Impl& m = *impl_;
    AVFrame* f = m.frame;
    if (!f || !f->data[0] || f->width <= 0 || f->height <= 0 || !bgra || width == 0 || height == 0) return;
    m.sws = Av().sws_getCachedContext(m.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                      static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr);
    if (!m.sws) return;
    AVFrame*& out = m.bgra;
    if (out && (out->width != static_cast<int>(width) || out->height != static_cast<int>(height)))
        Av().av_frame_free(&out);
    if (!out) {
        out = Av().av_frame_alloc();
        if (!out) return;
        out->format = AV_PIX_FMT_BGRA;
        out->width = static_cast<int>(width);
        out->height = static_cast<int>(height);
        if (Av().av_frame_get_buffer(out, 0) < 0) {
            Av().av_frame_free(&out);
            return;
        }
    }
    Av().sws_scale(m.sws, f->data, f->linesize, 0, f->height, out->data, out->linesize);
    Av().av_image_copy_plane(bgra, static_cast<int>(width * 4), out->data[0], out->linesize[0],
                             static_cast<int>(width * 4), static_cast<int>(height));
}

// The audio queue's unread bytes and their count, taking bytes off its front,
// and dropping all of it.
const u8* MpegStream::AudioData() const noexcept { return impl_->audio.buf.data() + impl_->audio.read; }

size_t MpegStream::AudioQueued() const noexcept { return impl_->audio.Queued(); }

void MpegStream::AudioConsume(size_t n) noexcept { impl_->audio.Consume(n); }

void MpegStream::AudioDiscard() noexcept { impl_->audio.Clear(); }

// The audio feed's demultiplexing, held back once enough video waits.
bool MpegStream::DemuxForAudio() noexcept {
    if (impl_->video_bytes >= kMpegVideoAheadMax) return false;
    return impl_->DemuxOne();
}

// Figures for diagnostics and tests.
u64 MpegStream::FileBytesRead() const noexcept { return impl_->file_read; }

size_t MpegStream::VideoBytesQueued() const noexcept { return impl_->video_bytes; }
