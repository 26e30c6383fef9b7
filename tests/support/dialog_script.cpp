#include "tests/support/dialog_script.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

std::shared_ptr<platform::ScriptedDialogs> failingOnSurprises()
{
    auto dialogs = std::make_shared<platform::ScriptedDialogs>();
    dialogs->setFailureHook([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
    return dialogs;
}

} // namespace

DialogScript::DialogScript() : m_dialogs(failingOnSurprises()), m_scope(m_dialogs) {}

DialogScript::~DialogScript()
{
    expectUsedUp();
    // The dialogs outlive this object (a caller may still hold them); they must not report into
    // a test that is over.
    m_dialogs->setFailureHook(nullptr);
}

void DialogScript::expectUsedUp() const
{
    if (m_dialogs->pendingCount() != 0) {
        ADD_FAILURE() << "dialogs expected but never shown:\n"
                      << m_dialogs->pendingDescription().toStdString();
    }
}

} // namespace testsupport
