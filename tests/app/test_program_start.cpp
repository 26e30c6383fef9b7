#include "app/program_start.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "tests/support/dialog_script.h"
#include "tests/support/modal_dialog.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using testsupport::whenModalShows;

namespace {

QApplication &application()
{
    return *qApp;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The texts of a box's standard buttons as Qt gives them now.
QStringList standardButtonTexts()
{
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
            box.button(QMessageBox::Cancel)->text()};
}

QStringList seenMessages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    seenMessages << text;
}

} // namespace

// A write confirmation and an open dialog, shown through the program's own dialogs after the
// program's start: Qt's buttons and labels read in Russian, the caption is the program's.
TEST(ProgramStart, QtsOwnDialogsSpeakRussian)
{
    startProgram(application());

    QString title;
    QStringList buttons;
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (QMessageBox::StandardButton b :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(b)->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(platform::dialogs().message("Запись настроек", "Записать настройки в г/а?",
                                          MsgIcon::Question, MsgButtons::YesNoCancel),
              MsgResult::No);
    EXPECT_EQ(title.toStdString(), "Запись настроек");
    EXPECT_EQ(buttons.join('|').toStdString(), "&Да|&Нет|Отмена")
        << "are Qt's translations (package qt6-translations-l10n) in "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() << "?";

    QTemporaryDir folder;
    QString fileLabel;
    QString cancel;
    whenModalShows([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel")))
            fileLabel = label->text();
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            if (QPushButton *button = box->button(QDialogButtonBox::Cancel))
                cancel = button->text();
        dialog->reject();
    });
    EXPECT_EQ(platform::dialogs().openFile("Открыть архив", folder.path(), "Архивы (*.arch)"),
              std::nullopt);
    EXPECT_EQ(title.toStdString(), "Открыть архив");
    EXPECT_EQ(fileLabel.toStdString(), "&Имя файла:");
    EXPECT_EQ(cancel.toStdString(), "Отмена");
}

// Where Qt's translations are missing or unreadable, nothing changes and nothing is said.
TEST(ProgramStart, WithoutQtsTranslationsTheTextsStayAndNothingIsSaid)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("empty")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("damaged")));
    writeBytes(folder.filePath(QStringLiteral("damaged/qtbase_ru.qm")), QByteArray(64, 'x'));

    const QStringList before = standardButtonTexts();
    for (const char *sub : {"missing", "empty", "damaged"}) {
        SCOPED_TRACE(sub);
        seenMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        QTranslator *installed =
            installQtTranslations(application(), folder.filePath(QString::fromUtf8(sub)));
        qInstallMessageHandler(previous);
        EXPECT_EQ(installed, nullptr);
        EXPECT_EQ(standardButtonTexts(), before) << before.join('|').toStdString();
        EXPECT_TRUE(seenMessages.isEmpty()) << seenMessages.join('\n').toStdString();
    }
}

// With the file size limit lowered, a write past it fails with the writer's own message and the
// old file stays; it does not end the program.
TEST(ProgramStart, AWritePastTheFileSizeLimitEndsInTheWritersMessage)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.bin"));
    const QByteArray original(1000, 'o');
    writeBytes(file, original);

    EXPECT_EXIT(
        {
            // As the program finds it when started by a shell: the signal at its default.
            std::signal(SIGXFSZ, SIG_DFL);
            startProgram(application());
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            const platform::FileWriteResult written =
                platform::writeFileAtomically(file, QByteArray(100000, 'n'));
            std::fprintf(stderr, "%s\n", written.error.toUtf8().constData());
            std::_Exit(written ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "слишком велик");

    EXPECT_EQ(readBytes(file), original);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"settings.bin"});
}

// A second program started on the folder a first one holds is refused before its window, with a
// message naming the folder; the first goes on. Each program is a process of its own.
TEST(ProgramStart, ASecondProgramOnTheSameFolderIsRefusedWithTheFolderNamed)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("selvor"));
    const QByteArray had = qgetenv("SELVOR_HOME");
    qputenv("SELVOR_HOME", folder.toLocal8Bit());
    platform::ProgramFolderLock first;
    {
        testsupport::DialogScript dialogs;
        EXPECT_TRUE(claimProgramFolder(first));
        dialogs.expectUsedUp();
    }
    EXPECT_EXIT(
        {
            platform::ProgramFolderLock second;
            testsupport::DialogScript dialogs;
            dialogs->expectMessageContaining(QStringLiteral("уже запущена"));
            const bool started = claimProgramFolder(second);
            const std::vector<platform::DialogRecord> shown = dialogs->shown();
            std::fprintf(stderr, "%s\n",
                         shown.empty() ? "" : shown.front().text.toUtf8().constData());
            std::_Exit(started ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), folder.toStdString());
    qputenv("SELVOR_HOME", had);
}
