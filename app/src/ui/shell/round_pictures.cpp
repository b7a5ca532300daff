#include "ui/shell/round_pictures.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QQmlEngine>

namespace qv::shell {

namespace {
// An avatar is at most a few hundred pixels across; a larger picture is none of theirs.
constexpr int kMostSide = 1024;
const QLatin1String kPngAddress("data:image/png;base64,");
} // namespace

QString RoundPictureStore::nameFor(const QUrl& source, double diameter, double ratio)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(source.toEncoded());
    hash.addData(QByteArrayLiteral("|"));
    hash.addData(QByteArray::number(diameter, 'g', 17));
    hash.addData(QByteArrayLiteral("|"));
    hash.addData(QByteArray::number(ratio, 'g', 17));
    return QString::fromLatin1(hash.result().toHex());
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
    const auto bytes = picture.sizeInBytes();
    QMutexLocker lock(&_mutex);
    return _pictures.insert(name, new QImage(std::move(picture)), bytes);
}

QImage RoundPictureStore::find(const QString& name) const
{
    QMutexLocker lock(&_mutex);
    const QImage* picture = _pictures.object(name);
    return picture ? *picture : QImage();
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

QUrl RoundPictures::drawn(const QUrl& source, double diameter, double ratio)
{
    if (source.isEmpty())
        return {};
    const QString name = RoundPictureStore::nameFor(source, diameter, ratio);
    if (!_store->holds(name) || !served())
        return {};
    return QUrl(QStringLiteral("image://") + QLatin1String(RoundPictureProvider::providerId) + QLatin1Char('/') + name);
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
