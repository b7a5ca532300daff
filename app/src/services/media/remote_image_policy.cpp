#include "services/media/remote_image_policy.h"

#include "core/strict_url.h"

std::optional<QUrl> QvRemoteImagePolicy::check(const QString& address, const QUrl& serverBase)
{
    // A back-slashed address is a Windows file or network path, whatever a lenient parser makes of it.
    if (address.contains(QLatin1Char('\\')))
        return std::nullopt;
    const auto url = qv::parseStrictUrl(address.trimmed());
    if (!url || !(qv::isHttpsUrl(*url) || qv::isHttpUrl(*url)) || url->host().isEmpty() || qv::hasUserInfo(*url))
        return std::nullopt;
    if (serverBase.isValid() && qv::sameOrigin(*url, serverBase))
        return url;
    // Plain http elsewhere, and hosts of this machine or its network, would let a message make every
    // reader's client call a service near them.
    if (!qv::isHttpsUrl(*url) || qv::isLocalNetworkHost(url->host()))
        return std::nullopt;
    return url;
}
