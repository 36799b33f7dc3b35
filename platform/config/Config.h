#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The configuration store that stands in for the registry: a key file of
// sections with typed values. The machine file ($XDG_CONFIG_DIRS, default
// /etc/xdg, "glimmerhold.conf") is read first and the user file
// ($XDG_CONFIG_HOME, default ~/.config) over it; writes go to the user file
// only, atomically. A value stored with another type reads as absent.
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
}
