/*
 * Moves an audience between its object form and JSON and judges whether it can be sent. Reading,
 * writing and judging share one id filter and one list of known visibility words, so the three
 * agree on what counts.
 */
#include "models/content_audience.h"

#include "models/qv_readers.h"

#include <algorithm>

using qv::Json;
using qv::models::field;

namespace {
bool knownVisibility(const QString& v)
{
    return v == u"friends" || v == u"servers" || v == u"friends_and_servers";
}

// Keeps the first of each repeated id, in the order given: 3, 0, 3, 5 becomes 3, 5.
std::vector<qint64> distinctPositive(const std::vector<qint64>& ids)
{
    std::vector<qint64> out;
    for (const qint64 id : ids)
        if (id > 0 && std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}
} // namespace

bool QvContentAudience::isValid() const
{
    // Judged on what toJson sends: ids of 0 or below are dropped there, so they cannot make a server audience.
    return knownVisibility(visibility) && (!requiresServers() || !distinctPositive(serverIds).empty());
}

Json QvContentAudience::toJson() const
{
    Json ids = Json::array();
    if (visibility != u"friends")
        for (const qint64 id : distinctPositive(serverIds))
            ids.push_back(id);
    return Json{{"visibility", qv::toStd(visibility)}, {"audience_server_ids", ids}};
}

QvContentAudience QvContentAudience::fromJson(const Json& map)
{
    QvContentAudience a;
    const Json& v = field(map, "visibility");
    // An unknown or non-text visibility leaves the member's default, "friends", the narrowest
    // choice, which needs no server.
    if (v.is_string() && knownVisibility(qv::toQString(v)))
        a.visibility = qv::toQString(v);
    const Json& ids = field(map, "audience_server_ids");
    if (ids.is_array()) {
        std::vector<qint64> read;
        for (const auto& e : ids)
            read.push_back(qvInt(e));
        a.serverIds = distinctPositive(read);
    }
    return a;
}
