/*
 * ScriptedDialogs stands in for the real dialogs by answering each call from a queue of
 * DialogSteps filled by the expect builders in order. Every dialog method packs its arguments into
 * a DialogRecord and hands it to take(), which stores the record, checks the thread, the queue and
 * the details under the mutex, and pops the front step. An unexpected dialog goes to fail(), which
 * keeps the text and runs the hook; the caller then gets a fallback answer. The onShow callback
 * and the hook both run with the mutex released, so either may call back into the object.
 */
#include "platform/scripted_dialogs.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

namespace {

// The names in describe() and failure texts; a value outside the listed enumerators gives an empty
// string.
QString iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QStringLiteral("none");
    case MsgIcon::Information:
        return QStringLiteral("information");
    case MsgIcon::Warning:
        return QStringLiteral("warning");
    case MsgIcon::Error:
        return QStringLiteral("error");
    case MsgIcon::Question:
        return QStringLiteral("question");
    }
    return QString();
}

QString buttonsName(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return QStringLiteral("Ok");
    case MsgButtons::OkCancel:
        return QStringLiteral("OkCancel");
    case MsgButtons::YesNo:
        return QStringLiteral("YesNo");
    case MsgButtons::YesNoCancel:
        return QStringLiteral("YesNoCancel");
    }
    return QString();
}

QString resultName(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok:
        return QStringLiteral("Ok");
    case MsgResult::Cancel:
        return QStringLiteral("Cancel");
    case MsgResult::Yes:
        return QStringLiteral("Yes");
    case MsgResult::No:
        return QStringLiteral("No");
    }
    return QString();
}

// Whether a button set could produce `result`: Ok offers only Ok, OkCancel Ok or Cancel, YesNo Yes
// or No, and YesNoCancel any result but Ok.
bool buttonsOffer(MsgButtons buttons, MsgResult result)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return result == MsgResult::Ok;
    case MsgButtons::OkCancel:
        return result == MsgResult::Ok || result == MsgResult::Cancel;
    case MsgButtons::YesNo:
        return result == MsgResult::Yes || result == MsgResult::No;
    case MsgButtons::YesNoCancel:
        return result != MsgResult::Ok;
    }
    return false;
}

// No escaping: a quote inside the text shows as it is.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An invalid colour, such as a default-built QColor, prints as "none".
QString colorName(const QColor &color)
{
    return color.isValid() ? color.name() : QStringLiteral("none");
}

// Why the step does not fit the dialog; empty when it does.
QString mismatch(const DialogStep &step, const DialogRecord &record)
{
    // Each unset expectation is skipped, and the reasons are joined with "; ". For example, a
    // partial text "Save?" against a record text "Delete file" gives: text without "Save?".
    QStringList why;
    if (step.text) {
        const bool fits =
            step.textIsPart ? record.text.contains(*step.text) : record.text == *step.text;
        if (!fits)
            why << (step.textIsPart ? QStringLiteral("text without ")
                                    : QStringLiteral("text not ")) +
                       quoted(*step.text);
    }
    if (step.caption && record.caption != *step.caption)
        why << QStringLiteral("caption not ") + quoted(*step.caption);
    if (step.buttons && record.buttons != *step.buttons)
        why << QStringLiteral("buttons not ") + buttonsName(*step.buttons);
    if (step.icon && record.icon != *step.icon)
        why << QStringLiteral("icon not ") + iconName(*step.icon);
    if (step.masked && record.masked != *step.masked)
        why << (*step.masked ? QStringLiteral("not masked") : QStringLiteral("masked"));
    // This uses the record's buttons, so it applies even when step.buttons is unset:
    // expectMessage(text, MsgResult::Yes) against an Ok-only box fails here.
    if (step.kind == DialogKind::Message && !buttonsOffer(record.buttons, step.result))
        why << QStringLiteral("the script presses ") + resultName(step.result) +
                   QStringLiteral(", which its buttons do not offer");
    return why.join(QStringLiteral("; "));
}

} // namespace

QString dialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Message:
        return QStringLiteral("message box");
    case DialogKind::Input:
        return QStringLiteral("input box");
    case DialogKind::OpenFile:
        return QStringLiteral("open dialog");
    case DialogKind::SaveFile:
        return QStringLiteral("save dialog");
    case DialogKind::Color:
        return QStringLiteral("colour dialog");
    }
    return QString();
}

