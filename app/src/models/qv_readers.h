#pragma once
// The lenient readers: the server is loose about types (12, 12.0 and "12"; true, 1 and "1"), so every loosely
// typed value is read through one of these. They never throw.
#include "core/json.h"
#include "core/json_document.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

bool qvBool(const qv::Json& value);
std::optional<qint64> qvNullableInt(const qv::Json& value);
qint64 qvInt(const qv::Json& value, qint64 fallback = 0);
// A point in time in UTC, or none. Times are kept to the millisecond.
std::optional<QDateTime> qvActivityDate(const qv::Json& value);

// Strict ISO 8601 date and time with a zone ("T" between date and time, "Z"/"z" or a signed offset), as UTC.
std::optional<QDateTime> qvParseIsoUtc(const QString& text);

// The text form of any value, as the server's values print: a text unchanged, 5 as "5", 5.0 as "5.0",
// true as "true", null as "null".
QString qvTextForm(const qv::Json& value);

// Record-building helpers shared by the model files.
namespace qv::models {
// The value under key, or null when the map has no such key (or is not a map).
const Json& field(const Json& map, const char* key);
// A text field: absent or null gives none, a text its value, anything else a type error naming the key.
std::optional<QString> optText(const Json& map, const char* key);
QString text(const Json& map, const char* key, const QString& fallback);
// A text field read leniently, for views: its text, or "" when absent, null or of another type.
QString textOf(const Json& map, const char* key);
// A list of the map elements of a list value (copies, in order); anything else gives an empty list.
std::vector<Json> mapList(const Json& value);
// A copy of the value when it is a map, else an empty map.
Json mapOrEmpty(const Json& value);

// A map of the fast reader's document read with the tree's rules: a repeated key gives its last value, and a
// value read whole is the tree's (DocNotExact when it cannot be). The records of the long replies are built
// through these and the tree's helpers above from one body each.
class DocMap {
public:
    explicit DocMap(const DocValue& map) : _members(map.members()) {}
    const DocValue* find(std::string_view key) const;

private:
    std::vector<std::pair<std::string_view, DocValue>> _members;
};
Json field(const DocMap& map, const char* key);
std::optional<QString> optText(const DocMap& map, const char* key);
QString text(const DocMap& map, const char* key, const QString& fallback);
} // namespace qv::models
