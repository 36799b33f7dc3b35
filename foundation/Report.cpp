#include "foundation/Report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int reportLevel = 0;
bool collectErrors = false;
String lastError;

namespace
{
ReportSink currentSink;

// Fuzz runs set GLIMMERHOLD_QUIET_REPORTS: they run the reporting code but
// print nothing, since thousands of reports a second slow them down and bury
// what they find.
bool quietReports()
{
    static const bool quiet = std::getenv("GLIMMERHOLD_QUIET_REPORTS") != nullptr;
    return quiet;
}

void writeLine(const char* what, const char* caption, const char* message)
{
    // One line, whatever line ends the message carries.
    std::string line = std::string("[") + caption + ", " + what + "] ";
    for (const char* p = message; *p; ++p)
        line += *p == '\n' || *p == '\r' ? ' ' : *p;
    line += '\n';
    if (!quietReports())
        std::fwrite(line.data(), 1, line.size(), stderr);
}

// Shows the message when it can be shown; the stderr line (with the text
// `written`) says whether it was.
void show(const char* message, const char* written, const char* caption)
{
    const bool shown = currentSink.show && (!currentSink.canShow || currentSink.canShow());
    writeLine(shown ? "shown" : "not shown", caption, written);
    if (shown)
        currentSink.show(message, caption);
}
}

ReportSink setReportSink(ReportSink sink)
{
    ReportSink previous = currentSink;
    currentSink = sink;
    return previous;
}

namespace
{
// A report whose text `message` is written to stderr as `written`.
void report(int threshold, const char* message, const char* written, const char* caption)
{
    if (reportLevel < threshold)
    {
        writeLine("dropped", caption, written);
        return;
    }
    if (collectErrors)
    {
        writeLine("collected", caption, written);
        lastError = message;
        return;
    }
    show(message, written, caption);
}
}

void reportError(int threshold, const char* message, const char* caption)
{
    report(threshold, message, message, caption);
}

void reportErrorWithCause(int threshold, const char* message, const char* cause, const char* caption)
{
    std::string text = message;
    if (cause && *cause)
        text = text + '\n' + cause;
    report(threshold, text.c_str(), message, caption);
}

void showMessage(const char* message, const char* caption)
{
    show(message, message, caption);
}

void reportAssertFailed(const char* conditionText)
{
    const String quoted(conditionText, '"', '"', nullptr);
    if (collectErrors)
    {
        writeLine("collected", "Assertion failed", quoted.empty() ? conditionText : quoted.c_str());
        lastError = quoted;
        return;
    }
    const char* text = quoted.empty() ? "- internal error -" : quoted.c_str();
    show(text, text, "Assertion failed");
}
