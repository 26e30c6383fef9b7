/*
 * LogSwitches drives the exchange log's flags from the menu, and each of its calls does nothing
 * when there is no log. TfnLog is the console view: once a second it drains the lines waiting in
 * DLog and appends them, each in its own colour and size. The view keeps at most C_MaxShownLines
 * blocks.
 */
#include "app/console_window.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "link/exchange_log.h"

void LogSwitches::consolePlus()
{
    if (!m_log)
        return;
    m_log->EnableGlobal(true);
    m_log->EnableCommand(true);
    m_log->EnableCommandData(true);
}

void LogSwitches::setCommands(bool on)
{
    if (!m_log)
        return;
    // Global logging is switched on first, so a mark set here always takes effect even if logging
    // was off.
    m_log->EnableGlobal(true);
    m_log->EnableCommand(on);
}

void LogSwitches::setCommandDumps(bool on)
{
    if (!m_log)
        return;
    m_log->EnableGlobal(true);
    m_log->EnableCommandData(on);
}

bool LogSwitches::commands() const
{
    // No log reads as the mark being off.
    return m_log && m_log->IsCommand();
}

bool LogSwitches::commandDumps() const
{
    return m_log && m_log->IsCommandData();
}

TfnLog::TfnLog(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(C_Caption_Console);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Past this many blocks the document drops its oldest ones.
    RichEdit1->document()->setMaximumBlockCount(C_MaxShownLines);
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    RichEdit1->setFont(font);
    QPalette pal = RichEdit1->palette();
    // The base takes the window colour, so the view looks like a panel.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    RichEdit1->setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);
    resize(643, 311);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfnLog::Timer1Timer);
    Timer1->start();
}

void TfnLog::Timer1Timer()
{
    ReadAndVriteToERichEdit();
}

void TfnLog::ReadAndVriteToERichEdit()
{
    if (!DLog)
        return;
    // The log hands its lines over under its lock and renders them outside it.
    std::deque<TmessageToLog> lines;
    DLog->MessageToRichEdit([&lines](const TmessageToLog &line) { lines.push_back(line); });
    if (lines.empty())
        return;
    QTextCursor cursor(RichEdit1->document());
    // One edit block for the whole drain keeps the document to a single update.
    cursor.beginEditBlock();
    for (const TmessageToLog &line : lines) {
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setForeground(QColor::fromRgb(line.color));
        // A size of zero or less falls back to 8 points, the view's own font size.
        format.setFontPointSize(line.SizeFont > 0 ? line.SizeFont : 8);
        // The first line goes into the document's existing empty block; every later one opens its
        // own, so the view never starts with a blank line.
        if (!RichEdit1->document()->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(line.text(), format);
    }
    cursor.endEditBlock();
    RichEdit1->moveCursor(QTextCursor::End);
    RichEdit1->ensureCursorVisible();
}
