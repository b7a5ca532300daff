/*
 * Reduces a stream link to a platform, a lower-case name and a rebuilt address. Parsing is a chain
 * of refusals: raw characters, then URL parts, then host, then name. The stored address is put
 * together from the checked pieces, so different spellings of one channel give equal values. The
 * label and icon rely on the platform being one of the two texts accepted here.
 */
#include "models/live_channel.h"

#include "core/strict_url.h"
#include "core/whole_match.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

using qv::Json;

std::optional<QvLiveChannel> QvLiveChannel::parse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto platform = value.find("platform");
    const auto urlValue = value.find("url");
    if (platform == value.end() || urlValue == value.end() || !urlValue->is_string()
        || (*platform != "twitch" && *platform != "kick"))
        return std::nullopt;
    const bool twitch = *platform == "twitch";
    const QString text = qv::toQString(*urlValue);
    // With "%" refused in the raw text, an escape in the encoded path below can only come from
    // encoding other characters, and the name pattern then refuses it.
    for (const QChar c : text)
        if (c == u'%' || c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    // Looks at the raw text because an empty port, a bare ":" after the host, leaves QUrl's port
    // at -1 and would pass the port test below.
    static const QRegularExpression authorityWithColon(QStringLiteral("^https://[^/?#]*:"),
                                                       QRegularExpression::CaseInsensitiveOption);
    if (authorityWithColon.match(text).hasMatch())
        return std::nullopt;
    const auto url = qv::parseStrictUrl(text);
    if (!url || url->scheme() != u"https" || qv::hasUserInfo(*url) || url->port(-1) != -1 || url->hasQuery()
        || url->hasFragment())
        return std::nullopt;
    const QString mainDomain = twitch ? QStringLiteral("twitch.tv") : QStringLiteral("kick.com");
    QStringList hosts{mainDomain, "www." + mainDomain};
    if (twitch)
        hosts << "m." + mainDomain;
    // The whole host must match, so other subdomains fail; "m." is accepted for Twitch only.
    if (!hosts.contains(url->host().toLower()))
        return std::nullopt;
    QString name = url->path(QUrl::FullyEncoded);
    // Only outer slashes go: "/Foo/" becomes "foo", while "foo/videos" keeps its inner slash and
    // fails the pattern.
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    while (name.endsWith(u'/'))
        name.chop(1);
    name = name.toLower();
    static const QRegularExpression twitchName(QStringLiteral("[a-z0-9_]{1,25}"));
    static const QRegularExpression kickName(QStringLiteral("[a-z0-9_-]{1,25}"));
    if (!qv::wholeMatch(twitch ? twitchName : kickName, name))
        return std::nullopt;
    // These words fit the name pattern but are refused as channels on both platforms; the
    // lower-casing above also catches "Videos".
    static const QStringList reserved{"directory", "downloads", "settings", "subscriptions", "search",
                                      "videos",    "clips",     "following", "login",        "signup"};
    if (reserved.contains(name))
        return std::nullopt;
    return QvLiveChannel{qv::toQString(*platform), name, "https://" + mainDomain + "/" + name};
}

QString QvLiveChannel::label() const
{
    return platform == u"twitch" ? QStringLiteral("Twitch") : QStringLiteral("Kick");
}

QString QvLiveChannel::iconAsset() const
{
    return QStringLiteral("assets/connections/") + platform + QStringLiteral(".svg");
}
