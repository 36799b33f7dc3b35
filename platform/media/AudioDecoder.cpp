#include "platform/media/AudioDecoder.h"

#include "platform/media/MediaInputImpl.h"
#include "platform/media/StreamFields.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace media
{
namespace
{
// Decoder errors in a row after which the stream counts as ended.
constexpr int kMaxErrorsInARow = 64;
// Input rates outside these are damage: converting them would take
// resampling filters (or output) out of all proportion to the input.
constexpr int kMinInputRate = 1000;
constexpr int kMaxInputRate = 768000;
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
}

struct AudioDecoder::Impl
{
    ~Impl()
    {
        closeCodec();
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_channel_layout_uninit(&outLayout);
    }

    bool start(std::string* error);
    void closeCodec();
    bool configureResampler(const AVFrame* f);
    bool setPlainMatrix();
    bool decodeMore();
    void append(const AVFrame* f);
    void flushResampler();
    void dropBeforeTarget(size_t before);

    std::unique_ptr<MediaInput> input;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    AVChannelLayout outLayout{};
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = -1;
    int rate = 0;
    int channels = 0;

    std::vector<int16_t> pending;  // decoded frames not yet handed out
    size_t pendingStart = 0;       // in samples
    bool inputEnded = false;       // the decoder has been sent its flush
    bool ended = false;            // everything has been handed out or is pending
    int errorsInARow = 0;
    double seekTarget = -1.0;      // drop decoded sound before this time after a seek
    double decodedTime = kUnknown; // the time of the next decoded sound while dropping
};

bool AudioDecoder::Impl::configureResampler(const AVFrame* f)
{
    AVChannelLayout layout{};
    if (f->ch_layout.nb_channels <= 0)
        return false;
    if (channelOrder(f->ch_layout) == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, f->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0)
        return false;
    const AVSampleFormat sampleFormat = frameSampleFormat(f);
    if (sampleFormat == AV_SAMPLE_FMT_NONE)
    {
        av_channel_layout_uninit(&layout);
        return false;
    }
    if (resampler && f->sample_rate == inRate && sampleFormat == inFormat && !av_channel_layout_compare(&layout, &inLayout))
    {
        av_channel_layout_uninit(&layout);
        return true;
    }
    // The stream changed its format on the way (or this is the first frame).
    flushResampler();
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    inLayout = layout;
    inRate = f->sample_rate;
    inFormat = sampleFormat;
    if (inRate < kMinInputRate || inRate > kMaxInputRate ||
        swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, sampleFormat, inRate,
                            0, nullptr) < 0 ||
        !setPlainMatrix() || swr_init(resampler) < 0)
    {
        swr_free(&resampler);
        return false;
    }
    return true;
}

// Mono plays at full level on both sides and stereo folds to mono as the
// average, as the mixer does with its buffers; FFmpeg's own matrices lower
// both by 3 dB. Other layouts keep FFmpeg's downmix.
bool AudioDecoder::Impl::setPlainMatrix()
{
    const int in = inLayout.nb_channels;
    if (in == 1 && channels == 2)
    {
        const double matrix[2] = {1.0, 1.0};
        return swr_set_matrix(resampler, matrix, 1) >= 0;
    }
    if (in == 2 && channels == 1)
    {
        const double matrix[2] = {0.5, 0.5};
        return swr_set_matrix(resampler, matrix, 2) >= 0;
    }
    return true;
}

void AudioDecoder::Impl::append(const AVFrame* f)
{
    const int room = swr_get_out_samples(resampler, f ? f->nb_samples : 0);
    if (room <= 0)
        return;
    const size_t old = pending.size();
    pending.resize(old + size_t(room) * channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + old);
    const int made = swr_convert(resampler, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                 f ? f->nb_samples : 0);
    pending.resize(old + size_t(std::max(made, 0)) * channels);
}

void AudioDecoder::Impl::flushResampler()
{
    if (resampler)
        append(nullptr);
}

// Decoding restarts at a packet before a seek's target, often several
// frames before it: drops the sound of the frame just decoded (from
// `before` in `pending`) as far as it precedes the target, and ends the
// dropping with the frame that reaches it.
void AudioDecoder::Impl::dropBeforeTarget(size_t before)
{
    const int64_t pts = frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE)
        decodedTime = double(pts - (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0)) *
                      av_q2d(stream->time_base);
    if (!std::isfinite(decodedTime))
    {
        seekTarget = -1.0;  // no time to go by: keep it all
        return;
    }
    const size_t made = (pending.size() - before) / size_t(channels);
    const double early = (seekTarget - decodedTime) * rate + 0.5;
    const size_t drop = early >= 1.0 ? size_t(std::min(early, double(made))) : 0;
    pending.erase(pending.begin() + long(before), pending.begin() + long(before + drop * size_t(channels)));
    decodedTime += double(made) / rate;
    if (drop < made)
        seekTarget = -1.0;
}

