// What every tool window gets from its base: a caption that names its detector keeps naming it
// when the detector is renamed, and the window hears of every change of its detector's record.
#include <gtest/gtest.h>

#include "tests/support/fake_detector_link.h"
#include "ui/tool_window_base.h"

namespace {

class Window : public ToolWindowBase
{
public:
    using ToolWindowBase::setCaptionWithName;
    using ToolWindowBase::ToolWindowBase;
    std::vector<uint32_t> heard;

protected:
    void pairRecordChanged(uint32_t groups) override { heard.push_back(groups); }
};

TDevicePair newPair()
{
    return {std::make_shared<TTypeDevaseStructure>(), std::make_shared<TDeviseParam>()};
}

class ToolWindowBaseTest : public ::testing::Test
{
protected:
    testsupport::FakeDetectorLink link;
    TDevicePair mine = newPair(), other = newPair();

    void SetUp() override
    {
        link.entries.push_back({mine, QStringLiteral("СЕЛВОР-17Т5 №210123")});
        link.entries.push_back({other, QStringLiteral("СЕЛВОР-17Т5 №210124")});
    }

    ToolWindowContext ctx()
    {
        ToolWindowContext c;
        c.pair = mine;
        c.link = &link;
        return c;
    }

    void rename(const TDevicePair &pair, const QString &name, uint32_t groups)
    {
        link.entry(pair)->name = name;
        link.tellChanged(pair, groups);
    }
};

} // namespace

// Windows put the name at the end of their captions, after a text of their own or alone; a
// caption without the name is left as the window set it.
TEST_F(ToolWindowBaseTest, ACaptionThatEndsWithTheNameFollowsARename)
{
    const QString oldName = QStringLiteral("СЕЛВОР-17Т5 №210123");
    const QString newName = QStringLiteral("СЕЛВОР-17Т5-02 №210456");
    struct Case
    {
        const char *what;
        QString caption;
        QString renamed;
    } cases[] = {
        {"the name alone", oldName, newName},
        {"after a text", QStringLiteral("Архив   ") + oldName,
         QStringLiteral("Архив   ") + newName},
        {"no name", QStringLiteral("Заводские настройки"), QStringLiteral("Заводские настройки")},
        {"the name inside, not at the end", oldName + QStringLiteral(" (2)"),
         oldName + QStringLiteral(" (2)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        link.entry(mine)->name = oldName;
        Window w(ctx(), QSize(200, 100));
        w.setWindowTitle(c.caption);
        rename(mine, newName, RG_System | RG_Name);
        EXPECT_EQ(w.windowTitle(), c.renamed);
        // Renamed again, the caption follows from the new name.
        rename(mine, oldName, RG_System | RG_Name);
        EXPECT_EQ(w.windowTitle(), c.caption);
    }
}

// A window that says where its text ends gets the name after it even when the detector had no
// name when the caption was set (a detector whose model the first family does not know).
TEST_F(ToolWindowBaseTest, ACaptionWithAnEmptyNameGetsTheNameWhenItComes)
{
    link.entry(mine)->name.clear();
    Window w(ctx(), QSize(200, 100));
    w.setCaptionWithName(QStringLiteral("Синхронизация г/а "), QString());
    rename(mine, QStringLiteral("СЕЛВОР-17Т5.4-25 №210457"), RG_System | RG_Name);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Синхронизация г/а СЕЛВОР-17Т5.4-25 №210457"));

    // A caption the window set anew on its own is left to it.
    w.setWindowTitle(QStringLiteral("Синхронизация г/а"));
    rename(mine, QStringLiteral("СЕЛВОР-17Т5.4-25 №210458"), RG_System | RG_Name);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Синхронизация г/а"));

    // Without it, an empty name is not looked for at the end of a caption.
    link.entry(mine)->name.clear();
    Window other(ctx(), QSize(200, 100));
    other.setWindowTitle(QStringLiteral("Заводские настройки"));
    rename(mine, QStringLiteral("СЕЛВОР-17Т5.4-25 №210459"), RG_System | RG_Name);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("Заводские настройки"));
}

TEST_F(ToolWindowBaseTest, OnlyItsOwnDetectorsChangesReachAWindow)
{
    Window w(ctx(), QSize(200, 100));
    w.setWindowTitle(QStringLiteral("Архив   СЕЛВОР-17Т5 №210123"));
    rename(other, QStringLiteral("СЕЛВОР-17Т5-02 №210124"), RG_System | RG_Name);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Архив   СЕЛВОР-17Т5 №210123"));
    EXPECT_TRUE(w.heard.empty());

    link.tellChanged(mine, recordGroupOfCell(2));
    EXPECT_EQ(w.heard, std::vector<uint32_t>{recordGroupOfCell(2)});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Архив   СЕЛВОР-17Т5 №210123"));

    // A window without a detector hears nothing.
    ToolWindowContext unbound = ctx();
    unbound.pair = {};
    Window viewer(unbound, QSize(200, 100));
    link.tellChanged(mine, RG_All);
    EXPECT_TRUE(viewer.heard.empty());
}
