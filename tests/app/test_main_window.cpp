/*
 * Drives TMainForm through Google Test with every kind in C_StandInKinds replaced by StandIn
 * widgets, so a test can count the MDI children each button opens by kind and device pair. Each
 * MainFixture points SELVOR_HOME at a temporary folder holding a settings file with both
 * passwords, adds two simulated detectors, and shows the form. connectBoth then lists both
 * adapters and names their records, which is what the status-bar checks read. Password prompts and
 * messages are queued ahead in a DialogScript, and expectUsedUp checks that each one was consumed.
 * Tests about files read at start build the home folder by hand before the form exists.
 */
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>

#include <cstdlib>

#include "app/main_window.h"
#include "app/program_settings.h"
#include "data/password_file.h"
#include "link/exchange_log.h"
#include "link/unlocked_detectors.h"
#include "platform/string_grid.h"
#include "tests/link/test_adapter_worker_support.h"
#include "tests/support/dialog_script.h"
#include "tests/support/record_setup.h"

namespace {

// A stand-in for every tool window kind: remembers its kind and pair.
class StandIn : public QWidget
{
    Q_OBJECT
public:
    // Set by the factory to the kind it was registered for. The pair lookup compares against it,
    // so a widget is never matched under another kind.
    ToolWindowKind kind{};
    // Copied from the context at creation. It tests false when the window opened without a
    // detector, as the archive and scanner do in ButtonsWithoutAnActiveDetector.
    TDevicePair pair;
    bool activationHook = false; // the context carried the main window's activation hook
};

// Kinds swapped for StandIn while a fixture lives. About and Log are absent from the list, so the
// real about box and console open; ConsoleMenuAndAScreenshot relies on this to cast the console to
// TfnLog.
const ToolWindowKind C_StandInKinds[] = {
    ToolWindowKind::DeviceConnect, ToolWindowKind::History,        ToolWindowKind::GaData,
    ToolWindowKind::Setting,       ToolWindowKind::FeatureCorrect, ToolWindowKind::Prog,
    ToolWindowKind::Scaner,        ToolWindowKind::TestPSB,        ToolWindowKind::SettingDevice,
    ToolWindowKind::Programm,      ToolWindowKind::USBDev,         ToolWindowKind::EditFeatures,
    ToolWindowKind::CorretGas,
};

// Lives as long as a test. It replaces the registry entries of C_StandInKinds and puts back
// whatever was registered before, even when a test unregisters kinds itself.
struct StandInKinds
{
    // By the time this body runs, `saved` already holds the earlier entries, because member
    // initializers run before the constructor body.
    StandInKinds()
    {
        for (ToolWindowKind kind : C_StandInKinds) {
            ToolWindowRegistry::instance().registerKind(
                kind, {[kind](const ToolWindowContext &ctx) -> QWidget * {
                           auto *w = new StandIn;
                           w->kind = kind;
                           w->pair = ctx.pair;
                           // ctx.activated is tested only for presence.
                           // OnlyTheViewsMakeTheirDetectorActive compares this flag with
                           // isDetectorView.
                           w->activationHook = bool(ctx.activated);
                           return w;
                       },
                       [kind](QWidget *widget) -> std::optional<TDevicePair> {
                           // Maps any widget to the content of its subwindow. It answers only for
                           // a StandIn of this kind and returns nullopt for everything else,
                           // including real windows.
                           auto *w = qobject_cast<StandIn *>(contentOf(subWindowOf(widget)));
                           if (!w || w->kind != kind)
                               return std::nullopt;
                           return w->pair;
                       }});
        }
    }
    // Windows that registered themselves come back after the test.
    ~StandInKinds()
    {
        // Unregistering first means a kind that had no earlier entry ends up absent rather than
        // still building StandIn widgets. Only the kinds found in `saved` are registered again.
        for (ToolWindowKind kind : C_StandInKinds)
            ToolWindowRegistry::instance().unregisterKind(kind);
        for (auto &[kind, type] : saved)
            ToolWindowRegistry::instance().registerKind(kind, type);
    }
    // Filled by a default member initializer, so it runs before the constructor body replaces
    // anything. Kinds with no registry entry at that moment are left out, and the destructor
    // leaves them unregistered.
    std::vector<std::pair<ToolWindowKind, ToolWindowType>> saved = [] {
        std::vector<std::pair<ToolWindowKind, ToolWindowType>> found;
        for (ToolWindowKind kind : C_StandInKinds)
            if (const ToolWindowType *type = ToolWindowRegistry::instance().find(kind))
                found.emplace_back(kind, *type);
        return found;
    }();
};

// Written as PasswordSetting in the fixture's settings file. Tests answer the settings prompt with
// it to get past the check.
constexpr const char *C_Access = "dostup12";
// Written as PasswordProgramm. Tests answer the programming prompt with it; a right answer unlocks
// programming for the rest of that form's run.
constexpr const char *C_Prog = "Prog123";

// The program on a folder of its own, with two simulated detectors on two adapters.
struct MainFixture
{
    // Declared first, so it is destroyed last, after every member that may still use files under
    // it.
    QTemporaryDir home;
    linktest::SimBench sim;
    // Sits before `form`, so the StandIn factories are in place when the form is built. They are
    // restored only once the form is gone.
    StandInKinds kinds;
    // Declared before `form` so it outlives it. Dialogs raised while the form is torn down still
    // meet the script.
    testsupport::DialogScript dialogs;
    std::unique_ptr<TMainForm> form;

