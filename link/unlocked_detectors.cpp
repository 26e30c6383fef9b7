#include "link/unlocked_detectors.h"

#include <algorithm>

bool identityOf(const TTypeDevaseStructure &record, TDetectorIdentity &out)
{
    const bool known = record.readState.identity || record.SerialMake != 0 ||
                       record.UID[0] != 0 || record.UID[1] != 0 || record.UID[2] != 0;
    if (!known)
        return false;
    out.serial = record.SerialMake;
    out.dataMake = record.DataMake;
    out.uid = {record.UID[0], record.UID[1], record.UID[2]};
    return true;
}

void TUnlockedDetectors::add(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
        m_ids.push_back(id);
}

void TUnlockedDetectors::remove(const TDetectorIdentity &id)
{
    std::lock_guard lock(m_mutex);
    m_ids.erase(std::remove(m_ids.begin(), m_ids.end(), id), m_ids.end());
}

bool TUnlockedDetectors::contains(const TDetectorIdentity &id) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}
