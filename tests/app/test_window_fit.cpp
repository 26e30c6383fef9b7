// Every tool window on a 1366x768 laptop screen: opened in the work area of the maximised main
// window (between tool bar and status bar) on two simulated detectors, each window must lie inside
// the area, every visible control inside its window, and every text whole (or elided with the
// whole text as a tool tip); the same after "Расположить окна каскадом".

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>

#include "app/device_connect_model.h"
#include "app/device_connect_window.h"
#include "app/main_window.h"
#include "app/program_settings.h"
#include "app/usb_search_window.h"
#include "archive/archive_settings_dialog.h"
#include "archive/archive_window.h"
#include "archive/data_sheet_window.h"
#include "archive/legend_panel_group.h"
#include "platform/ini_file.h"
#include "settings/change_password_dialog.h"
#include "settings/characteristic_picker_window.h"
#include "settings/sensor_installation_window.h"
#include "sim/demo_detectors.h"
#include "tests/app/test_device_connect_fixture.h"

namespace {

using connection_test::waitUntil;

constexpr QSize C_Screen(1366, 768);

// Which detector a window is opened for.
enum class Bind
{
    None,  // no pair (single instances, a viewer of archive files, an unbound scanner)
    First, // the first simulated detector
};

struct WindowRow
{
    const char *name;
    ToolWindowKind kind;
    Bind bind;
};

// Every registered kind, and the two that also open without a detector. The adapter search and
// the synchronisation windows are opened by connecting, as a user does, before these.
const WindowRow C_Windows[] = {
    {"archive", ToolWindowKind::History, Bind::First},
    {"archive viewer", ToolWindowKind::History, Bind::None},
    {"data sheet", ToolWindowKind::GaData, Bind::First},
    {"settings", ToolWindowKind::Setting, Bind::First},
    {"temperature correction", ToolWindowKind::FeatureCorrect, Bind::First},
    {"firmware", ToolWindowKind::Prog, Bind::First},
    {"scanner", ToolWindowKind::Scaner, Bind::First},
    {"unbound scanner", ToolWindowKind::Scaner, Bind::None},
    {"board check", ToolWindowKind::TestPSB, Bind::First},
    {"factory setup", ToolWindowKind::SettingDevice, Bind::First},
    {"backup", ToolWindowKind::Programm, Bind::First},
    {"console", ToolWindowKind::Log, Bind::None},
    {"about box", ToolWindowKind::About, Bind::None},
    {"characteristic editor", ToolWindowKind::EditFeatures, Bind::None},
    {"gas-mixture correction", ToolWindowKind::CorretGas, Bind::None},
};

const WindowRow C_DataSheetRow = {"data sheet after synchronisation", ToolWindowKind::GaData,
                                  Bind::First};

QString shownText(QString text)
{
    // "&&" shows one ampersand, a single one marks the mnemonic and is not drawn.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int widest(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// A text shortened on purpose, with the whole of it at hand.
bool elidedWithTip(const QWidget *w, const QString &text)
{
    return text.contains(QChar(0x2026)) && !w->toolTip().isEmpty();
}

// Why a control does not show its whole text; empty when it does.
QString textProblem(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    QStyle *style = w->style();
    auto tooNarrow = [&](const QString &text, int need, int room) -> QString {
        if (text.isEmpty() || need <= room || elidedWithTip(w, text))
            return {};
        return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(need).arg(room);
    };
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull())
            return {};
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        if (label->wordWrap()) {
            const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                               Qt::TextWordWrap | label->alignment(), text);
            if (need.height() > room.height() + 2 && !elidedWithTip(w, text))
                return QStringLiteral("\"%1\" needs %2 px of height, has %3")
                    .arg(text)
                    .arg(need.height())
                    .arg(room.height());
            return {};
        }
        if (QString p = tooNarrow(text, widest(fm, text), room.width()); !p.isEmpty())
            return p;
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        const int height = lines * fm.height();
        if (height > room.height() + 3 && !elidedWithTip(w, text))
            return QStringLiteral("\"%1\" needs %2 px of height, has %3")
                .arg(text)
                .arg(height)
                .arg(room.height());
        return {};
    }
    const bool box = qobject_cast<QCheckBox *>(w) != nullptr;
    if (box || qobject_cast<QRadioButton *>(w)) {
        auto *button = static_cast<QAbstractButton *>(w);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const QRect room = style->subElementRect(
            box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
        const QString text = shownText(button->text());
        return tooNarrow(text, widest(fm, text), room.width());
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        if (button->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        const QString text = shownText(button->text());
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return tooNarrow(text, widest(fm, text) + icon, room.width());
    }
    if (auto *tool = qobject_cast<QToolButton *>(w)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return {};
        const QString text = shownText(tool->text());
        const bool beside = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
        const int icon = beside && !tool->icon().isNull() ? tool->iconSize().width() + 4 : 0;
        return tooNarrow(text, widest(fm, text) + icon, tool->width() - 6);
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        const QRect room =
            style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        return tooNarrow(combo->currentText(), fm.horizontalAdvance(combo->currentText()),
                         room.width());
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        const int frame = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins m = edit->textMargins();
        const int room = edit->width() - 2 * frame - 4 - m.left() - m.right();
        return tooNarrow(edit->displayText(), fm.horizontalAdvance(edit->displayText()), room);
    }
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        const QString text = shownText(group->title());
        return tooNarrow(text, fm.horizontalAdvance(text) + 12, group->width());
    }
    return {};
}

QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

// A control that sits in an item view, a tab bar or a scroll bar belongs to that control.
bool partOfAnother(QWidget *w, QWidget *top)
{
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView *>(p) || qobject_cast<QTabBar *>(p) ||
            qobject_cast<QScrollBar *>(p) || qobject_cast<QComboBox *>(p))
            return true;
    return false;
}

bool checked(QWidget *w)
{
    return qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
           qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QGroupBox *>(w);
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Why a control cannot be seen whole inside `top`; empty when it can. A scroll area's content may
// be larger than its viewport: what lies in it is reached by scrolling.
QString placeProblem(QWidget *w, QWidget *top)
{
    QRect r = w->rect();
    for (QWidget *c = w; c != top; c = c->parentWidget()) {
        QWidget *p = c->parentWidget();
        r.translate(c->pos());
        auto *area =
            p->parentWidget() ? qobject_cast<QAbstractScrollArea *>(p->parentWidget()) : nullptr;
        if (area && area->viewport() == p) {
            // What lies beyond the viewport along an axis that cannot scroll is cut off.
            const QRect at = r; // in the viewport, scrolled as it stands
            const bool cutSideways = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                     (at.left() < 0 || at.right() >= p->width());
            const bool cutDown = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                 (at.top() < 0 || at.bottom() >= p->height());
            if (cutSideways || cutDown)
                return QStringLiteral("at %1 is cut off by %2, which cannot scroll there (%3x%4)")
                    .arg(rectText(at), describe(area))
                    .arg(p->width())
                    .arg(p->height());
            r = p->rect();
            continue;
        }
        if (!p->rect().contains(r))
            return QStringLiteral("at %1,%2 %3x%4 sticks out of %5 (%6x%7)")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(describe(p))
                .arg(p->width())
                .arg(p->height());
    }
    return {};
}

// Why a control does not look like what it does; empty when it does. A button is framed at rest
// or shows a picture; its text is drawn from its own font, not from whatever font a machine
// happens to have for an emoji; a bar with nothing to do is empty, not busy.
QString lookProblem(QWidget *w)
{
    auto *tool = qobject_cast<QToolButton *>(w);
    auto *push = qobject_cast<QPushButton *>(w);
    // A frameless button that fills a framed panel of its own has that panel's frame.
    auto *frame = qobject_cast<QFrame *>(w->parentWidget());
    const bool framed = frame && frame->frameShape() != QFrame::NoFrame &&
                        frame->width() - w->width() <= 8 && frame->height() - w->height() <= 8;
    if (((tool && tool->autoRaise()) || (push && push->isFlat())) && !framed &&
        static_cast<QAbstractButton *>(w)->icon().isNull())
        return QStringLiteral("\"%1\" is a button without a frame or a picture")
            .arg(static_cast<QAbstractButton *>(w)->text());
    if (auto *bar = qobject_cast<QProgressBar *>(w); bar && bar->minimum() == bar->maximum())
        return QStringLiteral("progress bar is busy (range %1..%2) with nothing running")
            .arg(bar->minimum())
            .arg(bar->maximum());
    const QString text = textOf(w);
    if (auto *tb = qobject_cast<QToolButton *>(w);
        tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly && !tb->icon().isNull())
        return {}; // the text is only its name
    const QRawFont font = QRawFont::fromFont(w->font());
    for (const uint c : text.toUcs4())
        if (c > ' ' && !font.supportsCharacter(c))
            return QStringLiteral("\"%1\" draws U+%2, which its font %3 does not have")
                .arg(text)
                .arg(c, 4, 16, QLatin1Char('0'))
                .arg(QFontInfo(w->font()).family());
    return {};
}

QStringList controlProblems(QWidget *top)
{
    QStringList out;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (!w->isVisible() || partOfAnother(w, top))
            continue;
        if (QString p = lookProblem(w); !p.isEmpty())
            out << describe(w) + QStringLiteral(" ") + p;
        if (!checked(w))
            continue;
        if (QString p = placeProblem(w, top); !p.isEmpty())
            out << describe(w) + QStringLiteral(" ") + p;
        if (QString p = textProblem(w); !p.isEmpty())
            out << describe(w) + QStringLiteral(" ") + p;
    }
    return out;
}

