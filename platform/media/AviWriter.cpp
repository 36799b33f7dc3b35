#include "platform/media/AviWriter.h"

#include "platform/media/MediaInputImpl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace media
{
namespace
{
// Lossy encoders that take a fixed quantiser run at this one (2 to 31,
// lower is better) instead of their default bit rate of 200 kbit/s, which
// smears a presentation's detail.
constexpr int kQuantiser = 3;
// Sound goes into the file in pieces of at most this many sample frames.
constexpr int kSoundPiece = 4096;
// Pictures waiting for the encoder; the caller waits when there are more.
constexpr size_t kQueuedPictures = 2;

// What FFmpeg logs at error level on this thread while an encoder opens or
// takes a picture: its reason for refusing, which the error code alone does
// not tell.
thread_local std::string* t_reason = nullptr;

void logCallback(void* object, int level, const char* format, va_list arguments)
{
    if (t_reason && level <= AV_LOG_ERROR)
    {
        char line[512];
        int prefix = 1;
        va_list copy;
        va_copy(copy, arguments);
        av_log_format_line2(nullptr, level, format, copy, line, sizeof line, &prefix);
        va_end(copy);
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (t_reason->empty() && !text.empty())
            *t_reason = text;
    }
    av_log_default_callback(object, level, format, arguments);
}

// Keeps the first error line FFmpeg logs on this thread while it lives.
class LoggedReason
{
public:
    LoggedReason() : m_outer(t_reason) { t_reason = &m_text; }
    ~LoggedReason() { t_reason = m_outer; }
    LoggedReason(const LoggedReason&) = delete;
    LoggedReason& operator=(const LoggedReason&) = delete;
    // The line, else FFmpeg's text for `code`.
    std::string text(int code) const { return m_text.empty() ? errorText(code) : m_text; }

private:
    std::string m_text;
    std::string* m_outer;
};

// Creates the first of `path` + ".video", ".video-2", … that no file has,
// so that rewriting the recording never writes into a file it did not make.
// The name; empty, with errno set, when none can be made.
std::string createTemporary(const std::string& path)
{
    for (int n = 1; n <= 10000; ++n)
    {
        std::string name = path + ".video";
        if (n > 1)
            name.append("-").append(std::to_string(n));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return "";
    }
    return "";
}

// Routes FFmpeg's log through `logCallback` (once, for the whole process);
// everything else stays as quiet as `quietLogging` made it.
void captureOpenLog()
{
    quietLogging();
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&logCallback); });
}

const AVOutputFormat* aviFormat()
{
    return av_guess_format("avi", nullptr, nullptr);
}

// Whether an encoder drives a device. FFmpeg marks most of them; its
// OpenMAX IL encoders (the encoder chip of some boards) carry no mark but
// their name.
bool drivesDevice(const AVCodec* codec)
{
    constexpr int kDevice = AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID;
    const std::string_view name = codec->name;
    const std::string_view omx = "_omx";
    return (codec->capabilities & kDevice) || avcodec_get_hw_config(codec, 0) ||
           (name.size() > omx.size() && name.substr(name.size() - omx.size()) == omx);
}

// SVT-AV1 (1.4, under FFmpeg 5.1) waits for good when one of its encoders is
// closed before it was given a picture, as a recording stopped while the
// presentation loads closes it, and it writes to the terminal past FFmpeg's
// log; opening it at HD sizes takes seconds and hundreds of threads.
bool blocksWhenClosed(const AVCodec* codec)
{
    return std::strcmp(codec->name, "libsvtav1") == 0;
}

