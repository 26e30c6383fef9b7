#include "link/loader_beliefs.h"

#include <algorithm>

void TLoaderBeliefs::believe(const std::string &serial, const std::string &name)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_loaders.begin(), m_loaders.end(),
                                 [&](const TBelievedLoader &l) { return l.serial == serial; });
    if (it == m_loaders.end())
        m_loaders.push_back({serial, name});
    else if (!name.empty())
        it->name = name;
}

void TLoaderBeliefs::forget(const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_loaders, [&](const TBelievedLoader &l) { return l.serial == serial; });
}

bool TLoaderBeliefs::holds(const std::string &serial) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_loaders.begin(), m_loaders.end(),
                       [&](const TBelievedLoader &l) { return l.serial == serial; });
}

std::vector<TBelievedLoader> TLoaderBeliefs::all() const
{
    std::lock_guard lock(m_mutex);
    return m_loaders;
}
