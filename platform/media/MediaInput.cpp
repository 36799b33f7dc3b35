/*
 * Feeds FFmpeg's demuxer from the caller's callbacks and opens decoders on the streams it finds.
 * Bytes flow from `InputCallbacks` through `readPacket` and `seekTo` into the I/O context, from
 * there to the format context, and `feedDecoder` passes the packets on to a codec. `Impl` owns
 * both contexts and the byte position the two adapters share. The I/O context outlives the format
 * context: `reopen` replaces only the latter, so stream pointers taken before it must be fetched
 * again.
 */
#include "platform/media/MediaInputImpl.h"

#include <cstdlib>
#include <mutex>

namespace media
{
namespace
{
constexpr int kIoBufferBytes = 32768;

int readPacket(void* opaque, uint8_t* to, int count)
{
    auto* impl = static_cast<MediaInput::Impl*>(opaque);
    const int n = impl->callbacks.read(to, count);
    if (n < 0)
        return AVERROR(EIO);
    // FFmpeg wants the end of the data as an error code, not as a count of 0.
    if (n == 0)
        return AVERROR_EOF;
    impl->position += n;
    return n;
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    auto* impl = static_cast<MediaInput::Impl*>(opaque);
    const int64_t size = impl->callbacks.size ? impl->callbacks.size() : -1;
    int64_t target;
    // AVSEEK_FORCE is only a flag added to `whence`; left in, it would match none of the cases.
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE:
        return size >= 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = impl->position + offset;
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(ENOSYS);
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // The position changes only once the callback has accepted the seek, so a failed one leaves
    // relative seeks counting from the old place.
    if (target < 0 || !impl->callbacks.seek || !impl->callbacks.seek(target))
        return AVERROR(EIO);
    impl->position = target;
    return target;
}

// A container may name other files (playlists, concatenation lists); this
// layer reads the one input it was given and nothing else.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

}

void quietLogging()
{
    // Fuzz runs (GLIMMERHOLD_QUIET_REPORTS) hear nothing from FFmpeg at all.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(std::getenv("GLIMMERHOLD_QUIET_REPORTS") ? AV_LOG_QUIET : AV_LOG_FATAL);
    });
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVCodecContext* openStreamDecoder(AVFormatContext* format, AVMediaType type, int64_t maxPixels, int* streamIndex,
                                  std::string* error)
{
    const bool sound = type == AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = nullptr;
    // Passing `decoder` limits the choice to streams that have a decoder, which is how a missing
    // stream and a missing decoder get different messages below.
    const int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
    {
        if (index == AVERROR_DECODER_NOT_FOUND)
            setError(error, sound ? "no decoder for its sound" : "no decoder for its pictures");
        else
            setError(error, sound ? "no sound in it" : "no video in it");
        return nullptr;
    }
    *streamIndex = index;
    const AVStream* stream = format->streams[index];
    // Discarded streams let the demuxer drop their packets instead of handing them out. The
    // setting lasts as long as this format context.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    int result = avcodec_parameters_to_context(codec, stream->codecpar);
    if (result >= 0)
    {
        codec->thread_count = 1;
        codec->pkt_timebase = stream->time_base;
        codec->max_pixels = maxPixels > 0 ? maxPixels : codec->max_pixels;
        result = avcodec_open2(codec, decoder, nullptr);
    }
    if (result < 0)
    {
        setError(error, errorText(result));
        // This also sets `codec` to null, so the return below reports the failure.
        avcodec_free_context(&codec);
    }
    return codec;
}

bool feedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int streamIndex,
                 int& errorsInARow)
{
    // A read error ends the stream just as the real end does. The null packet puts the decoder
    // into draining, so the pictures or sound it still holds come out.
    if (av_read_frame(format, packet) < 0)
    {
        avcodec_send_packet(codec, nullptr);
        return false;
    }
    if (packet->stream_index == streamIndex)
    {
        const int sent = avcodec_send_packet(codec, packet);
        // EAGAIN means that output has to be received first, not that the packet is damaged, so it
        // does not count.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            ++errorsInARow;
    }
    av_packet_unref(packet);
    return true;
}

