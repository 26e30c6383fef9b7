/*
 * Tests the dialog layer. ScriptedDialogs answers dialogs from a queue of expected steps and
 * records every dialog asked for. testsupport::DialogScript installs it as platform::dialogs() for
 * one scope and fails the test on unexpected or unused steps. The Qt dialogs are driven through
 * whenModalShows, and the program's file dialogs must make their subfolder first. Steps are taken
 * in order. A dialog of another kind is reported and leaves the step waiting, while one of the
 * right kind with other details uses up the step and gives the answer that changes least. Both
 * implementations refuse dialogs asked for off the user interface thread.
 */
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "tests/support/dialog_script.h"
#include "tests/support/modal_dialog.h"

using platform::DialogKind;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ScriptedDialogs;
using testsupport::whenModalShows;

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryDialog)
{
    testsupport::DialogScript dialogs;
    // Four steps, one for each kind of dialog used below, must be met in this order. The records
    // then keep the caption, icon, buttons, masking, filter and suggested file name that each call
    // passed.
    dialogs->expectMessage("Сохранить изменения?", MsgResult::No)
        .expectInput(QStringLiteral("secret"), QStringLiteral("Введите пароль"))
        .expectOpenFile(QStringLiteral("/tmp/a.arch"))
        .expectSaveFile(std::nullopt);

    platform::Dialogs &d = platform::dialogs();
    EXPECT_EQ(d.message("Архив", "Сохранить изменения?", MsgIcon::Question, MsgButtons::YesNo),
              MsgResult::No);
    EXPECT_EQ(d.input("Пароль доступа", "Введите пароль", QString(), true),
              QStringLiteral("secret"));
    EXPECT_EQ(d.openFile("Открыть", "/tmp", "Archives (*.arch)"), QStringLiteral("/tmp/a.arch"));
    // A std::nullopt answer in the script plays a cancelled file dialog.
    EXPECT_EQ(d.saveFile("Сохранить", "/tmp", "Archives (*.arch)", "x.arch"), std::nullopt);

    const std::vector<platform::DialogRecord> shown = dialogs->shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, DialogKind::Message);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Архив"));
    EXPECT_EQ(shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[1].kind, DialogKind::Input);
    EXPECT_TRUE(shown[1].masked);
    EXPECT_EQ(shown[1].caption, QStringLiteral("Пароль доступа"));
    EXPECT_EQ(shown[2].filter, QStringLiteral("Archives (*.arch)"));
    EXPECT_EQ(shown[3].fileName, QStringLiteral("x.arch"));
    EXPECT_TRUE(dialogs->failures().empty());
}

TEST(ScriptedDialogs, ColourChoiceIsAnsweredAndRecorded)
{
    testsupport::DialogScript dialogs;
    // The second colour step answers std::nullopt, which plays a colour dialog closed without a
    // choice, while its record still keeps the starting colour passed in.
    dialogs->expectColor(QColor(Qt::red)).expectColor(std::nullopt);
    platform::Dialogs &d = platform::dialogs();
    EXPECT_EQ(d.chooseColor("Цвет канала", QColor(Qt::blue)), QColor(Qt::red));
    EXPECT_EQ(d.chooseColor("Цвет фона", QColor(Qt::white)), std::nullopt);
    const std::vector<platform::DialogRecord> shown = dialogs->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, DialogKind::Color);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Цвет канала"));
    EXPECT_EQ(shown[0].color, QColor(Qt::blue));
    EXPECT_EQ(shown[1].color, QColor(Qt::white));

    // Unexpected, or where the script waits for another kind: nothing is chosen.
    ScriptedDialogs bare;
    EXPECT_EQ(bare.chooseColor("c", QColor(Qt::green)), std::nullopt);
    bare.expectOpenFile(QStringLiteral("/tmp/a"));
    EXPECT_EQ(bare.chooseColor("c", QColor(Qt::green)), std::nullopt);
    // Two failures: the first for a colour dialog nobody expected, and the second naming the open
    // dialog the script still waits for. That open step is not used up, so one step stays pending.
    ASSERT_EQ(bare.failures().size(), 2u);
    EXPECT_TRUE(bare.failures()[0].contains(QStringLiteral("colour dialog")));
    EXPECT_TRUE(bare.failures()[1].contains(QStringLiteral("open dialog")));
    EXPECT_EQ(bare.pendingCount(), 1u);
}

