#pragma once
// What the game activity card shows of an artwork and of the time since the activity began: the picture
// sources (outside images through the image provider, never loaded by QML itself), the catalogue's page,
// and the elapsed time.
#include "core/clock.h"
#include "models/game_activity_artwork.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv::profile {

// The time part after "Activité partagée depuis ": "mm:ss" below an hour, "H h mm min" from an hour on; a
// negative count is 0.
QString gameActivityElapsed(qint64 seconds);

// {banner, bannerFallback, icon, cataloguePage, provider} of an artwork: sources of the image provider (empty
// when absent), the fallback banner only when it differs from the banner, and the catalogue's page of the
// game only for a catalogue artwork with its game id.
QVariantMap gameActivityCardPictures(const std::optional<GameActivityArtwork>& artwork, const QString& catalogueSite);

class GameActivityCards : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit GameActivityCards(qv::Clock& clock, QString catalogueSite, QObject* parent = nullptr);
    static GameActivityCards* create(QQmlEngine*, QJSEngine*);

    // The pictures of an artwork given as its JSON text (as the views pass it); an invalid text has none.
    Q_INVOKABLE QVariantMap pictures(const QString& artworkJson) const;
    // "Activité partagée depuis …" is the view's text; this is its time part at the present moment.
    Q_INVOKABLE QString elapsed(const QDateTime& startedAt) const;
    // Opens the catalogue's page in the browser; a failure is ignored.
    Q_INVOKABLE void openPage(const QString& address) const;

private:
    qv::Clock& _clock;
    QString _catalogueSite;
};

} // namespace qv::profile
