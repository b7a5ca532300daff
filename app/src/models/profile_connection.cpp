/*
 * Reads the outside links of a profile and tests them at two levels. The first checks the raw
 * text, then asks the platform's definition to accept the parsed address; the second starts from
 * the first and adds stricter path rules. Lists read from JSON apply only the first.
 */
#include "models/profile_connection.h"

#include "core/strict_url.h"

#include <QRegularExpression>

using qv::Json;

std::vector<QvProfileConnection> QvProfileConnection::parse(const Json& value)
{
    std::vector<QvProfileConnection> out;
    if (!value.is_array())
        return out;
    for (const auto& e : value) {
        if (!e.is_object())
            continue;
        const auto platform = e.find("platform");
        const auto url = e.find("url");
        if (platform == e.end() || url == e.end() || !platform->is_string() || !url->is_string())
            continue;
        QvProfileConnection c{qv::toQString(*platform), qv::toQString(*url)};
        if (!c.isSafeLink())
            continue;
        // The first link that passes wins for its platform; a refused one before it does not take
        // the place.
        const bool seen = std::any_of(out.begin(), out.end(), [&c](const auto& k) { return k.platform == c.platform; });
        if (!seen)
            out.push_back(std::move(c));
    }
    return out;
}

Json QvProfileConnection::toJson() const
{
    return Json{{"platform", qv::toStd(platform)}, {"url", qv::toStd(url)}};
}

bool QvProfileConnection::isSafeLink() const
{
    for (const QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    // The limit counts UTF-8 bytes: 300 "é" make 600 and fail.
    if (url.toUtf8().size() > 500)
        return false;
    const auto* row = definition();
    const auto parsed = qv::parseStrictUrl(url);
    return row && parsed && row->accepts(*parsed);
}

bool QvProfileConnection::isValid() const
{
    if (!isSafeLink())
        return false;
    // Refuses an escaped slash, backslash, NUL or line break, and a "%" without two hex digits:
    // "%2F" and "%zz" fail, "%20" passes. Text after "?" is not examined.
    static const QRegularExpression badEscape(QStringLiteral("%(?:2f|5c|00|0a|0d)|%(?![0-9a-f]{2})"),
                                              QRegularExpression::CaseInsensitiveOption);
    const qsizetype query = url.indexOf(u'?');
    if (badEscape.match(query < 0 ? url : url.left(query)).hasMatch())
        return false;
    const auto parsed = qv::parseStrictUrl(url);
    // The definition is not null here, since isSafeLink has already required it.
    return parsed && definition()->acceptsProfile(*parsed);
}
