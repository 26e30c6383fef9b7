/*
 * Puts the program's dialogs behind one replaceable seam: a slot guarded by a mutex holds the
 * implementation in force, which is the Qt one by default or whatever a caller installed. Each
 * dialog call checks the thread first, and from any other thread it returns at once what a
 * cancelled or closed dialog would return, without showing anything. The program-file helpers
 * first make sure the named subfolder exists. If it cannot be made, they report that through the
 * same seam and open no file dialog.
 */
#include "platform/dialogs.h"

#include <mutex>
#include <vector>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>

#include "platform/program_folder.h"

namespace platform {

namespace {

// MsgIcon::None, and any value outside the listed cases, gives a box with no icon.
QMessageBox::Icon toQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// MsgButtons::Ok, and any unlisted value, gives a single Ok button.
QMessageBox::StandardButtons toQtButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// An empty caption falls back to the application's display name, so no box is left without a
// title.
QString captionOrTitle(const QString &caption)
{
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

// Null when no window of the application is active; the dialog is then shown without a parent.
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// Qt's dialogs may only run on the user-interface thread; a call from elsewhere is a program
// fault, answered as if the user had closed the dialog rather than crashing.
bool offUiThread(const char *what)
{
    // With no application object there is no user-interface thread, so the call also counts as
    // off-thread.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return false;
    qWarning("%s shown off the user-interface thread; treated as cancelled", what);
    return true;
}

// When the user cancels, each method returns the same value the off-thread check gives: nullopt,
// or dismissedResult for message boxes.
class QtDialogs final : public Dialogs
{
public:
    MsgResult message(const QString &caption, const QString &text, MsgIcon icon,
                      MsgButtons buttons) override
    {
        if (offUiThread("message box"))
            return dismissedResult(buttons);
        QMessageBox box(toQtIcon(icon), captionOrTitle(caption), text, toQtButtons(buttons),
                        dialogParent());
        // Any code outside the four listed, such as a box closed without pressing a button,
        // becomes what dismissing means for those buttons; for YesNo that is No.
        switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        default:
            return dismissedResult(buttons);
        }
    }

    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &initial, bool masked) override
    {
        if (offUiThread("input box"))
            return std::nullopt;
        QInputDialog box(dialogParent());
        box.setInputMode(QInputDialog::TextInput);
        box.setWindowTitle(captionOrTitle(caption));
        box.setLabelText(prompt);
        box.setTextValue(initial);
        box.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.textValue();
    }

    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override
    {
        if (offUiThread("open dialog"))
            return std::nullopt;
        // Qt returns an empty path when the user cancels; that is turned into nullopt here.
        const QString path =
            QFileDialog::getOpenFileName(dialogParent(), captionOrTitle(caption), folder, filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QString> saveFile(const QString &caption, const QString &folder,
                                    const QString &filter, const QString &fileName) override
    {
        if (offUiThread("save dialog"))
            return std::nullopt;
        // Example: folder "/data/reports" with fileName "a.csv" starts at "/data/reports/a.csv".
        // An empty folder starts at "a.csv" alone, and an empty fileName starts in the folder.
        QString start = folder;
        if (!fileName.isEmpty())
            start = folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
        const QString path =
            QFileDialog::getSaveFileName(dialogParent(), captionOrTitle(caption), start, filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QColor> chooseColor(const QString &caption, QColor initial) override
    {
        if (offUiThread("colour dialog"))
            return std::nullopt;
        QColorDialog box(initial, dialogParent());
        box.setWindowTitle(captionOrTitle(caption));
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.selectedColor();
    }
};

struct DialogsSlot
{
    std::mutex mutex;
    // Never null: setDialogs swaps a null argument for a fresh QtDialogs before storing it.
    std::shared_ptr<Dialogs> current = std::make_shared<QtDialogs>();
    // Replaced dialogs stay alive, so a reference taken before a test swapped them never dangles.
    std::vector<std::shared_ptr<Dialogs>> retired;
};

DialogsSlot &dialogsSlot()
{
    static DialogsSlot s;
    return s;
}

} // namespace

Dialogs &dialogs()
{
    DialogsSlot &s = dialogsSlot();
    // The lock covers only the read of the pointer. The returned reference stays valid after a
    // swap because a replaced object moves to retired and is never destroyed.
    std::lock_guard lock(s.mutex);
    return *s.current;
}

// Null puts the Qt dialogs back.
void setDialogs(std::shared_ptr<Dialogs> dialogs)
{
    DialogsSlot &s = dialogsSlot();
    std::lock_guard lock(s.mutex);
    if (!dialogs)
        dialogs = std::make_shared<QtDialogs>();
    // The list grows by one on every call and is never emptied.
    s.retired.push_back(std::move(s.current));
    s.current = std::move(dialogs);
}

namespace {

// The subfolder, made when missing; nullopt (after saying why) when it cannot be made.
std::optional<QString> programFileFolder(const std::string &subfolder)
{
    const QString folder = QString::fromStdString(programSubfolder(subfolder));
    // The path is worked out before the folder is made, so the error message can name it even when
    // creation fails.
    if (ensureSubfolder(subfolder))
        return folder;
    // The message goes through dialogs(), so dialogs installed by a test see it too.
    dialogs().message(
        QString(),
        QStringLiteral("Папка %1 не создаётся: файлы программы хранятся в ней.").arg(folder),
        MsgIcon::Error, MsgButtons::Ok);
    return std::nullopt;
}

} // namespace

std::optional<QString> openProgramFile(const QString &caption, const std::string &subfolder,
                                       const QString &filter)
{
    const std::optional<QString> folder = programFileFolder(subfolder);
    if (!folder)
        return std::nullopt;
    return dialogs().openFile(caption, *folder, filter);
}

std::optional<QString> saveProgramFile(const QString &caption, const std::string &subfolder,
                                       const QString &filter, const QString &fileName)
{
    const std::optional<QString> folder = programFileFolder(subfolder);
    if (!folder)
        return std::nullopt;
    return dialogs().saveFile(caption, *folder, filter, fileName);
}

void showMessage(const QString &text, const QString &caption)
{
    dialogs().message(caption, text, MsgIcon::Information, MsgButtons::Ok);
}

// Maps each button set to the answer that means no choice: Ok gives Ok, YesNo gives No, and
// OkCancel, YesNoCancel and any unlisted value give Cancel.
MsgResult dismissedResult(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        break;
    }
    return MsgResult::Cancel;
}

} // namespace platform
