/*
 * Checks message boxes and file, folder and link requests without showing a window. The free
 * functions give the buttons of a box, match filters and add extensions; the in-memory prompter
 * takes its replies from queues the test fills beforehand and records what it was asked. When a
 * queue is empty it falls back on a fixed answer, which differs by kind of request.
 */
#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/MemoryPrompter.h"

#include <gtest/gtest.h>

using namespace dialogs;

TEST(Prompter, ButtonsAndTheAnswerToClosing)
{
    // The icon flags must not change the buttons. Closing a box answers Cancel where it has that
    // button, but No for Yes/No and OK where OK is the only choice.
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
        // Three slots hold the largest set of buttons; only the first count entries are compared.
        int buttons[3] = {};
        const int count = messageBoxButtons(c.type, buttons);
        EXPECT_EQ(std::vector<int>(buttons, buttons + count), c.buttons) << c.type;
        EXPECT_EQ(messageBoxCloseAnswer(c.type), c.closed) << c.type;
    }
}

TEST(Prompter, TheMemoryPrompterRecordsAndAnswersInTurn)
{
    MemoryPrompter prompter;
    // Serves the first box alone; the two after it answer with their default buttons, OK and Yes.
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

TEST(FileFilterTest, PatternsIgnoreCaseAndNoDotMeansNoExtension)
{
    // Patterns are split at semicolons and one match is enough. "*." accepts names without an
    // extension and ignores dots in the folder, so "/dir.d/vid" passes and "vid.avi" does not. An
    // empty pattern list matches nothing.
    struct Case
    {
        const char* name;
        const char* patterns;
        bool matches;
    } cases[] = {
        {"/home/u/Show.QZP", "*.qzp", true},
        {"show.qzp.bak", "*.qzp", false},
        {"a.JPG", "*.png;*.jpg", true},
        {"vid", "*.", true},
        {"vid.avi", "*.", false},
        {"/dir.d/vid", "*.", true},
        {"anything", "*.*;*", true},
        {"a.b", "?.b", true},
        {"ab.b", "?.b", false},
        {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::matchesFilter(c.name, c.patterns), c.matches) << c.name << " / " << c.patterns;
}

TEST(FileFilterTest, DefaultExtensionOnlyWhereTheNameHasNone)
{
    EXPECT_EQ(dialogs::withDefaultExtension("/a/show", "qzp"), "/a/show.qzp");
    EXPECT_EQ(dialogs::withDefaultExtension("/a/show.QZP", "qzp"), "/a/show.QZP");
    // The dot belongs to the folder, so the name still counts as having no extension.
    EXPECT_EQ(dialogs::withDefaultExtension("/a.d/show", "qzp"), "/a.d/show.qzp");
    EXPECT_EQ(dialogs::withDefaultExtension("/a/show", ""), "/a/show");
}

TEST(MemoryPrompterTest, PickersAnswerFromTheQueueAndRecordWhatWasAsked)
{
    dialogs::MemoryPrompter prompter;
    dialogs::FileRequest save;
    save.kind = dialogs::FileRequest::Kind::Save;
    save.title = "Save";
    save.defaultExtension = "avi";
    // Files and folders draw on this one queue in the order of the calls. A missing value and an
    // empty string both read as cancelled.
    prompter.pickerAnswers = {std::string("/tmp/vid"), std::nullopt, std::string("/a/b"), std::string("")};
    EXPECT_EQ(prompter.chooseFile(nullptr, save), std::optional<std::string>("/tmp/vid.avi"));
    EXPECT_EQ(prompter.chooseFile(nullptr, save), std::nullopt);
    // The queued folder has no closing slash; the answer gains one.
    EXPECT_EQ(prompter.chooseFolder(nullptr, "Folder"), std::optional<std::string>("/a/b/"));
    EXPECT_EQ(prompter.chooseFolder(nullptr, "Folder"), std::nullopt);
    EXPECT_EQ(prompter.chooseFile(nullptr, save), std::nullopt);  // nothing queued: cancelled
    // The first, second and last calls asked for a file and the two between for a folder;
    // cancelled requests are recorded as well.
    ASSERT_EQ(prompter.fileRequests.size(), 3u);
    EXPECT_EQ(prompter.fileRequests[0].title, "Save");
    EXPECT_EQ(prompter.folderRequests.size(), 2u);

    prompter.uriAnswers = {false};
    EXPECT_FALSE(prompter.openUri(nullptr, "file:///x/index.html"));
    // The queued refusal is used up, so this one succeeds; both links are recorded whatever the
    // answer.
    EXPECT_TRUE(prompter.openUri(nullptr, "https://example.org/"));
    EXPECT_EQ(prompter.openedUris.size(), 2u);
}
