/*
 * Turns the raw fields of a profile record into what the dialog shows: counts, local dates, French
 * labels, link names, favicon addresses and badges. The functions work from their arguments alone,
 * except that the favicon host can be overridden for the whole process. Both date labels rest on
 * profileDateTime(), and ProfileBlocks::faviconAddress() wraps the address built by
 * profileLinkFaviconAddress(). Input that cannot be read gives a fallback, such as 0, an empty
 * date or the address as written.
 */
#include "l10n/translation_key.h"
#include "ui/profile/profile_blocks.h"

#include "models/qv_readers.h"

#include <QUrlQuery>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace qv::profile {

namespace {

// Indexed with QDate::month() - 1, like the long names below, so both tables need twelve entries
// starting at January.
const char16_t* const kShortMonths[] = {
    QV_AS_WRITTEN(u"jan."), QV_AS_WRITTEN(u"fév."), QV_AS_WRITTEN(u"mars"), QV_AS_WRITTEN(u"avr."),
    QV_AS_WRITTEN(u"mai"), QV_AS_WRITTEN(u"juin"), QV_AS_WRITTEN(u"juil."), QV_AS_WRITTEN(u"août"),
    QV_AS_WRITTEN(u"sept."), QV_AS_WRITTEN(u"oct."), QV_AS_WRITTEN(u"nov."), QV_AS_WRITTEN(u"déc.")
};
const char16_t* const kLongMonths[] = {
    QV_AS_WRITTEN(u"janvier"), QV_AS_WRITTEN(u"février"), QV_AS_WRITTEN(u"mars"), QV_AS_WRITTEN(u"avril"),
    QV_AS_WRITTEN(u"mai"), QV_AS_WRITTEN(u"juin"), QV_AS_WRITTEN(u"juillet"), QV_AS_WRITTEN(u"août"),
    QV_AS_WRITTEN(u"septembre"), QV_AS_WRITTEN(u"octobre"), QV_AS_WRITTEN(u"novembre"),
    QV_AS_WRITTEN(u"décembre")
};

// Without a background, the badge gets its foreground colour at 13% opacity. Colours must carry
// their alpha byte: 0x00FFFFFF would be invisible, 0xFFFFFFFF is opaque white. "image" and
// "sensitive" are filled with neutral values so that every badge has the same keys;
// profileBadges() overwrites them where needed.
QVariantMap profileBadge(const char* kind, const QString& label, QRgb foreground, std::optional<QRgb> background)
{
    const QColor front = QColor::fromRgba(foreground);
    QColor back = background ? QColor::fromRgba(*background) : front;
    if (!background)
        back.setAlphaF(0.13f);
    return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("foreground"), front},
                       {QStringLiteral("background"), back},
                       {QStringLiteral("image"), QUrl()},
                       {QStringLiteral("sensitive"), false}};
}

bool nonEmptyText(const Json& value)
{
    return value.is_string() && !value.get_ref<const std::string&>().empty();
}

} // namespace

// Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3. NaN, infinities and values
// outside the 64-bit range give no result, not the nearest limit.
std::optional<qint64> clampedInteger(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // 2^63 itself does not fit; the conversion of anything outside the range would be undefined.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

qint64 profileStat(const Json& stats, const char* key)
{
    const Json& value = models::field(stats, key);
    // Tested before is_number(), which is true for floats as well; they need the range check of
    // clampedInteger().
    if (value.is_number_float())
        return clampedInteger(value.get<double>()).value_or(0);
    if (value.is_number())
        return qvInt(value);
    bool ok = false;
    // Anything that is not a number is read from its text form in base 10: " 42 " gives 42, while
    // "12.5" or a word gives 0.
    const qint64 parsed = qvTextForm(value).trimmed().toLongLong(&ok, 10);
    return ok ? parsed : 0;
}

std::optional<QDateTime> profileDateTime(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString form = *text;
    // Text without a T is taken as UTC: the first blank becomes T and a Z is added, so " 14:07:00"
    // turns into "T14:07:00Z". Text that has a T is parsed as it stands, which means local time
    // when it carries no offset.
    if (!form.contains(u'T')) {
        const qsizetype blank = form.indexOf(u' ');
        if (blank >= 0)
            form[blank] = u'T';
        form += u'Z';
    }
    const QDateTime parsed = QDateTime::fromString(form, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Converted here so that the day follows the viewer's zone too: 23:30 UTC is already the next
    // day one hour further east.
    return parsed.toLocalTime();
}

QString profileActivityDate(const std::optional<QString>& text)
{
    const std::optional<QDateTime> local = profileDateTime(text);
    if (!local)
        return {};
    const QDate day = local->date();
    // The first arg() fills %1, the two-string one fills %2 and %3 together. Day 5 of month 8 at
    // 09:30 reads index 7 and gives "5 août · 09:30".
    return QStringLiteral(QV_AS_WRITTEN("%1 %2 · %3"))
        .arg(day.day())
        .arg(QString::fromUtf16(kShortMonths[day.month() - 1]), local->time().toString(QStringLiteral("HH:mm")));
}

// An unreadable date gives a general label, whereas profileActivityDate() gives an empty string.
QString joinedLabel(const std::optional<QString>& text)
{
    const std::optional<QDateTime> local = profileDateTime(text);
    if (!local)
        return QStringLiteral(QV_AS_WRITTEN("Membre Quorvane"));
    const QDate day = local->date();
    return QStringLiteral(QV_AS_WRITTEN("Arrivé le %1 %2 %3")).arg(day.day()).arg(QString::fromUtf16(kLongMonths[day.month() - 1])).arg(day.year());
}

// The context counts only for messages and server posts, where an empty one is replaced by a
// general noun. An unknown type gets the last sentence, so the entry still has a label.
QString profileActivityLabel(const Json& entry)
{
    const QString type = models::textOf(entry, "activity_type");
    const QString context = models::textOf(entry, "context");
    if (type == u"message")
        return QStringLiteral(QV_AS_WRITTEN("A écrit dans # ")) + (context.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("un salon public")) : context);
    if (type == u"gallery")
        return QStringLiteral(QV_AS_WRITTEN("A ajouté une image à la galerie"));
    if (type == u"server_post")
        return QStringLiteral(QV_AS_WRITTEN("A mis à jour ")) + (context.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("un service")) : context);
    return QStringLiteral(QV_AS_WRITTEN("A réalisé une activité sur Quorvane"));
}

QString profileLinkLabel(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // Text that fails strict parsing, or has no host, is shown exactly as given.
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    // Port, query and fragment are left out of the label, and a path of just "/" is dropped.
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() || path == u"/" ? host : host + path;
}

QUrl profileLinkFaviconAddress(const QString& address, const QString& serviceHost)
{
    const QUrl url(address, QUrl::StrictMode);
    // An empty URL means no icon; faviconAddress() tests for it.
    if (!url.isValid() || url.authority().isEmpty() || url.host().isEmpty() || serviceHost.isEmpty())
        return {};
    QUrl icon;
    icon.setScheme(QStringLiteral("https"));
    icon.setHost(serviceHost);
    icon.setPath(QStringLiteral("/s2/favicons"));
    QUrlQuery query;
    // Only the link's host is passed to the service, not its path or query.
    query.addQueryItem(QStringLiteral("domain"), url.host());
    query.addQueryItem(QStringLiteral("sz"), QStringLiteral("64"));
    icon.setQuery(query);
    return icon;
}

namespace {
std::optional<QString>& faviconHostOverride()
{
    // Built on first use and accessed without a lock, so reads and changes must not happen on
    // different threads at once.
    static std::optional<QString> host;
    return host;
}
} // namespace

QString faviconServiceHost()
{
    return faviconHostOverride().value_or(QStringLiteral(QUORVANE_FAVICON_HOST));
}

// None brings back the built-in host.
void setFaviconServiceHost(std::optional<QString> host)
{
    faviconHostOverride() = std::move(host);
}

