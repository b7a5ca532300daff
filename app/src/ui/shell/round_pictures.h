#pragma once
// Round pictures the avatars drew, kept so that the next avatar of the same picture shows it in its first frame.
// An avatar cuts its picture round on a canvas, and a canvas made in a window already shown is set up through a
// queued call: it draws in the frame after the one it was made for. Every card of a room opened showed its
// author's initials for one frame, then the picture; under a GL driver without a GPU that frame is a whole
// window drawn before the room is settled. The first canvas of a picture hands over what it drew (PNG, so the
// premultiplied pixels come back the same), and later avatars of that picture at that size show it as a plain
// image, served at once by an image provider of the engine.
#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qv::shell {

// The kept pictures, by picture address, diameter and pixel ratio; the least recently used go beyond kMostBytes.
class RoundPictureStore
{
public:
    static constexpr qsizetype kMostBytes = 4 * 1024 * 1024;

    // The name a kept picture is served under: the same for the same address, diameter and ratio.
    static QString nameFor(const QUrl& source, double diameter, double ratio);
    bool holds(const QString& name) const;
    // Keeps a PNG given as a "data:image/png;base64," address; false (nothing kept) for anything else, an
    // unreadable picture, or one larger than an avatar is ever drawn.
    bool keep(const QString& name, const QString& dataAddress);
    // A picture painted only when it is first asked for (an avatar's initials): its bindings pass through several
    // places and sizes while it is made, and only the last is shown. Plans beyond kMostPlans, the least recently
    // made first, are forgotten; a picture is asked for within the making of the avatar that planned it.
    static constexpr int kMostPlans = 2048;
    void plan(const QString& name, std::function<QImage()> paint);
    // The kept picture, or the planned one painted now and kept; a null picture when neither is known.
    QImage find(const QString& name);

private:
    bool keepLocked(const QString& name, QImage picture);

    mutable QMutex _mutex;
    QCache<QString, QImage> _pictures{kMostBytes};
    QCache<QString, std::function<QImage()>> _plans{kMostPlans};
};

class RoundPictureProvider final : public QQuickImageProvider
{
public:
    static constexpr const char* providerId = "quorvane-round";
    explicit RoundPictureProvider(std::shared_ptr<RoundPictureStore> store);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<RoundPictureStore> _store;
};

// What the avatars reach (one instance per engine, which it gives the provider).
class RoundPictures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The address of the kept round picture of `source` at `diameter` and `ratio`, or an empty one when none is
    // kept (nor any engine to serve it).
    Q_INVOKABLE QUrl drawn(const QUrl& source, double diameter, double ratio);
    // Keeps what a canvas drew of `source` at `diameter` and `ratio` (its toDataURL("image/png")).
    Q_INVOKABLE void keep(const QUrl& source, double diameter, double ratio, const QString& dataAddress);
    // The address of an avatar's round of colour `round` with `text` over it in `ink`, laid out as a plain-text Text
    // of `font` whose box sits at `at` in the avatar, drawn as the software scene graph draws that Rectangle and Text
    // (the same pixels), so that an avatar of initials is one picture: a list's avatars are then one draw from the
    // shared texture atlas under GL, where a text over a shape of each row ends its batch (the next row's shape lies
    // between it and the next row's text). Empty where that drawing is not known to be the same: a diameter that is
    // not an even number of pixels, a round that is not opaque, or no engine to serve it.
    Q_INVOKABLE QUrl initials(const QString& text, const QFont& font, QPointF at, const QColor& round, const QColor& ink,
                              double diameter, double ratio);

private:
    bool served();
    QUrl address(const QString& name) const;
    std::shared_ptr<RoundPictureStore> _store = std::make_shared<RoundPictureStore>();
};

} // namespace qv::shell