TEST(DialogScript, FailsTheTestOnAnUnexpectedColourDialog)
{
    // The DialogScript inside the block must raise a non-fatal failure whose message contains the
    // unexpected dialog's caption; EXPECT_NONFATAL_FAILURE checks this and keeps the failure from
    // failing this test.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::DialogScript dialogs;
            platform::dialogs().chooseColor("Цвет линии", QColor(Qt::black));
        },
        "Цвет линии");
}

TEST(ScriptedDialogs, ShowMessageIsAnInformationBoxWithOk)
{
    testsupport::DialogScript dialogs;
    // A step given only a text matches a message whose text is exactly that.
    dialogs->expectMessage("Чтение г/а закончено");
    platform::showMessage("Чтение г/а закончено");
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].icon, MsgIcon::Information);
    EXPECT_EQ(dialogs->shown()[0].buttons, MsgButtons::Ok);
}

TEST(ScriptedDialogs, UnexpectedDialogsAreReportedAndAnsweredSafely)
{
    ScriptedDialogs d;
    std::vector<QString> reported;
    // Used on its own, without DialogScript, ScriptedDialogs hands each failure to this hook and
    // also keeps it in failures(); the final checks compare the two.
    d.setFailureHook([&](const QString &failure) { reported.push_back(failure); });

    // Nothing scripted: the answer that changes least.
    EXPECT_EQ(d.message("c", "Удалить?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    // For OkCancel the answer that changes least is Cancel; for YesNo it is No; an input gives
    // nothing.
    EXPECT_EQ(d.message("c", "Продолжить?", MsgIcon::Question, MsgButtons::OkCancel),
              MsgResult::Cancel);
    EXPECT_EQ(d.input("c", "p", "x", false), std::nullopt);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("Удалить?")));

    // Another kind than the script's next step: reported, and the step waits for its dialog.
    d.expectSaveFile(QStringLiteral("/tmp/x.txt"));
    EXPECT_EQ(d.openFile("c", "/tmp", "*"), std::nullopt);
    EXPECT_EQ(d.pendingCount(), 1u);
    EXPECT_EQ(d.saveFile("c", "/tmp", "*", "x.txt"), QStringLiteral("/tmp/x.txt"));

    // The right kind with another text: the step is used, but its answer is not given.
    d.expectMessage("Записать?", MsgResult::Yes);
    EXPECT_EQ(d.message("c", "Стереть?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(d.pendingCount(), 0u);
    EXPECT_TRUE(reported.back().contains(QStringLiteral("Записать?")));

    // A script that presses a button the box does not have is a mistake too.
    d.expectAnyMessage(MsgResult::Yes);
    // The script presses Yes on a box that has only Ok. This is reported, and the box answers Ok.
    EXPECT_EQ(d.message("c", "Готово", MsgIcon::Information, MsgButtons::Ok), MsgResult::Ok);

    // Six reports: three unscripted dialogs, the open dialog in place of a save, the message with
    // another text, and the missing button. Seven records: every call is recorded, including the
    // refused open dialog.
    EXPECT_EQ(reported.size(), 6u);
    EXPECT_EQ(d.failures().size(), reported.size());
    EXPECT_EQ(d.shown().size(), 7u);
}

TEST(ScriptedDialogs, DetailsInTheScriptAreChecked)
{
    ScriptedDialogs d;
    // A step built field by field sets what the call must show. Caption and masking are compared
    // with the call, and onShow receives the record so the test can read the prompt. The step is
    // queued twice so the second, unmasked call has a step to be checked against, and that call
    // gets no answer.
    platform::DialogStep step;
    step.kind = DialogKind::Input;
    step.caption = QStringLiteral("Пароль программирования");
    step.masked = true;
    step.value = QStringLiteral("1234");
    QString seenPrompt;
    step.onShow = [&](const platform::DialogRecord &r) {
        seenPrompt = r.text;
    };
    d.expect(step);
    d.expect(step);

    EXPECT_EQ(d.input("Пароль программирования", "Введите пароль", "", true),
              QStringLiteral("1234"));
    EXPECT_EQ(seenPrompt, QStringLiteral("Введите пароль"));
    EXPECT_TRUE(d.failures().empty());
    // Unmasked password entry is caught.
    EXPECT_EQ(d.input("Пароль программирования", "Введите пароль", "", false), std::nullopt);
    ASSERT_EQ(d.failures().size(), 1u);
    EXPECT_TRUE(d.failures()[0].contains(QStringLiteral("not masked")));
}

TEST(ScriptedDialogs, DialogOffTheUserInterfaceThreadIsAFault)
{
    ScriptedDialogs d;
    d.expectAnyMessage();
    // result starts as Yes, so the check shows the worker's call answered Cancel instead of
    // leaving the value alone.
    MsgResult result = MsgResult::Yes;
    std::thread worker(
        [&] { result = d.message("c", "t", MsgIcon::Warning, MsgButtons::OkCancel); });
    worker.join();
    EXPECT_EQ(result, MsgResult::Cancel);
    ASSERT_EQ(d.failures().size(), 1u);
    EXPECT_TRUE(d.failures()[0].contains(QStringLiteral("thread")));
}

TEST(DialogScript, FailsTheTestOnAnUnexpectedDialog)
{
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::DialogScript dialogs;
            platform::showMessage("Не выбран газоанализатор.");
        },
        "Не выбран газоанализатор.");
}

