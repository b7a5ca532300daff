#pragma once

// Small builders shared by the server action operations: every action sends a JSON object whose keys keep
// the order in which they were added, so each builder appends rather than constructs.

#include "core/json.h"
#include "models/qv_room.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::action_fields {

// A text with leading and trailing white space removed, as the server expects for names and bodies.
inline Json trimmed(const QString& text) { return Json(toStd(text.trimmed())); }

inline Json text(const QString& text) { return Json(toStd(text)); }

inline Json ids(const QList<qint64>& values)
{
    Json list = Json::array();
    for (qint64 value : values)
        list.push_back(value);
    return list;
}

inline Json texts(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(toStd(value));
    return list;
}

// The value under `key` of a caller's map when it is present and not null; otherwise `fallback`.
inline Json valueOr(const Json& map, const char* key, Json fallback)
{
    if (!map.is_object())
        return fallback;
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return fallback;
    return *it;
}

// The room an action is about, as "type" and "room_id".
inline Json roomFields(const QvRoom& room)
{
    Json fields = Json::object();
    fields["type"] = text(room.type());
    fields["room_id"] = room.id();
    return fields;
}

} // namespace qv::action_fields
