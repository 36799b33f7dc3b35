#pragma once

#include <cstdint>
#include <memory>
#include <string>

class File;
class ResourceFile;

// An exported player carries its presentation in the payload appended to
// the program: resource "SARFILE" 130 is the content archive and "SARKEY"
// 130 the folded MD5 digest of exactly those bytes.
namespace embedded
{
inline constexpr const char* ARCHIVE_TYPE = "SARFILE";
inline constexpr const char* KEY_TYPE = "SARKEY";
inline constexpr uint16_t ID = 130;
// The project the export stores inside the archive.
inline constexpr const char* PROJECT_ENTRY = "project.qzp";

enum class State
{
    None,     // a plain player: it plays what its command line names
    Present,  // an intact presentation
    Damaged,  // a payload or presentation that cannot be trusted; `error` says why
};

// What a program carries, as found once at start-up.
struct Presentation
{
    State state = State::None;
    std::string error;                            // why, when Damaged: in the language `g_language`
    std::shared_ptr<const ResourceFile> archive;  // the checked archive, when Present
};

// Registers the running program's payload (`programPath` overrides the
// program, for tests) and checks the embedded presentation against its
// digest. Anything after the program's own bytes must be that
// presentation, whole: nothing from disk is ever put in place of a damaged
// one.
Presentation findPresentation(const char* programPath = nullptr);
// The check alone, on resources already registered.
Presentation checkPresentation();

// The content archive of an intact `presentation`, opened with its key.
// Names it does not hold are read as loose files through a `DiskFile` on
// ".\;..\", as for any content archive. Null when it has none.
std::unique_ptr<File> openArchive(const Presentation& presentation);
}
