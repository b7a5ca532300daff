#pragma once
// Opening a member's link: only an http or https address with a host is ever handed on, and it is handed to
// the platform's opener as one argument, never through a shell.
#include <QString>
#include <QUrl>

#include <optional>

namespace qv::profile {

// The address to open, or none when it does not parse, has no host, or its scheme is not http or https.
std::optional<QUrl> openableMemberLink(const QString& address);

// Opens an address checked by `openableMemberLink` in the member's browser; false when nothing opened it.
// One implementation per platform (linux/, qt/ for Windows).
bool openOutsideLink(const QUrl& address);

} // namespace qv::profile