// Whether an encoder is one that may be offered at all, whatever the size.
bool offerable(const AVCodec* codec, const AVOutputFormat* avi)
{
    return av_codec_is_encoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO &&
           !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && !drivesDevice(codec) && !blocksWhenClosed(codec) &&
           avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

// The pixel format pictures are handed to the encoder in: the first of its
// formats that holds BGRA's colours without loss (so lossless encoders are
// fed RGB), else its first, preferred one; 24-bit BGR where it takes any.
AVPixelFormat pictureFormat(const AVCodec* codec)
{
    if (!codec->pix_fmts)
        return AV_PIX_FMT_BGR24;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if ((av_get_pix_fmt_loss(*f, AV_PIX_FMT_BGRA, 0) & ~FF_LOSS_ALPHA) == 0)
            return *f;
    return codec->pix_fmts[0];
}

// An encoder context set up for pictures of width × height and opened; null
// when it does not open.
AVCodecContext* openEncoder(const AVCodec* codec, int width, int height, int framesPerSecond, int threads,
                            bool globalHeader, std::string* error)
{
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, framesPerSecond};
    context->framerate = AVRational{framesPerSecond, 1};
    context->pix_fmt = pictureFormat(codec);
    context->strict_std_compliance = FF_COMPLIANCE_NORMAL;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * kQuantiser;
    context->thread_count = threads;
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const LoggedReason reason;
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0)
    {
        setError(error, reason.text(opened));
        avcodec_free_context(&context);
    }
    return context;
}

// The side of the stand-in picture for a picture side `side`: the side
// itself up to 127 pixels, else 64 to 127 pixels of the same remainder
// modulo 64.
int standInSide(int side)
{
    return side < 128 ? side : 64 + side % 64;
}

// Whether `codec` opens at width × height and encodes a picture of that
// size; `why` tells why not.
bool encodesPicture(const AVCodec* codec, int width, int height, std::string* why)
{
    AVCodecContext* context = openEncoder(codec, width, height, 25, 1, false, why);
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = context && picture && packet;
    int result = 0;
    if (ok)
    {
        picture->format = context->pix_fmt;
        picture->width = context->width;
        picture->height = context->height;
        picture->pts = 0;
        ok = (result = av_frame_get_buffer(picture, 0)) >= 0;
    }
    // Its bytes are zero: what they show does not matter, but they are set.
    for (int i = 0; ok && i < AV_NUM_DATA_POINTERS && picture->buf[i]; ++i)
        std::memset(picture->buf[i]->data, 0, picture->buf[i]->size);
    const LoggedReason reason;
    // The picture, then the end of the stream for an encoder that holds it back.
    for (const AVFrame* frame : {static_cast<const AVFrame*>(picture), static_cast<const AVFrame*>(nullptr)})
    {
        if (!ok)
            break;
        ok = (result = avcodec_send_frame(context, frame)) >= 0;
        while (ok && (result = avcodec_receive_packet(context, packet)) == 0)
            av_packet_unref(packet);
        ok = ok && (result == AVERROR(EAGAIN) || result == AVERROR_EOF);
    }
    if (context && !ok)
        setError(why, reason.text(result));
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return ok;
}

// Whether FFmpeg takes pictures of width × height at all: it refuses, for
// every encoder when it opens, those whose bytes would overflow its sizes.
bool takesPictureSize(int width, int height, std::string* why)
{
    const LoggedReason reason;
    const int checked = av_image_check_size2(unsigned(width), unsigned(height), INT_MAX, AV_PIX_FMT_NONE, 0, nullptr);
    if (checked < 0)
        setError(why, reason.text(checked));
    return checked >= 0;
}

// Whether `codec` records pictures of width × height. Some encoders open at
// any size and then refuse every picture of a size their format advises
// against ("Experimental feature": AMV wants a height divisible by 16,
// Cirrus Logic AccuPak a width divisible by 4). Such rules look at what the
// size is divisible by, so a small stand-in picture of the same remainders
// modulo 64 tells quickly, at any size, that pictures of it are encoded.
// Formats of fixed picture sizes (H.261, H.263, DV) refuse the stand-in: the
// size itself decides then, never the stand-in.
bool recordsSize(const AVCodec* codec, int width, int height, std::string* why)
{
    // FFmpeg's own encoders allocate little when they open, so opening at the
    // size itself is quick, and tells the limits of their formats (the
    // largest picture, sides a format cannot code). An outside library's
    // encoder allocates for whole pictures when it opens (tenths of a second
    // at HD sizes), so for it the stand-in decides alone where it can; the
    // limit FFmpeg puts on every encoder's size, which a stand-in is too
    // small to meet, is checked on its own.
    if (!codec->wrapper_name)
    {
        AVCodecContext* context = openEncoder(codec, width, height, 25, 1, false, why);
        if (!context)
            return false;
        avcodec_free_context(&context);
    }
    else if (!takesPictureSize(width, height, why))
        return false;
    const int standInWidth = standInSide(width), standInHeight = standInSide(height);
    if (encodesPicture(codec, standInWidth, standInHeight, why))
        return true;
    return (standInWidth != width || standInHeight != height) && encodesPicture(codec, width, height, why);
}
}

