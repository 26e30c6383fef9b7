/*
 * Tests for the console window and its log switches. LogSwitches calls made from the menu set the
 * global log's switches, and these decide which messages reach DLog at all. Lines logged while no
 * console is open wait in DLog. A console's Timer1Timer drains them into RichEdit1 in order, each
 * with its colour, and leaves DLog empty. LogFixture gives each test its own DLog, and shownLines
 * and colourOfLine read the text edit's blocks back.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "app/console_window.h"
#include "link/exchange_log.h"

namespace {

// The exchange log for one test.
struct LogFixture
{
    // A fresh global log per test, destroyed when the fixture ends so that no line carries over
    // into the next test.
    LogFixture() { DLog = std::make_unique<TDebugLog>(); }
    ~LogFixture() { DLog.reset(); }

    // A command message of the given type with a fixed eight-byte buffer; the tests check only the
    // "Command №" number it shows.
    static TListInterfaseCommand command(uint8_t type)
    {
        TListInterfaseCommand c;
        c.TypeCommand = type;
        c.buff = {1, 3, 0, 0, 0, 8, 0x44, 0x0C};
        return c;
    }
};

QStringList shownLines(const TfnLog &console)
{
    QStringList lines;
    const QTextDocument *doc = console.RichEdit1->document();
    // A document always holds one block, so without this check an empty console would count as one
    // blank line.
    if (doc->isEmpty())
        return lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

QColor colourOfLine(const TfnLog &console, int line)
{
    const QTextBlock b = console.RichEdit1->document()->findBlockByNumber(line);
    // The colour of the block's first fragment, that is, of the start of the line.
    return b.begin().fragment().charFormat().foreground().color();
}

} // namespace

TEST(LogSwitches, MenuItemsSetTheSwitches)
{
    LogFixture log;
    LogSwitches switches(DLog.get());
    EXPECT_FALSE(DLog->IsGlobal());

    switches.consolePlus();
    // Calling it a second time must leave the switches on, not flip them back off.
    switches.consolePlus();
    EXPECT_TRUE(DLog->IsGlobal());
    EXPECT_TRUE(switches.commands()) << "set, not toggled";
    EXPECT_TRUE(switches.commandDumps());

    // Clearing "Комманды" silences every line, dumps included.
    switches.setCommands(false);
    EXPECT_TRUE(DLog->IsGlobal());
    EXPECT_TRUE(switches.commandDumps());
    DLog->AddMessageCommand(LogFixture::command(3));
    DLog->AddMessageErrorRead(1, 2, 3);
    // Neither the command nor the read error was queued while commands were off.
    EXPECT_EQ(DLog->count(), 0u);

    switches.setCommands(true);
    switches.setCommandDumps(false);
    DLog->AddMessageCommand(LogFixture::command(3));
    EXPECT_EQ(DLog->count(), 1u) << "the command line without its dump";
}

TEST(Console, DrainsWaitingLinesInOrderWithTheirColours)
{
    LogFixture log;
    LogSwitches(DLog.get()).setCommands(true);
    // Lines logged while the console is closed wait for it.
    DLog->AddMessageCommand(LogFixture::command(3));
    DLog->AddMessageErrorRead(4, 5, 6);
    DLog->AddMessageCommand(LogFixture::command(2));

    TfnLog console;
    EXPECT_EQ(console.windowTitle(), QStringLiteral("Консоль"));
    EXPECT_TRUE(console.RichEdit1->isReadOnly());
    EXPECT_EQ(console.Timer1->interval(), 1000);
    console.Timer1Timer();
    const QStringList lines = shownLines(console);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Command №3")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("crc:4 er:5 ew:6")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Command №2")));
    EXPECT_EQ(colourOfLine(console, 0), QColor(Qt::black));
    EXPECT_EQ(colourOfLine(console, 1), QColor(Qt::red));
    EXPECT_EQ(colourOfLine(console, 2), QColor(Qt::red));
    // The drain takes every waiting line out of the log.
    EXPECT_EQ(DLog->count(), 0u);

    // An empty drain adds no blank line.
    console.Timer1Timer();
    EXPECT_EQ(shownLines(console).size(), 4);
}

TEST(Console, NothingIsLostBetweenTwoConsoles)
{
    LogFixture log;
    LogSwitches(DLog.get()).setCommands(true);
    {
        TfnLog first;
        DLog->AddMessageCommand(LogFixture::command(5));
        first.Timer1Timer();
        EXPECT_EQ(shownLines(first).size(), 1);
    }
    // Logged with no console open, these wait in DLog until the second console drains them.
    DLog->AddMessageCommand(LogFixture::command(6));
    DLog->AddMessageCommand(LogFixture::command(7));
    TfnLog second;
    second.Timer1Timer();
    const QStringList lines = shownLines(second);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Command №6")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Command №7")));
}
