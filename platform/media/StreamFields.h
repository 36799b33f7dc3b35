#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>
#include <type_traits>

// Fields that FFmpeg fills from stream data. A damaged stream can leave a
// number in an enum-typed field that the enumeration does not hold; loading
// such a field as its enum is undefined behaviour, so these read the bits as
// a plain integer and turn anything unknown into "unspecified" (or -1 for
// formats) before the value reaches swscale, swresample or a switch.
namespace media
{
template <typename Enum>
int rawField(const Enum& field)
{
    static_assert(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(int));
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

inline AVColorSpace frameColorSpace(const AVFrame* f)
{
    const int value = rawField(f->colorspace);
    const bool known = value >= 0 && value < int(AVCOL_SPC_NB) && value != int(AVCOL_SPC_RESERVED);
    return known ? AVColorSpace(value) : AVCOL_SPC_UNSPECIFIED;
}

inline AVColorRange frameColorRange(const AVFrame* f)
{
    const int value = rawField(f->color_range);
    return value >= 0 && value < int(AVCOL_RANGE_NB) ? AVColorRange(value) : AVCOL_RANGE_UNSPECIFIED;
}

// A picture's pixel format, or AV_PIX_FMT_NONE when it names none.
inline AVPixelFormat framePixelFormat(const AVFrame* f)
{
    return f->format >= 0 && f->format < int(AV_PIX_FMT_NB) ? AVPixelFormat(f->format) : AV_PIX_FMT_NONE;
}

// A sound frame's sample format, or AV_SAMPLE_FMT_NONE when it names none.
inline AVSampleFormat frameSampleFormat(const AVFrame* f)
{
    return f->format >= 0 && f->format < int(AV_SAMPLE_FMT_NB) ? AVSampleFormat(f->format) : AV_SAMPLE_FMT_NONE;
}

// A channel layout's order; an unknown one counts as unspecified.
inline AVChannelOrder channelOrder(const AVChannelLayout& layout)
{
    const int value = rawField(layout.order);
    switch (value)
    {
    case AV_CHANNEL_ORDER_NATIVE:
    case AV_CHANNEL_ORDER_CUSTOM:
    case AV_CHANNEL_ORDER_AMBISONIC:
        return AVChannelOrder(value);
    default:
        return AV_CHANNEL_ORDER_UNSPEC;
    }
}
}