TEST(DialogScript, FailsTheTestWhenTheScriptIsNotUsedUp)
{
    // A step still queued when the DialogScript goes out of scope must fail the test with a
    // message containing "never shown".
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::DialogScript dialogs;
            dialogs->expectMessage("Запись завершена");
        },
        "never shown");
}

TEST(DialogScript, PutsTheProgramsOwnDialogsBack)
{
    {
        testsupport::DialogScript dialogs;
        // While a DialogScript lives, platform::dialogs() is a ScriptedDialogs; after its scope,
        // the program's own implementation is back.
        EXPECT_NE(dynamic_cast<ScriptedDialogs *>(&platform::dialogs()), nullptr);
    }
    EXPECT_EQ(dynamic_cast<ScriptedDialogs *>(&platform::dialogs()), nullptr);
}

TEST(QtDialogs, MessageBoxShowsTheButtonsAndReportsTheOnePressed)
{
    QString text;
    int buttons = 0;
    // whenModalShows runs the callback on the modal widget once it is shown. An ASSERT inside it
    // returns from the callback only. Pressing No must come back as MsgResult::No, and YesNoCancel
    // must give three buttons.
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        buttons = box->buttons().size();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(platform::dialogs().message("Вопрос", "Удалить файл?", MsgIcon::Question,
                                          MsgButtons::YesNoCancel),
              MsgResult::No);
    EXPECT_EQ(text, QStringLiteral("Удалить файл?"));
    EXPECT_EQ(buttons, 3);
}