// The FFmpeg side of the writer. Pictures are copied into a short queue and
// converted, encoded and written on a thread of the writer's own, so the
// caller draws the next frame meanwhile; the FFmpeg objects are touched by
// that thread while it runs, and by the caller only before it starts and
// after it has stopped.
struct AviWriter::Impl
{
    struct Picture
    {
        std::vector<uint8_t> bgra;  // rows of width × 4 bytes
        int width = 0;              // 0: no picture, only sound
        int height = 0;
        std::vector<int16_t> sound;  // handed in after the picture, interleaved
        // The sample frames of each `writeSound` call in `sound`: each goes
        // into the file on its own, so how the file's sound is cut does
        // not depend on how far the worker had got when it was handed in.
        std::vector<int> soundPieces;
    };

    ~Impl()
    {
        stopWorker();
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        if (format)
        {
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
    }

    bool openSound(int rate, int channels, std::string* error);
    void run();
    void stopWorker();
    // On the worker (or once it has stopped): false with `why` set on failure.
    bool encode(const Picture& p, std::string& why);
    bool send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, std::string& why);
    bool writeSound(int64_t until, std::string& why);
    bool writeHandedSound(const Picture& p, std::string& why);
    bool sendSound(const int16_t* samples, int count, std::string& why);
    // Rewrites the finished file with its video stream alone. False, with
    // `why` set, when it cannot: the file stays as it was written.
    bool removeSoundStream(std::string& why);

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<AudioDecoder> audio;
    bool handedSound = false;  // sound comes from `writeSound`
    bool dropSound = false;
    std::string path;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0, scalerHeight = 0;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    int framesPerSecond = 25;
    int64_t encoded = 0;  // pictures handed to the encoder
    bool soundEnded = false;
    bool finished = false;  // the caller's

    // Shared between the caller and the worker.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Picture> queue;
    std::vector<Picture> spare;
    bool busy = false;     // the worker holds a picture
    bool closing = false;  // no more pictures come
    bool failed = false;
    std::string problem;
    int64_t frames = 0;   // pictures taken
    int64_t samples = 0;  // sample frames of sound written
    std::thread worker;
};

void AviWriter::Impl::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        changed.wait(lock, [this] { return closing || !queue.empty(); });
        if (queue.empty())
            return;
        Picture p = std::move(queue.front());
        queue.pop_front();
        busy = true;
        const bool skip = failed;
        lock.unlock();
        std::string why;
        const bool ok = skip || encode(p, why);
        lock.lock();
        busy = false;
        // Only pictures go back for reuse: a buffer of a picture's size is
        // what `writeFrame` wants, and taking an empty one would allocate
        // (and fault in) a fresh picture every frame.
        if (p.bgra.capacity() > 0)
            spare.push_back(std::move(p));
        if (!ok && !failed)
        {
            failed = true;
            problem = why;
        }
        changed.notify_all();
    }
}