// The fields listed depend on the kind. A save dialog adds its proposed name, then falls through
// to add the folder and filter it shares with the open dialog.
QString DialogRecord::describe() const
{
    QString d = dialogKindName(kind) + QStringLiteral(" caption ") + quoted(caption);
    switch (kind) {
    case DialogKind::Message:
        d += QStringLiteral(" text ") + quoted(text) + QStringLiteral(" icon ") + iconName(icon) +
             QStringLiteral(" buttons ") + buttonsName(buttons);
        break;
    case DialogKind::Input:
        d += QStringLiteral(" prompt ") + quoted(text) + QStringLiteral(" initial ") +
             quoted(initial) + (masked ? QStringLiteral(" masked") : QString());
        break;
    case DialogKind::SaveFile:
        d += QStringLiteral(" name ") + quoted(fileName);
        [[fallthrough]];
    case DialogKind::OpenFile:
        d += QStringLiteral(" folder ") + quoted(folder) + QStringLiteral(" filter ") +
             quoted(filter);
        break;
    case DialogKind::Color:
        d += QStringLiteral(" initial ") + colorName(color);
        break;
    }
    return d;
}

// Unset text and caption are left out. A message step always shows its button, and the other kinds
// show "cancelled" when their answer is nullopt.
QString DialogStep::describe() const
{
    QString d = dialogKindName(kind);
    if (text)
        d +=
            (textIsPart ? QStringLiteral(" with text ") : QStringLiteral(" text ")) + quoted(*text);
    if (caption)
        d += QStringLiteral(" caption ") + quoted(*caption);
    if (kind == DialogKind::Message)
        d += QStringLiteral(" answered ") + resultName(result);
    else if (kind == DialogKind::Color)
        d +=
            color ? QStringLiteral(" answered ") + colorName(*color) : QStringLiteral(" cancelled");
    else
        d += value ? QStringLiteral(" answered ") + quoted(*value) : QStringLiteral(" cancelled");
    return d;
}

// Returns *this so that calls chain. Steps are used from the front, in the order they were added
// here.
ScriptedDialogs &ScriptedDialogs::expect(DialogStep step)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(step));
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &text, MsgResult answer)
{
    DialogStep step;
    step.text = text;
    step.result = answer;
    return expect(std::move(step));
}

ScriptedDialogs &ScriptedDialogs::expectMessageContaining(const QString &part, MsgResult answer)
{
    DialogStep step;
    step.text = part;
    step.textIsPart = true;
    step.result = answer;
    return expect(std::move(step));
}

// With no text, caption, buttons or icon set, any message box matches, provided its buttons offer
// `answer`.
ScriptedDialogs &ScriptedDialogs::expectAnyMessage(MsgResult answer)
{
    DialogStep step;
    step.result = answer;
    return expect(std::move(step));
}

// An empty prompt leaves the text unset, so a prompt of any content matches. A step requiring an
// exactly empty prompt must be built by hand and passed to expect().
ScriptedDialogs &ScriptedDialogs::expectInput(std::optional<QString> answer, const QString &prompt)
{
    DialogStep step;
    step.kind = DialogKind::Input;
    if (!prompt.isEmpty())
        step.text = prompt;
    step.value = std::move(answer);
    return expect(std::move(step));
}

ScriptedDialogs &ScriptedDialogs::expectOpenFile(std::optional<QString> path)
{
    DialogStep step;
    step.kind = DialogKind::OpenFile;
    step.value = std::move(path);
    return expect(std::move(step));
}

ScriptedDialogs &ScriptedDialogs::expectSaveFile(std::optional<QString> path)
{
    DialogStep step;
    step.kind = DialogKind::SaveFile;
    step.value = std::move(path);
    return expect(std::move(step));
}

ScriptedDialogs &ScriptedDialogs::expectColor(std::optional<QColor> color)
{
    DialogStep step;
    step.kind = DialogKind::Color;
    step.color = std::move(color);
    return expect(std::move(step));
}

void ScriptedDialogs::setFailureHook(FailureHook hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<DialogRecord> ScriptedDialogs::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::vector<QString> ScriptedDialogs::failures() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

std::size_t ScriptedDialogs::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_script.size();
}

QString ScriptedDialogs::pendingDescription() const
{
    std::lock_guard lock(m_mutex);
    QStringList lines;
    for (const DialogStep &step : m_script)
        lines << step.describe();
    return lines.join(QLatin1Char('\n'));
}

