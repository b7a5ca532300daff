#pragma once
// JSON for the wire, model rows and every file: key order is kept, 5 and 5.0 stay distinct, and compact
// output is byte-exact (14.0 is written as 14.0, non-ASCII text is written as UTF-8, not escaped).
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deeper documents are refused: converting them (to QVariant, for display) would recurse without bound.
inline constexpr int kMaxJsonDepth = 512;

// Parses a whole document (surrounding white space allowed, nothing else); throws JsonError.
Json parseJson(const QByteArray& bytes);
std::optional<Json> tryParseJson(const QByteArray& bytes);

// Compact, key order as stored. Text that is not valid UTF-8 is written with U+FFFD in its place.
QByteArray dumpJson(const Json& value);
// Indented by `indent` spaces, for files and diagnostics meant to be read.
QByteArray dumpJsonIndented(const Json& value, int indent = 2);

// null → QVariant holding nullptr (null in QML), integers → qint64 (quint64 above its range), floats →
// double, arrays → QVariantList, objects → QVariantMap (QVariantMap sorts its keys).
QVariant jsonToVariant(const Json& value);
// Invalid or null → null; bool, integer and floating types keep their kind; QString/QByteArray → string;
// lists → array; maps and hashes → object; anything else convertible to a string → string, else null.
Json variantToJson(const QVariant& value);

// The text of a JSON string; an empty QString for any other kind.
QString toQString(const Json& value);
std::string toStd(const QString& text);

} // namespace qv