void AviWriter::Impl::stopWorker()
{
    if (!worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    worker.join();
}

bool AviWriter::Impl::openSound(int rate, int channels, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!sound)
    {
        setError(error, "no 16-bit PCM encoder");
        return false;
    }
    sound->sample_fmt = AV_SAMPLE_FMT_S16;
    sound->sample_rate = rate;
    av_channel_layout_default(&sound->ch_layout, channels);
    sound->time_base = AVRational{1, rate};
    int result = avcodec_open2(sound, codec, nullptr);
    soundStream = result >= 0 ? avformat_new_stream(format, nullptr) : nullptr;
    if (soundStream)
    {
        result = avcodec_parameters_from_context(soundStream->codecpar, sound);
        soundStream->time_base = sound->time_base;
    }
    if (result < 0 || !soundStream)
    {
        setError(error, result < 0 ? errorText(result) : "out of memory");
        return false;
    }
    return true;
}

bool AviWriter::Impl::encode(const Picture& p, std::string& why)
{
    if (p.width == 0)
        return writeHandedSound(p, why);
    if (!scaler || p.width != scalerWidth || p.height != scalerHeight)
    {
        sws_freeContext(scaler);
        scaler = sws_getContext(p.width, p.height, AV_PIX_FMT_BGRA, video->width, video->height, video->pix_fmt,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        scalerWidth = p.width;
        scalerHeight = p.height;
        if (!scaler)
        {
            why = "no conversion into the encoder's pictures";
            return false;
        }
    }
    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(picture) < 0)
    {
        why = "out of memory";
        return false;
    }
    const uint8_t* planes[4] = {p.bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {p.width * 4, 0, 0, 0};
    sws_scale(scaler, planes, strides, 0, p.height, picture->data, picture->linesize);
    picture->pts = encoded++;
    if (!send(video, videoStream, picture, why))
        return false;
    if (handedSound)
        return writeHandedSound(p, why);
    return writeSound(encoded * (sound ? sound->sample_rate : 0) / framesPerSecond, why);
}

// Encodes `frame` (null drains the encoder) and writes what comes out.
bool AviWriter::Impl::send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, std::string& why)
{
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF))
    {
        why = "encoding failed: " + errorText(result);
        return false;
    }
    while ((result = avcodec_receive_packet(encoder, packet)) == 0)
    {
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0)
        {
            why = "writing failed: " + errorText(written);
            return false;
        }
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
    {
        why = "encoding failed: " + errorText(result);
        return false;
    }
    return true;
}

// Writes sound up to sample frame `until` (or the sound's end).
bool AviWriter::Impl::writeSound(int64_t until, std::string& why)
{
    int64_t written = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        written = samples;
    }
    while (sound && !soundEnded && written < until)
    {
        const int wanted = int(std::min<int64_t>(until - written, kSoundPiece));
        av_frame_unref(soundFrame);
        soundFrame->format = sound->sample_fmt;
        soundFrame->sample_rate = sound->sample_rate;
        soundFrame->nb_samples = wanted;
        if (av_channel_layout_copy(&soundFrame->ch_layout, &sound->ch_layout) < 0 ||
            av_frame_get_buffer(soundFrame, 0) < 0)
        {
            why = "out of memory";
            return false;
        }
        const int got = audio->read(reinterpret_cast<int16_t*>(soundFrame->data[0]), wanted);
        if (got < wanted)
            soundEnded = true;
        if (got <= 0)
            break;
        soundFrame->nb_samples = got;
        soundFrame->pts = written;
        if (!send(sound, soundStream, soundFrame, why))
            return false;
        written += got;
        std::lock_guard<std::mutex> lock(mutex);
        samples = written;
    }
    return true;
}

// Sends `count` frames of interleaved sound, stamped after what went before.
bool AviWriter::Impl::sendSound(const int16_t* samples, int count, std::string& why)
{
    int64_t written = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        written = this->samples;
    }
    const int channels = sound->ch_layout.nb_channels;
    for (int done = 0; done < count;)
    {
        const int n = std::min(count - done, kSoundPiece);
        av_frame_unref(soundFrame);
        soundFrame->format = sound->sample_fmt;
        soundFrame->sample_rate = sound->sample_rate;
        soundFrame->nb_samples = n;
        if (av_channel_layout_copy(&soundFrame->ch_layout, &sound->ch_layout) < 0 ||
            av_frame_get_buffer(soundFrame, 0) < 0)
        {
            why = "out of memory";
            return false;
        }
        std::memcpy(soundFrame->data[0], samples + size_t(done) * size_t(channels),
                    size_t(n) * size_t(channels) * sizeof(int16_t));
        soundFrame->pts = written;
        if (!send(sound, soundStream, soundFrame, why))
            return false;
        written += n;
        done += n;
        std::lock_guard<std::mutex> lock(mutex);
        this->samples = written;
    }
    return true;
}

