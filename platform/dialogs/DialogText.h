#pragma once

#include <string>

// Text conversions between the program's dialog texts and GTK.
namespace dialogs
{
// UTF-8 as it stands; bytes that do not form UTF-8 are read as Windows-1252
// (texts written on Windows).
std::string toUtf8(const char* text);

// Win32 mnemonics ("&File", "&&" for '&') to GTK's ("_File", "__" for '_'),
// and back.
std::string mnemonicToGtk(const std::string& text);
std::string mnemonicFromGtk(const std::string& text);
// A text shown as it stands, in the Win32 form ('&' doubled), and back.
std::string plainToMnemonic(const std::string& text);
std::string mnemonicToPlain(const std::string& text);
}
