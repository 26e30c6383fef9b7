/*
 * Tests for fitting a sub-window into its work area, for the scrolling page wrapper and for
 * ElidedLabel. Each fit case builds a fresh Area, lets fitIntoWorkArea move or shrink the one
 * window by the chosen AreaFit mode, and compares the geometry it ends with. The label tests set
 * text through setLabelText, resize the label and read back the shown text, tool tip and shown
 * font. The last test checks that setLabelText leaves a plain QLabel's text as given.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "ui/designed_font.h"
#include "ui/elided_label.h"
#include "ui/work_area_fit.h"
#include "ui/write_failure.h"

namespace {

// A work area of 1000x600 with one window in it, which cannot be smaller than `least`.
struct Area
{
    // Owns the area, and through it the sub-window made in the constructor.
    QMdiArea area;
    QMdiSubWindow *sub = nullptr;

    // `geometry` is set last, after the window is shown, so the fit under test starts from exactly
    // the case's rectangle.
    Area(QRect geometry, QSize least)
    {
        area.resize(1000, 600);
        // With both bars off the viewport keeps the whole 1000x600, which is the rectangle the fit
        // and the containment check work against.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.show();
        sub = area.addSubWindow(new QWidget);
        // The least size is set on the sub-window itself, so the fit has to respect it when it
        // shrinks.
        sub->setMinimumSize(least);
        sub->show();
        // Pending show events are handled first, so the area does not place the window again after
        // the case's geometry is set.
        QCoreApplication::processEvents();
        sub->setGeometry(geometry);
    }
};

// One fit case: the mode, the starting rectangle, the window's least size and the rectangle
// expected after the fit.
struct FitCase
{
    const char *what;
    AreaFit fit;
    QRect before;
    QSize least;
    QRect after;
};

// Worked numbers: at x 800 a 400-wide window ends at 1200, so MoveFirst brings it to 1000-400 =
// 600. A height of 900 exceeds 600, giving top 0 and height 600. With ShrinkFirst, 150+500 = 650
// loses 50 of height and keeps its top. At top 550 only 50 would be left, below the least 300, so
// the height stays 300 and the window moves up to 600-300 = 300.
const FitCase C_Fits[] = {
    {"inside already", AreaFit::MoveFirst, {10, 10, 400, 300}, {100, 100}, {10, 10, 400, 300}},
    {"off the right is moved in",
     AreaFit::MoveFirst,
     {800, 10, 400, 300},
     {100, 100},
     {600, 10, 400, 300}},
    {"above the area is moved down",
     AreaFit::MoveFirst,
     {10, -50, 400, 300},
     {100, 100},
     {10, 0, 400, 300}},
    {"taller than the area is shrunk to it",
     AreaFit::MoveFirst,
     {10, 100, 400, 900},
     {100, 100},
     {10, 0, 400, 600}},
    {"a cascaded window gives up size, not its place",
     AreaFit::ShrinkFirst,
     {200, 150, 400, 500},
     {100, 100},
     {200, 150, 400, 450}},
    {"a cascaded window too low for its least size is moved",
     AreaFit::ShrinkFirst,
     {200, 550, 400, 500},
     {100, 300},
     {200, 300, 400, 300}},
};

TEST(WorkAreaFit, WindowsEndInsideTheAreaAndNeverBelowTheirLeastSize)
{
    for (const FitCase &c : C_Fits) {
        SCOPED_TRACE(c.what);
        Area a(c.before, c.least);
        fitIntoWorkArea(a.sub, c.fit);
        EXPECT_EQ(a.sub->geometry(), c.after);
        // Besides the exact rectangle, every fitted window must lie wholly within the visible
        // viewport.
        EXPECT_TRUE(a.area.viewport()->rect().contains(a.sub->geometry()));
    }
}

// The least height of 800 is more than the area's 600, so no fit can keep the window inside.
TEST(WorkAreaFit, AWindowLargerThanItsLeastSizeAllowsStaysOutsideRatherThanCutItsControls)
{
    Area a({0, 0, 400, 400}, {100, 800});
    fitIntoWorkArea(a.sub);
    // Only the top is checked against the area: the window's bottom is allowed past it.
    EXPECT_EQ(a.sub->geometry().top(), 0) << "its title bar stays in reach";
    EXPECT_GE(a.sub->height(), 800);
}

// A content 900 high inside the page must not make the page ask for that height.
TEST(WorkAreaFit, AScrollingPageAsksForItsContentsWidthButLittleHeight)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *tall = new QWidget;
    tall->setMinimumSize(300, 900);
    layout->addWidget(tall);
    // The test owns the returned page and frees it at the end.
    std::unique_ptr<QScrollArea> page(scrollingPage(content));
    EXPECT_GE(page->minimumSizeHint().width(), content->minimumSizeHint().width())
        << "nothing hides behind the scroll bar";
    // Far below the content's 900: the rest is reached by scrolling.
    EXPECT_LT(page->minimumSizeHint().height(), 200);
    EXPECT_EQ(page->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ElidedLabel, ALongTextIsShortenedWithTheWholeOfItAsAToolTip)
{
    // Long enough to need cutting at a width of 120.
    const QString name = QStringLiteral("backup/007C0012AB35_210124_05032021_20241215_175601.bk");
    ElidedLabel label(Qt::ElideMiddle);
    label.setFont(designedFont());
    label.resize(120, 20);
    label.show();
    setLabelText(&label, name);
    EXPECT_EQ(label.fullText(), name);
    // 0x2026 is the horizontal ellipsis that marks where the middle was cut.
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("backup")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(".bk")));
    EXPECT_EQ(label.toolTip(), name);
    // The shortened text must fit the label's contents width in its own font.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width());

    // Given room, it shows the whole name and needs no tool tip.
    label.resize(label.sizeHint().width() + 10, 20);
    // The extra 10 pixels leave room for the whole name, so it is shown unshortened.
    EXPECT_EQ(label.text(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());

    // An empty text clears both text and tool tip, including a tool tip left over earlier.
    setLabelText(&label, QString());
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// A wrapping label shows a text its lines hold as it stands, with no tool tip, in a smaller font
// (to three fifths of its own) where only that makes it fit; a longer one shows the lines it
// holds, each within its width, the last cut short, and the whole text as tool tip.
TEST(ElidedLabel, AWrappingLabelShortensOnlyWhatItsLinesCannotHold)
{
    // The busy message serves as the long text, converted from its UTF-8 constant.
    const QString busy = QString::fromUtf8(C_Msg_DetectorBusy);
    ElidedLabel label(Qt::ElideRight);
    label.setFont(designedFont());
    label.setWrapping(true);
    label.show();
    const QFontMetrics fm = label.fontMetrics();
    // Line spacing and full width in the designed font; the cases are sized from them.
    const int line = fm.lineSpacing();
    const int wide = fm.horizontalAdvance(busy);
    struct Case
    {
        const char *what;
        int width;
        int lines; // that its height holds
        bool whole;
        bool smaller; // shown in a smaller font
    };
    // E.g. "one line of nine tenths": the text does not fit 0.9 of its width in one line, so a
    // smaller font shows it whole. "Two lines of two thirds" offer 4/3 of the width in all and fit
    // at full size. A half or a sixth of the width cannot hold it even in the smallest font.
    const Case cases[] = {
        {"one line wide enough", wide + 10, 1, true, false},
        {"two lines of two thirds", wide * 2 / 3, 2, true, false},
        {"one line of nine tenths", wide * 9 / 10, 1, true, true},
        {"one line of two thirds", wide * 2 / 3, 1, true, true},
        {"one line of a half", wide / 2, 1, false, true},
        {"two lines of a sixth", wide / 6, 2, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels beyond the whole lines, so the height holds exactly `lines` lines and no part
        // of another.
        label.resize(c.width, c.lines * line + 2);
        setLabelText(&label, busy);
        const QRect room = label.contentsRect();
        const QFontMetrics shownFm(label.shownFont());
        EXPECT_EQ(label.shownFont().pixelSize() < designedFont().pixelSize(), c.smaller);
        // The font never drops below three fifths of the designed one: a designed size of 15 gives
        // at least 9.
        EXPECT_GE(label.shownFont().pixelSize() * 5, designedFont().pixelSize() * 3);
        if (c.whole) {
            EXPECT_EQ(label.text().toStdString(), busy.toStdString());
            EXPECT_TRUE(label.toolTip().isEmpty());
            // The whole text wrapped at the contents width must fit the contents height in the
            // shown font.
            EXPECT_LE(shownFm.boundingRect(QRect(0, 0, room.width(), 10000),
                                           int(label.alignment()) | Qt::TextWordWrap, busy)
                          .height(),
                      room.height());
            continue;
        }
        EXPECT_EQ(label.toolTip(), busy);
        const QStringList shown = label.text().split(QLatin1Char('\n'));
        // As many lines as its height holds in the font it is shown in.
        EXPECT_EQ(shown.size(), std::max(1, room.height() / shownFm.lineSpacing()));
        for (const QString &l : shown)
            EXPECT_LE(shownFm.horizontalAdvance(l), room.width()) << l.toStdString();
        ASSERT_TRUE(shown.back().endsWith(QChar(0x2026)));
        // The lines joined by spaces, minus the trailing ellipsis, must begin the message: the
        // text is only broken at word gaps and cut at its end.
        QString start = shown.join(QLatin1Char(' '));
        start.chop(1);
        EXPECT_TRUE(busy.startsWith(start)) << start.toStdString();
    }
    // The layout gives it its room: it asks for one line, not for the whole text's height.
    EXPECT_FALSE(label.hasHeightForWidth());
    EXPECT_LE(label.minimumSizeHint().height(), line + 2);
    EXPECT_LE(label.sizeHint().height(), line + 2);
}

// Only 20 pixels wide, the QLabel still keeps the whole sentence: setLabelText shortens nothing in
// it.
TEST(ElidedLabel, APlainLabelTakesTheTextAsItStands)
{
    QLabel label;
    label.resize(20, 20);
    setLabelText(&label, QStringLiteral("Корректировка закончена успешно."));
    EXPECT_EQ(label.text(), QStringLiteral("Корректировка закончена успешно."));
}

} // namespace
