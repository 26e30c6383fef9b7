#pragma once
// Scripted dialogs for one test: every dialog the code under test shows must be in the script,
// an unexpected one fails the test, and a script that is not used up by the end fails it too.
//
//     DialogScript dialogs;
//     dialogs->expectMessage("Не выбран газоанализатор.");
//     window.ToolButton4Click();
//     EXPECT_EQ(dialogs->shown().size(), 1u);

#include <memory>

#include "platform/scripted_dialogs.h"
#include "tests/support/platform_overrides.h"

namespace testsupport {

class DialogScript
{
public:
    DialogScript();
    // Checks that the script was used up, then puts the program's own dialogs back.
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    platform::ScriptedDialogs &script() { return *m_dialogs; }
    platform::ScriptedDialogs *operator->() { return m_dialogs.get(); }

    // Fails the test when steps of the script are left; the script stays as it is.
    void expectUsedUp() const;

private:
    std::shared_ptr<platform::ScriptedDialogs> m_dialogs;
    ScopedDialogs m_scope;
};

} // namespace testsupport