    // SELVOR_HOME is set and the settings are saved before the form is created, because the form
    // reads them during its construction.
    MainFixture()
    {
        ::setenv("SELVOR_HOME", home.path().toLocal8Bit().constData(), 1);
        platform::IniFile ini(home.path().toStdString() + "/" + C_Program_Settings_File);
        ini.writeString(C_Program_Settings_Section, "PasswordProgramm", C_Prog);
        ini.writeString(C_Program_Settings_Section, "PasswordSetting", C_Access);
        // EXPECT rather than ASSERT: a failed save is reported, but the fixture still builds the
        // form.
        EXPECT_TRUE(ini.save());
        // The names only give the bus two detectors. Nothing is connected until connectBoth scans
        // for them.
        sim.bus->addDetector("A1");
        sim.bus->addDetector("B2");
        form = std::make_unique<TMainForm>();
        // Gives the work area a fixed size, so the placement checks, such as the console centring
        // in WindowButtonsMinimiseRestoreAndCascadeEveryChild, do not depend on the screen.
        form->resize(1200, 800);
        form->show();
    }
    ~MainFixture()
    {
        // The form goes first, while SELVOR_HOME still points at this folder.
        form.reset();
        ::unsetenv("SELVOR_HOME");
        // Reloads the settings with SELVOR_HOME unset, so this fixture's passwords do not carry
        // into the next test.
        LoadProgramSettings();
    }

    // Lists both adapters as the adapter search does and names their detectors.
    void connectBoth()
    {
        TFtdiSelect select;
        // Each adapter found is handed to the global ListDevice, just as the search window would
        // do.
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev)
            ListDevice->ConnectFTDI(p);
        // Waits until every worker is idle before counting. The count must then be 2, one adapter
        // per simulated detector. A failed ASSERT here returns only from connectBoth; the calling
        // test carries on.
        ASSERT_TRUE(linktest::waitUntil([] { return linktest::allIdle(*ListDevice); }));
        ASSERT_EQ(ListDevice->Count(), 2);
        // The names set here are what statusText(1) shows after SelectActiveGA selects the pair.
        ASSERT_TRUE(testsupport::arrangeRecord(
            *ListDevice, a(), [](TTypeDevaseStructure &r) { r.nameGA = "СЕЛВОР-17Т5 №1"; }));
        ASSERT_TRUE(testsupport::arrangeRecord(
            *ListDevice, b(), [](TTypeDevaseStructure &r) { r.nameGA = "СЕЛВОР-17Т5.4 №2"; }));
    }
    // The pairs at list positions 0 and 1. They have meaning only after connectBoth, and they
    // change after the list is rebuilt.
    TDevicePair a() const { return ListDevice->GetPair(0); }
    TDevicePair b() const { return ListDevice->GetPair(1); }

    // Delivers pending deferred deletions. Windows that gave way or were closed leave
    // subWindowList only after this, so tests call it before counting.
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The open windows of a kind, with their pairs.
    std::vector<StandIn *> windows(ToolWindowKind kind)
    {
        std::vector<StandIn *> found;
        // Only StandIn widgets of the asked kind are collected. The real console and about box
        // never show up here.
        for (QMdiSubWindow *sub : form->MdiArea->subWindowList())
            if (auto *w = qobject_cast<StandIn *>(sub->widget()); w && w->kind == kind)
                found.push_back(w);
        return found;
    }
    int count(ToolWindowKind kind, const TDevicePair &pair)
    {
        int n = 0;
        for (StandIn *w : windows(kind))
            n += w->pair == pair ? 1 : 0;
        return n;
    }
    // Counts every subwindow, real ones included. This is the number checked against totals such
    // as 6 and 1 in the rebuild test.
    int openCount() { return int(form->MdiArea->subWindowList().size()); }
    StandIn *active()
    {
        QMdiSubWindow *sub = form->MdiArea->activeSubWindow();
        // Null when nothing is active or when the active window is not a StandIn.
        return sub ? qobject_cast<StandIn *>(sub->widget()) : nullptr;
    }
    // Queues one masked input dialog with this caption. A nullopt answer makes the prompt cancel
    // instead of answer, as the settings test uses it.
    void password(const QString &caption, std::optional<QString> answer)
    {
        platform::DialogStep step;
        step.kind = platform::DialogKind::Input;
        step.caption = caption;
        step.masked = true;
        step.value = std::move(answer);
        dialogs->expect(step);
    }
    void rightClick()
    {
        // The press goes straight to the viewport, not to a child. sendEvent is synchronous, so
        // any chooser exists by the time this returns.
        QWidget *viewport = form->MdiArea->viewport();
        // The local point (10, 10) is mapped to global coordinates so that both positions in the
        // event agree.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10),
                          viewport->mapToGlobal(QPointF(10, 10)), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
    }
};

} // namespace