void ScriptedDialogs::reset()
{
    std::lock_guard lock(m_mutex);
    m_script.clear();
    m_shown.clear();
    m_failures.clear();
}

// The hook is copied under the lock and called after it is released, so a hook that calls
// failures() or reset() does not block on the non-recursive mutex.
void ScriptedDialogs::fail(const QString &failure)
{
    FailureHook hook;
    {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(failure);
        hook = m_hook;
    }
    if (hook)
        hook(failure);
}

// Every dialog, fitting or not, is added to m_shown before it is checked, so shown() lists all
// calls in order.
std::optional<DialogStep> ScriptedDialogs::take(const DialogRecord &record)
{
    QString failure;
    std::optional<DialogStep> step;
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(record);
        const QCoreApplication *app = QCoreApplication::instance();
        // Without a QCoreApplication instance the thread check is skipped.
        if (app && QThread::currentThread() != app->thread()) {
            failure = QStringLiteral("dialog shown off the user-interface thread: ");
        } else if (m_script.empty()) {
            failure = QStringLiteral("unexpected dialog (the script is used up): ");
        } else if (m_script.front().kind != record.kind) {
            failure = QStringLiteral("unexpected dialog (the script expects a ") +
                      m_script.front().describe() + QStringLiteral("): ");
        } else {
            // A step of the right kind is used up even when a detail differs, so that one wrong
            // text does not make every later dialog fail as well.
            step = std::move(m_script.front());
            m_script.pop_front();
            const QString why = mismatch(*step, record);
            if (!why.isEmpty()) {
                failure = QStringLiteral("dialog differs from the script (") + why +
                          QStringLiteral("): ");
                // The step was already popped, but dropping it here makes the caller fall back to
                // the default answer instead of the scripted one.
                step.reset();
            }
        }
    }
    if (!failure.isEmpty()) {
        fail(failure + record.describe());
        return std::nullopt;
    }
    // Runs outside the lock, after the step is popped, so onShow may call shown() or
    // pendingCount() and sees this dialog recorded.
    if (step->onShow)
        step->onShow(record);
    return step;
}

MsgResult ScriptedDialogs::message(const QString &caption, const QString &text, MsgIcon icon,
                                   MsgButtons buttons)
{
    DialogRecord record;
    record.kind = DialogKind::Message;
    record.caption = caption;
    record.text = text;
    record.icon = icon;
    record.buttons = buttons;
    const std::optional<DialogStep> step = take(record);
    // An unexpected or differing dialog gets dismissedResult for the buttons it showed, not the
    // scripted button.
    return step ? step->result : dismissedResult(buttons);
}

std::optional<QString> ScriptedDialogs::input(const QString &caption, const QString &prompt,
                                              const QString &initial, bool masked)
{
    DialogRecord record;
    record.kind = DialogKind::Input;
    record.caption = caption;
    record.text = prompt;
    record.initial = initial;
    record.masked = masked;
    const std::optional<DialogStep> step = take(record);
    // The result is nullopt both when the script cancels the box and when the dialog was
    // unexpected; only failures() tells the two apart.
    return step ? step->value : std::nullopt;
}

std::optional<QString> ScriptedDialogs::openFile(const QString &caption, const QString &folder,
                                                 const QString &filter)
{
    DialogRecord record;
    record.kind = DialogKind::OpenFile;
    record.caption = caption;
    record.folder = folder;
    record.filter = filter;
    const std::optional<DialogStep> step = take(record);
    return step ? step->value : std::nullopt;
}

std::optional<QString> ScriptedDialogs::saveFile(const QString &caption, const QString &folder,
                                                 const QString &filter, const QString &fileName)
{
    DialogRecord record;
    record.kind = DialogKind::SaveFile;
    record.caption = caption;
    record.folder = folder;
    record.filter = filter;
    record.fileName = fileName;
    const std::optional<DialogStep> step = take(record);
    return step ? step->value : std::nullopt;
}

// The initial colour is recorded only for describe(): mismatch() has no colour expectation to
// compare it with.
std::optional<QColor> ScriptedDialogs::chooseColor(const QString &caption, QColor initial)
{
    DialogRecord record;
    record.kind = DialogKind::Color;
    record.caption = caption;
    record.color = initial;
    const std::optional<DialogStep> step = take(record);
    // A step built with a nullopt colour answers as a cancelled choice.
    return step ? step->color : std::nullopt;
}

} // namespace platform
