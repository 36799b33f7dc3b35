#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/MemoryPrompter.h"

#include <gtest/gtest.h>

using namespace dialogs;

TEST(Prompter, ButtonsAndTheAnswerToClosing)
{
    struct Case
    {
        uint32_t type;
        std::vector<int> buttons;
        int closed;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_ICONEXCLAMATION, {IDYES, IDNO}, IDNO},
    };
    for (const Case& c : cases)
    {
        int buttons[3] = {};
        const int count = messageBoxButtons(c.type, buttons);
        EXPECT_EQ(std::vector<int>(buttons, buttons + count), c.buttons) << c.type;
        EXPECT_EQ(messageBoxCloseAnswer(c.type), c.closed) << c.type;
    }
}

TEST(Prompter, TheMemoryPrompterRecordsAndAnswersInTurn)
{
    MemoryPrompter prompter;
    prompter.answers = {IDNO};
    EXPECT_EQ(prompter.messageBox(nullptr, "Save?", "Glimmerhold", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(prompter.messageBox(nullptr, "Done\xE9", "Info", MB_OK), IDOK);
    EXPECT_EQ(prompter.messageBox(nullptr, "Really?", "Question", MB_YESNO), IDYES) << "the default button";
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[0].text, "Save?");
    EXPECT_EQ(prompter.shown[0].type, MB_YESNOCANCEL);
    EXPECT_EQ(prompter.shown[1].text, "Done\xC3\xA9");
    EXPECT_EQ(prompter.shown[2].caption, "Question");
}
