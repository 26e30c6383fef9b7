#pragma once
// Where the windows bound to a detector hear that its record changed: after each batch that
// changed it (a read filled it, a confirmed write changed it, an unconfirmed write marked it not
// read), on the user-interface thread, with the groups (TRecordGroup) that changed.

#include <cstdint>

#include <QObject>

#include "link/device_list.h"

class RecordEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void tell(const TDevicePair &pair, uint32_t groups) { emit changed(pair, groups); }

signals:
    void changed(const TDevicePair &pair, uint32_t groups);
};