TEST(QtDialogs, MaskedInputHidesTheTextAndCancelGivesNothing)
{
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    // A masked input must open its line edit in Password echo mode; accepting with a text set
    // returns that text.
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(box, nullptr);
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        mode = edit->echoMode();
        box->setTextValue(QStringLiteral("пароль"));
        box->accept();
    });
    EXPECT_EQ(platform::dialogs().input("Доступ", "Введите пароль", QString(), true),
              QStringLiteral("пароль"));
    EXPECT_EQ(mode, QLineEdit::Password);

    // Rejecting the dialog plays Cancel, which gives std::nullopt even though a default text "x"
    // was passed.
    whenModalShows([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(platform::dialogs().input("Имя", "Введите имя", "x", false), std::nullopt);
}

TEST(QtDialogs, ColourDialogStartsAtTheColourGivenAndReportsTheOneChosen)
{
    QColor shownFirst;
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QColorDialog *>(w);
        ASSERT_NE(box, nullptr);
        // The dialog must open at the colour passed in; the one set before accept is the one
        // returned.
        shownFirst = box->currentColor();
        box->setCurrentColor(QColor(10, 20, 30));
        box->accept();
    });
    EXPECT_EQ(platform::dialogs().chooseColor("Цвет", QColor(200, 100, 50)), QColor(10, 20, 30));
    EXPECT_EQ(shownFirst, QColor(200, 100, 50));

    whenModalShows([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(platform::dialogs().chooseColor("Цвет", QColor(Qt::red)), std::nullopt);
}

TEST(QtDialogs, DialogFromAWorkerThreadIsRefusedInsteadOfCrashing)
{
    // Every value starts as something the refused calls never give, so each check shows that its
    // call actually returned: No, nothing, and nothing.
    std::optional<QString> typed = QStringLiteral("untouched");
    MsgResult pressed = MsgResult::Yes;
    std::optional<QColor> chosen = QColor(Qt::green);
    std::thread worker([&] {
        pressed = platform::dialogs().message("c", "t", MsgIcon::Warning, MsgButtons::YesNo);
        typed = platform::dialogs().input("c", "p", "x", true);
        chosen = platform::dialogs().chooseColor("c", QColor(Qt::red));
    });
    worker.join();
    EXPECT_EQ(pressed, MsgResult::No);
    EXPECT_EQ(typed, std::nullopt);
    EXPECT_EQ(chosen, std::nullopt);
}

// On a fresh program folder each file dialog of the program starts in its subfolder, which
// exists by the time the dialog shows; where the folder cannot be made, a message says so and no
// dialog opens (so nothing can be written elsewhere).
TEST(ProgramFileDialogs, StartInTheirSubfolderMadeFirst)
{
    // SELVOR_HOME points the program folder at a fresh temporary folder, so none of the four
    // subfolders exists before its first dialog.
    QTemporaryDir home;
    qputenv("SELVOR_HOME", home.path().toUtf8());
    testsupport::DialogScript dialogs;
    for (const char *sub : {"archives", "release", "backup", "features"}) {
        for (bool save : {false, true}) {
            SCOPED_TRACE(std::string(sub) + (save ? " save" : " open"));
            const QString folder = home.filePath(QString::fromUtf8(sub));
            ASSERT_FALSE(QFileInfo::exists(folder));
            platform::DialogStep step;
            step.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
            step.value = folder + QStringLiteral("/a.x");
            // onShow runs as the dialog is shown, so it sees whether the subfolder already existed
            // at that moment, not merely after the call.
            step.onShow = [&](const platform::DialogRecord &shown) {
                EXPECT_EQ(shown.folder, folder);
                EXPECT_TRUE(QFileInfo(shown.folder).isDir());
            };
            dialogs->expect(step);
            const auto chosen = save ? platform::saveProgramFile("c", sub, "*.x", "a.x")
                                     : platform::openProgramFile("c", sub, "*.x");
            EXPECT_EQ(chosen, folder + QStringLiteral("/a.x"));
            // Each pass must use up its one step. The subfolder is then removed so the save pass
            // for the same name starts again without it, as the ASSERT_FALSE at the top of the
            // loop requires.
            dialogs.expectUsedUp();
            QDir(folder).removeRecursively();
        }
    }

    // A program folder that is a file: no subfolder, a message, no dialog.
    const QString blocked = home.filePath("plain-file");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // With the program folder set to a regular file, no subfolder can be made; a message
    // containing the given text is expected in place of any file dialog, and the call gives
    // nothing.
    qputenv("SELVOR_HOME", blocked.toUtf8());
    dialogs->expectMessageContaining(QStringLiteral("не создаётся"));
    EXPECT_EQ(platform::saveProgramFile("c", "archives", "*.x", "a.x"), std::nullopt);
    dialogs.expectUsedUp();
    // Unset so that later tests in the process do not see this temporary program folder.
    qunsetenv("SELVOR_HOME");
}
