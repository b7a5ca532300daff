#pragma once
// The fixed table of outside platforms a member may link from their profile, and the two tests a link passes:
// `accepts` (https, port 443, no user information, a public host of the platform) for everything shown, and
// `acceptsProfile` (the platform's exact hosts and the path of a profile page) for what the member enters.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

struct QvConnectionPlatform
{
    QString id;
    QString label;
    QStringList hosts; // empty: any public host
    QString example;

    static const std::vector<QvConnectionPlatform>& all();
    static const QvConnectionPlatform* find(const QString& id);

    bool accepts(const QUrl& url) const;
    bool acceptsProfile(const QUrl& url) const;
};
