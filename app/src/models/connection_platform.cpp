/*
 * Decides whether a link fits a known platform. The platforms are rows of one table, found by id.
 * The general check covers scheme, host, user info, port and the row's domains; the profile check
 * adds exact hosts, reserved words and a path pattern. The second does not call the first, so a
 * caller that wants both sets of rules has to call both. The host and word lists are keyed by the
 * same ids as the table, and an id must be spelled alike in all of them.
 */
#include "models/connection_platform.h"

#include "core/strict_url.h"
#include "core/whole_match.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
// The platforms' public domains, entered once.
namespace host {
// Built at program start, while the tables below copy them on first call; a call from another
// source's static initialisation could find them still empty.
const QString steam = QStringLiteral("steamcommunity.com");
const QString epic = QStringLiteral("epicgames.com");
const QString ubisoft = QStringLiteral("ubisoft.com");
const QString ubisoftConnect = QStringLiteral("ubisoftconnect.com");
const QString spotifyOpen = QStringLiteral("open.spotify.com");
const QString roblox = QStringLiteral("roblox.com");
const QString instagram = QStringLiteral("instagram.com");
const QString facebook = QStringLiteral("facebook.com");
const QString facebook2 = QStringLiteral("fb.com");
const QString youtube = QStringLiteral("youtube.com");
const QString youtube2 = QStringLiteral("youtu.be");
const QString twitch = QStringLiteral("twitch.tv");
const QString kick = QStringLiteral("kick.com");
const QString snapchat = QStringLiteral("snapchat.com");
const QString x = QStringLiteral("x.com");
const QString twitter = QStringLiteral("twitter.com");
const QString reddit = QStringLiteral("reddit.com");
const QString github = QStringLiteral("github.com");
const QString discord = QStringLiteral("discord.com");
const QString discordInvite = QStringLiteral("discord.gg");
const QString stoat = QStringLiteral("stoat.chat");
const QString stoat2 = QStringLiteral("stoatapp.chat");
const QString stoatShort = QStringLiteral("stt.gg");
const QString stoatShort2 = QStringLiteral("stoat.gg");
const QString linkedin = QStringLiteral("linkedin.com");
const QString tiktok = QStringLiteral("tiktok.com");
} // namespace host

QStringList forms(const QString& domain, std::initializer_list<const char*> prefixes)
{
    QStringList out;
    for (const char* p : prefixes)
        out << QString::fromLatin1(p) + domain;
    return out;
}

// The patterns passed here carry no anchors, as wholeMatch does the matching. Case counts unless
// the last argument says otherwise.
bool whole(const QString& pattern, const QString& text, bool caseInsensitive = false)
{
    const QRegularExpression re(pattern, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                         : QRegularExpression::NoPatternOption);
    return qv::wholeMatch(re, text);
}

// Words that would fit a platform's name pattern but lead to its own pages, such as /settings.
// They must be in lower case and without outer slashes, because acceptsProfile brings the path to
// that form before comparing.
const QHash<QString, QStringList>& reservedWords()
{
    static const QHash<QString, QStringList> words{
        {"instagram", {"accounts", "direct", "explore", "p", "reel", "reels", "stories", "about", "developer", "legal",
                       "privacy", "terms"}},
        {"facebook", {"login", "login.php", "logout.php", "l.php", "share", "sharer", "sharer.php", "watch", "groups",
                      "marketplace", "settings", "help", "privacy", "recover", "checkpoint", "dialog", "plugins"}},
        {"twitter", {"home", "explore", "search", "i", "settings", "messages", "login", "logout", "signup", "intent",
                     "share", "tos", "privacy"}},
        {"github", {"about", "account", "apps", "collections", "contact", "customer-stories", "enterprise", "events",
                    "explore", "features", "issues", "join", "login", "logout", "marketplace", "new", "notifications",
                    "organizations", "orgs", "pricing", "pulls", "search", "security", "sessions", "settings",
                    "sponsors", "topics", "trending"}},
        {"twitch", {"directory", "downloads", "inventory", "jobs", "login", "logout", "p", "search", "settings", "signup",
                    "subscriptions", "turbo", "videos", "wallet"}},
        {"kick", {"browse", "categories", "category", "dashboard", "downloads", "help", "login", "logout", "search",
                  "settings", "signup", "terms", "privacy"}},
    };
    return words;
}

