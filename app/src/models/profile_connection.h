#pragma once
// A link from a member's profile to their account on an outside platform. Links read from the server pass
// `isSafeLink`; links the member enters must also pass `isValid`.
#include "core/json.h"
#include "models/connection_platform.h"

#include <QString>
#include <vector>

struct QvProfileConnection
{
    QString platform;
    QString url;

    static std::vector<QvProfileConnection> parse(const qv::Json& value);
    qv::Json toJson() const;
    const QvConnectionPlatform* definition() const { return QvConnectionPlatform::find(platform); }
    bool isSafeLink() const;
    bool isValid() const;
    friend bool operator==(const QvProfileConnection&, const QvProfileConnection&) = default;
};
