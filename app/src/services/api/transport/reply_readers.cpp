/*
 * Reads pieces of a parsed reply: the list, error text and address readers turn missing or
 * mistyped values into an empty result or the fallback, while the object reader throws.
 */
#include "services/api/transport/reply_readers.h"

#include "l10n/translation_key.h"

#include "services/api/qv_api_exception.h"

#include "core/strict_url.h"

namespace qv::api {

MapList maps(const Json& value)
{
    MapList list;
    if (!value.is_array())
        return list;
    for (const auto& element : value) {
        // Other elements are dropped, so an index here may differ from the one in the reply.
        if (element.is_object())
            list.push_back(element);
    }
    return list;
}

Json map(const Json& value)
{
    if (!value.is_object())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
    return value;
}

QString errorOr(const Json& reply, const QString& fallback)
{
    const auto error = reply.find("error");
    return error != reply.end() && error->is_string() ? toQString(*error) : fallback;
}

std::optional<QUrl> browserAddress(const Json& reply)
{
    const auto url = reply.find("url");
    if (url == reply.end() || !url->is_string())
        return std::nullopt;
    auto address = parseStrictUrl(toQString(*url));
    // An http address or one with user info gives none, just as unparsable text does.
    if (!address || !isHttpsUrl(*address) || hasUserInfo(*address))
        return std::nullopt;
    return address;
}

} // namespace qv::api