// Exact host lists of the platforms that restrict hosts before their path rule.
const QHash<QString, QStringList>& exactHosts()
{
    // These lists can be narrower than the domains in the platform table: youtu.be passes accepts,
    // but it is absent here and acceptsProfile refuses it.
    static const QHash<QString, QStringList> hosts{
        {"steam", forms(host::steam, {"", "www."})},
        {"roblox", forms(host::roblox, {"", "www.", "web."})},
        {"instagram", forms(host::instagram, {"", "www."})},
        {"snapchat", forms(host::snapchat, {"", "www."})},
        {"tiktok", forms(host::tiktok, {"", "www."})},
        {"facebook", forms(host::facebook, {"", "www.", "m.", "mbasic."}) + forms(host::facebook2, {"", "www."})},
        {"youtube", forms(host::youtube, {"", "www.", "m."})},
        {"twitter", forms(host::x, {"", "www."}) + forms(host::twitter, {"", "www.", "mobile."})},
        {"reddit", forms(host::reddit, {"", "www.", "old.", "new.", "np."})},
        {"stoat", forms(host::stoat, {"", "www.", "app.", "old."}) + forms(host::stoat2, {"", "www.", "app."})
                      + forms(host::stoatShort, {"", "www."}) + forms(host::stoatShort2, {"", "www."})},
    };
    return hosts;
}

// Looks for control characters, the space, 0x7F and the backslash. The path comes in encoded form,
// so an escape such as %20 counts as the three characters it is written with.
bool hasBadPathChar(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'\\')
            return true;
    return false;
}

// "/settings/" gives "settings". A path of slashes alone gives the empty text, since the second
// loop stops where the first one ended.
QString trimmedSlashes(const QString& path)
{
    qsizetype from = 0;
    qsizetype to = path.size();
    while (from < to && path[from] == u'/')
        ++from;
    while (to > from && path[to - 1] == u'/')
        --to;
    return path.mid(from, to - from);
}
} // namespace

