#pragma once
// Markup a server or a member may put in any text field, whose picture points at a loopback listener that
// records every request it gets; and a walk over the text items a window shows. A view that renders the
// text as HTML draws it big and red and asks the listener for the picture: the walk names those items, the
// listener names the requests.
#include <QCoreApplication>
#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace qv::test {

class MarkupProbe {
public:
    MarkupProbe()
    {
        _listener.listen(QHostAddress::LocalHost);
        QObject::connect(&_listener, &QTcpServer::newConnection, &_listener, [this] {
            while (QTcpSocket* socket = _listener.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // "GET /p.png HTTP/1.1": the path is enough to tell the requests apart.
                    static const QRegularExpression line(QStringLiteral("^[A-Z]+ (\\S+) "));
                    const QRegularExpressionMatch match = line.match(QString::fromLatin1(socket->peek(512)));
                    if (match.hasMatch() && !socket->property("seen").toBool()) {
                        socket->setProperty("seen", true);
                        _requests << match.captured(1);
                    }
                });
                ++_connections;
            }
        });
    }

    bool listening() const { return _listener.isListening(); }
    QString address(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(_listener.serverPort()).arg(QLatin1String(path));
    }
    // The text fed to every field.
    QString markup() const
    {
        return QStringLiteral("<img src=\"%1\"><font size=\"7\" color=\"red\">GROS</font>").arg(address("p.png"));
    }
    std::string markupUtf8() const { return markup().toStdString(); }

    struct Shown {
        QStringList plain; // shows the markup as its characters
        QStringList rich;  // would draw it (and fetch its picture)
    };
    // Every text item under `root` (the window's content item holds the popups' overlay too) whose text
    // holds the markup, by object name (its type where it has none).
    Shown texts(QQuickItem* root) const
    {
        Shown shown;
        walk(root, shown);
        return shown;
    }

    // The requests the listener got for anything but a sentinel: a rich text placed last in the window,
    // whose own picture is asked for after those of the texts laid out before it. A view that fetched
    // nothing gives an empty list.
    QStringList requestsBesidesASentinel(QQmlEngine& engine, QQuickItem* parent)
    {
        const QString sentinel = address("sentinel.png");
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1\" width=\"4\" height=\"4\">' }")
                              .arg(sentinel)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/markup-probe/Sentinel.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        if (!item)
            return {QStringLiteral("no sentinel: ") + component.errorString()};
        item->setParentItem(parent);
        if (!QTest::qWaitFor([this] { return _requests.contains(QStringLiteral("/sentinel.png")); }, 20000))
            return {QStringLiteral("the sentinel's picture was never asked for")};
        // Requests made before the sentinel's may still be on their way through their own connection.
        QTest::qWait(100);
        QStringList others = _requests;
        others.removeAll(QStringLiteral("/sentinel.png"));
        return others;
    }

private:
    void walk(QQuickItem* item, Shown& shown) const
    {
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
        if (text && item->property("text").toString().contains(QStringLiteral("<img src=\"") + address("p.png"))) {
            const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                              : item->objectName();
            (item->property("textFormat").toInt() == 0 ? shown.plain : shown.rich) << name;
        }
        for (QQuickItem* child : item->childItems())
            walk(child, shown);
    }

    QTcpServer _listener;
    QStringList _requests;
    int _connections = 0;
};

} // namespace qv::test
