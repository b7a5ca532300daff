#pragma once
// Reply readers shared by the feature units.
#include "core/json.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace qv::api {

using MapList = std::vector<Json>;

// The object elements of a list (anything else: empty).
MapList maps(const Json& value);
// A copy of an object (anything else: "Réponse du serveur invalide.").
Json map(const Json& value);

// The reply's "error" text when it has one, else `fallback`.
QString errorOr(const Json& reply, const QString& fallback);

// The reply's "url" when it is an https address without credentials (one opened in the browser).
std::optional<QUrl> browserAddress(const Json& reply);

} // namespace qv::api
