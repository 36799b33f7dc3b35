/*
 * Checks the text conversions between program strings and GTK: bytes to UTF-8, and the ampersand
 * mnemonics of Win32 to the underscores of GTK and back. Tables of pairs carry most cases; inputs
 * that do not convert back to themselves are checked singly.
 */
#include "platform/dialogs/DialogText.h"

#include <gtest/gtest.h>

using namespace dialogs;

TEST(DialogText, Utf8StaysAndOtherBytesReadAsWindows1252)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},                   // Latin-1 range
        {"\x80 \x93quoted\x94 \x99", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x84\xA2"},
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},                               // unassigned: C1 code points
        {"\xC3", "\xC3\x83"},                                           // cut short by the end
        {"\xC3(", "\xC3\x83("},                                         // a lead byte without its tail
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                               // overlong '/'
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},               // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}, // above U+10FFFF
        {"caf\xE9 \xC3\xA9", "caf\xC3\xA9 \xC3\xA9"},                   // mixed
    };
    for (const Case& c : cases)
        EXPECT_EQ(toUtf8(c.in), c.out) << c.in;
    // A null pointer reads as empty text.
    EXPECT_EQ(toUtf8(nullptr), "");
}

TEST(DialogText, MnemonicsConvertBothWays)
{
    // Each pair must hold in both directions. In "&&&x" the first two ampersands make one literal
    // character and the third marks the x, giving "&_x".
    struct Case
    {
        const char* win32;
        const char* gtk;
    } cases[] = {
        {"&Start", "_Start"},   {"E&xit", "E_xit"},     {"A && B", "A & B"},
        {"snake_case", "snake__case"}, {"&&&x", "&_x"}, {"none", "none"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(mnemonicToGtk(c.win32), c.gtk) << c.win32;
        EXPECT_EQ(mnemonicFromGtk(c.gtk), c.win32) << c.gtk;
    }
    // Kept out of the table: the lone ampersand has no letter to mark and is dropped, so the way
    // back cannot restore it.
    EXPECT_EQ(mnemonicToGtk("end&"), "end");
    EXPECT_EQ(mnemonicToPlain("&Options && more"), "Options & more");
    EXPECT_EQ(plainToMnemonic("Options & more"), "Options && more");
}
