#include "lightwave/LwsReader.h"

#include "animation/Envelope.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Splits arbitrary bytes into scene tokens and walks them with every reader:
// envelope and motion blocks where they open, the token readers elsewhere.
// Whatever it reads, each step must move on and stay inside the tokens; the
// envelopes made are evaluated to check that their keys are usable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LwsReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    AnimatedFloat values[9];
    LwsReader::Channels channels;
    for (size_t i = 0; i < 9; ++i)
        channels[i] = &values[i];

    while (!reader.atEnd())
    {
        const size_t before = reader.index();
        const std::string_view token = reader.peek();
        const unsigned pick = token.empty() ? 0 : static_cast<unsigned char>(token[0]) % 8;
        if (token == "{")
            reader.readEnvelope(values[before % 9], pick & 1);
        else if (token == "NumChannels")
            reader.readMotionChannels(channels);
        else if (token.size() > 1 && token[0] == '(')
            reader.readAnimatable(values[before % 9], pick & 1);
        else if (token == "}")
            reader.skipBlock();
        else
        {
            reader.readToken();
            switch (pick)
            {
            case 0: reader.readInt(); break;
            case 1: reader.readFloat(); break;
            case 2: reader.readHex(); break;
            case 3: reader.readString(); break;
            case 4: reader.expectClose(); break;
            case 5: reader.readLine(); break;
            case 6: reader.skipBlock(); break;
            default: break;
            }
        }
        if (reader.index() <= before && !reader.atEnd())
            __builtin_trap();
        if (reader.index() > reader.tokens().count())
            __builtin_trap();
    }
    for (AnimatedFloat& value : values)
        if (value.envelope)
            for (double t : {-1.5, 0.0, 0.4, 1.0, 7.25})
                value.envelope->evaluate(t);
    return 0;
}
