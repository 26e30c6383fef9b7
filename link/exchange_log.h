#pragma once
// The exchange log (TDebugLog, the global DLog): while the user has switched it on, the adapter
// workers add a line for each command sent, each reply and each failure, and on request dumps of
// the frames; the console drains the lines once a second.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <QString>

#include "link/command_queue.h"

enum TmessageType : uint8_t
{
    Mess_string = 0,
    mess_array_byte = 1,
};

// Line colours as 0xRRGGBB.
constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clNavy = 0x000080;
constexpr uint32_t clRed = 0xFF0000;

struct TmessageToLog
{
    TmessageType mess = Mess_string;
    std::string name; // Windows-1251, at most 127 bytes
    uint32_t color = clBlack;
    int32_t SizeFont = 8;

    // The line as shown.
    QString text() const;
};

constexpr std::size_t C_Log_LineLength = 127;
constexpr std::size_t C_Log_DumpBytesPerLine = 32;
// While the console is closed the lines wait; beyond this many the oldest are dropped.
constexpr std::size_t C_Log_MaxLines = 20000;

class TDebugLog
{
public:
    TDebugLog();

    void EnableGlobal(bool on) { enableArray[0] = on; }
    void EnableCommand(bool on) { enableArray[4] = on; }
    void EnableCommandData(bool on) { enableArray[5] = on; }
    bool IsGlobal() const { return enableArray[0]; }
    bool IsCommand() const { return enableArray[4]; }
    bool IsCommandData() const { return enableArray[5]; }

    // Called by the workers; each does nothing unless logging and command lines are on.
    void AddMessageCommand(const TListInterfaseCommand &command);
    void AddMessageReadData(std::span<const uint8_t> bytes);
    void AddMessageErrorRead(int32_t crcCount, int32_t readCount, int32_t writeCount);
    // Something the link met that the engineer should see beside the frames: a command that was
    // not queued and why, a reply that could be taken only in part. `text` is UTF-8.
    void AddMessageProblem(const std::string &text);

    // Moves the queued lines, oldest first, to `append` (the console's text view). The queue is
    // taken under the lock and rendered outside it, so workers never wait on the console. When
    // lines were dropped for the cap, a line saying how many comes first.
    void MessageToRichEdit(const std::function<void(const TmessageToLog &)> &append);
    std::deque<TmessageToLog> TakeLines();
    std::size_t count() const;

private:
    void pushAll(std::deque<TmessageToLog> lines);
    bool commandsOn() const { return enableArray[0] && enableArray[4]; }

    std::atomic<bool> enableArray[6];
    mutable std::mutex m_mutex;
    std::deque<TmessageToLog> m_lines;
    std::size_t m_dropped = 0;
};

extern std::unique_ptr<TDebugLog> DLog;
