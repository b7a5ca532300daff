// Windows: the system's URL opener (ShellExecuteW behind Qt's desktop services), then the file explorer
// started with the address as its only argument; neither reads the address through a shell.
#include "ui/profile/link_opening.h"

#include <QDesktopServices>
#include <QProcess>

namespace qv::profile {

bool openOutsideLink(const QUrl& address)
{
    if (QDesktopServices::openUrl(address))
        return true;
    return QProcess::startDetached(QStringLiteral("explorer.exe"), {QString::fromLatin1(address.toEncoded())});
}

} // namespace qv::profile