// Accepts true, 1, 1.0 and the string "1"; everything else, including 2, "true" and null, is
// false.
bool isFounderFlag(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer() || value.is_number_unsigned())
        return qvInt(value) == 1;
    if (value.is_number_float())
        return value.get<double>() == 1.0;
    return value.is_string() && value.get_ref<const std::string&>() == "1";
}

// The order of the blocks is the order of the list: team, founder, admin, Discord, Stoat. Each
// badge depends on its own fields, so a user may have none or several.
QVariantList profileBadges(const Json& user, const QUrl& teamIcon)
{
    QVariantList badges;
    const Json& team = models::field(user, "team_id");
    // Compared as text, whatever JSON type the id has. A null or empty id gives no badge, and any
    // id other than "aurora" and "forge" gets the Nova one.
    const QString teamText = team.is_null() ? QString() : qvTextForm(team);
    if (!teamText.isEmpty()) {
        QVariantMap badge;
        if (teamText == u"aurora")
            badge = profileBadge("aurora", QStringLiteral(QV_AS_WRITTEN("Équipe Aurore")), 0xFFF6AD55, std::nullopt);
        else if (teamText == u"forge")
            badge = profileBadge("forge", QStringLiteral(QV_AS_WRITTEN("Équipe Forge")), 0xFFEF766F, std::nullopt);
        else
            badge = profileBadge("nova", QStringLiteral(QV_AS_WRITTEN("Équipe Nova")), 0xFF8D92FF, std::nullopt);
        badge[QStringLiteral("image")] = teamIcon;
        badges.append(badge);
    }
    if (isFounderFlag(models::field(user, "is_quorvane_founder")))
        badges.append(profileBadge("founder", QStringLiteral(QV_AS_WRITTEN("Membre fondateur Quorvane")), 0xFFFFFFFF, 0xFF050609));
    if (models::textOf(user, "role") == u"admin")
        badges.append(profileBadge("admin", QStringLiteral(QV_AS_WRITTEN("Administrateur")), qRgb(240, 199, 103), std::nullopt));
    // Either field is enough: an id without a username gives "Discord · Compte lié".
    if (nonEmptyText(models::field(user, "discord_id")) || nonEmptyText(models::field(user, "discord_username"))) {
        const QString name = models::textOf(user, "discord_username");
        QVariantMap badge = profileBadge("discord", QStringLiteral(QV_AS_WRITTEN("Discord · ")) + (name.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("Compte lié")) : name),
                                         0xFFFFFFFF, 0xFF5865F2);
        // Set for the two linked-account badges only; the others keep false.
        badge[QStringLiteral("sensitive")] = true;
        badges.append(badge);
    }
    if (nonEmptyText(models::field(user, "stoat_handle"))) {
        QVariantMap badge = profileBadge("stoat", QStringLiteral(QV_AS_WRITTEN("Stoat · ")) + models::textOf(user, "stoat_handle"),
                                         0xFFFFFFFF, 0xFF24212B);
        badge[QStringLiteral("sensitive")] = true;
        badges.append(badge);
    }
    return badges;
}

// Maps a status outside the five choices, an empty one included, to "online", so the result is
// always one of them.
QString presenceSelectValue(const QString& status)
{
    static const QStringList choices{QStringLiteral("online"), QStringLiteral("focus"), QStringLiteral("away"),
                                     QStringLiteral("dnd"), QStringLiteral("invisible")};
    return choices.contains(status) ? status : QStringLiteral("online");
}

QUrl ProfileBlocks::faviconAddress(const QString& address) const
{
    const QUrl icon = profileLinkFaviconAddress(address, faviconServiceHost());
    if (icon.isEmpty())
        return {};
    // Through the favicon provider, which fetches without cookies or the application's headers.
    return QUrl(QStringLiteral("image://qvfavicon/") + QString::fromLatin1(icon.toEncoded().toPercentEncoding()));
}

} // namespace qv::profile
