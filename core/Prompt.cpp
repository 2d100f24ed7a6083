/*
 * Routes the engine's messages, text requests and folder requests to one installed Prompt, or
 * answers them itself when none is installed. The MsgBox style number is read through its bit
 * fields: buttons, icon and default button. Each routed call runs inside a UserWaitScope, so the
 * user's time is kept apart from a script's time. ScriptedBoxes installs itself for its lifetime,
 * replays queued answers and logs every request.
 */
#include "core/Prompt.h"

#include <QElapsedTimer>

namespace core {

namespace {

// Kept in a function-local static, so it is made on first use; setSoftwareName changes the title
// of every later call that gives none.
QString& softwareNameStore() {
    static QString name = QStringLiteral("Zelt Order");
    return name;
}

// A plain static, not thread_local: the installed prompt is one for all threads.
Prompt*& installed() {
    static Prompt* current = nullptr;
    return current;
}

QString titleOf(const QString& title) { return title.isEmpty() ? softwareName() : title; }

}  // namespace

QString softwareName() { return softwareNameStore(); }

void setSoftwareName(const QString& name) { softwareNameStore() = name; }

QString displayText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// The low three bits choose the buttons. For example, kYesNo|kQuestion = 36, and 36 & 7 = 4, which
// gives Yes, No; values 6 and 7 fall to OK alone.
std::vector<int> answersOf(int style) {
    switch (style & 7) {
        case kOkCancel:
            return {kAnswerOk, kAnswerCancel};
        case kAbortRetryIgnore:
            return {kAnswerAbort, kAnswerRetry, kAnswerIgnore};
        case kYesNoCancel:
            return {kAnswerYes, kAnswerNo, kAnswerCancel};
        case kYesNo:
            return {kAnswerYes, kAnswerNo};
        case kRetryCancel:
            return {kAnswerRetry, kAnswerCancel};
        default:
            return {kAnswerOk};
    }
}

int defaultAnswer(int style) {
    const std::vector<int> answers = answersOf(style);
    // Bits 8–9 give the default button's index. For example, kYesNoCancel|kDefaultButton2 = 259,
    // and (259 >> 8) & 3 = 1, which is No. An index past the buttons, such as kDefaultButton3 on
    // Yes/No, falls back to the first button.
    const size_t index = static_cast<size_t>((style >> 8) & 3);
    return answers[index < answers.size() ? index : 0];
}

int escapeAnswer(int style) {
    const std::vector<int> answers = answersOf(style);
    for (int a : answers)
        if (a == kAnswerCancel) return kAnswerCancel;
    for (int a : answers)
        if (a == kAnswerNo) return kAnswerNo;
    return answers.front();
}

Prompt* currentPrompt() { return installed(); }

Prompt* installPrompt(Prompt* prompt) {
    Prompt* previous = installed();
    installed() = prompt;
    return previous;
}

namespace {
// The user's waiting time of this thread: what the ended waits took, and
// since when the one under way (the outermost) has lasted.
thread_local qint64 waitedMs = 0;
thread_local int openWaits = 0;
thread_local QElapsedTimer openWait;
}  // namespace

UserWaitScope::UserWaitScope() {
    // Only the outermost scope starts the timer; nested scopes only raise the count.
    if (openWaits++ == 0) openWait.start();
}

UserWaitScope::~UserWaitScope() {
    // The outermost span is added once, when the last scope ends, so nested waits are never
    // counted twice.
    if (--openWaits == 0) waitedMs += openWait.elapsed();
}

// Adds the wait still under way, so a time check made during a dialog already leaves it out.
qint64 userWaitMs() { return waitedMs + (openWaits > 0 ? openWait.elapsed() : 0); }

int messageBox(const QString& text, int style, const QString& title) {
    if (Prompt* p = installed()) {
        UserWaitScope wait;
        return p->message(text, style, titleOf(title));
    }
    // With no prompt nothing waits, and no time is counted.
    return defaultAnswer(style);
}

std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    if (Prompt* p = installed()) {
        UserWaitScope wait;
        return p->input(prompt, titleOf(title), defaultText);
    }
    return std::nullopt;
}

std::optional<QString> folderBox(const QString& title, const QString& start) {
    if (Prompt* p = installed()) {
        UserWaitScope wait;
        return p->folder(titleOf(title), start);
    }
    return std::nullopt;
}

// The previous prompt comes back in the destructor, so nested ScriptedBoxes must end in reverse
// order of their making.
ScriptedBoxes::ScriptedBoxes() : previous_(installPrompt(this)) {}

ScriptedBoxes::~ScriptedBoxes() { installPrompt(previous_); }

void ScriptedBoxes::answer(int answer) { answers_.push_back(answer); }

void ScriptedBoxes::input(std::optional<QString> text) { inputs_.push_back(std::move(text)); }

void ScriptedBoxes::folder(std::optional<QString> path) { folders_.push_back(std::move(path)); }

QString ScriptedBoxes::lastText() const { return shown_.empty() ? QString() : shown_.back().text; }

int ScriptedBoxes::message(const QString& text, int style, const QString& title) {
    int answer = defaultAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back({text, title, style, answer, std::nullopt, false});
    return answer;
}

std::optional<QString> ScriptedBoxes::input(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    // With nothing queued, the request returns its default text, as if accepted unchanged.
    std::optional<QString> result = defaultText;
    if (!inputs_.empty()) {
        result = inputs_.front();
        inputs_.pop_front();
    }
    shown_.push_back({prompt, title, 0, 0, result, true});
    return result;
}

std::optional<QString> ScriptedBoxes::folder(const QString& title, const QString& start) {
    std::optional<QString> result;
    if (!folders_.empty()) {
        result = folders_.front();
        folders_.pop_front();
    }
    // The start folder is logged in the text field; isFolder is set, isInput is not.
    shown_.push_back({start, title, 0, 0, result, false, true});
    return result;
}

}  // namespace core
