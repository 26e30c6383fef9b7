/*
 * Checks the rules that route tool buttons, the state behind the active detector's status panels,
 * and the MDI router that finds, creates and closes tool windows, using fixed tables and small
 * scenarios. planToolAction is probed with and without an active detector, and toolActionRule
 * gives the open mode of some actions. ActiveDetectorState is driven through childActivated,
 * select, renamed, setNameSource and clear, and its panel texts and checked view button are read
 * back after each call. RouterFixture registers factories for four window kinds in the
 * process-wide ToolWindowRegistry and removes them in its destructor, so each router test starts
 * and ends with the same registrations.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "app/tool_routing.h"
#include "app/tool_window_router.h"

namespace {

// A record of the test's own, which it renames as the link would.
std::shared_ptr<TTypeDevaseStructure> namedRecord(const std::string &name)
{
    // Each call makes a fresh shared record, so a test can keep the pointer and rename the record
    // after a pair holds it, as the rename test does with recordA and recordB.
    auto record = std::make_shared<TTypeDevaseStructure>();
    record->nameGA = name;
    return record;
}

TDevicePair makePair(const std::shared_ptr<TTypeDevaseStructure> &record)
{
    // The pair also gets its own new adapter; the archive viewer cases instead build a pair with a
    // null adapter by hand.
    return TDevicePair{record, std::make_shared<TDeviseParam>()};
}

TDevicePair makePair(const std::string &name)
{
    return makePair(namedRecord(name));
}

} // namespace

TEST(ToolRouting, WhatEachButtonDoesWithoutAnActiveDetector)
{
    // Without an active detector the columns give the expected password prompt, whether the action
    // goes ahead, the message shown and whether open views close; no plan binds the active pair.
    struct Case
    {
        ToolAction action;
        bool askPassword;
        bool proceed;
        QString message;
        bool closeViews;
    };
    // A default QString, so the cases without a message expect plan.message to be empty.
    const QString none;
    const Case cases[] = {
        {ToolAction::Search, false, true, none, true},
        {ToolAction::Archive, false, true, none, true}, // an archive window without a detector
        {ToolAction::DataSheet, false, false, C_Msg_NoDetector, false},
        {ToolAction::Settings, false, false, C_Msg_NoDetector, false}, // no prompt first
        {ToolAction::Temperature, false, false, C_Msg_NoDetector, false},
        {ToolAction::FactorySetup, false, false, none, false},
        {ToolAction::BoardCheck, false, false, none, false},
        {ToolAction::Programming, false, false, none, false},
        {ToolAction::Backup, true, false, none, false}, // asked, then nothing opens
        {ToolAction::Scanner, false, true, none, false},
        {ToolAction::GasMixture, false, true, none, false},
        {ToolAction::About, false, true, none, false},
    };
    for (const Case &c : cases) {
        const ToolActionPlan plan = planToolAction(c.action, false);
        // The trace prints the action as a number, so a failed expectation names the case it came
        // from.
        SCOPED_TRACE(int(c.action));
        EXPECT_EQ(plan.askPassword, c.askPassword);
        EXPECT_EQ(plan.proceed, c.proceed);
        EXPECT_EQ(plan.message, c.message);
        EXPECT_EQ(plan.closeViews, c.closeViews);
        EXPECT_FALSE(plan.bindActivePair);
    }
}

TEST(ToolRouting, WithAnActiveDetectorPasswordsAndViewsFollowTheButton)
{
    struct Case
    {
        ToolAction action;
        bool askPassword;
        bool closeViews;
        bool binds;
    };
    // Settings, Programming and Backup ask for the password; DataSheet, Archive and Search close
    // views; only GasMixture and Search leave the active pair unbound; every case proceeds with no
    // message.
    const Case cases[] = {
        {ToolAction::Settings, true, true, true},
        {ToolAction::Programming, true, false, true},
        {ToolAction::Backup, true, false, true},
        {ToolAction::DataSheet, false, true, true},
        {ToolAction::Archive, false, true, true},
        {ToolAction::Scanner, false, false, true},
        {ToolAction::GasMixture, false, false, false},
        {ToolAction::Search, false, true, false},
        {ToolAction::FactorySetup, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.action));
        const ToolActionPlan plan = planToolAction(c.action, true);
        EXPECT_TRUE(plan.proceed);
        EXPECT_TRUE(plan.message.isEmpty());
        EXPECT_EQ(plan.askPassword, c.askPassword);
        EXPECT_EQ(plan.closeViews, c.closeViews);
        EXPECT_EQ(plan.bindActivePair, c.binds);
    }
    // toolActionRule takes only the action, so the open modes are checked once, outside the loop
    // over the detector flag.
    EXPECT_EQ(toolActionRule(ToolAction::FactorySetup).open, OpenMode::AlwaysNew);
    EXPECT_EQ(toolActionRule(ToolAction::Backup).open, OpenMode::AlwaysNew);
    EXPECT_EQ(toolActionRule(ToolAction::About).open, OpenMode::SingleShown);
    EXPECT_EQ(toolActionRule(ToolAction::Search).open, OpenMode::Single);
}

TEST(ActiveDetector, StatusFollowsTheActiveChildKind)
{
    const TDevicePair a = makePair("СЕЛВОР-17Т5 №1");
    struct Case
    {
        std::optional<ToolWindowKind> kind;
        QString panel2;
        int button;
    };
    // The cases run in order on one state: History checks button 2, GaData 3, Setting 4, and the
    // last two cases keep the 4 that Setting left while panel 2 empties.
    const Case cases[] = {
        {ToolWindowKind::History, QStringLiteral("архив"), 2},
        {ToolWindowKind::GaData, QStringLiteral("Контекст"), 3},
        {ToolWindowKind::Setting, QStringLiteral("Настройки"), 4},
        // Another window empties panel 2 and leaves the view button as it was.
        {ToolWindowKind::FeatureCorrect, QString(), 4},
        {std::nullopt, QString(), 4},
    };
    // A fresh state names nothing and has button 0 checked.
    ActiveDetectorState state;
    EXPECT_TRUE(state.detectorText().isEmpty());
    EXPECT_TRUE(state.viewText().isEmpty());
    EXPECT_EQ(state.checkedViewButton(), 0);
    for (const Case &c : cases) {
        // The true argument marks the pair as listed, so it becomes the active pair on every pass.
        state.childActivated(a, true, c.kind);
        EXPECT_EQ(state.active(), a);
        EXPECT_EQ(state.detectorText(), QStringLiteral("СЕЛВОР-17Т5 №1"));
        EXPECT_EQ(state.viewText(), c.panel2);
        EXPECT_EQ(state.checkedViewButton(), c.button);
    }
}

TEST(ActiveDetector, OnlyListedPairsBecomeActive)
{
    const TDevicePair a = makePair("A");
    ActiveDetectorState state;
    state.childActivated(a, true, ToolWindowKind::GaData);

    // A view-only archive: its own record, no adapter. Its name shows; it never becomes active.
    const TDevicePair archive{namedRecord("из файла"), nullptr};
    // With false the pair is not listed: the panel texts follow this window, yet active() stays on
    // a.
    state.childActivated(archive, false, ToolWindowKind::History);
    EXPECT_EQ(state.active(), a);
    EXPECT_EQ(state.detectorText(), QStringLiteral("из файла"));
    EXPECT_EQ(state.viewText(), QStringLiteral("архив"));

    // A pair of a rebuilt list is no longer listed.
    const TDevicePair stale = makePair("old");
    // An unlisted pair changes no active pair either through childActivated or through select,
    // which returns false.
    state.childActivated(stale, false, ToolWindowKind::GaData);
    EXPECT_EQ(state.active(), a);
    EXPECT_FALSE(state.select(stale, false));
    EXPECT_EQ(state.active(), a);
}

TEST(ActiveDetector, SelectNamesTheNewPairAndClearReset)
{
    const TDevicePair a = makePair("A");
    const TDevicePair b = makePair("B");
    ActiveDetectorState state;
    state.childActivated(a, true, ToolWindowKind::Setting);
    EXPECT_FALSE(state.select(a, true)) << "the active pair again changes nothing";
    EXPECT_EQ(state.viewText(), QStringLiteral("Настройки"));

    // Choosing another listed pair returns true, names it in panel 1 and empties panel 2.
    EXPECT_TRUE(state.select(b, true));
    EXPECT_EQ(state.active(), b);
    EXPECT_EQ(state.detectorText(), QStringLiteral("B")) << "panel 1 names the new detector";
    EXPECT_TRUE(state.viewText().isEmpty());

    // clear returns every read-back value to the fresh state, button 0 included.
    state.clear();
    EXPECT_FALSE(state.hasActive());
    EXPECT_TRUE(state.detectorText().isEmpty());
    EXPECT_TRUE(state.viewText().isEmpty());
    EXPECT_EQ(state.checkedViewButton(), 0);
}

// Panel 1 follows a rename of the detector it names, whether a view or the chooser named it, and
// takes the name from the source it is given.
TEST(ActiveDetector, ARenameReachesPanelOneOnlyForTheDetectorItNames)
{
    const auto recordA = namedRecord("A"), recordB = namedRecord("B");
    const TDevicePair a = makePair(recordA), b = makePair(recordB);
    ActiveDetectorState state;
    EXPECT_FALSE(state.renamed(a)) << "nothing named yet";
    state.childActivated(a, true, ToolWindowKind::GaData);
    // B is renamed while A is named, so renamed(b) reports false and panel 1 keeps its old text.
    recordB->nameGA = "B2";
    EXPECT_FALSE(state.renamed(b));
    EXPECT_EQ(state.detectorText(), QStringLiteral("A"));

    // From here panel 1 text is built by the given function, a fixed prefix plus the record's
    // current name, so each expected string shows which source produced it.
    state.setNameSource([](const TDevicePair &p) {
        return QStringLiteral("через связь ") + QString::fromStdString(p.dev->nameGA);
    });
    recordA->nameGA = "A2";
    EXPECT_TRUE(state.renamed(a));
    EXPECT_EQ(state.detectorText(), QStringLiteral("через связь A2"));
    EXPECT_EQ(state.viewText(), QStringLiteral("Контекст")) << "a rename changes no view";

    // After select(b) only b's rename is reported, and the text picks up the B2 set earlier
    // through the name source.
    EXPECT_TRUE(state.select(b, true));
    EXPECT_FALSE(state.renamed(a));
    EXPECT_TRUE(state.renamed(b));
    EXPECT_EQ(state.detectorText(), QStringLiteral("через связь B2"));
    state.clear();
    EXPECT_FALSE(state.renamed(b));
}

namespace {

// A stand-in tool window with a pair, for the registry and router.
class FakeTool : public QWidget
{
    Q_OBJECT
public:
    TDevicePair pair;
};

// Each factory stamps the kind number into the widget's objectName, and the matching finder
// accepts a window only when that name equals its own kind, so finders of different kinds never
// claim each other's windows.
struct RouterFixture
{
    QMdiArea area;
    ToolWindowRouter router{&area};
    int created = 0;

    RouterFixture()
    {
        for (ToolWindowKind kind : {ToolWindowKind::GaData, ToolWindowKind::History,
                                    ToolWindowKind::Scaner, ToolWindowKind::DeviceConnect}) {
            ToolWindowRegistry::instance().registerKind(
                kind, {[this, kind](const ToolWindowContext &ctx) -> QWidget * {
                           // Counts factory calls, letting a test tell a reused window from a
                           // newly created one.
                           ++created;
                           auto *w = new FakeTool;
                           w->pair = ctx.pair;
                           w->setObjectName(QString::number(int(kind)));
                           return w;
                       },
                       [kind](QWidget *widget) -> std::optional<TDevicePair> {
                           auto *sub = subWindowOf(widget);
                           auto *w = qobject_cast<FakeTool *>(contentOf(sub));
                           if (!w || w->objectName() != QString::number(int(kind)))
                               return std::nullopt;
                           return w->pair;
                       }});
        }
        // The area is shown so that activation and the minimised state of its subwindows can be
        // checked.
        area.resize(800, 600);
        area.show();
    }
    // The registry is a singleton that outlives the fixture, so the four kinds are removed here to
    // keep later tests unaffected.
    ~RouterFixture()
    {
        for (ToolWindowKind kind : {ToolWindowKind::GaData, ToolWindowKind::History,
                                    ToolWindowKind::Scaner, ToolWindowKind::DeviceConnect})
            ToolWindowRegistry::instance().unregisterKind(kind);
    }
    ToolWindowContext ctx(const TDevicePair &pair) { ToolWindowContext c; c.pair = pair; return c; }
    int open() { return int(area.subWindowList().size()); }
    // Runs pending deferred deletions so that open() no longer counts windows that closeViews or
    // closeAllBound closed.
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST(ToolWindowRouter, FindOrCreateByKindAndPair)
{
    RouterFixture f;
    const TDevicePair a = makePair("A");
    const TDevicePair b = makePair("B");

    bool created = false;
    QMdiSubWindow *first = f.router.findOrCreate(ToolWindowKind::GaData, f.ctx(a), &created);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(created);
    // Minimising first lets the next findOrCreate show that it restores the window as well as
    // returning it.
    first->showMinimized();
    EXPECT_EQ(f.router.findOrCreate(ToolWindowKind::GaData, f.ctx(a), &created), first);
    EXPECT_FALSE(created);
    EXPECT_FALSE(first->isMinimized()) << "shown again at its normal size";
    EXPECT_EQ(f.area.activeSubWindow(), first);

    // Another pair, and another kind of the same pair, get windows of their own.
    QMdiSubWindow *second = f.router.findOrCreate(ToolWindowKind::GaData, f.ctx(b), &created);
    EXPECT_TRUE(created);
    EXPECT_NE(second, first);
    EXPECT_NE(f.router.findOrCreate(ToolWindowKind::History, f.ctx(a), &created), first);
    // Three factory calls: a with GaData, b with GaData and a with History; the repeated a with
    // GaData reused the first window.
    EXPECT_EQ(f.created, 3);

    // A pair with equal contents but other records is another detector.
    TDevicePair lookalike{std::make_shared<TTypeDevaseStructure>(*a.dev),
                          std::make_shared<TDeviseParam>(*a.adapter)};
    // Copies of a's record and adapter hold equal contents in new objects, and find still returns
    // nullptr, so pairs match by their objects, not by their values.
    EXPECT_EQ(f.router.find({ToolWindowKind::GaData}, lookalike), nullptr);

    // An unregistered kind opens nothing. Which windows registered themselves in this program
    // depends on what the linker took from the libraries (a unity batch comes whole), so the kind
    // is unregistered for the check and comes back after it.
    std::optional<ToolWindowType> prog;
    // The Prog type is kept if a linked library registered it, so it can be registered again after
    // the check.
    if (const ToolWindowType *type = ToolWindowRegistry::instance().find(ToolWindowKind::Prog))
        prog = *type;
    ToolWindowRegistry::instance().unregisterKind(ToolWindowKind::Prog);
    EXPECT_EQ(f.router.create(ToolWindowKind::Prog, f.ctx(a)), nullptr);
    if (prog)
        ToolWindowRegistry::instance().registerKind(ToolWindowKind::Prog, *prog);
}

TEST(ToolWindowRouter, ViewsOfOnePairCloseAndBoundWindowsCloseOnRebuild)
{
    RouterFixture f;
    const TDevicePair a = makePair("A");
    const TDevicePair b = makePair("B");
    f.router.create(ToolWindowKind::GaData, f.ctx(a));
    f.router.create(ToolWindowKind::History, f.ctx(a));
    f.router.create(ToolWindowKind::Scaner, f.ctx(a));
    f.router.create(ToolWindowKind::GaData, f.ctx(b));
    f.router.create(ToolWindowKind::Scaner, f.ctx(TDevicePair{})); // unbound
    TDevicePair viewer{std::make_shared<TTypeDevaseStructure>(), nullptr};
    f.router.create(ToolWindowKind::History, f.ctx(viewer)); // a viewer of archive files
    // Six windows: three of a, one of b, a scanner with an empty pair and an archive viewer whose
    // pair has a record but no adapter.
    ASSERT_EQ(f.open(), 6);

    // Only a's GaData and History are expected to close, taking six windows to four while a's
    // Scaner stays.
    f.router.closeViews(a);
    f.flush();
    EXPECT_EQ(f.open(), 4) << "the scanner of A and the views of B stay";
    EXPECT_NE(f.router.find({ToolWindowKind::Scaner}, a), nullptr);
    EXPECT_NE(f.router.find({ToolWindowKind::GaData}, b), nullptr);

    // The expected survivors are the scanner with the empty pair and the adapterless viewer; a's
    // scanner and b's GaData close.
    f.router.closeAllBound();
    f.flush();
    EXPECT_EQ(f.open(), 2) << "only the unbound scanner and the file viewer stay";
    EXPECT_EQ(f.router.find({ToolWindowKind::Scaner}, a), nullptr);
    EXPECT_NE(f.router.find({ToolWindowKind::Scaner}, TDevicePair{}), nullptr);
}

TEST(ToolWindowRouter, AToolWindowClosesItsSubwindowOnly)
{
    QWidget mainWindow;
    auto *area = new QMdiArea(&mainWindow);
    mainWindow.resize(600, 400);
    area->resize(600, 400);
    mainWindow.show();
    auto *content = new FakeTool;
    auto *inner = new QWidget(content);
    QPointer<QMdiSubWindow> sub = area->addSubWindow(content);
    // With this attribute the close ends in a deferred delete, which the QPointer shows as null
    // after the posted events are sent.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    // inner is a child of the content widget, and subWindowOf is expected to reach the subwindow
    // from it and to return nullptr for the top-level main window.
    EXPECT_EQ(subWindowOf(inner), sub.data());
    EXPECT_EQ(contentOf(sub), content);
    EXPECT_EQ(subWindowOf(&mainWindow), nullptr);

    // Closing the tool must close only its subwindow, so the main window is expected to stay
    // visible.
    closeToolWindow(content);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(mainWindow.isVisible());
}

#include "test_tool_routing.moc"
