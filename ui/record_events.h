#pragma once
// Where the windows bound to a detector hear that its record changed: after each batch that
// changed it (a read filled it, a confirmed write changed it, an unconfirmed write marked it not
// read), on the user-interface thread, with the groups (TRecordGroup) that changed and the batch
// that changed them, so a window tells its own batch's news (BatchRun::owns) from another's.
//
// Connect with a context object (the window, or a QObject the helper owns), never to a bare
// functor: the connection then ends with its receiver.

#include <cstdint>

#include <QObject>

#include "link/device_list.h"

class RecordEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void tell(const TDevicePair &pair, uint32_t groups, TBatchId batch)
    {
        emit changed(pair, groups, batch);
    }

signals:
    void changed(const TDevicePair &pair, uint32_t groups, TBatchId batch);
};
