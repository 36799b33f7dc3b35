#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The configuration store that stands in for the registry: a key file of
// sections with typed values. The machine file ($XDG_CONFIG_DIRS, default
// /etc/xdg, "glimmerhold.conf") is read first and the user file
// ($XDG_CONFIG_HOME, default ~/.config) over it; writes go to the user file
// only, atomically. A value stored with another type reads as absent.
//
// A write changes only the line of the value it sets and keeps every other
// line (comments, unknown keys and sections) as it was; it goes through a
// symbolic link to its target, keeps the file's mode (a new file is 0600),
// and does not touch the file when the value is already stored. A user file
// that cannot be read or is not text is never written: its values read as
// absent, and the problem handler hears once why it was left alone.
namespace config
{
// Section names used by the program.
inline constexpr const char* MACHINE_SECTION = "Software\\Corvane Studio\\Glimmerhold";
inline constexpr const char* USER_SECTION = "Software\\Corvane Studio\\Duskwheel 3D";

std::optional<uint32_t> readInt(const std::string& section, const std::string& name);       // a 32-bit number
std::optional<std::string> readString(const std::string& section, const std::string& name); // a text
bool writeInt(const std::string& section, const std::string& name, uint32_t value);
bool writeString(const std::string& section, const std::string& name, const std::string& value);
bool remove(const std::string& section, const std::string& name);
std::string userFilePath();    // where writes go
std::string machineFilePath(); // read before the user file

// Why the user file is left alone.
enum class ProblemReason
{
    CannotBeRead,  // `Problem::detail` says why, as the system does
    IsAFolder,
    NotText,       // it holds a NUL byte
};

struct Problem
{
    std::string path;  // the user file
    ProblemReason reason = ProblemReason::CannotBeRead;
    std::string detail;
    std::string message() const;  // in English, as stderr has it
};

// Told once per process and reason that the user file is left alone; with no
// handler the message goes to stderr. Returns the previous handler.
using ProblemHandler = void (*)(const Problem& problem);
ProblemHandler setProblemHandler(ProblemHandler handler);
}