TEST(MainWindow, StartsWithItsCaptionToolbarMenuAndEmptyPanels)
{
    MainFixture f;
    TMainForm &form = *f.form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЖЗВ СЕЛВОР-17Т5.4"));
    EXPECT_FALSE(form.ActivePair());
    EXPECT_TRUE(form.statusText(1).isEmpty());
    EXPECT_TRUE(form.statusText(2).isEmpty());
    // Panel 0 is checked with a lower bound only, since its width may grow with the longest hint.
    // Panels 1 and 2 have fixed widths.
    EXPECT_GE(form.StatusPanel[0]->width(), 300) << "wider where the longest hint needs it";
    EXPECT_EQ(form.StatusPanel[1]->width(), 250);
    EXPECT_EQ(form.StatusPanel[2]->width(), 200);

    const QStringList hints = {"Выбор адаптера",
                               "Архив",
                               "Информация о газоанализаторе",
                               "Настройка газоанализатора",
                               "Ввод заводских настроек",
                               "Корректировка ПГС",
                               "Проверка плат газоанализатора",
                               "Контроль текущих параметров газоанализатора",
                               "Программирование газоанализатора",
                               "Создание контрольной точки востановления",
                               "Свернуть окна",
                               "Востановить окна",
                               "Расположить окна каскадом",
                               "Информация по программе",
                               "Температурные характеристики"};
    QStringList shown;
    // Separators are skipped, so `shown` lists the buttons' hints in toolbar order and must match
    // `hints` one for one.
    for (QAction *a : form.ToolBar1->actions())
        if (!a->isSeparator()) {
            shown << a->toolTip();
            EXPECT_TRUE(a->isEnabled());
        }
    EXPECT_EQ(shown, hints);
    EXPECT_EQ(form.ViewGroup->checkedAction(), nullptr) << "no view button down at start";

    EXPECT_EQ(form.N1->title(), QStringLiteral("&Инструмент"));
    QStringList items;
    // Separators are recorded as "-", so their positions in the menu are checked too.
    for (QAction *a : form.N1->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Список USB устройств", "Редактор характеристик", "-", "Консоль",
                                  "Консоль+", "в консоле", "-"}));
    EXPECT_EQ(form.Commands1->text(), QStringLiteral("Комманды"));
    EXPECT_EQ(form.CommandsData1->text(), QStringLiteral("Команды развернуты"));
    EXPECT_FALSE(form.Commands1->isChecked());
    EXPECT_FALSE(form.CommandsData1->isChecked());

    // The hint of the control under the mouse goes to panel 0.
    form.ToolButton8->showStatusText(&form);
    // showStatusText delivers the button's tooltip to panel 0, here the hint of ToolButton8.
    EXPECT_EQ(form.statusText(0), QStringLiteral("Корректировка ПГС"));
}

// A damaged strcode.ini is said at start, so nobody wonders why the default password opens the
// settings; the default applies.
TEST(MainWindow, ADamagedPasswordFileIsReportedAtStart)
{
    // The fixture cannot be used here: its constructor builds the form, and the password file has
    // to exist before that.
    QTemporaryDir home;
    ::setenv("SELVOR_HOME", home.path().toLocal8Bit().constData(), 1);
    {
        platform::IniFile ini(home.path().toStdString() + "/" + std::string(C_Password_File));
        // Stores a value under name_QZV_password that the reader treats as damaged, since a
        // message naming strcode.ini is expected.
        ini.writeString("Data", std::string(name_QZV_password), "short");
        ASSERT_TRUE(ini.save());
    }
    linktest::SimBench sim;
    testsupport::DialogScript dialogs;
    // Queued before the form exists, because the report comes during the form's construction.
    dialogs->expectMessageContaining(QStringLiteral("strcode.ini"));
    {
        TMainForm form;
        EXPECT_EQ(PasswordQZVInt, PasswordSetting());
    }
    // Checked after the block has destroyed the form, so no message may remain unshown.
    dialogs.expectUsedUp();
    ::unsetenv("SELVOR_HOME");
}