bool AviWriter::Impl::writeHandedSound(const Picture& p, std::string& why)
{
    if (!sound)
        return true;
    const size_t channels = size_t(sound->ch_layout.nb_channels);
    size_t at = 0;
    for (const int frames : p.soundPieces)
    {
        if (!sendSound(p.sound.data() + at, frames, why))
            return false;
        at += size_t(frames) * channels;
    }
    return true;
}

bool AviWriter::Impl::removeSoundStream(std::string& why)
{
    const std::string temporary = createTemporary(path);
    if (temporary.empty())
    {
        why = "writing failed: " + errorText(AVERROR(errno));
        return false;
    }
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* p = av_packet_alloc();
    int result = p ? avformat_open_input(&in, ("file:" + path).c_str(), nullptr, nullptr) : AVERROR(ENOMEM);
    if (result >= 0)
        result = avformat_find_stream_info(in, nullptr);
    const int videoIndex = result >= 0 ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (result >= 0 && videoIndex < 0)
        result = videoIndex;
    if (result >= 0)
        result = avformat_alloc_output_context2(&out, aviFormat(), nullptr, nullptr);
    AVStream* stream = result >= 0 ? avformat_new_stream(out, nullptr) : nullptr;
    if (result >= 0 && !stream)
        result = AVERROR(ENOMEM);
    if (result >= 0)
    {
        const AVStream* source = in->streams[videoIndex];
        result = avcodec_parameters_copy(stream->codecpar, source->codecpar);
        stream->time_base = source->time_base;
        stream->avg_frame_rate = source->avg_frame_rate;
    }
    if (result >= 0)
        result = avio_open2(&out->pb, ("file:" + temporary).c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (result >= 0)
        result = avformat_write_header(out, nullptr);
    while (result >= 0)
    {
        const int read = av_read_frame(in, p);
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
        {
            result = read;
            break;
        }
        if (p->stream_index == videoIndex)
        {
            av_packet_rescale_ts(p, in->streams[videoIndex]->time_base, stream->time_base);
            p->stream_index = 0;
            p->pos = -1;
            result = av_interleaved_write_frame(out, p);
        }
        av_packet_unref(p);
    }
    if (result >= 0)
        result = av_write_trailer(out);
    if (out && out->pb)
    {
        const int closed = avio_closep(&out->pb);
        if (result >= 0)
            result = closed;
    }
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&p);
    if (result >= 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        result = AVERROR(errno);
    if (result < 0)
    {
        std::remove(temporary.c_str());
        why = "writing failed: " + errorText(result);
        return false;
    }
    return true;
}

AviWriter::AviWriter(std::unique_ptr<Impl> impl, std::string encoder)
    : m_impl(std::move(impl)), m_encoder(std::move(encoder))
{
}

AviWriter::~AviWriter() = default;

const std::vector<std::string>& AviWriter::installedEncoders()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        const AVOutputFormat* avi = aviFormat();
        void* position = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&position))
            if (avi && offerable(codec, avi))
                list.push_back(codec->name);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return names;
}

std::vector<std::string> AviWriter::encoders(int width, int height)
{
    std::vector<std::string> names;
    for (const std::string& name : installedEncoders())
        if (records(name, width, height))
            names.push_back(name);
    return names;
}

