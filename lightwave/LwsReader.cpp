#include "lightwave/LwsReader.h"

#include "foundation/CLocale.h"
#include "foundation/File.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "animation/Envelope.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Meta.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII case only, whatever the locale.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The numbers below parse from the token's start and stop at its end: a
// token view is always followed by the byte that ended it.

// Decimal fractions only: the C library would also take "inf", "nan" and
// hexadecimal floats, which a scene never holds.
double parseDecimal(std::string_view token)
{
    const char* s = token.data();
    const char* p = s + (token.size() > 0 && (*s == '+' || *s == '-') ? 1 : 0);
    const size_t rest = token.size() - static_cast<size_t>(p - s);
    if (rest == 0 || !(isDigit(*p) || *p == '.'))
        return 0.0;
    if (rest >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0.0;
    return parseDouble(s);
}

int32_t parseDecimalInt(std::string_view token)
{
    const long v = parseLong(token.data(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// "%x": an optional sign and "0x", then hexadecimal digits.
uint32_t parseHexadecimal(std::string_view token)
{
    return static_cast<uint32_t>(static_cast<unsigned long>(parseLong(token.data(), nullptr, 16)));
}

// Names written on Windows with a drive letter and no separator after the
// colon ("C:images/wood.jpg") get one, as in object files.
std::string withDriveSeparator(std::string name)
{
    if (name.size() >= 2 && name[1] == ':' && (name.size() < 3 || name[2] != '/'))
        name = name.substr(0, 2) + '/' + name.substr(2);
    return name;
}

// The meta's texture of that name that is a video or not, as asked: a
// still and a video clip of one name are two textures.
Texture* findTexture(const Meta& meta, const std::string& name, bool video)
{
    for (const auto& texture : meta.textures)
        if (texture && texture->name == name && (dynamic_cast<VideoTexture*>(texture.get()) != nullptr) == video)
            return texture.get();
    return nullptr;
}

// The meta's image texture of that name, or a new one bound to the file.
// The texture keeps the name as the scene gives it, so that it is written
// back in that form; the file is opened under the mapped name.
Texture* stillTexture(Scene& scene, const std::string& name, File* file)
{
    Meta& meta = *scene.meta;
    const uint32_t flags = name.find("_nodxt") != std::string::npos ? 2u : 3u;
    if (Texture* found = findTexture(meta, name, false))
        return found;
    auto texture = std::make_unique<ImageTexture>(scene.engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
    const std::string mapped = withDriveSeparator(name);
    // Told now, naming the scene, whether or not the scene is ever shown,
    // unless the run has told it before; loading the texture then says
    // nothing more.
    if (file && !texture->setFile(mapped.c_str(), *file, false) && !file->exists(mapped.c_str()) &&
        texture->markMissingReported())
        reportError(REPORT_LOAD, String::format("Missing texture \"%s\" !!!\nThe scene \"%s\" names it, but it is "
                                                "not found.\n",
                                                name.c_str(), scene.fileName.c_str()));
    texture->name = name;
    texture->flags = flags;
    meta.textures.push_back(std::move(texture));
    return meta.textures.back().get();
}

// The meta's texture of that name, or a new video texture. The meta keeps
// it, as it keeps stills: a light's projected image does not own its
// texture, and two clips of one video share it. As a still, it keeps the
// name as the scene gives it and plays the file of the mapped name (an
// archive holds "c:movies\clip.avi" as "c:\movies\clip.avi").
Texture* videoTexture(Meta& meta, Engine* engine, const std::string& name, File* file)
{
    if (Texture* found = findTexture(meta, name, true))
        return found;
    auto texture = std::make_unique<VideoTexture>(engine);
    if (file)
        texture->open(withDriveSeparator(name).c_str(), *file);
    texture->name = name;
    meta.textures.push_back(std::move(texture));
    return meta.textures.back().get();
}

// One "Key" line of an envelope block: value, time, shape and six parameters.
struct KeyRecord
{
    double value;
    double time;
    int32_t shape;
    double p[6];
};

// Adds a key by its shape; false for a shape outside 0-5.
bool addKey(Envelope& envelope, const KeyRecord& k, double scale)
{
    const float time = static_cast<float>(k.time);
    const float value = static_cast<float>(k.value * scale);
    auto f = [](double v) { return static_cast<float>(v); };
    switch (k.shape)
    {
    case Envelope::SHAPE_TCB:
        envelope.addKeyTcb(time, value, f(k.p[0]), f(k.p[1]), f(k.p[2]));
        return true;
    // Tangents and value handles are in the unit of the value: converted
    // with it, so a curve in degrees keeps its shape in radians.
    case Envelope::SHAPE_HERMITE:
        envelope.addKeyHermite(time, value, f(k.p[3] * scale), f(k.p[4] * scale));
        return true;
    case Envelope::SHAPE_BEZIER:
        envelope.addKeyBezier(time, value, f(k.p[3] * scale), f(k.p[4] * scale));
        return true;
    case Envelope::SHAPE_LINEAR:
        envelope.addKeyLinear(time, value);
        return true;
    case Envelope::SHAPE_STEPPED:
        envelope.addKeyStepped(time, value);
        return true;
    case Envelope::SHAPE_BEZIER2D:
        envelope.addKeyBezier2D(time, value, f(k.p[0]), f(k.p[1] * scale), f(k.p[2]), f(k.p[3] * scale));
        return true;
    default:
        return false;
    }
}

// What an envelope block holds after its "{". Read while the reader is held
// to the block, so nothing after its "}" is taken.
struct EnvelopeText
{
    int32_t count = 0;
    std::vector<KeyRecord> keys;
    int32_t pre = Envelope::BEHAVIOUR_CONSTANT;
    int32_t post = Envelope::BEHAVIOUR_CONSTANT;
};

// Reads up to the count of keys while "Key" lines follow, then the
// behaviours after "Behaviors" wherever it stands.
EnvelopeText readEnvelopeText(LwsReader& r)
{
    EnvelopeText text;
    r.readToken();  // "Envelope"
    text.count = r.readInt();
    while (static_cast<int64_t>(text.keys.size()) < text.count && r.peek() == "Key")
    {
        r.readToken();
        KeyRecord k;
        k.value = r.readDouble();
        k.time = r.readDouble();
        k.shape = r.readInt();
        for (double& p : k.p)
            p = r.readDouble();
        text.keys.push_back(k);
    }
    while (!r.atEnd() && r.peek() != "Behaviors")
        r.readToken();
    r.readToken();
    if (!r.atEnd())
        text.pre = r.readInt();
    if (!r.atEnd())
        text.post = r.readInt();
    return text;
}

// One key sets the plain value; two or more make the value's envelope. No
// key, or no key of a known shape, leaves the value as it was.
void store(const EnvelopeText& text, AnimatedFloat& value, double scale, bool reportShapes)
{
    if (text.keys.empty())
        return;
    if (text.count < 2)
    {
        value.value = static_cast<float>(text.keys.front().value * scale);
        return;
    }
    auto envelope = std::make_unique<Envelope>();
    for (const KeyRecord& k : text.keys)
        if (!addKey(*envelope, k, scale) && reportShapes)
            reportAssert(!"unsupported curvetype");
    if (envelope->keys.empty())
        return;
    envelope->preBehaviour = text.pre;
    envelope->postBehaviour = text.post;
    value.envelope = std::move(envelope);
}
}

LwsReader::LwsReader(LwsTokens tokens) : m_tokens(std::move(tokens)), m_limit(m_tokens.count())
{
}

void LwsReader::setIndex(size_t index)
{
    m_index = std::min(index, m_limit);
}

std::string_view LwsReader::peek() const
{
    return atEnd() ? std::string_view("") : m_tokens.token(m_index);
}

void LwsReader::noteEnd()
{
    // Inside a block read to its "}", the block was short, not the text.
    if (m_limit == m_tokens.count())
        m_truncated = true;
}

bool LwsReader::nextIs(std::string_view word)
{
    if (atEnd())
    {
        noteEnd();
        return false;
    }
    return peek() == word;
}

std::string_view LwsReader::readToken()
{
    if (atEnd())
    {
        noteEnd();
        return "";
    }
    return m_tokens.token(m_index++);
}

std::string_view LwsReader::readString()
{
    if (nextIs("{"))
        ++m_index;
    return readToken();
}

int32_t LwsReader::readInt()
{
    return parseDecimalInt(readToken());
}

double LwsReader::readDouble()
{
    return parseDecimal(readToken());
}

float LwsReader::readFloat()
{
    return static_cast<float>(readDouble());
}

uint32_t LwsReader::readHex()
{
    return parseHexadecimal(readToken());
}

float LwsReader::readDegrees()
{
    return radians(readDouble());
}

float LwsReader::radians(double degrees)
{
    return static_cast<float>(degrees * DEGREES_TO_RADIANS);
}

std::string LwsReader::readLine()
{
    if (atEnd())
    {
        noteEnd();
        return {};
    }
    const size_t first = m_index;
    const uint32_t line = m_tokens.line(first);
    while (m_index + 1 < m_limit && m_tokens.line(m_index + 1) == line)
        ++m_index;
    return m_tokens.join(first, m_index++);
}

std::string LwsReader::readLineInBlock()
{
    if (atEnd() || peek() == "}")
        return {};
    const size_t first = m_index;
    const uint32_t line = m_tokens.line(first);
    while (m_index + 1 < m_limit && m_tokens.line(m_index + 1) == line && m_tokens.token(m_index + 1) != "}")
        ++m_index;
    return m_tokens.join(first, m_index++);
}

bool LwsReader::expectClose()
{
    if (atEnd() || peek() != "}")
        return false;
    ++m_index;
    return true;
}

size_t LwsReader::findClose() const
{
    size_t depth = 0;
    for (size_t i = m_index; i < m_limit; ++i)
    {
        const std::string_view t = m_tokens.token(i);
        if (t == "{")
            ++depth;
        else if (t == "}" && depth-- == 0)
            return i;
    }
    return std::string_view::npos;
}

void LwsReader::skipBlock()
{
    const size_t close = findClose();
    if (close == std::string_view::npos)
    {
        m_index = m_limit;
        noteEnd();
        return;
    }
    m_index = close + 1;
}

void LwsReader::readAnimatable(AnimatedFloat& value, bool degrees)
{
    if (atEnd())
    {
        noteEnd();
        return;
    }
    if (equalsNoCase(peek(), "(envelope)"))
    {
        readKeyList(value, degrees);
        return;
    }
    value.value = degrees ? readDegrees() : readFloat();
}

void LwsReader::readKeyList(AnimatedFloat& value, bool degrees)
{
    readToken();
    readEnvelopeBlock(value, degrees, false);
}

void LwsReader::readInlineEnvelope(AnimatedFloat& value, bool degrees)
{
    readEnvelopeBlock(value, degrees, false);
}

void LwsReader::readEnvelope(AnimatedFloat& value, bool degrees)
{
    readEnvelopeBlock(value, degrees, true);
}

void LwsReader::readEnvelopeBlock(AnimatedFloat& value, bool degrees, bool reportShapes)
{
    if (!nextIs("{"))
        return;
    ++m_index;
    const size_t close = findClose();
    if (close == std::string_view::npos)
    {
        // The text ends inside the block: nothing of it is kept.
        skipBlock();
        return;
    }
    const size_t outerLimit = m_limit;
    m_limit = close;
    const EnvelopeText text = readEnvelopeText(*this);
    m_limit = outerLimit;
    m_index = close + 1;
    store(text, value, degrees ? DEGREES_TO_RADIANS : 1.0, reportShapes);
}

void LwsReader::skipEnvelopeBlock()
{
    if (!nextIs("{"))
        return;
    ++m_index;
    skipBlock();
}

LwsReader::Channels LwsReader::channelsOf(Node& node)
{
    return {&node.position[0], &node.position[1], &node.position[2], &node.heading,  &node.pitch,
            &node.bank,        &node.scale[0],    &node.scale[1],    &node.scale[2]};
}

void LwsReader::readMotionChannels(Node& node)
{
    readMotionChannels(channelsOf(node));
}

void LwsReader::readMotionChannels(const Channels& channels)
{
    if (!nextIs("NumChannels"))
        return;
    ++m_index;
    const int32_t count = readInt();
    for (int32_t i = 0; i < count && nextIs("Channel"); ++i)
    {
        ++m_index;
        const int32_t channel = readInt();
        if (channel >= 0 && channel < static_cast<int32_t>(channels.size()))
            readEnvelope(*channels[static_cast<size_t>(channel)], false);
        else
            skipEnvelopeBlock();
    }
}

Texture* LwsReader::readClip(Scene& scene, File* file)
{
    if (!nextIs("{"))
        return nullptr;
    if (readString() != "Clip" || !scene.meta)
    {
        skipBlock();
        return nullptr;
    }
    Meta& meta = *scene.meta;
    Texture* texture = nullptr;
    while (!atEnd() && peek() != "}")
    {
        const bool opensBlock = peek() == "{";
        const std::string_view sub = readString();
        if ((sub == "Still" || sub == "Animation") && opensBlock)
        {
            const std::string name = readLineInBlock();
            texture = sub == "Still" ? stillTexture(scene, name, file)
                                     : videoTexture(meta, scene.engine, name, file);
            skipBlock();
        }
        else if (sub == "Flags" && peek() != "}")
            readHex();
        else if (sub == "Times")
        {
            float times[5] = {};
            for (float& t : times)
                if (!atEnd() && peek() != "}")
                    t = readFloat();
            if (texture)
                texture->frameScale = times[2];
        }
        else if (sub == "Negative" && peek() != "}")
            readInt();
        else if (opensBlock)
            skipBlock();
        // A line the clip reader does not know is passed over a token at a
        // time, so the clip's own "}" still ends it.
    }
    if (!expectClose())
        noteEnd();
    return texture;
}
