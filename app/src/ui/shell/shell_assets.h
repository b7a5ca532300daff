#pragma once
// The shell's bundled pictures (PNG), read through an image provider of the engine that shows them: Qt Quick
// reads a picture given by file or resource address with a reader that first loads every image plug-in
// installed on the system (tens of libraries), where these are known PNGs the built-in reader decodes alone.
#include <QColor>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv::shell {

// Serves "image://quorvane-asset/<name>": "shell/<path>" from the shell's assets (":/quorvane/shell/assets/"),
// "settings/<path>" from the settings' icons (":/qt/qml/Quorvane/Settings/icons/"), PNG and SVG only, each
// read by its own reader; any other name (another folder, "..", another kind of file) is refused.
// "<name>?tint=AARRGGBB" serves the picture in that one colour, its alpha kept (as the controls' tinted icon
// draws it), for the pages that draw before Quick Controls are loaded.
class ShellAssetImageProvider final : public QQuickImageProvider
{
public:
    static constexpr const char* providerId = "quorvane-asset";
    ShellAssetImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // The asset itself, outside QML (the notifications' picture): read as requestImage reads it, by the
    // reader of its own format alone, or from the pixels kept beside a rendering drawn at its own size; a
    // null image when the name is refused or the file unreadable.
    static QImage read(const QString& name, const QSize& requestedSize = {});
    // The resource path of an asset name, or empty when the name is refused.
    static QString resourcePath(const QString& name);
    // A large picture may have smaller renderings beside it, "<name>-96.png" and "<name>-192.png": the smallest
    // one at least as large as the picture is drawn, else the picture itself (reading a few hundred pixels to draw eighty was
    // a tenth of the work up to the sign-in page's first frame).
    static QString renderingFor(const QString& path, const QSize& requested);
};

// The addresses QML uses (one instance per engine); reading one gives the engine the provider first.
class ShellAssets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString brandMark READ brandMark CONSTANT)
    Q_PROPERTY(QString updateIcon READ updateIcon CONSTANT)
    // The start-up page's signs and its retry button's mark, for the same reason as the banner's icon.
    Q_PROPERTY(QString wifiOffIcon READ wifiOffIcon CONSTANT)
    Q_PROPERTY(QString verifiedIcon READ verifiedIcon CONSTANT)
    Q_PROPERTY(QString refreshIcon READ refreshIcon CONSTANT)
public:
    using QObject::QObject;
    QString brandMark() const;
    QString updateIcon() const;
    QString wifiOffIcon() const { return served(QStringLiteral("shell/icons/wifi-off.png")); }
    QString verifiedIcon() const { return served(QStringLiteral("shell/icons/verified.png")); }
    QString refreshIcon() const { return served(QStringLiteral("shell/icons/refresh.png")); }
    // One of these addresses drawn in `color` (its alpha kept).
    Q_INVOKABLE QString tinted(const QString& address, const QColor& color) const;

private:
    QString served(const QString& name) const;
};

} // namespace qv::shell
