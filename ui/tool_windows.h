#pragma once
// The tool windows the main window opens, as a registry of window kinds. Each kind's own file
// registers how to create its window for a detector pair and how to read the pair back from an
// open window; the main window then finds an open window by kind and pair (the pair's shared
// records are its identity, so a window of a rebuilt list never matches a new detector), creates
// one when none is open, and closes every pair-bound window before the device list is rebuilt.
//
// A kind registers itself from its own file with a namespace-scope object, named after its window
// (a layer's files may be compiled together as one unit, so file-scope names are not repeated):
//
//     static const ToolWindowRegistration deviceConnectRegistration{
//         ToolWindowKind::DeviceConnect,
//         {[](const ToolWindowContext &ctx) -> QWidget * {
//              auto *w = new TfmDeviceConnect;
//              w->GasAlert = ctx.pair; ...
//              return w;
//          },
//          pairOfWidget<TfmDeviceConnect>([](const TfmDeviceConnect &w) { return w.pair(); })}};
//
// The program links every window library whole, so every such object runs. A test that needs a
// kind uses that window's class (which links its file) or registers a stand-in of its own; one
// that needs a kind absent unregisters it, since a library's files are compiled in batches and
// the linker takes a batch whole.

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "link/device_list.h"

class QMdiSubWindow;
class DetectorLink;

// Every window the main window opens. Names follow the window classes.
enum class ToolWindowKind
{
    // Bound to a pair, found by kind and pair.
    DeviceConnect,  // TfmDeviceConnect, synchronisation
    History,        // TfmHistory, archive (also without a pair: a viewer of archive files)
    GaData,         // Tfm_ga_Data, data sheet
    Setting,        // TfmSetting, settings
    FeatureCorrect, // TfmFeatureCorrect, temperature correction
    Prog,           // TfmProg, firmware programming
    Scaner,         // TfmScan, live scanner (also without a pair)
    TestPSB,        // TfmTestPSB, board check
                    // Bound to a pair, but always a new window.
    SettingDevice,  // TfmSettingDevice, factory setup
    Programm,       // TfmProgramm, settings backup and restore
    SetCell,        // TufmSetCell, sensor installation (opened by the settings window)
                    // Single instances, not bound to a pair.
    USBDev,         // TfmUSBDev, adapter search
    Log,            // TfnLog, console
    About,          // TfmAbout, about box
    EditFeatures,   // characteristic editor
    CorretGas,      // TfmCorretGas, gas-mixture correction
};

// What a creator gets.
struct ToolWindowContext
{
    // The detector the window works on; empty for single instances and unbound windows.
    TDevicePair pair;
    // The main window's FormMidiChaild_Active, given only to the views (archive, data sheet,
    // settings): they call it with their pair when activated (the main window also follows the
    // active MDI child itself, so calling it is optional). Other windows get none.
    TProcedure_CreateFormGasAlert activated;
    // The main window, as the parent of any dialog the creator shows.
    QWidget *mainWindow = nullptr;
    // The window's way to the link; windows never reach the device list otherwise.
    DetectorLink *link = nullptr;
    // The adapter search's alone: runs `rebuild` once every window bound to a detector has closed
    // (a firmware window on a detector in its loader may ask, and keep itself open and the search
    // from going on) and what closed windows left running has ended; empty: runs it at once.
    std::function<void(std::function<void()> rebuild)> beforeRebuild;
};

struct ToolWindowType
{
    // Creates the window bound to ctx.pair (SetDataDev and whatever first step the window takes).
    // The main window puts it into its MDI area (a QMdiSubWindow is taken as it is) with
    // WA_DeleteOnClose. May return null when the window cannot be created.
    std::function<QWidget *(const ToolWindowContext &ctx)> create;
    // The pair of an open window of this kind, or nullopt when `widget` is not of this kind.
    std::function<std::optional<TDevicePair>(QWidget *widget)> pairOf;
};

class ToolWindowRegistry
{
public:
    static ToolWindowRegistry &instance();

    // A later registration of the same kind replaces the earlier one.
    void registerKind(ToolWindowKind kind, ToolWindowType type);
    void unregisterKind(ToolWindowKind kind);
    bool has(ToolWindowKind kind) const;
    // Null when the kind is not registered.
    const ToolWindowType *find(ToolWindowKind kind) const;

    // The kind and pair of an open window; nullopt when no registered kind claims it.
    struct Identified
    {
        ToolWindowKind kind;
        TDevicePair pair;
    };
    std::optional<Identified> identify(QWidget *widget) const;

private:
    ToolWindowRegistry() = default;
    struct Entry
    {
        ToolWindowKind kind;
        ToolWindowType type;
    };
    std::vector<Entry> m_entries;
};

struct ToolWindowRegistration
{
    ToolWindowRegistration(ToolWindowKind kind, ToolWindowType type)
    {
        ToolWindowRegistry::instance().registerKind(kind, std::move(type));
    }
};

// A pairOf for a window class W: `widget` or the widget inside a QMdiSubWindow, cast to W.
template <class W>
std::function<std::optional<TDevicePair>(QWidget *)>
pairOfWidget(std::function<TDevicePair(const W &)> pairOfWindow);

// The MDI subwindow that holds `widget` (itself, its parent or an ancestor), or null.
QMdiSubWindow *subWindowOf(QWidget *widget);
// The widget a subwindow shows (the subwindow itself when it shows none).
QWidget *contentOf(QMdiSubWindow *sub);
// Closes a tool window: its MDI subwindow when it has one, else the widget. A tool window closes
// itself with this, never with window()->close(), which would be the main window.
void closeToolWindow(QWidget *widget);

template <class W>
std::function<std::optional<TDevicePair>(QWidget *)>
pairOfWidget(std::function<TDevicePair(const W &)> pairOfWindow)
{
    return [pairOfWindow](QWidget *widget) -> std::optional<TDevicePair> {
        if (!widget)
            return std::nullopt;
        if (auto *w = qobject_cast<W *>(widget))
            return pairOfWindow(*w);
        if (auto *sub = subWindowOf(widget)) {
            if (auto *w = qobject_cast<W *>(contentOf(sub)))
                return pairOfWindow(*w);
        }
        return std::nullopt;
    };
}
