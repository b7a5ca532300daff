#pragma once
// An image that animates when it is a GIF or an animated WebP. QML's AnimatedImage cannot read an image
// provider, so this item fetches the image's bytes under the provider's own rules and plays them with
// QMovie, drawn to cover its box (cropped, centred).
#include "ui/conversations/media/message_media_access.h"

#include <QBuffer>
#include <QMovie>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace qv::conversations::media {

class AnimatedMediaItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // Cover (crop to fill, the default) or fit (whole image inside the box).
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)
    // Rounded corners: the frame is cut to them (a plain clip is square).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY statusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit AnimatedMediaItem(QQuickItem* parent = nullptr);
    AnimatedMediaItem(MessageMediaAccess access, QQuickItem* parent = nullptr);
    ~AnimatedMediaItem() override;

    QString address() const { return _address; }
    void setAddress(const QString& address);
    Status status() const { return _status; }
    bool fit() const { return _fit; }
    void setFit(bool fit);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    QSize frameSize() const;
    int frameCount() const;

    void paint(QPainter* painter) override;

signals:
    void addressChanged();
    void statusChanged();
    void fitChanged();
    void radiusChanged();

private:
    QCoro::Task<void> load(QString address, quint64 revision);
    void play(const QByteArray& bytes);
    void setStatus(Status status);

    MessageMediaAccess _access;
    QString _address;
    Status _status = Null;
    bool _fit = false;
    qreal _radius = 0;
    quint64 _revision = 0;
    std::unique_ptr<QBuffer> _buffer;
    std::unique_ptr<QMovie> _movie;
};

} // namespace qv::conversations::media
