#pragma once

#include "standin_server/api_error.h"

#include <QString>
#include <QStringList>
#include <optional>

// Strict readers of request fields: a field of the wrong type is refused with status 422 and a text that
// names the field, instead of being coerced.
namespace qv::standin {

QString invalidFieldText(const char* key);

qint64 requireInt(const Json& body, const char* key);
std::optional<qint64> optionalInt(const Json& body, const char* key);
QString requireText(const Json& body, const char* key);
std::optional<QString> optionalText(const Json& body, const char* key);
bool optionalBool(const Json& body, const char* key, bool fallback);
// A list of texts; absent gives an empty list.
QStringList optionalTextList(const Json& body, const char* key);
// "public" or "private".
QString requireRoomType(const Json& body, const char* key = "type");

QString toQString(const Json& text);
std::string toStd(const QString& text);

} // namespace qv::standin
