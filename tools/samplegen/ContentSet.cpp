/*
 * Assembles each set of files wholly in memory, pairing a file name with encoded bytes. Generators
 * make the objects, pictures and samples, and the format writers turn them into bytes. The caller
 * gets the finished list before it writes anything, so an exception from a generator or encoder
 * means that run writes no file.
 */
#include "ContentSet.h"

#include "Lwo2Writer.h"
#include "PictureFiles.h"
#include "SampleObjects.h"
#include "SamplePictures.h"
#include "SoundFiles.h"
#include "SoundSynthesizer.h"

namespace
{
const Colour BLACK{0, 0, 0};
const Colour WHITE{1, 1, 1};

// The name is joined to the output folder by the caller, so it must be unique within a set: a
// later file of the same name would replace the earlier one.
GeneratedFile object(const char* name, const Lwo2Object& o)
{
    return {name, Lwo2Writer::write(o)};
}

GeneratedFile jpeg(const char* name, const Picture& p)
{
    return {name, PictureFiles::jpeg(p)};
}

// Callers that give no colours pass black and white; checker.bmp gives its own pair.
GeneratedFile bmp(const char* name, const Picture& p, const Colour& low = BLACK, const Colour& high = WHITE)
{
    return {name, PictureFiles::bmp(IndexedPicture::fromBrightness(p, low, high))};
}
}

std::vector<GeneratedFile> ContentSet::sample()
{
    // The tune's channel count and rate come from the class that makes its samples, so they change
    // together. The chime's channel count is a literal 1 and must be kept in step by hand. A
    // vector copies its entries out of a braced list, so for a moment the bytes exist twice.
    return {
        object("floor.lwo", SampleObjects::floor()),
        object("crystal.lwo", SampleObjects::crystal()),
        object("tube.lwo", SampleObjects::tube()),
        object("monitor.lwo", SampleObjects::monitor()),
        object("titlecard.lwo", SampleObjects::titleCard()),
        object("tunnel.lwo", SampleObjects::tunnel()),
        object("letters.lwo", SampleObjects::letters()),
        jpeg("title.jpg", SamplePictures::title()),
        jpeg("burst.jpg", SamplePictures::burst()),
        jpeg("envmap.jpg", SamplePictures::environment()),
        jpeg("sky.jpg", SamplePictures::sky()),
        jpeg("static.jpg", SamplePictures::screenOff()),
        bmp("checker.bmp", SamplePictures::checker(), {0.12f, 0.13f, 0.18f}, {0.9f, 0.9f, 0.94f}),
        bmp("tiles.bmp", SamplePictures::tiles()),
        {"tune.ogg", SoundFiles::oggVorbis(SoundSynthesizer::tune(), SoundSynthesizer::TUNE_CHANNELS,
                                           SoundSynthesizer::TUNE_RATE, 0.3f)},
        {"chime.wav", SoundFiles::wav(SoundSynthesizer::chime(), 1, SoundSynthesizer::CHIME_RATE)},
    };
}

std::vector<GeneratedFile> ContentSet::resources()
{
    return {
        jpeg("loading.jpg", SamplePictures::loading()),
        jpeg("logo.jpg", SamplePictures::logo()),
        bmp("logo_alpha.bmp", SamplePictures::logoAlpha()),
        bmp("url.bmp", SamplePictures::address()),
        object("font.lwo", SampleObjects::font()),
    };
}
