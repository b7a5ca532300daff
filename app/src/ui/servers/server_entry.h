#pragma once
// Lenient reading of one server entry as every server screen shows it.
#include "core/json.h"
#include "models/qv_readers.h"

#include <QString>
#include <vector>

namespace qv::servers {

qint64 serverIdOf(const Json& server);
// The entry's name, or "Serveur" in the member's language when it has none.
QString serverNameOf(const Json& server);
// The trimmed description ("" when none).
QString serverDescriptionOf(const Json& server);
// A text field of the entry, "" when absent or not a text.
using qv::models::textOf;
bool isOwnedServer(const Json& server);
// The first two user-perceived characters of the name, upper-cased.
QString serverInitials(const QString& name);
// The selected entry: the first whose id equals `selected`; none when nothing matches.
const Json* selectedServer(const std::vector<Json>& servers, std::optional<qint64> selected);

} // namespace qv::servers
