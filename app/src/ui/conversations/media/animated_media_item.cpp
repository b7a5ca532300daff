/*
 * Fetches an image's bytes in a detached coroutine, plays them with QMovie and paints the current
 * frame scaled into the item. A new address drops the old movie and raises a revision number;
 * arriving bytes are played only if the item still exists and the revision has not moved. Each
 * frame change then asks for a repaint. The movie reads from the buffer, so it is released first
 * wherever both go.
 */
#include "ui/conversations/media/animated_media_item.h"

#include "core/detached_task.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qv::conversations::media {

// The item keeps its own copy of the default access, so a later `setDefault` does not reach items
// already made.
AnimatedMediaItem::AnimatedMediaItem(QQuickItem* parent) : AnimatedMediaItem(MessageMediaAccess::current(), parent) {}

AnimatedMediaItem::AnimatedMediaItem(MessageMediaAccess access, QQuickItem* parent)
    : QQuickPaintedItem(parent), _access(std::move(access))
{
}

AnimatedMediaItem::~AnimatedMediaItem()
{
    // The movie reads the buffer: it goes first.
    _movie.reset();
}

void AnimatedMediaItem::setAddress(const QString& address)
{
    if (address == _address)
        return;
    _address = address;
    // Raised even when the address is cleared, so a load under way is dropped. Going from A to B
    // and back to A also drops the first load, which comparing addresses would not.
    ++_revision;
    _movie.reset();
    _buffer.reset();
    emit addressChanged();
    if (_address.isEmpty() || !_access.imageBytes) {
        setStatus(_address.isEmpty() ? Null : Error);
        update();
        return;
    }
    setStatus(Loading);
    update();
    startDetached(load(_address, _revision));
}

void AnimatedMediaItem::setFit(bool fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    emit fitChanged();
    update();
}

void AnimatedMediaItem::setRadius(qreal radius)
{
    // qFuzzyCompare does not work when one value is 0, the starting radius, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(radius + 1, _radius + 1))
        return;
    _radius = radius;
    emit radiusChanged();
    update();
}

QSize AnimatedMediaItem::frameSize() const
{
    return _movie ? _movie->currentImage().size() : QSize();
}

int AnimatedMediaItem::frameCount() const
{
    return _movie ? _movie->frameCount() : 0;
}

QCoro::Task<void> AnimatedMediaItem::load(QString address, quint64 revision)
{
    // The item can be destroyed during the await, so the arguments are taken by value and members
    // are reached through this pointer once it has been checked.
    QPointer<AnimatedMediaItem> self(this);
    const MessageMediaAccess access = _access;
    QByteArray bytes;
    bool failed = false;
    try {
        QCoro::Task<QByteArray> reading = access.imageBytes(address);
        bytes = co_await reading;
    } catch (...) {
        failed = true;
    }
    // This comes before the failure test so that a late error for an old address cannot mark the
    // new one as failed.
    if (!self || self->_revision != revision)
        co_return;
    if (failed) {
        self->setStatus(Error);
        self->update();
        co_return;
    }
    self->play(bytes);
}

void AnimatedMediaItem::play(const QByteArray& bytes)
{
    _buffer = std::make_unique<QBuffer>();
    _buffer->setData(bytes);
    _buffer->open(QIODevice::ReadOnly);
    _movie = std::make_unique<QMovie>(_buffer.get());
    _movie->setCacheMode(QMovie::CacheNone);
    // Decoding the first frame now gives `frameSize` a value before Ready is announced.
    if (!_movie->isValid() || !_movie->jumpToFrame(0) || _movie->currentImage().isNull()) {
        _movie.reset();
        _buffer.reset();
        setStatus(Error);
        update();
        return;
    }
    connect(_movie.get(), &QMovie::frameChanged, this, [this] { update(); });
    // A count of 1 is a still image and needs no timer. QMovie answers 0 when the format cannot
    // tell its count, so that case is played.
    if (_movie->frameCount() != 1)
        _movie->start();
    setStatus(Ready);
    update();
}

void AnimatedMediaItem::setStatus(Status status)
{
    if (status == _status)
        return;
    // `frameSize` shares this signal. Replacing one loaded image with another passes through
    // Loading, so Ready is announced again and the size is re-read.
    _status = status;
    emit statusChanged();
}

void AnimatedMediaItem::paint(QPainter* painter)
{
    if (!_movie)
        return;
    const QImage frame = _movie->currentImage();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF box(width(), height());
    // A 400x200 frame in a 100x100 box becomes 100x50 at y 25 when fitted. When covering it
    // becomes 200x100 at x -50, and the clip below trims both sides.
    const QSizeF scaled = QSizeF(frame.size()).scaled(box, _fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    if (_radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(0, 0), box), _radius, _radius);
        painter->setClipPath(corners);
    } else {
        painter->setClipRect(QRectF(QPointF(0, 0), box));
    }
    painter->drawImage(target, frame);
}

} // namespace qv::conversations::media
