/*
 * Stands in for the user outside the dialogs: each call first records what was asked, then takes
 * the next answer from the front of a queue or falls back to a fixed one. File and folder pickers
 * share one queue, so their answers must be queued in the order the pickers will open.
 */
#include "platform/dialogs/MemoryPrompter.h"

#include "platform/dialogs/DialogText.h"

namespace dialogs
{
int MemoryPrompter::messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type)
{
    shown.push_back({toUtf8(text), toUtf8(caption), type, owner});
    if (!answers.empty())
    {
        // Returned as queued, without checking that the box has such a button.
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int buttons[3];
    messageBoxButtons(type, buttons);
    return buttons[0];
}
}

namespace dialogs
{
namespace
{
std::optional<std::string> nextAnswer(std::deque<std::optional<std::string>>& answers)
{
    // An empty queue and a queued empty answer both mean cancelled.
    if (answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}

std::optional<std::string> MemoryPrompter::chooseFile(DialogHost* owner, const FileRequest& request)
{
    fileRequests.push_back(request);
    if (!request.extraTemplate.empty() && request.extraProc)
    {
        TemplateDescription description;
        MemoryDialogHost::Script script;
        if (!extraScripts.empty())
        {
            // Taken before the template is parsed, so a template that fails to parse still uses up
            // its script.
            script = std::move(extraScripts.front());
            extraScripts.pop_front();
        }
        if (description.parse(request.extraTemplate, nullptr))
            MemoryDialogHost(std::move(description), owner, std::move(script)).runDialog(request.extraProc,
                                                                                         request.extraParam);
    }
    // Taken after the extra part has run, so its script can still queue the answer.
    std::optional<std::string> answer = nextAnswer(pickerAnswers);
    if (answer && request.kind == FileRequest::Kind::Save)
        answer = withDefaultExtension(*answer, request.defaultExtension);
    return answer;
}

std::optional<std::string> MemoryPrompter::chooseFolder(DialogHost*, const std::string& title)
{
    folderRequests.push_back(title);
    std::optional<std::string> answer = nextAnswer(pickerAnswers);
    // Must come before back(), which is undefined on an empty string. Otherwise "/home" becomes
    // "/home/" and "/" stays.
    if (answer && answer->empty())
        return std::nullopt;
    if (answer && answer->back() != '/')
        answer->push_back('/');
    return answer;
}

bool MemoryPrompter::openUri(DialogHost*, const std::string& uri)
{
    openedUris.push_back(uri);
    if (uriAnswers.empty())
        return true;
    const bool opened = uriAnswers.front();
    uriAnswers.pop_front();
    return opened;
}
}