const std::vector<QvConnectionPlatform>& QvConnectionPlatform::all()
{
    const auto https = [](const QString& h, const char* path) { return QStringLiteral("https://") + h + QString::fromUtf8(path); };
    // A row without domains, as for website, makes accepts take any host that passes the general
    // checks.
    static const std::vector<QvConnectionPlatform> table{
        {"steam", "Steam", {host::steam}, https(host::steam, "/id/votre-pseudo")},
        {"epic_games", "Epic Games", {host::epic}, https("store." + host::epic, "/en-US/u/0123456789abcdef0123456789abcdef")},
        {"ubisoft", "Ubisoft", {host::ubisoft, host::ubisoftConnect}, https(host::ubisoftConnect, "/profile/votre-pseudo")},
        {"spotify", "Spotify", {host::spotifyOpen}, https(host::spotifyOpen, "/user/votre-pseudo")},
        {"roblox", "Roblox", {host::roblox}, https("www." + host::roblox, "/users/123/profile")},
        {"instagram", "Instagram", {host::instagram}, https("www." + host::instagram, "/votre.pseudo/")},
        {"facebook", "Facebook", {host::facebook, host::facebook2}, https("www." + host::facebook, "/votre.pseudo")},
        {"youtube", "YouTube", {host::youtube, host::youtube2}, https("www." + host::youtube, "/@votre-pseudo")},
        {"twitch", "Twitch", {host::twitch}, https("www." + host::twitch, "/votre_pseudo")},
        {"kick", "Kick", {host::kick}, https(host::kick, "/votre-pseudo")},
        {"snapchat", "Snapchat", {host::snapchat}, https("www." + host::snapchat, "/add/votre-pseudo")},
        {"twitter", "X / Twitter", {host::x, host::twitter}, https(host::x, "/votre_pseudo")},
        {"reddit", "Reddit", {host::reddit}, https("www." + host::reddit, "/user/votre-pseudo/")},
        {"github", "GitHub", {host::github}, https(host::github, "/votre-pseudo")},
        {"discord", "Discord", {host::discord, host::discordInvite}, https(host::discord, "/users/123456789012345678")},
        {"stoat", "Stoat", {host::stoat, host::stoat2, host::stoatShort, host::stoatShort2}, https(host::stoatShort, "/votreInvitation")},
        {"tiktok", "TikTok", {host::tiktok}, https("www." + host::tiktok, "/@votre.pseudo")},
        {"linkedin", "LinkedIn", {host::linkedin}, https("www." + host::linkedin, "/in/votre-pseudo/")},
        {"website", "Site web", {}, QStringLiteral("https://votre-site.example/")},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid and must not be deleted. An unknown
// id gives null, and case counts.
const QvConnectionPlatform* QvConnectionPlatform::find(const QString& id)
{
    for (const auto& row : all())
        if (row.id == id)
            return &row;
    return nullptr;
}

bool QvConnectionPlatform::accepts(const QUrl& url) const
{
    const QString h = url.host().toLower();
    // Requiring a dot refuses localhost and bare machine names.
    if (url.scheme().toLower() != u"https" || h.isEmpty() || !h.contains(u'.'))
        return false;
    if (h.endsWith(QStringLiteral(".local")) || h.endsWith(QStringLiteral(".localhost")))
        return false;
    if (!QHostAddress(h).isNull() || h.startsWith(u'['))
        return false;
    if (qv::hasUserInfo(url) || url.authority().contains(u'@'))
        return false;
    // The argument is the value given when the link names no port, so a link without one and a
    // link with :443 both pass, while :8443 does not.
    if (url.port(443) != 443)
        return false;
    if (hosts.isEmpty())
        return true;
    for (const auto& domain : hosts)
        if (h == domain || h.endsWith(u'.' + domain))
            return true;
    return false;
}

bool QvConnectionPlatform::acceptsProfile(const QUrl& url) const
{
    const QString h = url.host().toLower();
    // In the encoded form %2F stays apart from a real slash, so it cannot split a segment in the
    // patterns below.
    const QString p = url.path(QUrl::FullyEncoded);
    const QString t = trimmedSlashes(p).toLower();
    // A platform without an entry passes this step. Its host is then checked by its own rule
    // further down, except for website, which has none.
    const auto exact = exactHosts().constFind(id);
    if (exact != exactHosts().cend() && !exact->contains(h))
        return false;
    // Allows no prefix, www or a two- or three-letter one such as fr. The host is already in lower
    // case, so a-z is enough.
    if (id == u"linkedin" && !whole(QStringLiteral("(?:www\\.|[a-z]{2,3}\\.)?") + QRegularExpression::escape(host::linkedin), h))
        return false;
    if (hasBadPathChar(p))
        return false;
    // The whole path is compared, so /Settings/ is refused as "settings", while a longer path such
    // as /settings/profile is left to the platform's pattern.
    const auto reserved = reservedWords().constFind(id);
    if (reserved != reservedWords().cend() && reserved->contains(t))
        return false;

    if (id == u"steam")
        return whole("/(?:id/[^/]+|profiles/[0-9]{17})/?", p);
    // Case is ignored for the whole path, so the language part and the 32 hexadecimal digits may
    // be in either case. Of the subdomains that accepts lets through, this takes store alone.
    if (id == u"epic_games")
        return h == "store." + host::epic && whole("/(?:[a-z]{2}(?:-[A-Z]{2})?/)?u/[a-f0-9]{32}(?:/achievements)?/?", p, true);
    // Case counts here: /en-US/profile/name passes and /en-us/profile/name does not. The language
    // part may also be left out.
    if (id == u"ubisoft")
        return (h == host::ubisoftConnect || h == "www." + host::ubisoftConnect || h == "connect." + host::ubisoft)
            && whole("/(?:[a-z]{2}(?:-[A-Z]{2})?/)?profile/[^/]+/?", p);
    if (id == u"spotify")
        return h == host::spotifyOpen && whole("/(?:intl-[a-z]{2}/)?(?:user|artist)/[^/]+/?", p);
    // The number may not start with 0, so /users/123/profile passes and /users/0123/profile does
    // not.
    if (id == u"roblox")
        return whole("/(?:[a-z]{2}/)?users/[1-9][0-9]*/profile/?", p, true);
    if (id == u"instagram")
        return whole("/[a-zA-Z0-9._]{1,30}/?", p);
    if (id == u"facebook") {
        if (p == u"/profile.php") {
            // When id is given more than once the last value counts: ?id=0&id=25 tests 25. Without
            // an id the empty text is tested, and the pattern refuses it because it needs a first
            // digit.
            const QStringList ids = QUrlQuery(url).allQueryItemValues(QStringLiteral("id"), QUrl::FullyEncoded);
            return whole("[1-9][0-9]{0,29}", ids.isEmpty() ? QString() : ids.last());
        }
        // Either a single name of letters, digits and dots, or people followed by a free segment
        // and a number that does not start with 0.
        return whole("/(?:[a-zA-Z0-9.]+|people/[^/]+/[1-9][0-9]*)/?", p);
    }
    // The channel form needs UC and exactly 22 more characters, 24 in all; the other forms take a
    // segment of any length.
    if (id == u"youtube")
        return whole("/(?:@[^/]+|channel/UC[a-zA-Z0-9_-]{22}|(?:c|user)/[^/]+)/?", p);
    if (id == u"twitch")
        return forms(host::twitch, {"", "www.", "m."}).contains(h) && whole("/[a-zA-Z0-9_]{1,25}/?", p);
    if (id == u"kick")
        return forms(host::kick, {"", "www."}).contains(h) && whole("/[a-zA-Z0-9_-]{1,64}/?", p);
    if (id == u"snapchat")
        return whole("/(?:add/[a-zA-Z0-9._-]+|p/[a-zA-Z0-9_-]+(?:/[0-9]+)?)/?", p);
    if (id == u"twitter")
        return whole("/[a-zA-Z0-9_]{1,15}/?", p);
    if (id == u"reddit")
        return whole("/(?:u|user)/[a-zA-Z0-9_-]{1,64}/?", p);
    // One first character, up to 37 in the middle and one last make 39 at most. A hyphen can stand
    // neither first nor last: a-b passes, a- does not, and a single letter passes because the
    // group is optional.
    if (id == u"github")
        return forms(host::github, {"", "www."}).contains(h) && whole("/[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,37}[a-zA-Z0-9])?/?", p);
    // The two domains take different paths: on the short one the invitation code follows the slash
    // directly, on the main one it needs /invite/, and accounts are /users/ with 17 to 20 digits.
    if (id == u"discord") {
        if (forms(host::discordInvite, {"", "www."}).contains(h))
            return whole("/[a-zA-Z0-9_-]{2,64}/?", p);
        if (forms(host::discord, {"", "www."}).contains(h))
            return whole("/(?:users/[0-9]{17,20}|invite/[a-zA-Z0-9_-]{2,64})/?", p);
        // Reached by other subdomains, which accepts would let through.
        return false;
    }
    if (id == u"stoat") {
        // The exact host list has already been applied, so a host that is not one of the short
        // ones is a stoat.chat or stoatapp.chat form, where the code must follow /invite/.
        if ((forms(host::stoatShort, {"", "www."}) + forms(host::stoatShort2, {"", "www."})).contains(h))
            return whole("/[a-zA-Z0-9_-]{2,64}/?", p);
        return whole("/invite/[a-zA-Z0-9_-]{2,64}/?", p);
    }
    // The @ is required, so /name without it is refused.
    if (id == u"tiktok")
        return whole("/@[a-zA-Z0-9._]{1,64}/?", p);
    if (id == u"linkedin")
        return whole("/in/[^/]+/?", p);
    // A website has no path rule of its own and passes once the checks above are done; an id
    // without a rule is refused.
    return id == u"website";
}
