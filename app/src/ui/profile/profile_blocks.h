#pragma once
// The pure rules of a member profile's blocks: statistics, dates, activity lines, link labels and favicon
// addresses, the badge row and the presence choice. The QML blocks show what these answer; `ProfileBlocks`
// hands them to QML.
#include "core/json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace qv::profile {

// A statistic read leniently: a number truncated to an integer (one outside the integer range counts 0),
// another value read as decimal text; what does not read gives 0.
qint64 profileStat(const Json& stats, const char* key);
// A number truncated to an integer, or none when it is not finite or lies outside the integer range.
std::optional<qint64> clampedInteger(double value);

// A server date as local time: "2024-03-05 09:07:00" is UTC, a text with "T" is read as it stands (local time
// without a zone); none or unreadable gives none.
std::optional<QDateTime> profileDateTime(const std::optional<QString>& text);
// "5 mars · 09:07", or "" without a date.
QString profileActivityDate(const std::optional<QString>& text);
// "Arrivé le 5 mars 2024", or "Membre Quorvane" without a date.
QString joinedLabel(const std::optional<QString>& text);
// The line of one activity entry by its "activity_type".
QString profileActivityLabel(const Json& entry);

// The host without "www." and the path (not "/"); the address itself when it has no host.
QString profileLinkLabel(const QString& address);
// The favicon service's icon address for a link's host, or an empty address when the link has no host.
QUrl profileLinkFaviconAddress(const QString& address, const QString& serviceHost);
// The public favicon service's host (a build setting); an empty host fetches no icon.
QString faviconServiceHost();
// Replaces the build setting (tests use an empty host, which asks no outside host); none restores it.
void setFaviconServiceHost(std::optional<QString> host);

// Whether a founder flag is set: true, the number 1 or the text "1".
bool isFounderFlag(const Json& value);
// The badges of a member, in row order: maps {kind, label, foreground, background, icon, asset, assetSvg,
// image, sensitive}. `teamIcon` is the team icon's image address, or empty.
QVariantList profileBadges(const Json& user, const QUrl& teamIcon);
// The presence the drop-down shows: the value when it is one of the five choices, else "online".
QString presenceSelectValue(const QString& status);

class ProfileBlocks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static ProfileBlocks* create(QQmlEngine*, QJSEngine*) { return new ProfileBlocks; }

    Q_INVOKABLE QString linkLabel(const QString& address) const { return profileLinkLabel(address); }
    Q_INVOKABLE QUrl faviconAddress(const QString& address) const;
    Q_INVOKABLE QString presenceSelectValue(const QString& status) const
    {
        return qv::profile::presenceSelectValue(status);
    }
};

} // namespace qv::profile