bool AviWriter::records(const std::string& encoder, int width, int height, std::string* why)
{
    captureOpenLog();
    const AVOutputFormat* avi = aviFormat();
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!avi || !codec || !offerable(codec, avi))
    {
        setError(why, "no encoder \"" + encoder + "\" for AVI files");
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        setError(why, "no pictures to record");
        return false;
    }
    return recordsSize(codec, width, height, why);
}

std::unique_ptr<AviWriter> AviWriter::open(const std::string& path, int width, int height, int framesPerSecond,
                                           const std::string& encoder, std::unique_ptr<AudioDecoder> audio,
                                           std::string* error)
{
    const int rate = audio ? audio->rate() : 0;
    const int channels = audio ? audio->channels() : 0;
    return create(path, width, height, framesPerSecond, encoder, std::move(audio), rate, channels, error, nullptr);
}

std::unique_ptr<AviWriter> AviWriter::openWithSound(const std::string& path, int width, int height,
                                                    int framesPerSecond, const std::string& encoder, int soundRate,
                                                    int soundChannels, std::string* error, Failure* failure)
{
    if (soundRate != 0 && (soundRate < 8000 || soundRate > 192000 || soundChannels < 1 || soundChannels > 2))
    {
        setError(error, "no sound format");
        if (failure)
            *failure = Failure::Other;
        return nullptr;
    }
    return create(path, width, height, framesPerSecond, encoder, nullptr, soundRate, soundChannels, error, failure);
}

std::unique_ptr<AviWriter> AviWriter::create(const std::string& path, int width, int height, int framesPerSecond,
                                             const std::string& encoder, std::unique_ptr<AudioDecoder> audio,
                                             int soundRate, int soundChannels, std::string* error, Failure* failure)
{
    captureOpenLog();
    auto failAs = [failure](Failure kind) {
        if (failure)
            *failure = kind;
    };
    failAs(Failure::Other);
    const AVOutputFormat* avi = aviFormat();
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!avi || !codec || !offerable(codec, avi))
    {
        setError(error, "no encoder \"" + encoder + "\" for AVI files");
        return nullptr;
    }
    if (width <= 0 || height <= 0 || framesPerSecond <= 0)
    {
        setError(error, "no pictures to record");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->framesPerSecond = framesPerSecond;
    impl->path = path;
    impl->handedSound = !audio && soundRate > 0;
    impl->audio = std::move(audio);
    impl->packet = av_packet_alloc();
    impl->picture = av_frame_alloc();
    impl->soundFrame = av_frame_alloc();
    if (!impl->packet || !impl->picture || !impl->soundFrame ||
        avformat_alloc_output_context2(&impl->format, avi, nullptr, nullptr) < 0)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    AVFormatContext* format = impl->format;
    // Threads of the encoder's own (slices or frames) where it has them.
    impl->video = openEncoder(codec, width, height, framesPerSecond, 0,
                              (format->oformat->flags & AVFMT_GLOBALHEADER) != 0, error);
    if (!impl->video)
    {
        failAs(Failure::Encoder);
        return nullptr;
    }
    impl->videoStream = avformat_new_stream(format, nullptr);
    if (!impl->videoStream || avcodec_parameters_from_context(impl->videoStream->codecpar, impl->video) < 0)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    impl->videoStream->time_base = impl->video->time_base;
    impl->videoStream->avg_frame_rate = impl->video->framerate;
    if (soundRate > 0 && !impl->openSound(soundRate, soundChannels, error))
        return nullptr;

    AVFrame* picture = impl->picture;
    picture->format = impl->video->pix_fmt;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture, 0) < 0)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    // The "file:" prefix keeps a name with a colon from naming a protocol.
    int result = avio_open2(&format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (result >= 0)
        result = avformat_write_header(format, nullptr);
    if (result < 0)
    {
        setError(error, errorText(result));
        failAs(Failure::Output);
        return nullptr;
    }
    failAs(Failure::None);
    Impl* worker = impl.get();
    impl->worker = std::thread([worker] { worker->run(); });
    return std::unique_ptr<AviWriter>(new AviWriter(std::move(impl), codec->name));
}

