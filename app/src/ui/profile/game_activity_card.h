#pragma once
// What the game activity card shows of an artwork and of the time since the activity began: the picture
// sources (outside images through the image provider, never loaded by QML itself), the catalogue's page,
// and the elapsed time.
#include "core/clock.h"
#include "models/game_activity_artwork.h"
#include "services/game_activity/game_activity_icon_loader.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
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

// The largest local icon the card decodes: a bigger one is dropped before it reaches the image decoder.
inline constexpr qint64 gameActivityIconLimit = 1048576;

// The bytes of the application's own icon that the card may show: none for no reply, an empty one, one above
// 1 MiB or a failing read (a failure is never reported).
QCoro::Task<std::optional<QByteArray>> readGameActivityIcon(GameActivityIconRead read);

// The local icons the cards show, served to QML by id ("image://gameactivityicon/<id>"): QML loads no
// address of its own, so the bytes a loader read reach the picture through this provider, decoded at the
// size the view asks. Bytes that do not decode give no picture (the card then keeps the gamepad).
class GameActivityIconProvider : public QQuickImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("gameactivityicon");
    GameActivityIconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    static void install(QQmlEngine* engine);
    // Keeps the bytes until they are released; gives their id.
    static QString keep(const QByteArray& bytes);
    static void release(const QString& id);
};

// The card's local icon: read once per activity name, loader presence and icon identity (a new loader for
// the same three keeps the finished read), given to the view as an image address of the PNG bytes.
class GameActivityCardIcon : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A GameActivityIconLoader, or null.
    Q_PROPERTY(QObject* loader READ loader WRITE setLoader NOTIFY inputsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputsChanged)
    Q_PROPERTY(QString identity READ identity WRITE setIdentity NOTIFY inputsChanged)
    // "image://gameactivityicon/<id>" once the read gave bytes; empty while it runs, without a loader or bytes.
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY sourceChanged)

public:
    explicit GameActivityCardIcon(QObject* parent = nullptr);
    ~GameActivityCardIcon() override;

    QObject* loader() const { return _loader; }
    void setLoader(QObject* loader);
    QString name() const { return _name; }
    void setName(const QString& name);
    QString identity() const { return _identity; }
    void setIdentity(const QString& identity);
    QString source() const { return _source; }
    bool reading() const { return _reading; }

signals:
    void inputsChanged();
    void sourceChanged();

private:
    // Bindings set the three inputs one after another: one read follows them all.
    void scheduleLoad();
    void load();
    static QCoro::Task<void> run(QPointer<GameActivityCardIcon> self, quint64 generation, GameActivityIconRead read);

    QPointer<GameActivityIconLoader> _loader;
    QString _name;
    QString _identity;
    QString _source;
    QString _kept;
    bool _reading = false;
    bool _loadScheduled = false;
    bool _loaded = false;
    // What the finished or running read was made for.
    QString _loadedName;
    QString _loadedIdentity;
    bool _loadedWithLoader = false;
    quint64 _generation = 0;
};

} // namespace qv::profile
