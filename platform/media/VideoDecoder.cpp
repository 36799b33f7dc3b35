#include "platform/media/VideoDecoder.h"

#include "platform/media/MediaInputImpl.h"
#include "platform/media/StreamFields.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <utility>

namespace media
{
namespace
{
// Decoder errors in a row after which the stream counts as ended.
constexpr int kMaxErrorsInARow = 64;
constexpr int kMaxSide = 16384;
// Bytes after a picture that the converter may write into.
constexpr size_t kPadding = 64;
// Picture numbers beyond this are damage, not time.
constexpr double kMaxNumber = 1e12;

double plausibleRate(AVRational rate)
{
    const double r = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    return r >= 0.1 && r <= 1000.0 ? r : 0.0;
}

// What the converter was set up for; a picture that differs needs it again.
struct ScalerKey
{
    int width = 0, height = 0, format = -1, colorspace = -1, range = -1;
    bool operator==(const ScalerKey&) const = default;
};
}

struct VideoDecoder::Impl
{
    ~Impl()
    {
        closeCodec();
        av_frame_free(&frame);
        av_frame_free(&skipped);
        av_frame_free(&parked);
        av_packet_free(&packet);
        sws_freeContext(scaler);
    }

    bool start(std::string* error);
    void closeCodec();
    bool decodeNext();
    int64_t numberOf(const AVFrame* f);
    bool prepareScaler(const AVFrame* f);
    bool convert(const AVFrame* f, int64_t number, VideoFrame& out);
    // Converts `f` into `out` and lets it go.
    bool handOut(AVFrame* f, int64_t number, VideoFrame& out)
    {
        const bool ok = convert(f, number, out);
        av_frame_unref(f);
        return ok;
    }
    void forgetHeldPictures();

    std::unique_ptr<MediaInput> input;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    ScalerKey scalerKey;
    int width = 0;
    int height = 0;
    double rate = 25.0;

    bool inputEnded = false;  // the decoder has been sent its flush
    bool ended = false;
    int errorsInARow = 0;
    int64_t lastNumber = -1;

    // After a seek: pictures before the target are decoded but not
    // converted; the last of them is kept, since it is the one shown at the
    // target when the next picture starts after it.
    int64_t seekTarget = -1;
    AVFrame* skipped = nullptr;
    int64_t skippedNumber = -1;
    // A picture decoded ahead while the skipped one was handed out.
    AVFrame* parked = nullptr;
    int64_t parkedNumber = -1;
};

void VideoDecoder::Impl::closeCodec()
{
    avcodec_free_context(&codec);
    inputEnded = false;
    ended = false;
    errorsInARow = 0;
    lastNumber = -1;
    seekTarget = -1;
    forgetHeldPictures();
}

void VideoDecoder::Impl::forgetHeldPictures()
{
    if (skipped)
        av_frame_unref(skipped);
    if (parked)
        av_frame_unref(parked);
    skippedNumber = -1;
    parkedNumber = -1;
}

// Finds the main video stream of the opened input and opens its decoder.
bool VideoDecoder::Impl::start(std::string* error)
{
    format = input->impl().format;
    // Each video decodes on a thread of its own already: one is enough.
    codec = openStreamDecoder(format, AVMEDIA_TYPE_VIDEO, kMaxPixels, &streamIndex, error);
    if (!codec)
        return false;
    stream = format->streams[streamIndex];
    return true;
}

// Decodes until a picture is in `frame`; false at the end.
bool VideoDecoder::Impl::decodeNext()
{
    while (!ended)
    {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0)
        {
            errorsInARow = 0;
            return true;
        }
        if (received == AVERROR_EOF)
            break;
        if ((received != AVERROR(EAGAIN) && ++errorsInARow >= kMaxErrorsInARow) || inputEnded)
            break;
        inputEnded = !feedDecoder(format, codec, packet, streamIndex, errorsInARow);
        if (errorsInARow >= kMaxErrorsInARow)
            break;
    }
    ended = true;
    return false;
}

int64_t VideoDecoder::Impl::numberOf(const AVFrame* f)
{
    int64_t number = lastNumber + 1;
    if (f->best_effort_timestamp != AV_NOPTS_VALUE)
    {
        const double start = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) : 0.0;
        const double seconds = (double(f->best_effort_timestamp) - start) * av_q2d(stream->time_base);
        const double n = std::round(seconds * rate);
        number = n >= 0.0 ? int64_t(std::min(n, kMaxNumber)) : 0;  // NaN gives 0
    }
    // Numbers rise, also where damaged timestamps repeat or go back.
    if (number <= lastNumber)
        number = lastNumber + 1;
    lastNumber = number;
    return number;
}