// A damaged list of the detectors left write-enabled is said at start, before anything could
// replace it: the detectors it named would otherwise stay open to writes unseen. The file is left
// as it was.
TEST(MainWindow, ADamagedListOfWriteEnabledDetectorsIsReportedAtStart)
{
    QTemporaryDir home;
    // The earlier SELVOR_HOME is saved and written back at the end, unlike the tests that simply
    // unset it.
    const QByteArray had = qgetenv("SELVOR_HOME");
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    const QString path = home.path() + "/" + C_Unlocked_File;
    // Kept byte for byte, so it can be compared with the file's contents after the form is gone.
    const QByteArray damaged("selvor unlocked detectors 1\r\n0000007B 0F06\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(damaged), damaged.size());
    }
    linktest::SimBench sim;
    testsupport::DialogScript dialogs;
    dialogs->expectMessageContaining(QString::fromUtf8(C_Unlocked_File));
    {
        TMainForm form;
        // Checked while the form still exists, which shows the message came during construction.
        dialogs.expectUsedUp();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must be unchanged: reporting the damage must not rewrite the list.
    EXPECT_EQ(f.readAll(), damaged);
    qputenv("SELVOR_HOME", had);
}

// A file of write-enabled detectors that cannot be kept is said on screen: a link to nothing in its
// place at start, and the first write of the run that fails, naming the file and that detectors
// left write-enabled will not be locked at the next start. The program goes on; a second failed
// write says nothing more.
TEST(MainWindow, AFileOfWriteEnabledDetectorsThatCannotBeKeptIsSaidOnScreen)
{
    QTemporaryDir home;
    const QByteArray had = qgetenv("SELVOR_HOME");
    qputenv("SELVOR_HOME", home.path().toLocal8Bit());
    const QString path = home.path() + "/" + C_Unlocked_File;
    // The list's name becomes a symlink to a file in a folder that does not exist, so every write
    // through it fails.
    ASSERT_TRUE(QFile::link(home.path() + "/gone/list.txt", path));
    linktest::SimBench sim;
    sim.bus->addDetector("A1");
    testsupport::DialogScript dialogs;
    // The two messages are queued in order: the first is shown at start, the second at the first
    // failed write.
    dialogs->expectMessageContaining(QStringLiteral("ссылка на файл"));
    dialogs->expectMessageContaining(QStringLiteral("не будут закрыты для записи при следующем"));
    {
        TMainForm form;
        TFtdiSelect select;
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev)
            ListDevice->ConnectFTDI(p);
        ASSERT_TRUE(linktest::waitUntil([] { return linktest::allIdle(*ListDevice); }));
        const TDevicePair pair = ListDevice->GetPair(0);
        // Enabling and then disabling writes go into one batch, so the run records a write-enabled
        // detector and changes the list file.
        for (TTypeCommand c : {Write_command_Enable, Write_command_Disable})
            ListDevice->StartCommada_ThereaD(pair, c);
        const TBatchId id = ListDevice->StartCommada_ThereaD_exe(pair);
        ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
        // The detector commands still succeed; only keeping the file failed.
        EXPECT_FALSE(ListDevice->TakeBatchOutcome(pair, id)->failed());
        // The second message may need the event loop to run first. This pumps at most 1000 rounds
        // and stops as soon as two messages have been shown.
        for (int i = 0; i < 1000 && dialogs->shown().size() < 2; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(dialogs->shown().size(), 2u);
        // The message must name the full path of the list file.
        EXPECT_TRUE(dialogs->shown()[1].text.contains(path))
            << dialogs->shown()[1].text.toStdString();
        dialogs.expectUsedUp();
    }
    // The link is still a link: the program did not replace it with a regular file.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    qputenv("SELVOR_HOME", had);
}

// A password with a control character in selvor.ini would refuse every answer for the whole run;
// the window says so at start and the built-in password applies, which then opens programming.
TEST(MainWindow, AnUnusableSettingIsNamedAtStart)
{
    QTemporaryDir home;
    ::setenv("SELVOR_HOME", home.path().toLocal8Bit().constData(), 1);
    {
        platform::IniFile ini(home.path().toStdString() + "/" + C_Program_Settings_File);
        // The letters are followed by a control character, which makes the setting unusable.
        ini.writeString(C_Program_Settings_Section, "PasswordProgramm", "Prog\x01");
        ASSERT_TRUE(ini.save());
    }
    linktest::SimBench sim;
    testsupport::DialogScript dialogs;
    platform::DialogStep step;
    step.text = QStringLiteral("PasswordProgramm содержит управляющие символы");
    // Only part of the text has to match, and the icon must be a warning.
    step.textIsPart = true;
    step.icon = platform::MsgIcon::Warning;
    dialogs->expect(step);
    {
        TMainForm form;
        dialogs.expectUsedUp();
        // The built-in password is now in effect for the programming prompt.
        EXPECT_EQ(PasswordProgramm(), defaultPasswordProgramm());
    }
    ::unsetenv("SELVOR_HOME");
    // Reloading once SELVOR_HOME is unset must give an empty result, so the broken setting does
    // not reach later tests.
    EXPECT_TRUE(LoadProgramSettings().empty());
}

TEST(MainWindow, ButtonsWithoutAnActiveDetector)
{
    MainFixture f;
    TMainForm &form = *f.form;
    // Data sheet, settings and temperature: the message and nothing else.
    for (QAction *button : {form.ToolButton3, form.ToolButton4, form.ToolButton20}) {
        // One message is queued per pass, and each press must use it up.
        f.dialogs->expectMessage(C_Msg_NoDetector);
        button->trigger();
        for (QAction *view : {form.ToolButton2, form.ToolButton3, form.ToolButton4})
            EXPECT_FALSE(view->isChecked()) << "no view opened, none shown down";
    }
    // Factory setup, board check and programming: nothing at all.
    for (QAction *button : {form.ToolButton7, form.ToolButton9, form.ToolButton12})
        button->trigger();
    // The factory setup, board check and programming buttons open nothing and show nothing without
    // an active detector.
    EXPECT_EQ(f.openCount(), 0);

    // The backup asks first, then opens nothing.
    f.password(C_Caption_ProgPassword, QString::fromLatin1(C_Prog));
    // The programming prompt comes before the missing detector is noticed. This is why an answer
    // was queued just above, and still nothing opens.
    form.ToolButton13->trigger();
    EXPECT_EQ(f.openCount(), 0);

    // The archive and the scanner open without a detector.
    form.ToolButton2->trigger();
    form.ToolButton10->trigger();
    ASSERT_EQ(f.windows(ToolWindowKind::History).size(), 1u);
    // Both windows hold an empty pair, since no detector was active.
    EXPECT_FALSE(f.windows(ToolWindowKind::History)[0]->pair);
    ASSERT_EQ(f.windows(ToolWindowKind::Scaner).size(), 1u);
    EXPECT_FALSE(f.windows(ToolWindowKind::Scaner)[0]->pair);
    EXPECT_FALSE(form.ActivePair());

    // A right click with no adapter listed opens no chooser.
    f.rightClick();
    // The list is empty, so the right click opens no chooser.
    EXPECT_EQ(form.fmActiveDevace(), nullptr);
    f.dialogs.expectUsedUp();
}

TEST(MainWindow, ViewsReplaceEachOtherAndTheStatusBarFollows)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    // SelectActiveGA makes A active and writes its record name into panel 1.
    form.SelectActiveGA(f.a());
    EXPECT_EQ(form.ActivePair(), f.a());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5 №1"));

    form.ToolButton3->trigger();
    EXPECT_EQ(f.count(ToolWindowKind::GaData, f.a()), 1);
    // Panel 2 names the kind of the view in front.
    EXPECT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    EXPECT_TRUE(form.ToolButton3->isChecked());

    form.ToolButton2->trigger();
    // The data sheet that gave way is deleted later, so the count is taken only after the flush.
    f.flush();
    EXPECT_EQ(f.count(ToolWindowKind::GaData, f.a()), 0) << "the data sheet gave way";
    EXPECT_EQ(f.count(ToolWindowKind::History, f.a()), 1);
    EXPECT_EQ(form.statusText(2), QStringLiteral("архив"));
    EXPECT_TRUE(form.ToolButton2->isChecked());

    // Settings: a wrong or cancelled password closes no view.
    f.password(C_Caption_AccessPassword, QStringLiteral("wrong"));
    // Queued after the prompt because it follows the wrong answer. The cancelled prompt below gets
    // no message.
    f.dialogs->expectMessage(C_Msg_AccessPasswordWrong);
    form.ToolButton4->trigger();
    f.password(C_Caption_AccessPassword, std::nullopt);
    form.ToolButton4->trigger();
    f.flush();
    EXPECT_EQ(f.count(ToolWindowKind::History, f.a()), 1);
    EXPECT_EQ(f.count(ToolWindowKind::Setting, f.a()), 0);
    // A failed prompt must leave the pressed view button unchecked and the archive's button down.
    EXPECT_TRUE(form.ToolButton2->isChecked()) << "the button of the view still in front";

    f.password(C_Caption_AccessPassword, QString::fromLatin1(C_Access));
    form.ToolButton4->trigger();
    f.flush();
    EXPECT_EQ(f.count(ToolWindowKind::History, f.a()), 0);
    EXPECT_EQ(f.count(ToolWindowKind::Setting, f.a()), 1);
    EXPECT_EQ(form.statusText(2), QStringLiteral("Настройки"));
    // Asked again for the same pair's open settings window.
    f.password(C_Caption_AccessPassword, QString::fromLatin1(C_Access));
    // The prompt is answered again even though A's settings window is already open, and the window
    // is not doubled.
    form.ToolButton4->trigger();
    f.flush();
    EXPECT_EQ(f.count(ToolWindowKind::Setting, f.a()), 1);

    // Another kind of window empties panel 2 and leaves the view button alone.
    form.ToolButton20->trigger();
    EXPECT_EQ(f.count(ToolWindowKind::FeatureCorrect, f.a()), 1);
    // fmFeatureCorrect is the subwindow holding it, and it is now in front.
    EXPECT_EQ(form.fmFeatureCorrect(), form.MdiArea->activeSubWindow());
    EXPECT_TRUE(form.statusText(2).isEmpty());
    // The feature correction is not one of the three views, so the settings button stays down.
    EXPECT_TRUE(form.ToolButton4->isChecked());

    // Views of another detector stay when A's views are replaced.
    form.SelectActiveGA(f.b());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5.4 №2")) << "named at once";
    EXPECT_TRUE(form.statusText(2).isEmpty());
    // B's data sheet opens beside A's settings. Views are replaced only within one pair.
    form.ToolButton3->trigger();
    form.SelectActiveGA(f.a());
    // The archive replaces A's settings; B's data sheet stays.
    form.ToolButton2->trigger();
    f.flush();
    EXPECT_EQ(f.count(ToolWindowKind::GaData, f.b()), 1);
    EXPECT_EQ(f.count(ToolWindowKind::Setting, f.a()), 0);

    // Choosing a pair brings its views forward, and the status bar follows them.
    form.SelectActiveGA(f.b());
    // Selecting B brings its data sheet to the front, and panel 2 follows that view.
    ASSERT_NE(f.active(), nullptr);
    EXPECT_EQ(f.active()->pair, f.b());
    EXPECT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    f.dialogs.expectUsedUp();
}

