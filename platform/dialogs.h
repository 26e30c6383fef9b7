#pragma once
// Every message box, input box, file dialog and colour choice of the program goes through this
// seam. The real
// implementation uses Qt's dialogs; tests install a scripted one that answers from a script,
// records every dialog and reports an unexpected one.

#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QString>

class QWidget;

namespace platform {

enum class MsgIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};
enum class MsgButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel
};
enum class MsgResult
{
    Ok,
    Cancel,
    Yes,
    No
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual MsgResult message(const QString &caption, const QString &text, MsgIcon icon,
                              MsgButtons buttons) = 0;
    // An input box; nullopt when cancelled. `masked` hides the typed characters (passwords).
    virtual std::optional<QString> input(const QString &caption, const QString &prompt,
                                         const QString &initial, bool masked) = 0;
    // File dialogs; nullopt when cancelled. `filter` is in Qt's form ("Archives (*.arch)").
    virtual std::optional<QString> openFile(const QString &caption, const QString &folder,
                                            const QString &filter) = 0;
    virtual std::optional<QString> saveFile(const QString &caption, const QString &folder,
                                            const QString &filter, const QString &fileName) = 0;
    // A colour dialog starting at `initial`; nullopt when cancelled.
    virtual std::optional<QColor> chooseColor(const QString &caption, QColor initial) = 0;
};

// The dialogs in force; the Qt ones unless a test installed others. User-interface thread only.
Dialogs &dialogs();
void setDialogs(std::shared_ptr<Dialogs> dialogs);

// What a box closed without a button (Escape, the window's close button) answers: the answer
// that changes least. Scripted dialogs give the same to a dialog nobody expected.
MsgResult dismissedResult(MsgButtons buttons);

// The open and save dialogs of the program's own files. Each starts in `subfolder` of the
// program folder ("archives", "release", "backup", "features"), which is created first: a
// missing folder would start the dialog in the working folder, and a plain Enter would write
// there. When the folder cannot be created, a message says so and nothing is chosen.
std::optional<QString> openProgramFile(const QString &caption, const std::string &subfolder,
                                       const QString &filter);
std::optional<QString> saveProgramFile(const QString &caption, const std::string &subfolder,
                                       const QString &filter, const QString &fileName);

// Short form of the most common call: an information box with one OK button.
void showMessage(const QString &text, const QString &caption = QString());

} // namespace platform
