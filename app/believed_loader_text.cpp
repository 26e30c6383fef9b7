/*
 * Words a detector believed in its loader for the exit and search messages: by its told name, or,
 * when empty, by its adapter serial.
 */
#include "app/believed_loader_text.h"

QString believedDetectorName(const QString &name, const std::string &adapterSerial)
{
    return name.isEmpty() ? C_Text_OnAdapter.arg(QString::fromStdString(adapterSerial)) : name;
}

QString unreachableLoaderText(const TBelievedLoader &loader)
{
    return C_Exit_NoAnswerInLoader.arg(
        believedDetectorName(QString::fromStdString(loader.name), loader.serial));
}