TEST(MainWindow, ChoosingBackThePairOfTheViewInFrontShowsItsKind)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();
    ASSERT_EQ(form.statusText(2), QStringLiteral("Контекст"));

    // B has no views: A's data sheet stays in front, but the status bar names B.
    form.SelectActiveGA(f.b());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5.4 №2"));
    EXPECT_TRUE(form.statusText(2).isEmpty());

    // A again: its data sheet was in front all along, and the status bar says so.
    form.SelectActiveGA(f.a());
    EXPECT_EQ(form.ActivePair(), f.a());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5 №1"));
    // Selecting A again restores the view name even though no window was activated.
    EXPECT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    EXPECT_TRUE(form.ToolButton3->isChecked());
}

TEST(MainWindow, FindOrCreatePerKindAndPair)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    // Unlocks programming once for this run.
    f.password(C_Caption_ProgPassword, QString::fromLatin1(C_Prog));

    struct Case
    {
        QAction *button;
        ToolWindowKind kind;
        int afterTwoPresses; // windows of the pair after pressing twice
    };
    const Case cases[] = {
        {form.ToolButton10, ToolWindowKind::Scaner, 1},
        {form.ToolButton9, ToolWindowKind::TestPSB, 1},
        {form.ToolButton12, ToolWindowKind::Prog, 1},
        {form.ToolButton20, ToolWindowKind::FeatureCorrect, 1},
        {form.ToolButton7, ToolWindowKind::SettingDevice, 2},
        {form.ToolButton13, ToolWindowKind::Programm, 2},
    };
    // One programming answer is queued for the whole loop, so only one press across all the cases
    // may prompt. expectUsedUp at the end checks that the prompt did happen.
    for (const Case &c : cases) {
        // Failures are labelled with the kind's number.
        SCOPED_TRACE(int(c.kind));
        form.SelectActiveGA(f.a());
        c.button->trigger();
        QMdiSubWindow *first = form.MdiArea->activeSubWindow();
        ASSERT_NE(first, nullptr);
        // Minimised so that the second press has to restore the window it reuses.
        first->showMinimized();
        c.button->trigger();
        EXPECT_EQ(f.count(c.kind, f.a()), c.afterTwoPresses);
        // Only kinds with one window per pair reuse it. For SettingDevice and Programm the second
        // press opens another window.
        if (c.afterTwoPresses == 1) {
            EXPECT_EQ(form.MdiArea->activeSubWindow(), first);
            EXPECT_FALSE(first->isMinimized()) << "restored and shown";
        }
        form.SelectActiveGA(f.b());
        c.button->trigger();
        EXPECT_EQ(f.count(c.kind, f.b()), 1) << "another detector, another window";
    }
    // With two factory setups for A and one for B, fmSettingDevice returns the one created last,
    // B's.
    ASSERT_NE(form.fmSettingDevice(), nullptr);
    EXPECT_EQ(qobject_cast<StandIn *>(form.fmSettingDevice()->widget())->pair, f.b())
        << "the factory setup created last";
    f.dialogs.expectUsedUp();
}

