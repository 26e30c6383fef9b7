#pragma once
// The detectors the link left write-enabled: a batch given up after its write enable was
// answered and before its closing command was. Kept for the whole run by the device list, across
// adapter searches, so a detector found again behind any adapter is locked the first time it
// answers. Any thread; the lock is taken after a worker's lock, never before it.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "data/detector_record.h"

struct TDetectorIdentity
{
    int32_t serial = 0;
    int32_t dataMake = 0;
    std::array<int32_t, 3> uid{};

    friend bool operator==(const TDetectorIdentity &, const TDetectorIdentity &) = default;
};

// The identity the identification read gave the record, or nothing before it.
bool identityOf(const TTypeDevaseStructure &record, TDetectorIdentity &out);

class TUnlockedDetectors
{
public:
    void add(const TDetectorIdentity &id);
    void remove(const TDetectorIdentity &id);
    bool contains(const TDetectorIdentity &id) const;

private:
    mutable std::mutex m_mutex;
    std::vector<TDetectorIdentity> m_ids;
};
