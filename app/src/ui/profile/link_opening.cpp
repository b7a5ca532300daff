/*
 * Parses a member's link strictly, after trimming surrounding spaces, and returns it only as a
 * complete http or https address with a host.
 */
#include "ui/profile/link_opening.h"

namespace qv::profile {

std::optional<QUrl> openableMemberLink(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.authority().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

} // namespace qv::profile