// Only the three views get the main window's activation hook; any other window in front names
// no view and leaves the active detector and the view button as they are.
TEST(MainWindow, OnlyTheViewsMakeTheirDetectorActive)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    // The only access answer, used when ToolButton4 asks inside the loop.
    f.password(C_Caption_AccessPassword, QString::fromLatin1(C_Access));
    struct Case
    {
        QAction *button;
        ToolWindowKind kind;
    };
    const Case cases[] = {
        {form.ToolButton2, ToolWindowKind::History},
        {form.ToolButton3, ToolWindowKind::GaData},
        {form.ToolButton4, ToolWindowKind::Setting},
        {form.ToolButton7, ToolWindowKind::SettingDevice},
        {form.ToolButton9, ToolWindowKind::TestPSB},
        {form.ToolButton10, ToolWindowKind::Scaner},
        {form.ToolButton20, ToolWindowKind::FeatureCorrect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        c.button->trigger();
        StandIn *w = f.active();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->kind, c.kind);
        // Only the archive, data sheet and settings views get the hook; every other kind must not.
        EXPECT_EQ(w->activationHook, isDetectorView(c.kind));
    }
    // Removes the views that gave way to each other, so A's factory setup is among the survivors.
    f.flush();
    QMdiSubWindow *factoryOfA = form.fmSettingDevice();
    ASSERT_NE(factoryOfA, nullptr);

    // B's data sheet in front, then A's factory setup.
    form.SelectActiveGA(f.b());
    form.ToolButton3->trigger();
    ASSERT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    // Activating a window that is not a view must not change the active pair, panel 1 or the view
    // button.
    form.MdiArea->setActiveSubWindow(factoryOfA);
    ASSERT_EQ(form.MdiArea->activeSubWindow(), factoryOfA);
    EXPECT_EQ(form.ActivePair(), f.b());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5.4 №2"));
    EXPECT_TRUE(form.statusText(2).isEmpty());
    EXPECT_TRUE(form.ToolButton3->isChecked());
    f.dialogs.expectUsedUp();
}

TEST(MainWindow, AButtonWhoseWindowIsNotBuiltYetDoesNothing)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();
    // Unregistering below lasts only for this test, because StandInKinds' destructor registers the
    // saved entries again.
    ASSERT_EQ(f.count(ToolWindowKind::GaData, f.a()), 1);

    // The archive, settings and programming windows are not part of this build.
    for (ToolWindowKind kind : {ToolWindowKind::History, ToolWindowKind::Setting,
                                ToolWindowKind::Prog, ToolWindowKind::Programm})
        ToolWindowRegistry::instance().unregisterKind(kind);
    // No password is asked, and the data sheet does not give way to a window that cannot open.
    for (QAction *button :
         {form.ToolButton2, form.ToolButton4, form.ToolButton12, form.ToolButton13}) {
        // Each press must do nothing: no prompt, and the data sheet does not give way to a window
        // that cannot be built.
        button->trigger();
        f.flush();
        EXPECT_EQ(f.count(ToolWindowKind::GaData, f.a()), 1) << button->objectName().toStdString();
        EXPECT_TRUE(form.ToolButton3->isChecked()) << button->objectName().toStdString();
    }
    EXPECT_EQ(f.openCount(), 1);
    EXPECT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    // The programming gate stays locked, since no password was ever asked.
    EXPECT_FALSE(form.programmingGate().unlocked());
    f.dialogs.expectUsedUp();
}

TEST(MainWindow, SingleInstancesAndTheSearchButton)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();

    // The search opens as a single instance and closes the active detector's views.
    form.ToolButton1->trigger();
    f.flush();
    ASSERT_NE(form.singleInstance(ToolWindowKind::USBDev), nullptr);
    EXPECT_EQ(f.count(ToolWindowKind::GaData, f.a()), 0) << "the search closes the active views";
    form.ToolButton3->trigger();
    // With the search already open, the menu item neither opens a second search nor closes the
    // data sheet reopened just before.
    form.USB1->trigger();
    f.flush();
    EXPECT_EQ(f.windows(ToolWindowKind::USBDev).size(), 1u);
    EXPECT_EQ(f.count(ToolWindowKind::GaData, f.a()), 1) << "with the search open: nothing";

    // The gas-mixture correction is neither doubled nor brought forward.
    form.ToolButton8->trigger();
    // singleInstance returns the subwindow of that kind, or null when none is open.
    QMdiSubWindow *gas = form.singleInstance(ToolWindowKind::CorretGas);
    ASSERT_NE(gas, nullptr);
    form.ToolButton3->trigger();
    // With the data sheet in front, a second press must not bring the gas-mixture correction
    // forward.
    form.ToolButton8->trigger();
    EXPECT_EQ(f.windows(ToolWindowKind::CorretGas).size(), 1u);
    EXPECT_NE(form.MdiArea->activeSubWindow(), gas);

    // Closing a single instance lets it open again.
    gas->close();
    // The close finishes through deferred deletion, so singleInstance gives null only after the
    // flush.
    f.flush();
    EXPECT_EQ(form.singleInstance(ToolWindowKind::CorretGas), nullptr);
    form.ToolButton8->trigger();
    EXPECT_NE(form.singleInstance(ToolWindowKind::CorretGas), nullptr);

    // The about box is shown again rather than doubled.
    form.ToolButton19->trigger();
    QMdiSubWindow *about = form.singleInstance(ToolWindowKind::About);
    ASSERT_NE(about, nullptr);
    // Minimised so that pressing again has to restore the same box.
    about->showMinimized();
    form.ToolButton19->trigger();
    EXPECT_EQ(form.singleInstance(ToolWindowKind::About), about);
    EXPECT_FALSE(about->isMinimized());
}

