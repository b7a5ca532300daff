#pragma once
// The one rule for images fetched from outside the member's session (link preview pictures, GIFs of other
// hosts, any image whose address is not protected media of the server).
#include <QString>
#include <QUrl>

#include <optional>

class QvRemoteImagePolicy
{
public:
    // No image, from any source, is read beyond this many bytes.
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // The address to fetch, or none when it must not be fetched: https to a host outside this machine and
    // its local network, or http/https on the server's own origin; always a host and no user information;
    // never file:, qrc:, data:, other schemes or Windows file and network (UNC) paths.
    static std::optional<QUrl> check(const QString& address, const QUrl& serverBase);
    static bool allows(const QString& address, const QUrl& serverBase) { return check(address, serverBase).has_value(); }
};
