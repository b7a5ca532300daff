/*
 * Reads typed fields out of a JSON request body and refuses bad ones by throwing ApiError 422 with
 * a French text naming the key. Lookups go through one helper that treats an explicit null like a
 * missing key. The optional readers then answer a default, while the require readers build on them
 * and throw.
 */
#include "standin_server/field_readers.h"

#include <limits>

namespace qv::standin {

QString invalidFieldText(const char* key)
{
    return QStringLiteral("Le champ %1 est invalide.").arg(QString::fromLatin1(key));
}

QString toQString(const Json& text)
{
    // get_ref throws the JSON library's own type error on a non-string, so callers check is_string
    // first.
    const auto& s = text.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

// The pointer aims into `body` and is valid only while that lives unchanged. A body that isn't an
// object has no keys to find.
static const Json* find(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> optionalInt(const Json& body, const char* key)
{
    const Json* value = find(body, key);
    if (!value)
        return std::nullopt;
    // The parser stores non-negative integers as unsigned, so -5 passes here and 5 below.
    // 9223372036854775808 exceeds qint64 and is refused, as are 3.0 and "3".
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<qint64>();
    if (value->is_number_unsigned() && value->get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value->get<quint64>());
    throw ApiError{422, invalidFieldText(key)};
}

qint64 requireInt(const Json& body, const char* key)
{
    const auto value = optionalInt(body, key);
    if (!value)
        throw ApiError{422, invalidFieldText(key)};
    return *value;
}

std::optional<QString> optionalText(const Json& body, const char* key)
{
    const Json* value = find(body, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw ApiError{422, invalidFieldText(key)};
    return toQString(*value);
}

QString requireText(const Json& body, const char* key)
{
    const auto value = optionalText(body, key);
    if (!value)
        throw ApiError{422, invalidFieldText(key)};
    return *value;
}

// `fallback` covers a missing or null field only; 0, 1 or "true" is refused.
bool optionalBool(const Json& body, const char* key, bool fallback)
{
    const Json* value = find(body, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw ApiError{422, invalidFieldText(key)};
    return value->get<bool>();
}

QStringList optionalTextList(const Json& body, const char* key)
{
    const Json* value = find(body, key);
    if (!value)
        return {};
    if (!value->is_array())
        throw ApiError{422, invalidFieldText(key)};
    QStringList result;
    for (const auto& item : *value) {
        // One non-string item, null included, refuses the whole list.
        if (!item.is_string())
            throw ApiError{422, invalidFieldText(key)};
        result.append(toQString(item));
    }
    return result;
}

QString requireRoomType(const Json& body, const char* key)
{
    const QString type = requireText(body, key);
    if (type != QLatin1String("public") && type != QLatin1String("private"))
        throw ApiError{422, invalidFieldText(key)};
    return type;
}

} // namespace qv::standin
