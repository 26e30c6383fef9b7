/*
 * Builds the exchange log's lines and keeps them in one capped queue that the adapter workers fill
 * and the console drains. Each Add method returns at once unless logging and command lines are
 * both on. Otherwise it builds one event's lines in a local deque (a header, then hex dumps when
 * dumps are on) and hands them to pushAll. pushAll appends them under the mutex and drops the
 * oldest beyond the cap, counting them. TakeLines swaps the queue and that count out under the
 * lock.
 */
#include "link/exchange_log.h"

#include <algorithm>
#include <cstdio>

#include "data/text_format.h"
#include "platform/codepage.h"

std::unique_ptr<TDebugLog> DLog;

namespace {

// The header of command, completion and error lines. The arrow has no place in the code page
// the lines are kept in, so it is stored as '?' like any such character.
std::string header()
{
    return " \u25BA  " + all_GetTimeData();
}

// The text is converted to Windows-1251 before it is cut, so the 127 limit counts bytes of that
// single-byte page, one per character.
TmessageToLog makeLine(const std::string &utf8, uint32_t color, TmessageType kind = Mess_string)
{
    TmessageToLog line;
    line.mess = kind;
    line.name = platform::toCp1251(utf8);
    if (line.name.size() > C_Log_LineLength)
        line.name.resize(C_Log_LineLength);
    line.color = color;
    line.SizeFont = 8;
    return line;
}

void appendDump(std::deque<TmessageToLog> &lines, std::span<const uint8_t> bytes, uint32_t color)
{
    // Each dump line holds at most 32 bytes: for 70 bytes the lines hold 32, 32 and 6. A full line
    // is 12 + 32 × 3 = 108 characters, under the length cap.
    for (std::size_t at = 0; at < bytes.size(); at += C_Log_DumpBytesPerLine) {
        std::string text(12, ' ');
        const std::size_t end = std::min(bytes.size(), at + C_Log_DumpBytesPerLine);
        for (std::size_t i = at; i < end; ++i) {
            char hex[4];
            // Room for two hex digits, a space and the terminator.
            std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
            text += hex;
        }
        lines.push_back(makeLine(text, color, mess_array_byte));
    }
}

} // namespace

QString TmessageToLog::text() const
{
    return QString::fromStdString(platform::fromCp1251(name));
}

TDebugLog::TDebugLog()
{
    // Every flag starts off, so nothing is logged until the user switches it on.
    for (auto &flag : enableArray)
        flag = false;
}

void TDebugLog::AddMessageCommand(const TListInterfaseCommand &command)
{
    if (!commandsOn())
        return;
    std::deque<TmessageToLog> lines;
    lines.push_back(makeLine(header() + "      Command \u2116" +
                                 std::to_string(command.TypeCommand) + " leng -" +
                                 std::to_string(command.BuffLength()) + "byte",
                             clBlack));
    if (enableArray[5])
        appendDump(lines, command.buff, clBlack);
    pushAll(std::move(lines));
}

void TDebugLog::AddMessageReadData(std::span<const uint8_t> bytes)
{
    if (!commandsOn())
        return;
    std::deque<TmessageToLog> lines;
    lines.push_back(makeLine(header() + "      Commanda complite. Data read " +
                                 std::to_string(bytes.size()) + "byte",
                             clNavy));
    if (enableArray[5])
        appendDump(lines, bytes, clNavy);
    pushAll(std::move(lines));
}

void TDebugLog::AddMessageErrorRead(int32_t crcCount, int32_t readCount, int32_t writeCount)
{
    if (!commandsOn())
        return;
    std::deque<TmessageToLog> lines;
    lines.push_back(makeLine(header(), clRed));
    lines.push_back(makeLine("      Commanda eror:crc:" + std::to_string(crcCount) + " er:" +
                                 std::to_string(readCount) + " ew:" + std::to_string(writeCount),
                             clRed));
    pushAll(std::move(lines));
}

void TDebugLog::AddMessageProblem(const std::string &text)
{
    if (!commandsOn())
        return;
    std::deque<TmessageToLog> lines;
    lines.push_back(makeLine(header(), clRed));
    lines.push_back(makeLine("      " + text, clRed));
    pushAll(std::move(lines));
}

// The lines of one event go in together, so lines of two workers never interleave inside it.
void TDebugLog::pushAll(std::deque<TmessageToLog> lines)
{
    std::lock_guard lock(m_mutex);
    for (auto &line : lines)
        m_lines.push_back(std::move(line));
    // With 19999 lines queued, a three-line event drops the two oldest and adds 2 to the count.
    while (m_lines.size() > C_Log_MaxLines) {
        m_lines.pop_front();
        ++m_dropped;
    }
}

std::deque<TmessageToLog> TDebugLog::TakeLines()
{
    std::deque<TmessageToLog> taken;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        // One locked swap empties both the queue and the drop count, so a line pushed meanwhile
        // waits for the next drain and no drop is reported twice.
        taken.swap(m_lines);
        std::swap(dropped, m_dropped);
    }
    // The overflow note is built outside the lock and put first, ahead of the lines that survived.
    if (dropped > 0)
        taken.push_front(makeLine(
            "      Log overflow: " + std::to_string(dropped) + " older lines dropped", clRed));
    return taken;
}

void TDebugLog::MessageToRichEdit(const std::function<void(const TmessageToLog &)> &append)
{
    for (const TmessageToLog &line : TakeLines())
        append(line);
}

std::size_t TDebugLog::count() const
{
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}
