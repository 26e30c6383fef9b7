#pragma once
// What the exit and the adapter search say of a detector the link still believes in its loader,
// in the same words: by the name it had told, or, known only by its loader, by its adapter.

#include <string>

#include <QString>

#include "link/loader_beliefs.h"

// Once its loader's status query has answered, or has not.
inline const QString C_Exit_StillInLoader =
    QStringLiteral("Газоанализатор %1 остался в режиме программирования. Откройте окно "
                   "программирования и нажмите «Перезагрузка».");
// How the messages above name a detector that has told no name (known only by its loader).
inline const QString C_Text_OnAdapter = QStringLiteral("на адаптере №%1");
inline const QString C_Exit_NoAnswerInLoader =
    QStringLiteral("Газоанализатор %1 не отвечает: последним он был в режиме программирования.");

// `name`, or for a detector that told none, its adapter.
QString believedDetectorName(const QString &name, const std::string &adapterSerial);
// A believed detector no listed adapter's detector is taken for: it cannot be asked, and is said
// not to answer.
QString unreachableLoaderText(const TBelievedLoader &loader);
