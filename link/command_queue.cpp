/*
 * Keeps built request frames in a deque, oldest first, for the adapter's worker. It also stores a
 * bulk command's count only when that count fits the 16-bit Leng field.
 */
#include "link/command_queue.h"

void TIntermediateList::addCommanda(const TListInterfaseCommand &command)
{
    m_items.push_back(command);
}

TListInterfaseCommand TIntermediateList::GetFirstElement() const
{
    if (m_items.empty())
        return {};
    return m_items.front();
}

void TIntermediateList::DeleteFirstElement()
{
    if (!m_items.empty())
        m_items.pop_front();
}

void TIntermediateList::ClearCommand()
{
    // Oldest first, so bulk targets are released in the order they were queued.
    while (!m_items.empty())
        m_items.pop_front();
}

bool setBulkLength(TListInterfaseCommand &command, uint32_t length)
{
    // For example, 65535 is stored. 65536 returns false and leaves Leng as it was, so a caller
    // that ignores the result never queues a wrapped 0.
    if (length > C_Max_Bulk_Leng)
        return false;
    command.Leng = static_cast<uint16_t>(length);
    return true;
}
