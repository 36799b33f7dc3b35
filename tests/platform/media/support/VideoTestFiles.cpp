/*
 * Makes video files for tests and reads them back, each in two ways. Painted pictures go through
 * the media layer's AviWriter, while files with missing frame numbers are encoded with FFmpeg
 * directly, which gives control over each timestamp. For reading, one path uses FFmpeg alone, so
 * written files can be judged without the media layer's decoder, and the other goes through
 * MediaInput and VideoDecoder. Pixels are compared as 0xAARRGGBB values, which correspond to the
 * bytes B, G, R, A of a VideoFrame.
 */
#include "support/VideoTestFiles.h"

#include "platform/media/AviWriter.h"
#include "platform/media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testfiles
{
bool video(const std::string& path, const std::string& encoder, int width, int height, int fps, int frames,
           const Painter& paint, std::string* error)
{
    auto writer = media::AviWriter::open(path, width, height, fps, encoder, nullptr, error);
    if (!writer)
        return false;
    // One buffer is repainted for each picture, top row first and without padding between rows.
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    for (int k = 0; k < frames; ++k)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture[size_t(y) * size_t(width) + size_t(x)] = paint(k, x, y);
        // The 32-bit values are passed as bytes, which on a little-endian host come out as B, G,
        // R, A; a row takes width · 4 bytes.
        if (!writer->writeFrame(reinterpret_cast<const uint8_t*>(picture.data()), width, height, width * 4, error))
            return false;
    }
    // Finishing can fail as well, so its result decides whether the file counts as written.
    return writer->finish(error);
}

bool videoWithGaps(const std::string& path, int width, int height, const std::vector<int>& numbers)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVFormatContext* format = nullptr;
    // The muxer is chosen by name, so the extension of `path` does not matter.
    if (!codec || avformat_alloc_output_context2(&format, nullptr, "nut", path.c_str()) < 0)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    // One tick is one frame, so a frame number serves directly as timestamp: number 5 is shown at
    // 0.2 s.
    context->time_base = AVRational{1, 25};
    // Full-range 4:4:4 keeps the three planes at the same size and lets the luma value stand for
    // the grey itself.
    context->pix_fmt = AV_PIX_FMT_YUVJ444P;
    AVStream* stream = avformat_new_stream(format, nullptr);
    bool ok = avcodec_open2(context, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, context) >= 0;
    stream->time_base = context->time_base;
    ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // av_interleaved_write_frame takes over the packet's reference, so nothing is released here.
    // After a failed write the loop still empties the encoder but writes no more.
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0)
        {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            ok = ok && av_interleaved_write_frame(format, packet) >= 0;
        }
    };
    for (size_t i = 0; ok && i < numbers.size(); ++i)
    {
        frame->format = context->pix_fmt;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        // Rows are filled one at a time because linesize may exceed the width. Luma is 5 · number,
        // which fits a byte up to number 51, and 128 in both chroma planes means no colour. Number
        // 10 gives grey 50.
        for (int plane = 0; ok && plane < 3; ++plane)
            for (int y = 0; y < height; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 0 ? 5 * numbers[i] : 128,
                            size_t(width));
        // This makes the gap: after 2 the next timestamp is 5, and no packet exists for 3 and 4.
        // The numbers have to rise.
        frame->pts = numbers[i];
        ok = ok && avcodec_send_frame(context, frame) >= 0;
        av_frame_unref(frame);
        drain();
    }
    // A null frame makes the encoder give up what it still holds, which has to be written before
    // the trailer.
    avcodec_send_frame(context, nullptr);
    drain();
    ok = ok && av_write_trailer(format) >= 0;
    // The output file was opened separately from the format context, so freeing the context would
    // not close it.
    avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    avformat_free_context(format);
    return ok;
}

namespace
{
// Reads from the current position of `format` to its end, so the caller has to rewind first.
// facts.audioChannels must be set already, as it gives the length of each decoded block.
void decodeAudio(AVFormatContext* format, int index, AviFacts& facts)
{
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    // Without a usable decoder the audio stays empty and the other facts remain valid. Freeing a
    // null context is allowed.
    if (!context || avcodec_parameters_to_context(context, parameters) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0)
        {
            // The AVI's sound is 16-bit PCM, packed.
            const auto* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
            // nb_samples counts per channel, so a stereo frame of 1024 adds 2048 values.
            facts.audio.insert(facts.audio.end(), samples, samples + frame->nb_samples * facts.audioChannels);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0)
    {
        // Packets of other streams are skipped, but still released below.
        if (packet->stream_index == index)
        {
            avcodec_send_packet(context, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    // A null packet asks the decoder for the frames it has kept back.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
}

AviFacts probeAvi(const std::string& path)
{
    AviFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) < 0)
    {
        avformat_close_input(&format);
        return facts;
    }
    // Set only once the streams are known too; a file that opens but cannot be analysed is
    // reported as not opened.
    facts.opened = true;
    int audioIndex = -1, videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        // The first stream of each kind is described and later ones are ignored.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0)
        {
            videoIndex = int(i);
            facts.videoCodec = avcodec_get_name(p->codec_id);
            facts.width = p->width;
            facts.height = p->height;
            facts.frameRate = av_q2d(stream->avg_frame_rate);
        }
        else if (p->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0)
        {
            audioIndex = int(i);
            facts.audioCodec = avcodec_get_name(p->codec_id);
            facts.audioRate = p->sample_rate;
            facts.audioChannels = p->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0)
    {
        // Without video the index is -1, which matches no packet, so the count stays 0.
        if (packet->stream_index == videoIndex)
            ++facts.videoPackets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Counting has read the file to its end, so it is rewound before the sound is decoded. If that
    // fails, the audio stays empty.
    if (audioIndex >= 0 && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0)
        decodeAudio(format, audioIndex, facts);
    avformat_close_input(&format);
    return facts;
}

std::vector<media::VideoFrame> decodePictures(const std::string& path, int* width, int* height)
{
    std::vector<media::VideoFrame> pictures;
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                               std::istreambuf_iterator<char>());
    auto input = media::MediaInput::open(media::memoryInput(bytes), path);
    // An unreadable or unsupported file gives an empty list, and `width` and `height` keep the
    // values they had.
    auto decoder = input ? media::VideoDecoder::open(std::move(input)) : nullptr;
    if (!decoder)
        return pictures;
    if (width)
        *width = decoder->width();
    if (height)
        *height = decoder->height();
    media::VideoFrame frame;
    // The same frame is filled again and again, so the list stores a copy of each picture.
    while (decoder->read(frame))
        pictures.push_back(frame);
    return pictures;
}

// Rows are taken as tightly packed and nothing is range-checked, so x and y must lie inside the
// picture. At width 64, pixel (32, 24) starts at byte (24 · 64 + 32) · 4 = 6272.
uint32_t pixelAt(const media::VideoFrame& frame, int width, int x, int y)
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    const uint8_t* p = frame.bgra.data() + at;
    // Built by shifts, so the result is the same on hosts of either byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int colourDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    // Shifts 0, 8 and 16 visit blue, green and red; alpha is left out. 0xFF102030 and 0x00122830
    // differ by 0, 8 and 2, which gives 8.
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return most;
}
}
