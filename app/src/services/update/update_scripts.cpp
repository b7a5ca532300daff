#include "services/update/update_scripts.h"

#include <QFile>

QByteArray embeddedUpdateScript(const QString& name)
{
    QFile file(QStringLiteral(":/quorvane/update/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

UpdateScriptTexts embeddedUpdateScripts()
{
    // The scripts are ASCII: their UTF-8 form, which the service hashes and writes, is these bytes.
    return UpdateScriptTexts{QString::fromUtf8(embeddedUpdateScript(QStringLiteral("launcher.ps1"))),
                             QString::fromUtf8(embeddedUpdateScript(QStringLiteral("worker.ps1"))),
                             QString::fromUtf8(embeddedUpdateScript(QStringLiteral("broker.ps1")))};
}
