/*
 * Turns interleaved 16-bit samples into a complete sound file held in a string, either Ogg Vorbis
 * or WAVE. The Vorbis path sets up the encoder, writes three header packets, then feeds samples in
 * chunks and drains finished packets into pages after each chunk; a zero-length write ends the
 * stream before the last flush. The WAVE path needs only a header computed from the sample count,
 * followed by the samples.
 */
#include "SoundFiles.h"

#include "LittleEndian.h"

#include <algorithm>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace
{
using LittleEndian::put16;
using LittleEndian::put32;

void appendPage(std::string& out, const ogg_page& page)
{
    // Header and body point into memory the stream owns and reuses, so both are copied out before
    // the next libogg call.
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// The libvorbis and libogg encoder states, released in reverse order.
struct VorbisEncoder
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Set once comment, dsp, block and stream are initialised; if the settings are refused before
    // that, the destructor clears only info.
    bool analysing = false;

    VorbisEncoder() { vorbis_info_init(&info); }
    ~VorbisEncoder()
    {
        if (analysing)
        {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }
    // The library states own memory and point to one another, so a copy would refer to the
    // original and free it twice.
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

// Moves every finished packet of the analysis into pages.
void drain(VorbisEncoder& e, std::string& out, bool flush)
{
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1)
    {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet))
        {
            ogg_stream_packetin(&e.stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&e.stream, &page))
                appendPage(out, page);
        }
    }
    // Page-out may hold back a partly filled page, so the last call forces out what is left.
    if (flush)
    {
        ogg_page page;
        while (ogg_stream_flush(&e.stream, &page))
            appendPage(out, page);
    }
}
}

std::string SoundFiles::oggVorbis(const std::vector<int16_t>& samples, int channels, int rate, float quality)
{
    VorbisEncoder e;
    if (vorbis_encode_init_vbr(&e.info, channels, rate, quality) != 0)
        throw std::runtime_error("the Vorbis encoder refuses these settings");
    vorbis_comment_init(&e.comment);
    vorbis_comment_add_tag(&e.comment, "TITLE", "Glimmerhold sample tune");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, 0x474C4D48);
    e.analysing = true;

    std::string out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &commentHeader);
    ogg_stream_packetin(&e.stream, &codeHeader);
    ogg_page page;
    // The headers end on a page of their own, as the format asks.
    while (ogg_stream_flush(&e.stream, &page))
        appendPage(out, page);

    // A trailing incomplete frame is dropped: 2501 stereo samples give 1250 frames, sent as 1024
    // and then 226.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t CHUNK = 1024;
    for (size_t first = 0; first < frames; first += CHUNK)
    {
        const size_t n = std::min(CHUNK, frames - first);
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(first + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        drain(e, out, false);
    }
    // Zero frames mark the end of input, so the encoder finishes its last blocks and flags the
    // final packet.
    vorbis_analysis_wrote(&e.dsp, 0);
    drain(e, out, true);
    return out;
}

std::string SoundFiles::wav(const std::vector<int16_t>& samples, int channels, int rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    out += "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, static_cast<uint32_t>(channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    return out;
}
