#pragma once
// Puts a detector record into the state a test starts from (a name, a model code, values a
// synchronisation would have read) through the one door by which anything beside the worker
// changes a record: the device list's record operation, which the program's own record notes
// use too. It runs under the worker's lock while the worker is idle and tells no window: what a
// test arranges is no batch's news. False while the worker is busy or the pair is not listed.

#include <functional>

#include "link/device_list.h"

namespace testsupport {

inline bool arrangeRecord(const TListDevice &list, const TDevicePair &pair,
                          const std::function<void(TTypeDevaseStructure &)> &arrange)
{
    return list.ChangeRecord(pair, [&arrange](TTypeDevaseStructure &r) {
        arrange(r);
        return 0u;
    });
}

} // namespace testsupport
