/*
 * Turns a named file, or bytes already in memory, into a Vorbis or WAV source. readSoundFile
 * fetches the bytes, sourceOf picks the decoder by the name's ending, and a text describing what
 * went wrong travels back beside the result. The createSoundSource functions report that text,
 * while readSoundSource leaves it to its caller. A text does not imply a null source: a damaged
 * WAV file can give both.
 */
#include "sound/SoundSource.h"

#include "foundation/File.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "sound/VorbisSource.h"
#include "sound/WavSource.h"

#include <string>
#include <strings.h>

namespace
{
enum class Kind
{
    None,
    Vorbis,
    Wav,
};

Kind kindOf(const char* name)
{
    const size_t length = name ? std::char_traits<char>::length(name) : 0;
    if (length < 3)
        return Kind::None;
    // No dot is required: "song.OGG" and a bare "ogg" both count as Vorbis, while a shorter or
    // null name has no kind.
    const char* ending = name + length - 3;
    if (strcasecmp(ending, "ogg") == 0)
        return Kind::Vorbis;
    if (strcasecmp(ending, "wav") == 0)
        return Kind::Wav;
    return Kind::None;
}
}

SoundBytes readSoundFile(File& from, const char* name, bool* empty)
{
    // Cleared before the open, so a file that cannot be opened leaves it false and the caller can
    // tell missing from empty.
    if (empty)
        *empty = false;
    std::unique_ptr<File> file(from.clone());
    if (!file || !file->open(name))
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(file->size);
    const uint32_t read = bytes->empty() ? 0 : file->read(bytes->data(), file->size);
    file->close();
    if (read == 0)
    {
        if (empty)
            *empty = true;
        return nullptr;
    }
    // A short read keeps what arrived: 600 bytes read of a 1000-byte file leave a 600-byte vector,
    // without trailing zeros that a decoder would take for data.
    bytes->resize(read);
    return bytes;
}

namespace
{
// A source of the bytes; what is wrong with them goes to `problem`.
std::unique_ptr<SoundSource> sourceOf(SoundBytes bytes, const char* name, std::string& problem)
{
    const Kind kind = kindOf(name);
    if (kind == Kind::None || !bytes)
        return nullptr;
    std::string error;
    std::unique_ptr<SoundSource> source;
    if (kind == Kind::Vorbis)
    {
        source = VorbisSource::load(bytes, &error);
    }
    else
    {
        std::unique_ptr<WavSource> wav = WavSource::load(bytes, &error);
        // The source is kept here and only the text is added. Assigning to a std::string copies
        // the characters before the temporary String is destroyed.
        if (wav && !wav->damage.empty())
            problem = String::format("Sound file \"%s\" is incomplete or damaged; the sound it holds plays: %s\n",
                                     name, wav->damage.c_str())
                          .c_str();
        source = std::move(wav);
    }
    if (!source)
        problem = String::format("Sound file \"%s\" cannot be played: %s\n", name, error.c_str()).c_str();
    return source;
}

void reportProblem(const std::string& problem)
{
    if (!problem.empty())
        reportError(REPORT_LOAD, problem.c_str());
}
}

std::unique_ptr<SoundSource> createSoundSource(SoundBytes bytes, const char* name)
{
    std::string problem;
    std::unique_ptr<SoundSource> source = sourceOf(std::move(bytes), name, problem);
    reportProblem(problem);
    return source;
}

std::unique_ptr<SoundSource> readSoundSource(File& archive, const char* name, std::string& problem)
{
    problem.clear();
    // Checked before any file access, so a name with another ending costs no read and leaves the
    // problem empty.
    if (kindOf(name) == Kind::None)
        return nullptr;
    // A missing file is the caller's to log (an archive reports it itself);
    // one that is there but holds nothing is a problem of its own.
    bool empty = false;
    SoundBytes bytes = readSoundFile(archive, name, &empty);
    if (empty)
        problem = String::format("Sound file \"%s\" cannot be played: it is empty\n", name).c_str();
    return bytes ? sourceOf(std::move(bytes), name, problem) : nullptr;
}

std::unique_ptr<SoundSource> createSoundSource(File& archive, const char* name)
{
    std::string problem;
    std::unique_ptr<SoundSource> source = readSoundSource(archive, name, problem);
    reportProblem(problem);
    return source;
}