TEST(MainWindow, ARebuildOfTheListClosesEveryBoundWindowAndClearsTheActivePair)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();
    form.ToolButton10->trigger();
    form.SelectActiveGA(f.b());
    form.ToolButton3->trigger();
    form.ToolButton9->trigger();
    // The synchronisation window is opened through ListDevice, not by a button.
    ListDevice->Procedure_CreateFormGasAlert(f.a()); // a synchronisation window
    form.N5->trigger();                              // the console stays
    // Six windows: A's data sheet and scanner, B's data sheet and board check, the synchronisation
    // window and the console.
    ASSERT_EQ(f.openCount(), 6);
    // Kept weak, so the check below can tell whether any window still holds the old record.
    const std::weak_ptr<const TTypeDevaseStructure> oldRecord = f.a().dev;

    // Rebuilding the list closes every window bound to a pair; the console stays.
    ListDevice->ClearConnectDevice();
    f.flush();
    EXPECT_EQ(f.openCount(), 1);
    EXPECT_NE(form.singleInstance(ToolWindowKind::Log), nullptr);
    EXPECT_FALSE(form.ActivePair());
    EXPECT_TRUE(form.statusText(1).isEmpty());
    EXPECT_TRUE(form.statusText(2).isEmpty());
    for (QAction *view : {form.ToolButton2, form.ToolButton3, form.ToolButton4})
        EXPECT_FALSE(view->isChecked());
    EXPECT_TRUE(oldRecord.expired()) << "no window keeps a record of the old list";

    // Buttons that need a detector act as without one.
    f.dialogs->expectMessage(C_Msg_NoDetector);
    form.ToolButton3->trigger();

    // The new list's detectors get windows of their own.
    f.connectBoth();
    ListDevice->Procedure_CreateFormGasAlert(f.a());
    // Opened twice for the same pair, but only one window results.
    ListDevice->Procedure_CreateFormGasAlert(f.a());
    EXPECT_EQ(f.count(ToolWindowKind::DeviceConnect, f.a()), 1);
    EXPECT_FALSE(form.ActivePair()) << "synchronisation leaves the active pair alone";
    // Opening the data sheet through the list makes its pair active and names the view in panel 2.
    ListDevice->CreateForm_note_ga_Data(f.a());
    EXPECT_EQ(form.ActivePair(), f.a());
    EXPECT_EQ(form.statusText(2), QStringLiteral("Контекст"));
    f.dialogs.expectUsedUp();
}

TEST(MainWindow, ARebuildAlsoClosesTheGasMixtureCorrectionThatWorksOnEveryAdapter)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.ToolButton8->trigger();
    form.ToolButton19->trigger();
    ASSERT_NE(form.singleInstance(ToolWindowKind::CorretGas), nullptr);

    ListDevice->ClearConnectDevice();
    f.flush();
    // The gas-mixture correction is closed by the rebuild even though it belongs to no single
    // pair.
    EXPECT_EQ(form.singleInstance(ToolWindowKind::CorretGas), nullptr);
    EXPECT_NE(form.singleInstance(ToolWindowKind::About), nullptr) << "bound to no adapter";
}

TEST(MainWindow, RightClickOpensOneChooserAndItsChoiceBecomesActive)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    f.rightClick();
    TfmActiveDevace *chooser = form.fmActiveDevace();
    ASSERT_NE(chooser, nullptr);
    // A second right click must return the same chooser.
    f.rightClick();
    EXPECT_EQ(form.fmActiveDevace(), chooser) << "one chooser at most";
    // The marker at (1, 1) goes with A, which is active.
    EXPECT_EQ(chooser->grid->Cells(1, 1), QStringLiteral("*"));

    ASSERT_TRUE(chooser->grid->selectCell(2, 2));
    // The double click makes B active and closes the chooser through deferred deletion, hence the
    // flush.
    chooser->gridDblClick();
    f.flush();
    EXPECT_EQ(form.fmActiveDevace(), nullptr);
    EXPECT_EQ(form.ActivePair(), f.b());
    EXPECT_EQ(form.statusText(1), QStringLiteral("СЕЛВОР-17Т5.4 №2"));
}

TEST(MainWindow, ARightClickInsideAWindowOpensNoChooser)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();
    StandIn *sheet = f.active();
    ASSERT_NE(sheet, nullptr);
    // The window leaves the right button to its parents, as most controls do.
    const QPointF inside(sheet->width() / 2.0, sheet->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, sheet->mapToGlobal(inside), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // The window ignores the right button. Qt passes an ignored press up to the parents, yet no
    // chooser may open.
    QCoreApplication::sendEvent(sheet, &press);
    EXPECT_EQ(form.fmActiveDevace(), nullptr) << "only the bare work area opens the chooser";

    QWidget *viewport = form.MdiArea->viewport();
    // A point near the bottom-right corner, where the assert below confirms no child lies, so the
    // press lands on the viewport itself.
    const QPointF bare(viewport->width() - 5, viewport->height() - 5);
    ASSERT_EQ(viewport->childAt(bare.toPoint()), nullptr);
    QMouseEvent onBare(QEvent::MouseButtonPress, bare, viewport->mapToGlobal(bare), Qt::RightButton,
                       Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &onBare);
    EXPECT_NE(form.fmActiveDevace(), nullptr);
}

