#pragma once
// The view-models of the message media views: `MessageMedia` (the shared rules and the file download for
// QML), the state of a spoiler tile, of a link preview and of the media viewer. QML holds layout only.
#include "ui/conversations/media/message_media_access.h"
#include "ui/conversations/media/message_media_rules.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv::conversations::media {

class MessageMedia : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MessageMedia(QObject* parent = nullptr) : QObject(parent) {}
    static MessageMedia* create(QQmlEngine*, QJSEngine*);

    // The signed-in member's id, 0 when none.
    Q_INVOKABLE qint64 memberId() const;
    Q_INVOKABLE QUrl imageSource(const QString& address) const;
    // Media paths as full addresses, empty results dropped.
    Q_INVOKABLE QStringList addresses(const QVariantList& paths) const;
    // {shown, columns, tileWidth, tileHeight, height, hidden}
    Q_INVOKABLE QVariantMap imageGrid(int count, double width) const;
    // {width, shown, columns, tileWidth, tileHeight, height}; a negative width is unbounded.
    Q_INVOKABLE QVariantMap spoilerGrid(double available, int count) const;
    // {kind, icon, sizeLabel} of an attachment card.
    Q_INVOKABLE QVariantMap attachment(const QString& name, double size) const;
    // Downloads and saves a file; the notices show in the navigator of `context` while it lives.
    Q_INVOKABLE void download(QObject* context, const QString& address, const QString& fileName);

signals:
    // A notice of a download, also shown in the context's navigator.
    void notice(const QString& text);
};

class SpoilerTileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap image READ image WRITE setImage NOTIFY inputsChanged)
    Q_PROPERTY(QString identityKey READ identityKey NOTIFY inputsChanged)
    Q_PROPERTY(bool showMask READ showMask NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The shown image's full address (for the viewer) and its image source; empty: "Image indisponible".
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)

public:
    explicit SpoilerTileState(QObject* parent = nullptr);
    SpoilerTileState(MessageMediaAccess access, QObject* parent = nullptr);

    qint64 messageId() const { return _messageId; }
    void setMessageId(qint64 id);
    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    QVariantMap image() const { return _image; }
    void setImage(const QVariantMap& image);
    QString identityKey() const;
    bool masked() const;
    bool showMask() const { return masked() && _revealedPath.isEmpty(); }
    bool revealed() const { return masked() && !_revealedPath.isEmpty(); }
    bool loading() const { return _loading; }
    QString address() const;
    QUrl source() const;

    Q_INVOKABLE void reveal();
    // Masks the revealed image again, without asking the server.
    Q_INVOKABLE void hide();

signals:
    void inputsChanged();
    void changed();
    void notice(const QString& text);

private:
    void inputsMoved();
    QCoro::Task<void> runReveal();

    MessageMediaAccess _access;
    qint64 _messageId = 0;
    qint64 _memberId = 0;
    QVariantMap _image;
    QString _revealedPath;
    bool _loading = false;
    // Moves with every change of the inputs, so a reveal under way for older inputs is dropped.
    quint64 _inputsRevision = 0;
};

class LinkPreviewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString siteLabel READ siteLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit LinkPreviewState(QObject* parent = nullptr);
    LinkPreviewState(MessageMediaAccess access, QObject* parent = nullptr);

    QString address() const { return _address; }
    // The first address given starts the one request of this state; later ones change nothing.
    void setAddress(const QString& address);
    QString siteLabel() const { return texts().siteLabel; }
    QString title() const { return texts().title; }
    QString description() const { return texts().description; }
    QUrl imageSource() const;
    bool loading() const { return _loading; }

signals:
    void changed();

private:
    QCoro::Task<void> load(QString address);
    LinkPreviewTexts texts() const;

    MessageMediaAccess _access;
    QString _address;
    std::optional<qv::Json> _preview;
    bool _requested = false;
    bool _loading = false;
};

class MediaViewerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList addresses READ addresses WRITE setAddresses NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(bool privateConversation READ privateConversation WRITE setPrivateConversation NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)

public:
    explicit MediaViewerState(QObject* parent = nullptr);
    MediaViewerState(MessageMediaAccess access, QObject* parent = nullptr);

    QStringList addresses() const { return _addresses; }
    void setAddresses(const QStringList& addresses);
    int index() const { return _index; }
    void setIndex(int index);
    bool privateConversation() const { return _private; }
    void setPrivateConversation(bool value);
    QString counter() const;
    bool hasPrevious() const;
    bool hasNext() const;
    bool downloading() const { return _downloading; }
    QString fileName() const;

    Q_INVOKABLE QUrl sourceAt(int index) const;
    Q_INVOKABLE static double clampZoom(double scale) { return viewerZoom(scale); }
    // Saves the shown image (refused while streamer mode masks the private conversation it comes from).
    Q_INVOKABLE void download();

signals:
    void changed();
    void notice(const QString& text);

private:
    QCoro::Task<void> runDownload(QString address, QString name);

    MessageMediaAccess _access;
    QStringList _addresses;
    int _index = 0;
    bool _private = false;
    bool _downloading = false;
};

} // namespace qv::conversations::media