// The problems of a window on every page of its tabs, each page shown in turn, with every legend
// panel opened.
QStringList windowProblems(QWidget *window)
{
    std::vector<CategoryPanel *> closed;
    for (CategoryPanel *panel : window->findChildren<CategoryPanel *>())
        if (panel->isCollapsed()) {
            panel->setCollapsed(false);
            closed.push_back(panel);
        }
    QCoreApplication::processEvents();
    QStringList out = controlProblems(window);
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        if (bar->isVisible() && bar->orientation() == Qt::Horizontal &&
            qobject_cast<CategoryPanelGroup *>(bar->parentWidget()->parentWidget()))
            out << QStringLiteral("the legend scrolls sideways");
    for (CategoryPanel *panel : closed)
        panel->setCollapsed(true);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == was || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            for (const QString &p : controlProblems(tabs->widget(i)))
                out << tabs->tabText(i) + QStringLiteral(": ") + p;
        }
        tabs->setCurrentIndex(was);
    }
    out.removeDuplicates();
    return out;
}

QStringList subWindowProblems(QMdiSubWindow *sub, const QRect &area)
{
    QStringList out;
    if (!area.contains(sub->geometry()))
        out << QStringLiteral("window at %1 leaves the work area %2")
                   .arg(rectText(sub->geometry()), rectText(area));
    if (QWidget *content = contentOf(sub); content != sub)
        for (const QString &p : windowProblems(content))
            out << p;
    return out;
}

// The program maximised on a 1366x768 screen, with two simulated detectors connected and
// synchronised.
class WindowFit : public connection_test::LinkFixture
{
protected:
    QTemporaryDir home;
    std::unique_ptr<TMainForm> form;

    void SetUp() override
    {
        LinkFixture::SetUp();
        ::setenv("SELVOR_HOME", home.path().toLocal8Bit().constData(), 1);
        LoadProgramSettings();
        sim::applyPreset(bus->addDetector("A1").detector(), *sim::findPreset("four-gas"));
        sim::applyPreset(bus->addDetector("B2").detector(), *sim::findPreset("infrared"));
        form = std::make_unique<TMainForm>();
        form->setGeometry(QRect(QPoint(0, 0), C_Screen));
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        closeAll();
        form.reset();
        ::unsetenv("SELVOR_HOME");
        LoadProgramSettings();
        LinkFixture::TearDown();
    }

    void closeAll()
    {
        form->MdiArea->closeAllSubWindows();
        connection_test::flushDeletes();
    }

    QRect area() const { return form->MdiArea->viewport()->rect(); }

    ToolWindowContext context(Bind bind)
    {
        ToolWindowContext ctx;
        if (bind == Bind::First)
            ctx.pair = pairAt(0);
        ctx.mainWindow = form.get();
        ctx.link = &deviceListLink();
        return ctx;
    }

    // Lets the window's first batch run out and its timers show what it read.
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
            for (QMdiSubWindow *sub : form->MdiArea->subWindowList())
                for (QTimer *timer : sub->findChildren<QTimer *>())
                    if (timer->isActive())
                        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
            QCoreApplication::processEvents();
        }
    }

    QMdiSubWindow *open(const WindowRow &row)
    {
        if (row.kind == ToolWindowKind::SettingDevice)
            dialogs->expectMessage(QStringLiteral("Чтение г/а закончено"));
        QMdiSubWindow *sub = form->router().create(row.kind, context(row.bind));
        settle();
        // The archive window shows its legend once it has read the detector's archive.
        if (auto *archive = qobject_cast<TfmHistory *>(contentOf(sub));
            archive && row.bind != Bind::None) {
            archive->SpeedButton[0]->click();
            EXPECT_TRUE(waitUntil([&] {
                settle();
                return !archive->model().reading();
            }));
        }
        return sub;
    }
};

// A window of its own (a dialog, the chooser, the picker) must fit the screen.
QStringList floatingProblems(QWidget *window)
{
    QCoreApplication::processEvents();
    QStringList out;
    const QSize frame = window->frameGeometry().size();
    if (frame.width() > C_Screen.width() || frame.height() > C_Screen.height())
        out << QStringLiteral("%1x%2 is larger than the screen")
                   .arg(frame.width())
                   .arg(frame.height());
    out << windowProblems(window);
    return out;
}

TEST_F(WindowFit, TheWorkAreaIsWhatALaptopScreenLeaves)
{
    // The area between tool bar and status bar; the windows below are held to it.
    EXPECT_EQ(area().width(), C_Screen.width());
    EXPECT_EQ(area().height(), C_Screen.height() - form->menuBar()->height() -
                                   form->ToolBar1->height() - form->statusBar()->height());
    EXPECT_LT(area().height(), 650);
}