TEST(MainWindow, ConsoleMenuAndAScreenshot)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.N5->trigger();
    QMdiSubWindow *console = form.singleInstance(ToolWindowKind::Log);
    ASSERT_NE(console, nullptr);
    // The plain console item opens the log window without turning on the global switch.
    EXPECT_FALSE(DLog->IsGlobal()) << "\"Консоль\" leaves the switches alone";

    // Pressed twice: the console is not doubled, and the log switches and both menu checks are
    // turned on.
    form.ConsolePlus->trigger();
    form.ConsolePlus->trigger();
    EXPECT_EQ(form.singleInstance(ToolWindowKind::Log), console);
    // The console is the real TfnLog, since Log is not in C_StandInKinds, so `windows` finds none.
    EXPECT_EQ(f.windows(ToolWindowKind::Log).size(), 0u); // not a stand-in
    EXPECT_TRUE(form.Commands1->isChecked());
    EXPECT_TRUE(form.CommandsData1->isChecked());
    EXPECT_TRUE(DLog->IsGlobal() && DLog->IsCommand() && DLog->IsCommandData());

    form.Commands1->trigger();
    EXPECT_FALSE(DLog->IsCommand());
    EXPECT_TRUE(DLog->IsCommandData());
    // Turns command logging back on for the traffic below.
    form.Commands1->trigger();

    // Some traffic to show: an identification read of each detector.
    for (const TDevicePair &p : {f.a(), f.b()}) {
        // One identification read per detector, each started as its own batch.
        ListDevice->StartCommada_ThereaD(p, Read_command_reg_VersionDevise);
        ListDevice->StartCommada_ThereaD_exe(p);
    }
    ASSERT_TRUE(linktest::waitUntil([] { return linktest::allIdle(*ListDevice); }));
    auto *log = qobject_cast<TfnLog *>(console->widget());
    ASSERT_NE(log, nullptr);
    // Called directly, so the log is moved into RichEdit1 without waiting for the timer.
    log->Timer1Timer();
    EXPECT_GE(log->RichEdit1->document()->blockCount(), 4);

    form.SelectActiveGA(f.a());
    console->resize(700, 340);
    // The picture is saved under screenshots next to the test binary; mkpath creates the folder
    // when it is missing.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QImage shot = form.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/main_window_console.png")));
}

TEST(MainWindow, WindowButtonsMinimiseRestoreAndCascadeEveryChild)
{
    MainFixture f;
    TMainForm &form = *f.form;
    // Windows that open without a detector: the search, the gas-mixture correction, the about
    // box and the console.
    for (QAction *button : {form.ToolButton1, form.ToolButton8, form.ToolButton19, form.N5})
        button->trigger();
    ASSERT_EQ(f.openCount(), 4);
    // Captured once, so the same four windows are checked after each button.
    const QList<QMdiSubWindow *> children = form.MdiArea->subWindowList();

    // The console opens at its designed size, centred in the work area.
    QMdiSubWindow *console = form.singleInstance(ToolWindowKind::Log);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->widget()->size(), QSize(643, 311));
    // Centred within one pixel: x is expected at (work-area width − console width) / 2.
    EXPECT_NEAR(console->x(), (form.MdiArea->width() - console->width()) / 2, 1);
    EXPECT_NEAR(console->y(), (form.MdiArea->height() - console->height()) / 2, 1);

    // Minimises every child.
    form.ToolButton15->trigger();
    for (QMdiSubWindow *sub : children)
        EXPECT_TRUE(sub->isMinimized());
    // Restores every child.
    form.ToolButton16->trigger();
    for (QMdiSubWindow *sub : children)
        EXPECT_FALSE(sub->isMinimized());

    form.ToolButton15->trigger();
    // The children are minimised first, to show that cascading also restores them.
    form.ToolButton17->trigger();
    QSet<int> tops;
    for (QMdiSubWindow *sub : children) {
        EXPECT_FALSE(sub->isMinimized());
        tops.insert(sub->y());
    }
    // All four y positions must differ, so the set holds as many tops as there are windows.
    EXPECT_EQ(tops.size(), children.size()) << "cascaded: each one lower than the last";
    EXPECT_EQ(f.openCount(), 4);
}

TEST(MainWindow, ClosingDuringABatchShutsDownCleanly)
{
    MainFixture f;
    f.connectBoth();
    TMainForm &form = *f.form;
    form.SelectActiveGA(f.a());
    form.ToolButton3->trigger();
    form.N5->trigger();
    // Fifty reads are queued so that the batch is still running when the window closes.
    for (int i = 0; i < 50; ++i)
        ListDevice->StartCommada_ThereaD(f.a(), Read_command_reg_Servese_parametr);
    ListDevice->StartCommada_ThereaD_exe(f.a());
    // Closing during the batch must clear the globals ListDevice and DLog and leave no subwindows.
    form.close();
    EXPECT_EQ(ListDevice, nullptr);
    EXPECT_EQ(DLog, nullptr);
    EXPECT_TRUE(form.MdiArea->subWindowList().isEmpty());
    // The form still belongs to the fixture and is released here, after the close.
    f.form.reset();
}

#include "test_main_window.moc"
