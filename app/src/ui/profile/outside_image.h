#pragma once
// Pictures from outside the service for the profile's image providers: fetched on the application's thread with
// no cookie loaded or saved and no login reused, capped in size, and decoded by the provider's own rule.
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QQuickImageResponse;

namespace qv::profile {

// The engine's response for `address` (none: refused at once). `decode` turns the bytes read (at most `maxBytes`)
// into the picture, a null one when they are not one; `kind` names the picture in the errors ("not a <kind>
// address", "<kind> unavailable").
QQuickImageResponse* outsideImageResponse(const std::optional<QUrl>& address, qint64 maxBytes,
                                          std::function<QImage(QByteArray)> decode, const QString& kind);

} // namespace qv::profile
