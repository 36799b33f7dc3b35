#pragma once

#include <memory>
#include <string>

class File;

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

// Registers the running program's payload (`programPath` overrides the
// program, for tests) and checks the embedded presentation against its
// digest. Nothing from disk is ever put in place of a damaged one.
State findPresentation(std::string* error, const char* programPath = nullptr);
// The check alone, on resources already registered.
State checkPresentation(std::string* error);

// The content archive of an intact embedded presentation, opened with its
// key. Names it does not hold are read as loose files through a `DiskFile`
// on ".\;..\", as for any content archive. Null when there is none.
std::unique_ptr<File> openArchive();
}
