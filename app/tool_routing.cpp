/*
 * Holds the routing table for toolbar buttons and menu items and turns one press into a plan. It
 * also maps view kinds to status texts and buttons, and keeps the active-detector state behind
 * status panels 1 and 2. planToolAction takes the action's rule and decides whether to ask a
 * password, show a message, proceed and close views, depending on whether a detector is active.
 * ActiveDetectorState keeps the active pair apart from the pair panel 1 names, so a child holding
 * an unlisted record can change the name shown without becoming active.
 */
#include "app/tool_routing.h"

#include <array>
#include <stdexcept>

namespace {
using K = ToolWindowKind;
using W = WithoutDetector;
using P = ActionPassword;
using O = OpenMode;

// action, kind, without a detector, password, password first, closes views, open, binds the
// pair, reports the pair as active
constexpr std::array<ToolActionRule, 14> C_Rules{{
    {ToolAction::Search, K::USBDev, W::Proceed, P::None, false, true, O::Single, false, false},
    {ToolAction::Archive, K::History, W::Proceed, P::None, false, true, O::FindOrCreate, true,
     true},
    {ToolAction::DataSheet, K::GaData, W::Message, P::None, false, true, O::FindOrCreate, true,
     true},
    {ToolAction::Settings, K::Setting, W::Message, P::Access, false, true, O::FindOrCreate, true,
     true},
    {ToolAction::FactorySetup, K::SettingDevice, W::DoNothing, P::None, false, false, O::AlwaysNew,
     true, false},
    {ToolAction::GasMixture, K::CorretGas, W::Proceed, P::None, false, false, O::Single, false,
     false},
    {ToolAction::BoardCheck, K::TestPSB, W::DoNothing, P::None, false, false, O::FindOrCreate, true,
     false},
    {ToolAction::Scanner, K::Scaner, W::Proceed, P::None, false, false, O::FindOrCreate, true,
     false},
    {ToolAction::Programming, K::Prog, W::DoNothing, P::Programming, false, false, O::FindOrCreate,
     true, false},
    {ToolAction::Backup, K::Programm, W::DoNothing, P::Programming, true, false, O::AlwaysNew, true,
     false},
    {ToolAction::About, K::About, W::Proceed, P::None, false, false, O::SingleShown, false, false},
    {ToolAction::Temperature, K::FeatureCorrect, W::Message, P::None, false, false, O::FindOrCreate,
     true, true},
    {ToolAction::CharEditor, K::EditFeatures, W::Proceed, P::None, false, false, O::Single, false,
     false},
    {ToolAction::Console, K::Log, W::Proceed, P::None, false, false, O::Single, false, false},
}};
} // namespace

const ToolActionRule &toolActionRule(ToolAction action)
{
    // The search runs linearly over the 14 rules. An action without a row throws std::logic_error
    // instead of falling back to a default, so each ToolAction needs a row in C_Rules.
    for (const ToolActionRule &rule : C_Rules)
        if (rule.action == action)
            return rule;
    throw std::logic_error("tool action without a rule");
}

ToolActionPlan planToolAction(ToolAction action, bool hasActiveDetector)
{
    const ToolActionRule &rule = toolActionRule(action);
    ToolActionPlan plan;
    // This depends only on the rule and an active detector, so it is set even when the branch
    // below returns early.
    plan.bindActivePair = rule.bindsPair && hasActiveDetector;
    // Example: Backup without a detector is DoNothing with a Programming password asked first, so
    // the plan asks the password with proceed false and no message. Settings without one gives
    // only the message, since its Access password is not asked first.
    if (!hasActiveDetector && rule.without != WithoutDetector::Proceed) {
        if (rule.without == WithoutDetector::Message)
            plan.message = C_Msg_NoDetector;
        // A password asked first is asked all the same; nothing opens after it.
        plan.askPassword = rule.password != ActionPassword::None && rule.passwordFirst;
        return plan;
    }
    // With a detector, or for a Proceed rule without one, any rule with a password asks it,
    // whatever passwordFirst says.
    plan.askPassword = rule.password != ActionPassword::None;
    plan.proceed = true;
    plan.closeViews = rule.closesViews;
    return plan;
}

bool isDetectorView(ToolWindowKind kind)
{
    // Only the three detector views have a button number above 0, so this follows viewButtonOf
    // exactly.
    return viewButtonOf(kind) != 0;
}

QString viewKindText(ToolWindowKind kind)
{
    switch (kind) {
    case ToolWindowKind::History:
        return QStringLiteral("архив");
    case ToolWindowKind::GaData:
        return QStringLiteral("Контекст");
    case ToolWindowKind::Setting:
        return QStringLiteral("Настройки");
    default:
        return QString();
    }
}

int viewButtonOf(ToolWindowKind kind)
{
    switch (kind) {
    case ToolWindowKind::History:
        return 2;
    case ToolWindowKind::GaData:
        return 3;
    case ToolWindowKind::Setting:
        return 4;
    default:
        return 0;
    }
}

bool worksOnEveryAdapter(ToolWindowKind kind)
{
    return kind == ToolWindowKind::CorretGas;
}

QString ActiveDetectorState::nameOf(const TDevicePair &pair) const
{
    if (m_nameSource)
        return m_nameSource(pair);
    return pair.dev ? QString::fromStdString(pair.dev->nameGA) : QString();
}

void ActiveDetectorState::setNameSource(std::function<QString(const TDevicePair &)> source)
{
    m_nameSource = std::move(source);
}

void ActiveDetectorState::childActivated(const TDevicePair &pair, bool listed,
                                         std::optional<ToolWindowKind> kind)
{
    // The active pair changes only for a valid, listed pair. Panel 1 follows any pair with a
    // record, so m_named may differ from m_active.
    if (pair && listed)
        m_active = pair;
    if (pair.dev) {
        m_named = pair;
        m_detectorText = nameOf(pair);
    }
    // An unknown kind clears panel 2, but a kind without a view button leaves the checked button
    // as it was.
    m_viewText = kind ? viewKindText(*kind) : QString();
    if (kind && viewButtonOf(*kind) != 0)
        m_checkedButton = viewButtonOf(*kind);
}

bool ActiveDetectorState::select(const TDevicePair &pair, bool listed)
{
    // Choosing the active pair again returns false and leaves panel 2 as it is.
    if (!pair || !listed || pair == m_active)
        return false;
    m_active = pair;
    m_named = pair;
    m_detectorText = nameOf(pair);
    m_viewText.clear();
    return true;
}

bool ActiveDetectorState::renamed(const TDevicePair &pair)
{
    // Only the pair panel 1 names is read again, so renaming another detector leaves the status
    // bar alone.
    if (!pair || !(pair == m_named))
        return false;
    m_detectorText = nameOf(pair);
    return true;
}

void ActiveDetectorState::clear()
{
    m_active = TDevicePair{};
    m_named = TDevicePair{};
    m_detectorText.clear();
    m_viewText.clear();
    m_checkedButton = 0;
}