// Decodes until more sound is pending or the stream has ended; false when
// nothing more comes.
bool AudioDecoder::Impl::decodeMore()
{
    while (!ended)
    {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0)
        {
            if (!configureResampler(frame))
            {
                av_frame_unref(frame);
                if (++errorsInARow >= kMaxErrorsInARow)
                    ended = true;
                continue;
            }
            errorsInARow = 0;
            const size_t before = pending.size();
            append(frame);
            if (seekTarget >= 0.0)
                dropBeforeTarget(before);
            av_frame_unref(frame);
            if (pending.size() > pendingStart)
                return true;
            continue;
        }
        if (received == AVERROR_EOF)
        {
            flushResampler();
            ended = true;
            return pending.size() > pendingStart;
        }
        if (received != AVERROR(EAGAIN) && ++errorsInARow >= kMaxErrorsInARow)
        {
            ended = true;
            return pending.size() > pendingStart;
        }
        if (inputEnded)
        {
            // The decoder wants input it cannot have: treat as the end.
            ended = true;
            return pending.size() > pendingStart;
        }
        inputEnded = !feedDecoder(format, codec, packet, streamIndex, errorsInARow);
        if (errorsInARow >= kMaxErrorsInARow)
            ended = true;
    }
    return pending.size() > pendingStart;
}

AudioDecoder::AudioDecoder(std::unique_ptr<Impl> impl, int rate, int channels)
    : m_impl(std::move(impl)), m_rate(rate), m_channels(channels)
{
}

AudioDecoder::~AudioDecoder() = default;

void AudioDecoder::Impl::closeCodec()
{
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    inRate = 0;
    inFormat = -1;
    avcodec_free_context(&codec);
    pending.clear();
    pendingStart = 0;
    inputEnded = false;
    ended = false;
    errorsInARow = 0;
    seekTarget = -1.0;
    decodedTime = kUnknown;
}

// Finds the main audio stream of the opened input and opens its decoder.
bool AudioDecoder::Impl::start(std::string* error)
{
    format = input->impl().format;
    codec = openStreamDecoder(format, AVMEDIA_TYPE_AUDIO, 0, &streamIndex, error);
    if (!codec)
        return false;
    stream = format->streams[streamIndex];
    return true;
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(std::unique_ptr<MediaInput> input, int rate, int channels,
                                                 std::string* error)
{
    if (!input || rate < 8000 || rate > 192000 || channels < 1 || channels > 2)
    {
        setError(error, "unsupported output format");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->input = std::move(input);
    impl->rate = rate;
    impl->channels = channels;
    av_channel_layout_default(&impl->outLayout, channels);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    if (!impl->start(error))
        return nullptr;
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(impl), rate, channels));
}

int AudioDecoder::read(int16_t* out, int frames)
{
    Impl& d = *m_impl;
    if (!d.codec)
        return -1;  // a failed start-over left nothing to decode
    int done = 0;
    while (done < frames)
    {
        const size_t available = (d.pending.size() - d.pendingStart) / size_t(m_channels);
        if (available == 0)
        {
            d.pending.clear();
            d.pendingStart = 0;
            if (!d.decodeMore())
                break;
            continue;
        }
        const size_t n = std::min(available, size_t(frames - done));
        std::memcpy(out + size_t(done) * m_channels, d.pending.data() + d.pendingStart, n * m_channels * sizeof(int16_t));
        d.pendingStart += n * m_channels;
        done += int(n);
    }
    if (done == 0 && d.ended && d.errorsInARow >= kMaxErrorsInARow)
        return -1;
    return done;
}

bool AudioDecoder::seek(double seconds)
{
    Impl& d = *m_impl;
    if (!(seconds >= 0.0) || !d.codec)
        return false;
    if (seconds == 0.0)
    {
        // Starting over opens the input afresh: containers and decoders
        // that prime themselves at the start (Vorbis, mp3 with its encoder
        // delay) then give exactly the sound of the first pass.
        d.closeCodec();
        return d.input->impl().reopen(nullptr) && d.start(nullptr);
    }
    const int64_t start = d.stream->start_time != AV_NOPTS_VALUE ? d.stream->start_time : 0;
    const int64_t target = start + int64_t(seconds / av_q2d(d.stream->time_base));
    if (av_seek_frame(d.format, d.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(d.codec);
    // Whatever the resampler holds belongs before the seek.
    swr_free(&d.resampler);
    d.inRate = 0;
    d.pending.clear();
    d.pendingStart = 0;
    d.inputEnded = false;
    d.ended = false;
    d.errorsInARow = 0;
    d.seekTarget = seconds;
    d.decodedTime = kUnknown;
    return true;
}

double AudioDecoder::duration() const
{
    const Impl& d = *m_impl;
    if (!d.codec)
        return 0.0;
    if (d.stream->duration != AV_NOPTS_VALUE && d.stream->duration > 0)
        return double(d.stream->duration) * av_q2d(d.stream->time_base);
    return d.input->duration();
}
}
