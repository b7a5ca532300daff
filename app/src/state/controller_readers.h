#pragma once
// What the screens' accesses read of the signed-in member's controller, held weakly: once the controller is
// gone there is no member and no session (generation -1), so a late result reads as stale.
#include "services/api/server_client.h"
#include "state/app_controller.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace qv {

inline std::function<std::optional<qint64>()> signedInMemberOf(QPointer<AppController> owner)
{
    return [owner]() -> std::optional<qint64> {
        if (!owner || !owner->user())
            return std::nullopt;
        return owner->user()->id();
    };
}

inline std::function<qint64()> sessionGenerationOf(QPointer<AppController> owner)
{
    return [owner] { return owner ? owner->server().transport().sessionGeneration() : qint64(-1); };
}

} // namespace qv
