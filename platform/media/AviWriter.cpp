#include "platform/media/AviWriter.h"

#include "platform/media/MediaInputImpl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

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

const AVOutputFormat* aviFormat()
{
    return av_guess_format("avi", nullptr, nullptr);
}

// Whether an encoder is one that may be offered at all.
bool offerable(const AVCodec* codec, const AVOutputFormat* avi)
{
    constexpr int kLeftOut = AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID | AV_CODEC_CAP_EXPERIMENTAL;
    return av_codec_is_encoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO && !codec->wrapper_name &&
           !(codec->capabilities & kLeftOut) && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1;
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
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0)
    {
        setError(error, errorText(opened));
        avcodec_free_context(&context);
    }
    return context;
}
}

struct AviWriter::Impl
{
    ~Impl()
    {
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

    bool fail(const std::string& why, std::string* error)
    {
        if (!failed)
            problem = why;
        failed = true;
        setError(error, problem);
        return false;
    }
    bool openSound(std::string* error);
    bool send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, std::string* error);
    bool writeSound(int64_t until, std::string* error);

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<AudioDecoder> audio;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0, scalerHeight = 0;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    int framesPerSecond = 25;
    int64_t frames = 0;
    int64_t samples = 0;
    bool soundEnded = false;
    bool finished = false;
    bool failed = false;
    std::string problem;
};

bool AviWriter::Impl::openSound(std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!sound)
    {
        setError(error, "no 16-bit PCM encoder");
        return false;
    }
    sound->sample_fmt = AV_SAMPLE_FMT_S16;
    sound->sample_rate = audio->rate();
    av_channel_layout_default(&sound->ch_layout, audio->channels());
    sound->time_base = AVRational{1, audio->rate()};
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

// Encodes `frame` (null drains the encoder) and writes what comes out.
bool AviWriter::Impl::send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, std::string* error)
{
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF))
        return fail("encoding failed: " + errorText(result), error);
    while ((result = avcodec_receive_packet(encoder, packet)) == 0)
    {
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0)
            return fail("writing failed: " + errorText(written), error);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return fail("encoding failed: " + errorText(result), error);
    return true;
}

// Writes sound up to sample frame `until` (or the sound's end).
bool AviWriter::Impl::writeSound(int64_t until, std::string* error)
{
    while (sound && !soundEnded && samples < until)
    {
        const int wanted = int(std::min<int64_t>(until - samples, kSoundPiece));
        av_frame_unref(soundFrame);
        soundFrame->format = sound->sample_fmt;
        soundFrame->sample_rate = sound->sample_rate;
        soundFrame->nb_samples = wanted;
        if (av_channel_layout_copy(&soundFrame->ch_layout, &sound->ch_layout) < 0 ||
            av_frame_get_buffer(soundFrame, 0) < 0)
            return fail("out of memory", error);
        const int got = audio->read(reinterpret_cast<int16_t*>(soundFrame->data[0]), wanted);
        if (got < wanted)
            soundEnded = true;
        if (got <= 0)
            break;
        soundFrame->nb_samples = got;
        soundFrame->pts = samples;
        if (!send(sound, soundStream, soundFrame, error))
            return false;
        samples += got;
    }
    return true;
}

AviWriter::AviWriter(std::unique_ptr<Impl> impl, std::string encoder)
    : m_impl(std::move(impl)), m_encoder(std::move(encoder))
{
}

AviWriter::~AviWriter() = default;

std::vector<std::string> AviWriter::encoders(int width, int height)
{
    quietLogging();
    std::vector<std::string> names;
    const AVOutputFormat* avi = aviFormat();
    if (!avi || width <= 0 || height <= 0)
        return names;
    void* position = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&position))
    {
        if (!offerable(codec, avi))
            continue;
        AVCodecContext* context = openEncoder(codec, width, height, 25, 1, false, nullptr);
        if (!context)
            continue;
        avcodec_free_context(&context);
        names.push_back(codec->name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::unique_ptr<AviWriter> AviWriter::open(const std::string& path, int width, int height, int framesPerSecond,
                                           const std::string& encoder, std::unique_ptr<AudioDecoder> audio,
                                           std::string* error)
{
    quietLogging();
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
        return nullptr;
    impl->videoStream = avformat_new_stream(format, nullptr);
    if (!impl->videoStream || avcodec_parameters_from_context(impl->videoStream->codecpar, impl->video) < 0)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    impl->videoStream->time_base = impl->video->time_base;
    impl->videoStream->avg_frame_rate = impl->video->framerate;
    if (impl->audio && !impl->openSound(error))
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
        return nullptr;
    }
    return std::unique_ptr<AviWriter>(new AviWriter(std::move(impl), codec->name));
}

bool AviWriter::writeFrame(const uint8_t* bgra, int width, int height, int stride, std::string* error)
{
    Impl& d = *m_impl;
    if (d.failed)
        return d.fail(d.problem, error);
    if (d.finished || !bgra || width <= 0 || height <= 0 || stride < width * 4)
    {
        setError(error, d.finished ? "the file is finished" : "no picture");
        return false;
    }
    if (!d.scaler || width != d.scalerWidth || height != d.scalerHeight)
    {
        sws_freeContext(d.scaler);
        d.scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, d.video->width, d.video->height, d.video->pix_fmt,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
        d.scalerWidth = width;
        d.scalerHeight = height;
        if (!d.scaler)
            return d.fail("no conversion into the encoder's pictures", error);
    }
    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(d.picture) < 0)
        return d.fail("out of memory", error);
    const uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(d.scaler, planes, strides, 0, height, d.picture->data, d.picture->linesize);
    d.picture->pts = d.frames;
    if (!d.send(d.video, d.videoStream, d.picture, error))
        return false;
    ++d.frames;
    return d.writeSound(d.frames * (d.sound ? d.sound->sample_rate : 0) / d.framesPerSecond, error);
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
    if (d.failed)
        return d.fail(d.problem, error);
    if (!d.send(d.video, d.videoStream, nullptr, error) || (d.sound && !d.send(d.sound, d.soundStream, nullptr, error)))
        return false;
    int result = av_write_trailer(d.format);
    if (result < 0)
        return d.fail("writing failed: " + errorText(result), error);
    result = avio_closep(&d.format->pb);
    if (result < 0)
        return d.fail("writing failed: " + errorText(result), error);
    return true;
}

int64_t AviWriter::framesWritten() const
{
    return m_impl->frames;
}

int64_t AviWriter::soundWritten() const
{
    return m_impl->samples;
}
}
