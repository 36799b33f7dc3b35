#pragma once

#include "lightwave/LwsTokens.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct AnimatedFloat;
class Envelope;
class File;
class Node;
class Scene;
class Texture;

// Reads a LightWave scene file's tokens in order: the token readers, the
// envelope blocks, the motion blocks and the clip blocks. Every reader moves
// the index past what it read; the caller goes on from there.
//
// No reader goes past the last token: at the end the token readers give ""
// and 0 and leave the index, the value readers change nothing, loops stop,
// and `truncated` records that the text ended where more was promised (a
// block the text ends in keeps nothing of it). Every block reader ends after
// its own closing "}", whatever the block holds, and never reads past it.
class LwsReader
{
public:
    // The nine animated channels of a node in the order of the motion
    // block's channel numbers: position x, y, z, heading, pitch, bank,
    // scale x, y, z.
    using Channels = std::array<AnimatedFloat*, 9>;

    explicit LwsReader(LwsTokens tokens);
    explicit LwsReader(std::string_view text) : LwsReader(LwsTokens(text)) {}

    const LwsTokens& tokens() const { return m_tokens; }
    size_t index() const { return m_index; }
    // Moves the index; a value past the last token stands at the end.
    void setIndex(size_t index);
    bool atEnd() const { return m_index >= m_limit; }
    // The current token without moving; "" at the end.
    std::string_view peek() const;
    // Set once a reader needed a token after the last one.
    bool truncated() const { return m_truncated; }
    // The line of the current token, or of the last one at the end.
    uint32_t line() const { return m_tokens.line(m_index); }

    // The current token; the index moves past it.
    std::string_view readToken();
    // After "{", the token that follows it (a named block's name), moving
    // past both; otherwise like readToken.
    std::string_view readString();
    // The current token from its start as a decimal integer (sign and
    // digits; 0 without leading digits), held within the 32-bit range.
    int32_t readInt();
    // The current token from its start as a decimal fraction with optional
    // exponent (0 without one), whatever the process locale.
    float readFloat();
    double readDouble();
    // The current token as a hexadecimal number, as "%x" reads it.
    uint32_t readHex();
    // The current token as an angle in degrees, in radians.
    float readDegrees();
    // An angle written in degrees in radians, as every reader of angles
    // converts it (the scene writer picks its digits by this).
    static float radians(double degrees);
    // The current token and every later one on its line, joined as they
    // stood in the text (names and file names with blanks).
    std::string readLine();
    // As readLine, but stops before a "}" (a block written on one line);
    // none on "}".
    std::string readLineInBlock();
    // On "}": moves past it and returns true; else false and stays.
    bool expectClose();
    // From inside a block: moves past the "}" that closes it, skipping the
    // nested blocks whole. On "}" it only moves past that.
    void skipBlock();

    // An animatable value: a plain number, or "(envelope)" (any case) and an
    // envelope block. With `degrees` the values are converted to radians.
    void readAnimatable(AnimatedFloat& value, bool degrees);
    // The inline form, standing on "(envelope)": reads the block after it.
    void readKeyList(AnimatedFloat& value, bool degrees);
    // A block of the inline form without its "(envelope)", standing on its
    // "{" (the green and blue blocks of a light colour written after one
    // "(envelope)").
    void readInlineEnvelope(AnimatedFloat& value, bool degrees);
    // An envelope block "{ Envelope count Key ... Behaviors pre post }",
    // standing on its "{" (anything else reads nothing). Two or more keys
    // make an Envelope on the value; one key sets the plain value; a block
    // without keys leaves the value as it was.
    void readEnvelope(AnimatedFloat& value, bool degrees);
    // A motion block: "NumChannels" n, then up to n times "Channel" number
    // and an envelope block for that channel (no conversion). The loop stops
    // at a token that is not "Channel"; a channel number outside 0-8 skips
    // its block.
    void readMotionChannels(Node& node);
    void readMotionChannels(const Channels& channels);
    static Channels channelsOf(Node& node);
    // A clip block "{ Clip ... }", standing on its "{": the texture of its
    // still image or video, found in the scene's meta by name or made,
    // bound to the file through `file` and added to the meta's list. The
    // texture keeps the file name as the block gives it ("Q:images/x.jpg");
    // its file, still or video, is opened under the mapped name
    // ("Q:/images/x.jpg").
    // A still and a video of one name are two textures. Null for a block
    // that names none, for another kind of block (skipped whole), without a
    // meta, and when the index stands on no "{" (nothing is read then).
    Texture* readClip(Scene& scene, File* file);

private:
    // The index of the "}" that closes the block the index stands in, or
    // npos when the readable tokens end first.
    size_t findClose() const;
    // True when the current token equals word; notes a truncation at the end.
    bool nextIs(std::string_view word);
    void noteEnd();
    // Reads the envelope block at the index; `reportShapes` asserts on a key
    // shape outside 0-5 (the inline form drops such keys silently).
    void readEnvelopeBlock(AnimatedFloat& value, bool degrees, bool reportShapes);
    void skipEnvelopeBlock();

    LwsTokens m_tokens;
    size_t m_index = 0;
    // Readers see the tokens before this index: the token count, or the
    // closing "}" of the block being read.
    size_t m_limit = 0;
    bool m_truncated = false;
};