InputCallbacks memoryInput(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    // Shared by both lambdas and by copies of the callbacks, so reading and seeking move one
    // position. With 100 bytes and the position at 90, a read of 32 gives 10 and the next gives 0.
    auto position = std::make_shared<int64_t>(0);
    InputCallbacks callbacks;
    callbacks.read = [bytes, position](uint8_t* to, int count) {
        const int64_t left = int64_t(bytes->size()) - *position;
        const int n = int(std::min<int64_t>(count, std::max<int64_t>(left, 0)));
        if (n > 0)
            std::copy_n(bytes->data() + *position, n, to);
        *position += n;
        return n;
    };
    callbacks.seek = [bytes, position](int64_t to) {
        if (to < 0 || to > int64_t(bytes->size()))
            return false;
        *position = to;
        return true;
    };
    callbacks.size = [bytes] { return int64_t(bytes->size()); };
    return callbacks;
}

MediaInput::Impl::~Impl()
{
    // The container goes first because it still refers to `io`. The buffer is freed through
    // `io->buffer`, since FFmpeg may have replaced the one allocated in `open`.
    if (format)
        avformat_close_input(&format);
    if (io)
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

bool MediaInput::Impl::openFormat(std::string* error)
{
    format = avformat_alloc_context();
    if (!format)
    {
        setError(error, "out of memory");
        return false;
    }
    // Set before opening, this makes FFmpeg read through `io` and leave it alone when the
    // container is closed.
    format->pb = io;
    format->io_open = &refuseNestedOpen;
    // On failure avformat_open_input frees the context (not the I/O context).
    const int opened = avformat_open_input(&format, name.c_str(), nullptr, nullptr);
    if (opened < 0)
    {
        format = nullptr;
        setError(error, errorText(opened));
        return false;
    }
    const int found = avformat_find_stream_info(format, nullptr);
    // The format context stays open here; `reopen` or the destructor closes it.
    if (found < 0)
    {
        setError(error, errorText(found));
        return false;
    }
    return true;
}

bool MediaInput::Impl::reopen(std::string* error)
{
    if (format)
        avformat_close_input(&format);
    if (avio_seek(io, 0, SEEK_SET) < 0)
    {
        setError(error, "the input cannot start over");
        return false;
    }
    return openFormat(error);
}

MediaInput::MediaInput(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

MediaInput::~MediaInput() = default;

std::unique_ptr<MediaInput> MediaInput::open(InputCallbacks callbacks, const std::string& name, std::string* error)
{
    quietLogging();
    if (!callbacks.read)
    {
        setError(error, "no way to read the input");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->callbacks = std::move(callbacks);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
    {
        setError(error, "out of memory");
        return nullptr;
    }
    // `impl.get()` stays valid when the `unique_ptr` is moved into the `MediaInput`, as the object
    // itself does not move. Without a seek callback FFmpeg treats the input as a plain stream.
    impl->io = avio_alloc_context(buffer, kIoBufferBytes, 0, impl.get(), &readPacket, nullptr,
                                  impl->callbacks.seek ? &seekTo : nullptr);
    if (!impl->io)
    {
        // The buffer belongs to the I/O context only once that exists, so here it is freed by
        // hand.
        av_free(buffer);
        setError(error, "out of memory");
        return nullptr;
    }
    impl->name = name;
    if (!impl->openFormat(error))
        return nullptr;
    return std::unique_ptr<MediaInput>(new MediaInput(std::move(impl)));
}

double MediaInput::duration() const
{
    const AVFormatContext* format = m_impl->format;
    // FFmpeg counts this in units of 1/AV_TIME_BASE second: 2,500,000 gives 2.5.
    if (format && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    return 0.0;
}

bool MediaInput::hasAudio() const
{
    // No decoder is asked for, so this can be true where `openStreamDecoder` then finds none for
    // the sound.
    return m_impl->format && av_find_best_stream(m_impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
}
}