template <class Fill>
bool AviWriter::queuePicture(int width, int height, std::string* error, Fill fill)
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> lock(d.mutex);
    d.changed.wait(lock, [&d] { return d.failed || d.queue.size() < kQueuedPictures; });
    if (d.failed)
    {
        setError(error, d.problem);
        return false;
    }
    Impl::Picture p;
    if (!d.spare.empty())
    {
        p = std::move(d.spare.back());
        d.spare.pop_back();
    }
    lock.unlock();
    fill(p.bgra);
    p.width = width;
    p.height = height;
    p.sound.clear();
    p.soundPieces.clear();
    lock.lock();
    d.queue.push_back(std::move(p));
    ++d.frames;
    d.changed.notify_all();
    return true;
}

bool AviWriter::writeFrame(const uint8_t* bgra, int width, int height, int stride, std::string* error)
{
    if (m_impl->finished || !bgra || width <= 0 || height <= 0 || stride < width * 4)
    {
        setError(error, m_impl->finished ? "the file is finished" : "no picture");
        return false;
    }
    return queuePicture(width, height, error, [&](std::vector<uint8_t>& pixels) {
        const size_t row = size_t(width) * 4;
        pixels.resize(row * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + row * size_t(y), bgra + size_t(stride) * size_t(y), row);
    });
}

bool AviWriter::writeFrame(std::vector<uint8_t>& bgra, int width, int height, std::string* error)
{
    if (m_impl->finished || width <= 0 || height <= 0 || bgra.size() < size_t(width) * size_t(height) * 4)
    {
        setError(error, m_impl->finished ? "the file is finished" : "no picture");
        return false;
    }
    return queuePicture(width, height, error, [&](std::vector<uint8_t>& pixels) { pixels.swap(bgra); });
}

bool AviWriter::writeSound(const int16_t* samples, int frames, std::string* error)
{
    Impl& d = *m_impl;
    if (d.finished || !d.handedSound || frames < 0 || (frames > 0 && !samples))
    {
        setError(error, d.finished ? "the file is finished" : "no sound to write");
        return false;
    }
    const size_t count = size_t(frames) * size_t(d.sound->ch_layout.nb_channels);
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.failed)
    {
        setError(error, d.problem);
        return false;
    }
    // After the last picture waiting, else on its own.
    if (d.queue.empty())
        d.queue.emplace_back();
    Impl::Picture& last = d.queue.back();
    last.sound.insert(last.sound.end(), samples, samples + count);
    if (frames > 0)
        last.soundPieces.push_back(frames);
    d.changed.notify_all();
    return true;
}

void AviWriter::dropSound()
{
    m_impl->dropSound = m_impl->sound != nullptr;
}

bool AviWriter::finish(std::string* error)
{
    Impl& d = *m_impl;
    if (d.finished)
    {
        setError(error, "the file is finished");
        return false;
    }
    d.finished = true;
    d.stopWorker();
    std::string why;
    if (d.failed)
        why = d.problem;
    else if (!d.send(d.video, d.videoStream, nullptr, why) ||
             (d.sound && !d.send(d.sound, d.soundStream, nullptr, why)))
        d.failed = true;
    else if (const int result = av_write_trailer(d.format); result < 0)
        why = "writing failed: " + errorText(result);
    else if (const int closed = avio_closep(&d.format->pb); closed < 0)
        why = "writing failed: " + errorText(closed);
    // A file that cannot be rewritten without its soundtrack is still a
    // whole recording, with a soundtrack that holds nothing: it is kept so.
    else if (std::string unused; d.dropSound)
        d.removeSoundStream(unused);
    if (why.empty())
        return true;
    d.failed = true;
    d.problem = why;
    setError(error, why);
    return false;
}

int64_t AviWriter::framesWritten() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->frames;
}

int64_t AviWriter::soundWritten() const
{
    Impl& d = *m_impl;
    std::unique_lock<std::mutex> lock(d.mutex);
    d.changed.wait(lock, [&d] { return d.queue.empty() && !d.busy; });
    return d.samples;
}
}
