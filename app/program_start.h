#pragma once
// What the program sets up once, between making its application object and showing its first
// window. main() runs nothing else before the main window, so tests that run this get the
// program as a user starts it.

namespace platform {
class ProgramFolderLock;
}

class QApplication;
class QCoreApplication;
class QString;
class QTranslator;

// The system's separators, the designed font, Qt's own texts in Russian, and writes past the
// file size limit reported as failed writes.
void startProgram(QApplication &app);

// Installs Qt's own Russian texts (standard buttons, file and colour dialogs, edit menus) from
// `folder`; the translator belongs to `app`. Where they are not there, nothing changes, nothing
// is said, and the result is null: the program then shows those parts in English.
QTranslator *installQtTranslations(QCoreApplication &app, const QString &folder);

// A write past the file size limit (`ulimit -f`) would end the program with SIGXFSZ; ignored,
// it fails with EFBIG instead, and the writer says the file was not written.
void ignoreFileSizeSignal();

// Takes the program folder for this run (made when missing). A second program on the same
// folder is refused with a message naming it: the result is false and the program ends. A folder
// that cannot be written is said, and the program goes on.
bool claimProgramFolder(platform::ProgramFolderLock &lock);
