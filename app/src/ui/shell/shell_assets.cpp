#include "shell_assets.h"

#include "core/whole_match.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QResource>
#include <QtEndian>

#include <algorithm>

namespace qv::shell {

ShellAssetImageProvider::ShellAssetImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString ShellAssetImageProvider::resourcePath(const QString& name)
{
    // A known root, then folders and a PNG or SVG file named with letters, digits, "-" and "_": nothing climbs
    // out.
    const qsizetype slash = name.indexOf(u'/');
    const QStringView root = QStringView(name).left(std::max<qsizetype>(slash, 0));
    const QStringView file = QStringView(name).mid(slash + 1);
    if (slash < 0 || (root != u"shell" && root != u"settings") || !(file.endsWith(u".png") || file.endsWith(u".svg")))
        return {};
    const auto allowed = [](char16_t c) { return qv::isAsciiLetterOrDigit(c) || c == u'_' || c == u'-'; };
    for (const QStringView part : file.chopped(4).split(u'/')) {
        if (!qv::wholeOf(part, allowed))
            return {};
    }
    const QString folder = root == u"shell" ? QStringLiteral(":/quorvane/shell/assets/")
                                            : QStringLiteral(":/qt/qml/Quorvane/Settings/icons/");
    return folder + file.toString();
}

QString ShellAssetImageProvider::renderingFor(const QString& path, const QSize& requested)
{
    if (!requested.isValid() || requested.isEmpty() || !path.endsWith(QLatin1String(".png")))
        return path;
    // The sizes make-icons.py renders (MARK_RENDERINGS), smallest first.
    const int needed = std::max(requested.width(), requested.height());
    for (const int side : {68, 79, 96, 192}) {
        if (side < needed)
            continue;
        const QString rendering = path.chopped(4) + QLatin1Char('-') + QString::number(side) + QStringLiteral(".png");
        if (QFile::exists(rendering))
            return rendering;
    }
    return path;
}

QImage ShellAssetImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    static const QLatin1String tintMark("?tint=");
    const qsizetype mark = id.indexOf(tintMark);
    QImage image = read(mark < 0 ? id : id.left(mark), requestedSize);
    if (mark >= 0 && !image.isNull()) {
        bool valid = false;
        const uint argb = id.mid(mark + tintMark.size()).toUInt(&valid, 16);
        if (!valid || id.size() - mark - tintMark.size() != 8)
            return {};
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor::fromRgba(argb));
    }
    if (size)
        *size = image.size();
    return image;
}

namespace {

// The pixels of a rendering kept beside its PNG ("<name>.argb", make-icons.py: the words the PNG reader gives,
// little-endian), when the picture is drawn at that rendering's own size; else a null image. The first pages'
// marks are read this way: decoding them, and the image reader's look-up of the installed plug-ins, was most
// of the pictures' work before the sign-in page.
QImage undecodedRendering(const QString& path, const QSize& requestedSize)
{
    if (!path.endsWith(QLatin1String(".png")) || requestedSize.width() != requestedSize.height()
        || requestedSize.width() <= 0)
        return {};
    const QResource pixels(path.chopped(4) + QStringLiteral(".argb"));
    const qsizetype side = requestedSize.width();
    if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression
        || pixels.size() != side * side * 4)
        return {};
    QImage image(requestedSize, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (qsizetype y = 0; y < side; ++y)
        qFromLittleEndian<quint32>(pixels.data() + y * side * 4, side, image.scanLine(int(y)));
    return image;
}

} // namespace

QImage ShellAssetImageProvider::read(const QString& name, const QSize& requestedSize)
{
    const QString path = renderingFor(resourcePath(name), requestedSize);
    if (path.isEmpty())
        return {};
    if (QImage undecoded = undecodedRendering(path, requestedSize); !undecoded.isNull())
        return undecoded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The reader of that format only: no other plug-in is asked whether it knows the file better.
    QImageReader reader(&file, path.endsWith(QLatin1String(".svg")) ? "svg" : "png");
    reader.setAutoDetectImageFormat(false);
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        QSize scaled = reader.size();
        if (scaled.isValid()) {
            scaled.scale(requestedSize, Qt::KeepAspectRatio);
            reader.setScaledSize(scaled);
        }
    }
    return reader.read();
}

QString ShellAssets::brandMark() const
{
    return served(QStringLiteral("shell/branding/quorvane-icon.png"));
}

QString ShellAssets::updateIcon() const
{
    // The settings' update icon drawn at four times the banner's 18 pixels: PNG is read by Qt itself, so
    // the banner loads neither the SVG reader nor Qt SVG, and the reader's smooth reduction keeps it sharp
    // at every interface scale and on screens of two or three device pixels per pixel.
    return served(QStringLiteral("shell/icons/update.png"));
}

QString ShellAssets::tinted(const QString& address, const QColor& color) const
{
    return address + QStringLiteral("?tint=") + QString::number(color.rgba(), 16).rightJustified(8, QLatin1Char('0'));
}

QString ShellAssets::served(const QString& name) const
{
    QQmlEngine* engine = qmlEngine(this);
    const QString id = QString::fromLatin1(ShellAssetImageProvider::providerId);
    // Outside an engine, the resource itself.
    if (!engine)
        return QStringLiteral("qrc") + ShellAssetImageProvider::resourcePath(name);
    if (!engine->imageProvider(id))
        engine->addImageProvider(id, new ShellAssetImageProvider);
    return QStringLiteral("image://") + id + QLatin1Char('/') + name;
}

} // namespace qv::shell
