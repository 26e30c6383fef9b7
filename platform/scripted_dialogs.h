#pragma once
// Dialogs for tests: each dialog the program shows is recorded and answered from a script of
// expected dialogs. A dialog the script does not expect (none left, another kind, another text,
// an answer its buttons cannot give, a call off the user-interface thread) is answered with a
// safe default - cancel, no, nothing chosen - and reported through the failure hook.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "platform/dialogs.h"

namespace platform {

enum class DialogKind
{
    Message,
    Input,
    OpenFile,
    SaveFile,
    Color
};

QString dialogKindName(DialogKind kind);

// One dialog as the program showed it.
struct DialogRecord
{
    DialogKind kind = DialogKind::Message;
    QString caption;
    QString text; // the message text, the input prompt; empty for file dialogs
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QString initial; // the input box's initial text
    bool masked = false;
    QString folder;   // file dialogs
    QString filter;   // file dialogs
    QString fileName; // the save dialog's proposed name
    QColor color;     // the colour dialog's initial colour

    QString describe() const;
};

// One expected dialog and its answer. Unset expectations match anything.
struct DialogStep
{
    DialogKind kind = DialogKind::Message;
    std::optional<QString> text; // exact text (or part of it, with textIsPart)
    bool textIsPart = false;
    std::optional<QString> caption; // exact caption
    std::optional<MsgButtons> buttons;
    std::optional<MsgIcon> icon;
    std::optional<bool> masked;

    MsgResult result = MsgResult::Ok; // the button pressed in a message box
    std::optional<QString> value;     // typed text or chosen path; nullopt = cancelled
    std::optional<QColor> color;      // the chosen colour; nullopt = cancelled
    // Runs when the dialog shows, before it is answered (to look at the program's state then).
    std::function<void(const DialogRecord &)> onShow;

    QString describe() const;
};

class ScriptedDialogs final : public Dialogs
{
public:
    using FailureHook = std::function<void(const QString &failure)>;

    // The script, in the order the dialogs are expected.
    ScriptedDialogs &expect(DialogStep step);
    ScriptedDialogs &expectMessage(const QString &text, MsgResult answer = MsgResult::Ok);
    ScriptedDialogs &expectMessageContaining(const QString &part, MsgResult answer = MsgResult::Ok);
    ScriptedDialogs &expectAnyMessage(MsgResult answer = MsgResult::Ok);
    // An input box answered with `answer` (nullopt: cancelled); an empty prompt matches any.
    ScriptedDialogs &expectInput(std::optional<QString> answer, const QString &prompt = QString());
    ScriptedDialogs &expectOpenFile(std::optional<QString> path);
    ScriptedDialogs &expectSaveFile(std::optional<QString> path);
    ScriptedDialogs &expectColor(std::optional<QColor> color);

    // Called on every unexpected dialog (besides keeping it in failures()).
    void setFailureHook(FailureHook hook);

    std::vector<DialogRecord> shown() const;
    std::vector<QString> failures() const;
    std::size_t pendingCount() const;
    // The steps not used yet, one a line; empty when the script is used up.
    QString pendingDescription() const;
    // Forgets the script, the records and the failures.
    void reset();

    MsgResult message(const QString &caption, const QString &text, MsgIcon icon,
                      MsgButtons buttons) override;
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &initial, bool masked) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override;
    std::optional<QString> saveFile(const QString &caption, const QString &folder,
                                    const QString &filter, const QString &fileName) override;
    std::optional<QColor> chooseColor(const QString &caption, QColor initial) override;

private:
    // Records the dialog and takes the step that answers it; nullopt when it was unexpected.
    std::optional<DialogStep> take(const DialogRecord &record);
    void fail(const QString &failure);

    mutable std::mutex m_mutex;
    std::deque<DialogStep> m_script;
    std::vector<DialogRecord> m_shown;
    std::vector<QString> m_failures;
    FailureHook m_hook;
};

} // namespace platform