bool VideoDecoder::Impl::prepareScaler(const AVFrame* f)
{
    const AVPixelFormat pixelFormat = framePixelFormat(f);
    const AVColorSpace colorSpace = frameColorSpace(f);
    const AVColorRange colorRange = frameColorRange(f);
    const ScalerKey key{f->width, f->height, int(pixelFormat), int(colorSpace), int(colorRange)};
    if (scaler && key == scalerKey)
        return true;
    sws_freeContext(scaler);
    scaler = nullptr;
    scalerKey = key;
    if (pixelFormat == AV_PIX_FMT_NONE)
        return false;
    scaler = sws_getContext(f->width, f->height, pixelFormat, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                            nullptr, nullptr);
    if (!scaler)
        return false;
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(pixelFormat);
    if (description && !(description->flags & AV_PIX_FMT_FLAG_RGB))
    {
        // Full-range pictures (and those of HD colour spaces) keep their
        // colours; the converter assumes limited range otherwise.
        const int space = colorSpace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(colorSpace);
        int* inTable = nullptr;
        int* outTable = nullptr;
        int inRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler, &inTable, &inRange, &outTable, &outRange, &brightness, &contrast,
                                     &saturation) >= 0)
        {
            if (colorRange == AVCOL_RANGE_JPEG)
                inRange = 1;
            sws_setColorspaceDetails(scaler, sws_getCoefficients(space), inRange, outTable, outRange, brightness,
                                     contrast, saturation);
        }
    }
    return true;
}

bool VideoDecoder::Impl::convert(const AVFrame* f, int64_t number, VideoFrame& out)
{
    if (f->width <= 0 || f->height <= 0 || f->format < 0 || !prepareScaler(f))
        return false;
    out.bgra.resize(size_t(width) * size_t(height) * 4 + kPadding);
    uint8_t* planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides) <= 0)
        return false;
    out.number = number;
    return true;
}

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
    m_width = m_impl->width;
    m_height = m_impl->height;
    m_frameRate = m_impl->rate;
}

VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(std::unique_ptr<MediaInput> input, std::string* error)
{
    if (!input)
    {
        setError(error, "no input");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->input = std::move(input);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    impl->skipped = av_frame_alloc();
    impl->parked = av_frame_alloc();
    if (!impl->packet || !impl->frame || !impl->skipped || !impl->parked)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    if (!impl->start(error))
        return nullptr;
    const AVCodecParameters* parameters = impl->stream->codecpar;
    const int w = parameters->width, h = parameters->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels)
    {
        setError(error, "its picture size is out of range");
        return nullptr;
    }
    impl->width = w;
    impl->height = h;
    double rate = plausibleRate(impl->stream->avg_frame_rate);
    if (rate == 0.0)
        rate = plausibleRate(impl->stream->r_frame_rate);
    impl->rate = rate > 0.0 ? rate : 25.0;

    int64_t count = impl->stream->nb_frames > 0 ? impl->stream->nb_frames : 0;
    if (count == 0)
    {
        double seconds = impl->input->duration();
        if (impl->stream->duration != AV_NOPTS_VALUE && impl->stream->duration > 0)
            seconds = double(impl->stream->duration) * av_q2d(impl->stream->time_base);
        count = seconds > 0.0 ? int64_t(std::min(std::round(seconds * impl->rate), kMaxNumber)) : 0;
    }
    auto decoder = std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
    decoder->m_frameCount = int64_t(std::min<double>(double(count), kMaxNumber));
    return decoder;
}

bool VideoDecoder::read(VideoFrame& out)
{
    Impl& d = *m_impl;
    if (!d.codec)
        return false;  // a failed start-over left nothing to decode
    if (d.parkedNumber >= 0 && d.handOut(d.parked, std::exchange(d.parkedNumber, -1), out))
        return true;
    while (d.decodeNext())
    {
        const int64_t number = d.numberOf(d.frame);
        if (d.seekTarget >= 0)
        {
            if (number < d.seekTarget)
            {
                av_frame_unref(d.skipped);
                av_frame_move_ref(d.skipped, d.frame);
                d.skippedNumber = number;
                continue;
            }
            const int64_t target = std::exchange(d.seekTarget, -1);
            const int64_t skippedNumber = std::exchange(d.skippedNumber, -1);
            if (number > target && skippedNumber >= 0)
            {
                // The target falls inside the skipped picture: it comes
                // first, this one next.
                av_frame_move_ref(d.parked, d.frame);
                d.parkedNumber = number;
                return d.handOut(d.skipped, skippedNumber, out) || read(out);
            }
            av_frame_unref(d.skipped);
        }
        if (d.handOut(d.frame, number, out))
            return true;
    }
    // A seek past the last picture shows the last picture.
    d.seekTarget = -1;
    return d.skippedNumber >= 0 && d.handOut(d.skipped, std::exchange(d.skippedNumber, -1), out);
}

bool VideoDecoder::seek(int64_t number)
{
    Impl& d = *m_impl;
    if (!d.codec)
        return false;
    number = std::max<int64_t>(number, 0);
    d.forgetHeldPictures();
    bool moved = false;
    if (number > 0)
    {
        const double start = d.stream->start_time != AV_NOPTS_VALUE ? double(d.stream->start_time) : 0.0;
        const double timestamp = start + double(number) / d.rate / av_q2d(d.stream->time_base);
        moved = timestamp < 9e18 &&
                av_seek_frame(d.format, d.streamIndex, int64_t(timestamp), AVSEEK_FLAG_BACKWARD) >= 0;
    }
    if (moved)
    {
        avcodec_flush_buffers(d.codec);
        d.inputEnded = false;
        d.ended = false;
        d.errorsInARow = 0;
        d.lastNumber = -1;
    }
    else
    {
        // Starting over opens the input afresh from its first byte.
        d.closeCodec();
        if (!d.input->impl().reopen(nullptr) || !d.start(nullptr))
        {
            avcodec_free_context(&d.codec);
            return false;
        }
    }
    d.seekTarget = number;
    return true;
}
}
