#include "ui/shell/round_pictures.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QGlyphRun>
#include <QMutexLocker>
#include <QPainter>
#include <QQmlEngine>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <initializer_list>

namespace qv::shell {

namespace {
// An avatar is at most a few hundred pixels across; a larger picture is none of theirs.
constexpr int kMostSide = 1024;
const QLatin1String kPngAddress("data:image/png;base64,");

// The name a picture is kept under: the hash of what decides its pixels, each part apart from the next.
QString nameOf(std::initializer_list<QByteArray> parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QByteArray& part : parts) {
        hash.addData(part);
        hash.addData(QByteArrayLiteral("|"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray exactly(double value)
{
    return QByteArray::number(value, 'g', 17);
}

// The picture RoundPictures::initials serves.
QImage drawInitials(const QString& text, const QFont& font, QPointF at, const QColor& round, const QColor& ink,
                    double diameter, double ratio)
{
    const int side = qRound(diameter * ratio);
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The round as the software scene graph draws a Rectangle whose radius is half its side: an antialiased round
    // rectangle of that radius written over a transparent picture (not blended), blitted 1:1.
    const int radius = static_cast<int>(std::floor(diameter / 2));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(Qt::NoPen);
    painter.setBrush(round);
    painter.drawRoundedRect(QRectF(0, 0, radius * 2, radius * 2), radius, radius);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The text as a plain Text lays it out (one line, design metrics as its default rendering asks) and as the
    // software scene graph paints its glyphs over what lies beneath.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    painter.setBrush(QBrush());
    painter.setPen(ink);
    for (const QGlyphRun& run : layout.glyphRuns())
        painter.drawGlyphRun(at, run);
    painter.end();
    return picture;
}
} // namespace

QString RoundPictureStore::nameFor(const QUrl& source, double diameter, double ratio)
{
    return nameOf({source.toEncoded(), exactly(diameter), exactly(ratio)});
}

bool RoundPictureStore::holds(const QString& name) const
{
    QMutexLocker lock(&_mutex);
    return _pictures.contains(name);
}

bool RoundPictureStore::keep(const QString& name, const QString& dataAddress)
{
    if (!dataAddress.startsWith(kPngAddress))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(QStringView(dataAddress).mid(kPngAddress.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QImage picture = QImage::fromData(*decoded, "PNG");
    if (picture.isNull() || picture.width() > kMostSide || picture.height() > kMostSide)
        return false;
    // The canvas's own pixels are premultiplied: premultiplied again they are the same to the bit.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    QMutexLocker lock(&_mutex);
    return keepLocked(name, std::move(picture));
}

void RoundPictureStore::plan(const QString& name, std::function<QImage()> paint)
{
    QMutexLocker lock(&_mutex);
    if (!_pictures.contains(name) && !_plans.contains(name))
        _plans.insert(name, new std::function<QImage()>(std::move(paint)));
}

bool RoundPictureStore::keepLocked(const QString& name, QImage picture)
{
    if (picture.isNull() || picture.width() > kMostSide || picture.height() > kMostSide)
        return false;
    const auto bytes = picture.sizeInBytes();
    return _pictures.insert(name, new QImage(std::move(picture)), bytes);
}

QImage RoundPictureStore::find(const QString& name)
{
    std::function<QImage()> paint;
    {
        QMutexLocker lock(&_mutex);
        if (const QImage* picture = _pictures.object(name))
            return *picture;
        std::unique_ptr<std::function<QImage()>> planned(_plans.take(name));
        if (!planned)
            return {};
        paint = std::move(*planned);
    }
    // Painted outside the lock: the provider may be asked from a loading thread while an avatar plans another.
    QImage picture = paint();
    QMutexLocker lock(&_mutex);
    if (const QImage* kept = _pictures.object(name))
        return *kept;
    const QImage shown = picture;
    keepLocked(name, std::move(picture));
    return shown;
}

RoundPictureProvider::RoundPictureProvider(std::shared_ptr<RoundPictureStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image), _store(std::move(store))
{
}

QImage RoundPictureProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    QImage picture = _store->find(id);
    if (size)
        *size = picture.size();
    return picture;
}

bool RoundPictures::served()
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return false;
    const QString id = QString::fromLatin1(RoundPictureProvider::providerId);
    if (!engine->imageProvider(id))
        engine->addImageProvider(id, new RoundPictureProvider(_store));
    return true;
}

QUrl RoundPictures::address(const QString& name) const
{
    return QUrl(QStringLiteral("image://") + QLatin1String(RoundPictureProvider::providerId) + QLatin1Char('/') + name);
}

QUrl RoundPictures::drawn(const QUrl& source, double diameter, double ratio)
{
    if (source.isEmpty())
        return {};
    const QString name = RoundPictureStore::nameFor(source, diameter, ratio);
    if (!_store->holds(name) || !served())
        return {};
    return address(name);
}

QUrl RoundPictures::initials(const QString& text, const QFont& font, QPointF at, const QColor& round, const QColor& ink,
                             double diameter, double ratio)
{
    // Within an avatar's sizes before any conversion (a size of no number, or an immense one, is none of theirs).
    const double side = diameter * ratio;
    const bool evenPixels = diameter > 0 && diameter <= kMostSide && side > 0 && side <= kMostSide
                            && diameter == std::floor(diameter) && static_cast<int>(diameter) % 2 == 0
                            && side == std::floor(side);
    if (!evenPixels || round.alpha() != 255 || !served())
        return {};
    const QString name = nameOf({QByteArrayLiteral("initials"), text.toUtf8(), font.toString().toUtf8(), exactly(at.x()),
                                 exactly(at.y()), QByteArray::number(round.rgba()), QByteArray::number(ink.rgba()),
                                 exactly(diameter), exactly(ratio)});
    _store->plan(name, [=] { return drawInitials(text, font, at, round, ink, diameter, ratio); });
    return address(name);
}

void RoundPictures::keep(const QUrl& source, double diameter, double ratio, const QString& dataAddress)
{
    if (source.isEmpty())
        return;
    const QString name = RoundPictureStore::nameFor(source, diameter, ratio);
    if (!_store->holds(name))
        _store->keep(name, dataAddress);
}

} // namespace qv::shell
