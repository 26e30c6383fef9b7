#pragma once
// The detectors the link believes in their loaders, by the serial number of the adapter in front
// of each, for the whole run. A detector keeps its place here when its adapter gives up, is
// closed or opened again, gets a new worker or is left out of a new search: nothing of that is
// the detector's own word. Only an answer of the detector ends it (its firmware answering the
// loader's status query, its identification, a loader restart answered). Any thread; its lock is
// taken after a worker's lock, never before it.

#include <mutex>
#include <string>
#include <vector>

struct TBelievedLoader
{
    std::string serial; // the adapter's, as the search lists it
    std::string name;   // the detector's name when it had told one, else empty
};

class TLoaderBeliefs
{
public:
    // `name` replaces the one kept only when it is not empty: a loader tells no name.
    void believe(const std::string &serial, const std::string &name);
    void forget(const std::string &serial);
    bool holds(const std::string &serial) const;
    // Oldest first.
    std::vector<TBelievedLoader> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<TBelievedLoader> m_loaders;
};
