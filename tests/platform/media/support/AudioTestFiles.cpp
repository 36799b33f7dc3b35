/*
 * Computes a test tone and packs interleaved 16-bit samples into WAV, Ogg Vorbis or mp3 files held
 * in memory. The WAV is laid out byte by byte with the little-endian helpers. The two encoders
 * follow one pattern: feed a block, collect the finished output, signal the end of input, collect
 * the rest, then free the state. They divide the sample count by `channels`, which must not be
 * zero, and leave out an incomplete last frame.
 */
#include "support/AudioTestFiles.h"

#include <cmath>
#include <cstring>
#include <random>

#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testfiles
{
namespace
{
// Low byte first, as RIFF needs, whatever the byte order of the host: 0x12345678 becomes 78 56 34
// 12.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Reads four characters and no terminator, so shorter tags need padding, as the space in "fmt "
// does.
void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}
}

std::vector<int16_t> tone(int frames, int channels, int rate)
{
    // Starts as silence. With more than two channels only the first is filled and the others stay
    // zero.
    std::vector<int16_t> s(size_t(frames) * channels);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double hz = 220.0 + 440.0 * i / std::max(frames, 1);
        // The phase is summed step by step, so the wave stays continuous while the pitch climbs
        // from 220 Hz towards 660 Hz, passing 440 Hz halfway.
        phase += 2.0 * M_PI * hz / rate;
        // The peak of 8000 leaves room in 16 bits, so negating it for the right channel cannot
        // overflow.
        const int16_t v = int16_t(std::lrint(8000.0 * std::sin(phase)));
        s[size_t(i) * channels] = v;
        if (channels == 2)
            s[size_t(i) * 2 + 1] = int16_t(-v);
    }
    return s;
}

// `bits` must be 8 or 16: other values would still write two bytes a sample and contradict the
// header.
std::vector<uint8_t> wav(const std::vector<int16_t>& samples, int channels, int rate, int bits)
{
    const uint32_t dataBytes = uint32_t(samples.size() * bits / 8);
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // Counts what follows this field: "WAVE", the format chunk with its 8-byte header, the data
    // header, the data and its padding. Three 8-bit samples give 36 + 3 + 1 = 40, in a file of 48
    // bytes.
    put32(out, 4 + 8 + 16 + 8 + dataBytes + (dataBytes & 1));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    // Format code 1 is uncompressed PCM.
    put16(out, 1);
    put16(out, uint16_t(channels));
    put32(out, uint32_t(rate));
    // Bytes a second, then bytes a frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    put32(out, uint32_t(rate * channels * bits / 8));
    put16(out, uint16_t(channels * bits / 8));
    put16(out, uint16_t(bits));
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t v : samples)
    {
        // 8-bit WAV is unsigned with silence at 128, so -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255.
        if (bits == 8)
            out.push_back(uint8_t((v >> 8) + 128));
        else
            put16(out, uint16_t(v));
    }
    // RIFF chunks start at even offsets. The padding byte counts in the RIFF size but not in the
    // data size.
    if (dataBytes & 1)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> ogg(const std::vector<int16_t>& samples, int channels, int rate, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The file has a single logical stream, so any fixed serial number will do.
    ogg_stream_init(&stream, 12345);

    // The page points into memory of the stream state, so header and body are copied before the
    // next call on the stream.
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the three headers out before any sound is added, because Vorbis requires
    // audio to begin on a fresh page.
    while (ogg_stream_flush(&stream, &page))
        writePage(page);

    const size_t frames = samples.size() / channels;
    size_t done = 0;
    bool end = false;
    while (!end)
    {
        const size_t n = std::min<size_t>(1024, frames - done);
        // Writing zero frames declares the end of input, which lets the encoder mark its last
        // packet. 2500 frames go in as 1024, 1024, 452 and then 0.
        if (n == 0)
        {
            vorbis_analysis_wrote(&dsp, 0);
        }
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            // The encoder wants one float array per channel, scaled to -1 up to just under 1.
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        // One write can complete several blocks or none, so everything ready is drained before
        // more goes in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                {
                    writePage(page);
                    // The outer loop ends on the page marked as last, not when the samples run
                    // out, since the encoder still holds sound at that point.
                    if (ogg_page_eos(&page))
                        end = true;
                }
            }
        }
    }
    // The info goes last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> mp3(const std::vector<int16_t>& samples, int channels, int rate, std::string* why)
{
    std::vector<uint8_t> out;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!encoder)
    {
        if (why)
            *why = "FFmpeg has no mp3 encoder here";
        return out;
    }
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp3", nullptr) < 0)
    {
        if (why)
            *why = "FFmpeg has no mp3 muxer here";
        return out;
    }
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->sample_rate = rate;
    // Planar 16-bit: each channel has its own plane, so the samples are separated below.
    codec->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = 128000;
    // One tick is one sample frame, so a timestamp is simply the count of frames already sent.
    codec->time_base = {1, rate};
    AVStream* stream = avformat_new_stream(format, nullptr);
    // From here on a failure only clears `ok`: later steps are skipped and control still reaches
    // the shared cleanup.
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = {1, rate};
    ok = ok && avio_open_dyn_buf(&format->pb) >= 0;
    if (ok)
        format->pb->seekable = AVIO_SEEKABLE_NORMAL;  // so the trailer records the encoder's delay
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Writing the header may change the stream's time base, so packet times are converted before
    // they are written.
    auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0)
        {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = 0;
            av_write_frame(format, packet);
            av_packet_unref(packet);
        }
    };
    const size_t frames = samples.size() / channels;
    for (size_t done = 0; ok && done < frames;)
    {
        // Blocks have the encoder's own frame size and only the last may be shorter: with a size
        // of 1152, 2500 frames give 1152, 1152 and 196.
        const int n = int(std::min<size_t>(size_t(codec->frame_size), frames - done));
        // Unreferencing the frame at the end of each round resets its fields, so they are set
        // again along with a new buffer.
        frame->nb_samples = n;
        frame->format = codec->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        frame->pts = int64_t(done);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int c = 0; ok && c < channels; ++c)
        {
            auto* plane = reinterpret_cast<int16_t*>(frame->extended_data[c]);
            for (int i = 0; i < n; ++i)
                plane[i] = samples[(done + size_t(i)) * channels + size_t(c)];
        }
        ok = ok && avcodec_send_frame(codec, frame) >= 0;
        av_frame_unref(frame);
        drain();
        done += size_t(n);
    }
    if (ok)
    {
        // A null frame ends the input and releases the packets still held; they must be written
        // before the trailer.
        avcodec_send_frame(codec, nullptr);
        drain();
        av_write_trailer(format);
    }
    // The memory buffer is closed by hand, since freeing the format context does not do it.
    // Closing hands over the bytes, which are freed here even when the result is dropped after a
    // failure.
    if (format->pb)
    {
        uint8_t* bytes = nullptr;
        const int size = avio_close_dyn_buf(format->pb, &bytes);
        format->pb = nullptr;
        if (ok && size > 0)
            out.assign(bytes, bytes + size);
        av_free(bytes);
    }
    if (!ok && why)
        *why = "the mp3 encoder failed";
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return out;
}
}
