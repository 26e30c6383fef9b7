/*
 * Tests the password prompts, the loading of program settings and the change of the access
 * password. DialogScript scripts each dialog a test expects: masked input prompts with their
 * answers, then messages. A test then checks expectUsedUp, so every scripted step must have been
 * shown. Tests that touch files put the program folder in a fresh temporary directory through
 * ProgramHome and SELVOR_HOME, so that LoadProgramSettings and ReadPasswordFromFile read only that
 * folder. The global access password and the loaded settings are saved before the test changes
 * them and restored afterwards.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdlib>
#include <functional>

#include "app/access_passwords.h"
#include "app/program_settings.h"
#include "data/password_file.h"
#include "link/command_set.h"
#include "platform/ini_file.h"
#include "settings/change_password_dialog.h"
#include "tests/support/dialog_script.h"

using platform::DialogKind;
using platform::DialogStep;

namespace {

// A program folder of its own, so the password files of one test never reach another.
struct ProgramHome
{
    // The member destructor runs after the destructor body, so SELVOR_HOME is already unset when
    // this folder goes away.
    QTemporaryDir dir;
    // Member initialisers run before the constructor body, so this keeps the value the global had
    // before the constructor replaced it.
    std::string savedAccess = PasswordQZVInt;
    ProgramHome()
    {
        ::setenv("SELVOR_HOME", dir.path().toLocal8Bit().constData(), 1);
        // Re-reads the access password from the new, empty folder, so the test starts from what
        // the loader gives with no file there and not from a value an earlier test left.
        PasswordQZVInt = ReadPasswordFromFile();
    }
    ~ProgramHome()
    {
        ::unsetenv("SELVOR_HOME");
        // Puts the global back whatever the test assigned to it, as in AskedEveryTime.
        PasswordQZVInt = savedAccess;
    }
    // For example, file("strcode.ini") gives the temporary path followed by "/strcode.ini".
    std::string file(const char *name) const { return dir.path().toStdString() + "/" + name; }
};

// A nullopt answer stands for the user cancelling the prompt; the Cancelled results after such
// steps depend on it.
DialogStep passwordPrompt(const QString &caption, std::optional<QString> answer)
{
    DialogStep step;
    step.kind = DialogKind::Input;
    step.caption = caption;
    step.text = C_Prompt_Password;
    step.masked = true;
    step.value = std::move(answer);
    return step;
}

} // namespace

TEST(ProgrammingPassword, AskedUntilRightOnceThenNeverAgain)
{
    testsupport::DialogScript dialogs;
    std::string expected = "Secret7";
    // The lambda captures `expected` by reference, so the gate reads the current value each time
    // it compares.
    ProgrammingPasswordGate gate([&] { return expected; });

    // Only the first letter's case differs from the expected password, so a Wrong here shows an
    // exact comparison.
    dialogs->expect(passwordPrompt(C_Caption_ProgPassword, QStringLiteral("secret7")));
    // The gate shows this message after a wrong entry, so it is scripted right after the prompt it
    // follows.
    dialogs->expectMessage(C_Msg_ProgPasswordWrong);
    EXPECT_EQ(gate.request(), PasswordAnswer::Wrong) << "compared exactly, case included";

    // Cancelling aborts: no comparison, no message.
    dialogs->expect(passwordPrompt(C_Caption_ProgPassword, std::nullopt));
    EXPECT_EQ(gate.request(), PasswordAnswer::Cancelled);

    dialogs->expect(passwordPrompt(C_Caption_ProgPassword, QStringLiteral("Secret7")));
    EXPECT_EQ(gate.request(), PasswordAnswer::Granted);
    // No prompt is scripted for this call, so the gate must answer from its unlocked state.
    EXPECT_EQ(gate.request(), PasswordAnswer::Granted) << "no second prompt in this run";
    EXPECT_TRUE(gate.unlocked());
    // Fails if any scripted prompt or message was not used.
    dialogs.expectUsedUp();
}

TEST(ProgrammingPassword, AnEmptySettingKeepsTheDefault)
{
    ProgramHome home;
    platform::IniFile ini(home.file(C_Program_Settings_File));
    // An empty value for the programming password must not become an empty password.
    ini.writeString(C_Program_Settings_Section, "PasswordProgramm", "");
    ASSERT_TRUE(ini.save());
    LoadProgramSettings();
    EXPECT_EQ(PasswordProgramm(), defaultPasswordProgramm());
    // Fixes the default's length at 7 without writing the default into the test.
    EXPECT_EQ(defaultPasswordProgramm().size(), 7u);
}

TEST(AccessPassword, AskedEveryTime)
{
    ProgramHome home;
    testsupport::DialogScript dialogs;
    // Set after ProgramHome is built, so the fixture's destructor restores the earlier value.
    PasswordQZVInt = "dostup";

    dialogs->expect(passwordPrompt(C_Caption_AccessPassword, QStringLiteral("dostup")));
    EXPECT_EQ(requestAccessPassword(), PasswordAnswer::Granted);
    // Unlike the programming gate, each request prompts again even after a grant.
    dialogs->expect(passwordPrompt(C_Caption_AccessPassword, QStringLiteral("dostup")));
    EXPECT_EQ(requestAccessPassword(), PasswordAnswer::Granted) << "asked again";

    dialogs->expect(passwordPrompt(C_Caption_AccessPassword, QStringLiteral("Dostup")));
    dialogs->expectMessage(C_Msg_AccessPasswordWrong);
    EXPECT_EQ(requestAccessPassword(), PasswordAnswer::Wrong);

    // With an empty access password, cancelling still opens nothing.
    PasswordQZVInt.clear();
    dialogs->expect(passwordPrompt(C_Caption_AccessPassword, std::nullopt));
    EXPECT_EQ(requestAccessPassword(), PasswordAnswer::Cancelled);
    dialogs.expectUsedUp();
}

TEST(ProgramSettings, PasswordsComeFromTheProgramFolder)
{
    ProgramHome home;
    // Kept so the value loaded from this test's file can be replaced by the process default
    // afterwards.
    const std::string savedDefault = PasswordSetting();
    platform::IniFile ini(home.file(C_Program_Settings_File));
    ini.writeString(C_Program_Settings_Section, "PasswordProgramm", "Abc1234");
    ini.writeString(C_Program_Settings_Section, "PasswordSetting", "zamokdveri");
    ASSERT_TRUE(ini.save());
    LoadProgramSettings();
    EXPECT_EQ(PasswordProgramm(), "Abc1234");
    EXPECT_EQ(PasswordSetting(), "zamokdveri");
    // strcode.ini was never written here, so the access password falls back to the PasswordSetting
    // value just loaded.
    EXPECT_EQ(ReadPasswordFromFile(), "zamokdveri") << "no strcode.ini: the default applies";

    setPasswordSetting(savedDefault);
    ::unsetenv("SELVOR_HOME");
    LoadProgramSettings();
}

// Each value that cannot be used is named, with what applies instead, and keeps its default;
// the usable values of the same file still apply.
TEST(ProgramSettings, UnusableValuesAreNamedAndKeepTheirDefaults)
{
    const std::string savedAccess = PasswordSetting();
    const std::string savedService = PasswordSetreplacement();
    // Each row is one entry the loader must refuse. It gives the value, a fragment its problem
    // message must contain and a check that the setting kept its earlier value.
    const struct
    {
        const char *section;
        const char *key;
        std::string value;
        const char *named; // part of the message
        std::function<bool()> keptDefault;
    } rows[] = {
        {C_Program_Settings_Section, "PasswordProgramm", "ab\tcd", "управляющие символы",
         [] {
             return PasswordProgramm() == defaultPasswordProgramm();
         }},
        {C_Program_Settings_Section, "PasswordProgramm", "", "пуст",
         [] {
             return PasswordProgramm() == defaultPasswordProgramm();
         }},
        {C_Program_Settings_Section, "PasswordSetting", "zamok\x7F", "пароль доступа",
         [&] {
             return PasswordSetting() == savedAccess;
         }},
        {C_Program_Settings_Section, "PasswordSetreplacement", "serv\xC2\x98", "сервисный",
         [&] {
             return PasswordSetreplacement() == savedService;
         }},
        {"Protocol", "WriteEnable", "SERVICE MODE 12345", "19 символов",
         [] {
             return writeGateTexts().enable == defaultWriteGateTexts().enable;
         }},
        {"Protocol", "WriteDisable", "SERVICE MODE 1234567", "встроенный текст",
         [] {
             return writeGateTexts().disable == defaultWriteGateTexts().disable;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        // A new folder for each row, so no row's file carries into the next.
        ProgramHome home;
        platform::IniFile ini(home.file(C_Program_Settings_File));
        // Usable fillers for the two passwords are written only where the row does not test that
        // key. Each file then holds exactly one bad value, which is why exactly one problem is
        // expected.
        const bool accessRow = std::string(row.key) == "PasswordSetting";
        ini.writeString(row.section, row.key, row.value);
        if (!accessRow)
            ini.writeString(C_Program_Settings_Section, "PasswordSetting", "dveri");
        if (std::string(row.key) != "PasswordProgramm")
            ini.writeString(C_Program_Settings_Section, "PasswordProgramm", "Good123");
        ASSERT_TRUE(ini.save());
        const std::vector<std::string> problems = LoadProgramSettings();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(row.key), std::string::npos) << problems[0];
        // The message must name the file the bad value came from.
        EXPECT_NE(problems[0].find(home.file(C_Program_Settings_File)), std::string::npos);
        EXPECT_NE(problems[0].find(row.named), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("Действует"), std::string::npos) << problems[0];
        EXPECT_TRUE(row.keptDefault());
        if (!accessRow) {
            // The good PasswordSetting from the same file must still have loaded next to the
            // refused value.
            EXPECT_EQ(PasswordSetting(), "dveri") << "the usable values still apply";
        }
        // Without this reset the "dveri" loaded by one row would still be in force for the next
        // row, and the access row's check against savedAccess would fail.
        setPasswordSetting(savedAccess);
    }
    ::unsetenv("SELVOR_HOME");
    // With no program folder the loader reports no problems.
    EXPECT_TRUE(LoadProgramSettings().empty());
}

TEST(ProgramSettings, WriteTextsComeFromTheProgramFolder)
{
    ProgramHome home;
    platform::IniFile ini(home.file(C_Program_Settings_File));
    ini.writeString("Protocol", "WriteEnable", "OPEN SESAMES 123456");
    ini.writeString("Protocol", "WriteDisable", "no code at all");
    ASSERT_TRUE(ini.save());
    LoadProgramSettings();
    EXPECT_EQ(writeGateTexts().enable, "OPEN SESAMES 123456");
    // This text lacks the required form, so the default disable text stays.
    EXPECT_EQ(writeGateTexts().disable, defaultWriteGateTexts().disable)
        << "a text of the wrong form keeps the default";

    ::unsetenv("SELVOR_HOME");
    // Reloading without the folder restores the default texts for later tests.
    LoadProgramSettings();
    EXPECT_EQ(writeGateTexts().enable, defaultWriteGateTexts().enable);
}

TEST(ChangePassword, EntriesMustAgreeAndNotBeEmpty)
{
    ProgramHome home;
    const std::string before = PasswordQZVInt;
    struct Case
    {
        QString edit1, edit2, message;
    };
    // A mismatch and an empty pair each give their own message, keep the dialog open and leave the
    // password unchanged.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abd"), C_Msg_PasswordsDiffer},
        {QString(), QString(), C_Msg_PasswordEmpty},
    };
    for (const Case &c : cases) {
        const PasswordChangeResult r = changeAccessPassword(c.edit1, c.edit2);
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(r.keepOpen);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(PasswordQZVInt, before);
    }
    // strcode.ini must not exist, so both refusals happen before any write.
    EXPECT_FALSE(platform::IniFile(home.file("strcode.ini")).existed()) << "nothing written";
}

TEST(ChangePassword, ANewPasswordHoldsAfterARestartAndABadOneKeepsTheOld)
{
    ProgramHome home;
    PasswordChangeResult r =
        changeAccessPassword(QStringLiteral("Новый1"), QStringLiteral("Новый1"));
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.keepOpen);
    EXPECT_EQ(r.message, C_Msg_PasswordSet);
    EXPECT_EQ(PasswordQZVInt, "Новый1");
    // The value read back from the file is what the next start would use.
    EXPECT_EQ(ReadPasswordFromFile(), "Новый1") << "as the next start reads it";

    // A character the file cannot hold would read back otherwise: refused, old one kept.
    r = changeAccessPassword(QStringLiteral("密码"), QStringLiteral("密码"));
    EXPECT_FALSE(r.changed);
    // The message starts with the refusal text; any detail follows it.
    EXPECT_TRUE(r.message.startsWith(C_Msg_PasswordNotSet));
    EXPECT_EQ(PasswordQZVInt, "Новый1");
    EXPECT_EQ(ReadPasswordFromFile(), "Новый1");
}

TEST(ChangePassword, DialogStaysOpenOnMismatchAndHidesOnSuccess)
{
    ProgramHome home;
    testsupport::DialogScript dialogs;
    // The dialog is checked against the same scripted messages that changeAccessPassword gives,
    // through its own button.
    TfmChengePassword dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), C_Caption_ChangePassword);
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Password);

    dialog.Edit1->setText(QStringLiteral("one"));
    dialog.Edit2->setText(QStringLiteral("two"));
    dialogs->expectMessage(C_Msg_PasswordsDiffer);
    dialog.SpeedButton1->click();
    // The dialog stays open after a mismatch, as in the keepOpen result.
    EXPECT_TRUE(dialog.isVisible());

    dialog.Edit2->setText(QStringLiteral("one"));
    dialogs->expectMessage(C_Msg_PasswordSet);
    dialog.SpeedButton1->click();
    // Hidden only after success, with the new password already in force.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(PasswordQZVInt, "one");
    dialogs.expectUsedUp();
}
