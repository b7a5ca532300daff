// Linux: the desktop's opener, started with the address as its only argument (no shell reads it).
#include "ui/profile/link_opening.h"

#include <QProcess>

namespace qv::profile {

bool openOutsideLink(const QUrl& address)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(address.toEncoded())});
}

} // namespace qv::profile