TEST_F(WindowFit, EveryWindowFitsTheWorkAreaWithItsTextsWhole)
{
    // Connecting as a user does: the adapter search, "Выбрать все", "Подключить"; the
    // synchronisation windows read the detectors and hand over to their data sheets.
    form->ToolButton1->trigger();
    auto *search =
        qobject_cast<TfmUSBDev *>(contentOf(form->singleInstance(ToolWindowKind::USBDev)));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return search->SpeedButton2->isEnabled();
    }));
    for (const QString &p : subWindowProblems(subWindowOf(search), area()))
        ADD_FAILURE() << "adapter search: " << p.toStdString();
    search->SpeedButton2->click();
    search->SpeedButton4->click();
    connection_test::flushDeletes();
    const auto syncs = connection_test::windowsOf<TfmDeviceConnect>(*form);
    ASSERT_EQ(syncs.size(), 2u);
    for (TfmDeviceConnect *sync : syncs)
        for (const QString &p : subWindowProblems(subWindowOf(sync), area()))
            ADD_FAILURE() << "synchronisation: " << p.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return connection_test::windowsOf<Tfm_ga_Data>(*form).size() == 2;
    }));
    ASSERT_FALSE(pairAt(1).dev->nameGA.empty());

    std::vector<std::pair<const WindowRow *, QPointer<QMdiSubWindow>>> opened;
    for (QMdiSubWindow *sub : form->MdiArea->subWindowList())
        opened.emplace_back(&C_DataSheetRow, sub);
    for (const WindowRow &row : C_Windows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ToolWindowRegistry::instance().has(row.kind)) << row.name;
        QMdiSubWindow *sub = open(row);
        ASSERT_NE(sub, nullptr) << row.name;
        for (const QString &p : subWindowProblems(sub, area()))
            ADD_FAILURE() << row.name << ": " << p.toStdString();
        opened.emplace_back(&row, sub);
    }

    form->ToolButton17->trigger();
    QCoreApplication::processEvents();
    for (const auto &[row, sub] : opened) {
        SCOPED_TRACE(row->name);
        ASSERT_FALSE(sub.isNull()) << row->name << " closed by the cascade";
        for (const QString &p : subWindowProblems(sub, area()))
            ADD_FAILURE() << row->name << " after the cascade: " << p.toStdString();
    }

    // The windows that other windows open: the sensor installation in the work area, the rest
    // over the main window.
    auto *install = new TufmSetCell(context(Bind::First));
    install->SetDataDev();
    QMdiSubWindow *installSub = form->MdiArea->addSubWindow(install);
    installSub->setAttribute(Qt::WA_DeleteOnClose);
    installSub->show();
    settle();
    for (const QString &p : subWindowProblems(installSub, area()))
        ADD_FAILURE() << "sensor installation: " << p.toStdString();

    auto *table = new TfmTableHistory(form.get());
    table->setAttribute(Qt::WA_DeleteOnClose);
    table->show();
    for (const QString &p : floatingProblems(table))
        ADD_FAILURE() << "archive table settings: " << p.toStdString();
    table->close();

    auto *password = new TfmChengePassword(form.get());
    password->setAttribute(Qt::WA_DeleteOnClose);
    password->setWindowFlag(Qt::Window);
    password->show();
    for (const QString &p : floatingProblems(password))
        ADD_FAILURE() << "password change: " << p.toStdString();
    password->close();

    form->FormMouseDown(Qt::RightButton);
    ASSERT_NE(form->fmActiveDevace(), nullptr);
    for (const QString &p : floatingProblems(form->fmActiveDevace()))
        ADD_FAILURE() << "detector chooser: " << p.toStdString();
    form->fmActiveDevace()->close();

    TfmListFeatures *picker = TfmListFeatures::SelectListFeatures(
        form.get(), TFeatureList{}, "O2", 1, 0, 0, [](const TPickedFeature &) {}, form.get());
    ASSERT_NE(picker, nullptr);
    for (const QString &p : floatingProblems(picker))
        ADD_FAILURE() << "characteristic picker: " << p.toStdString();
    picker->close();
    connection_test::flushDeletes();
}

TEST_F(WindowFit, EveryToolbarHintFitsTheStatusBar)
{
    for (QAction *action : form->ToolBar1->actions()) {
        if (action->isSeparator())
            continue;
        QStatusTipEvent tip(action->statusTip());
        QCoreApplication::sendEvent(form.get(), &tip);
        ASSERT_EQ(form->statusText(0), action->statusTip());
        const QString p = textProblem(form->StatusPanel[0]);
        EXPECT_TRUE(p.isEmpty()) << p.toStdString();
    }
}

} // namespace
