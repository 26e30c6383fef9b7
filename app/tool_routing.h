#pragma once
// The main window's routing rules as data: what each toolbar button and menu item needs (an
// active detector, a password), what it does without one, and how it opens its window; and the
// state of the active detector with the status bar texts that follow it. Plain classes, so the
// rules are tested without a window.

#include <functional>
#include <optional>

#include <QString>

#include "ui/tool_windows.h"

inline const QString C_Msg_NoDetector = QStringLiteral("Не выбран газоанализатор.");

enum class ToolAction
{
    Search,       // ToolButton1, "Список USB устройств"
    Archive,      // ToolButton2
    DataSheet,    // ToolButton3
    Settings,     // ToolButton4
    FactorySetup, // ToolButton7
    GasMixture,   // ToolButton8
    BoardCheck,   // ToolButton9
    Scanner,      // ToolButton10
    Programming,  // ToolButton12
    Backup,       // ToolButton13
    About,        // ToolButton19
    Temperature,  // ToolButton20
    CharEditor,   // "Редактор характеристик"
    Console,      // "Консоль"
};

enum class WithoutDetector
{
    Proceed,   // opens its window anyway (unbound, or not bound to a pair at all)
    Message,   // "Не выбран газоанализатор."
    DoNothing, // silently
};
enum class ActionPassword
{
    None,
    Programming,
    Access
};
enum class OpenMode
{
    FindOrCreate, // find by kind and pair, else create
    AlwaysNew,    // a new window every time
    Single,       // one window at most; pressing again with it open does nothing
    SingleShown,  // one window at most; pressing again shows it
};

struct ToolActionRule
{
    ToolAction action;
    ToolWindowKind kind;
    WithoutDetector without;
    ActionPassword password;
    // The password is asked before looking for an active detector (the backup asks even without).
    bool passwordFirst;
    // The active pair's views are closed before the window opens.
    bool closesViews;
    OpenMode open;
    // The window binds to the active pair (else it is not bound to any pair).
    bool bindsPair;
    // FormMidiChaild_Active runs with the pair after the window is shown.
    bool reportsActive;
};

const ToolActionRule &toolActionRule(ToolAction action);

// What one press does, before any window is looked at.
struct ToolActionPlan
{
    bool askPassword = false; // ask rule.password first (then go on only when granted)
    bool proceed = false;     // open (or show) the window
    QString message;          // shown instead of proceeding
    bool closeViews = false;
    bool bindActivePair = false;
};
ToolActionPlan planToolAction(ToolAction action, bool hasActiveDetector);

// The three views of a detector replace each other; each has its status text and its button.
bool isDetectorView(ToolWindowKind kind);
QString viewKindText(ToolWindowKind kind); // "архив", "Контекст", "Настройки" or empty
int viewButtonOf(ToolWindowKind kind); // 2, 3, 4, or 0 for any other kind
// A window bound to no one pair that works on every listed adapter (the gas-mixture correction):
// it closes with the pair-bound windows before the list is rebuilt.
bool worksOnEveryAdapter(ToolWindowKind kind);

// The active detector and status panels 1 and 2.
class ActiveDetectorState
{
public:
    const TDevicePair &active() const { return m_active; }
    bool hasActive() const { return bool(m_active); }
    const QString &detectorText() const { return m_detectorText; } // panel 1
    const QString &viewText() const { return m_viewText; }         // panel 2
    int checkedViewButton() const { return m_checkedButton; }      // 0 when none

    // FormMidiChaild_Active: a pair becomes active only when it is listed (a view-only archive
    // never does); the name of any given record goes to panel 1; panel 2 and the view button
    // follow the kind of the active child (nullopt: not one the routing knows).
    void childActivated(const TDevicePair &pair, bool listed, std::optional<ToolWindowKind> kind);
    // SelectActiveGA: false (nothing changes) for the active pair or one not listed. Otherwise
    // the pair becomes active, panel 1 names it and panel 2 is cleared until a view is activated.
    bool select(const TDevicePair &pair, bool listed);
    // The detector was renamed: true when panel 1 names it, which then shows the new name.
    bool renamed(const TDevicePair &pair);
    // The device list is about to be rebuilt.
    void clear();

    // Where panel 1 takes a detector's name from; by default the record's nameGA. A listed
    // detector's record belongs to its worker, so the main window reads it through the link.
    void setNameSource(std::function<QString(const TDevicePair &)> source);

private:
    QString nameOf(const TDevicePair &pair) const;

    std::function<QString(const TDevicePair &)> m_nameSource;
    TDevicePair m_active;
    TDevicePair m_named; // the pair panel 1 names
    QString m_detectorText;
    QString m_viewText;
    int m_checkedButton = 0;
};
