#pragma once
// Joining a server by invitation: the join dialog reads a pasted link or a typed code and opens the
// invitation's preview; the preview shows what the server says about the code and joins only when the
// member confirms. Both stay bound to the member and session that opened them: once either changes, their
// late replies change nothing and the preview goes away with no result.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ServerInvitationPreviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Nothing arrived and no error: the progress bar shows.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool joining READ joining NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QUrl iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY changed)
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY changed)
    Q_PROPERTY(QString memberLine READ memberLine NOTIFY changed)
    Q_PROPERTY(QString joinLabel READ joinLabel NOTIFY changed)
    Q_PROPERTY(bool canJoin READ canJoin NOTIFY changed)

public:
    // The preview of `code` for the signed-in member `ownerId` (0: none, which is never current).
    ServerInvitationPreviewModel(std::shared_ptr<const ServerWorkspaceAccess> access, QString code, QObject* parent = nullptr);

    QString code() const { return _code; }
    bool loaded() const { return _preview.has_value(); }
    bool loading() const { return !_preview && _errorText.isEmpty(); }
    bool joining() const { return _joining; }
    QString errorText() const { return _errorText; }
    QString name() const;
    QString description() const;
    bool hasIcon() const;
    QUrl iconSource() const;
    QUrl bannerSource() const;
    QString memberLine() const;
    QString joinLabel() const;
    bool canJoin() const { return _preview && !_joining; }
    // Mounted, same member, same session, still signed in.
    bool current() const;

    QCoro::Task<void> load();
    QCoro::Task<void> join();
    Q_INVOKABLE void joinNow();
    // "Ignorer" (true) and "Plus tard" (false); refused while joining.
    Q_INVOKABLE void close(bool result);
    // The member or the session changed: the preview goes with no result.
    void accountChanged();
    // The dialog went away: later replies change nothing in it.
    void dismiss() { _shown = false; }

signals:
    void changed();
    // The preview closes: 1 joined, opened or "Ignorer"; 0 "Plus tard"; -1 removed from outside.
    void finished(int result);

private:
    QString text(const char* key) const;
    std::shared_ptr<const ServerWorkspaceAccess> _access;
    QString _code;
    qint64 _owner = 0;
    qv::StaleGuard _session;
    std::optional<qv::Json> _preview;
    QString _errorText;
    bool _joining = false;
    bool _shown = true;
};

class JoinServerDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)

public:
    explicit JoinServerDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    QString submitLabel() const;
    // "Rejoindre": an unreadable input only shows its notice; a code opens its preview.
    Q_INVOKABLE void submit(const QString& input);
    // The preview opened by `submit` closed with `result` (see ServerInvitationPreviewModel::finished).
    void previewClosed(int result);
    void dismiss() { _shown = false; }

    // Opens the preview of a code; the server screens give it.
    std::function<void(const QString& code)> openPreview;

signals:
    void changed();
    void notice(const QString& text);
    // A confirmed preview: the dialog closes.
    void finished();

private:
    std::shared_ptr<const ServerWorkspaceAccess> _access;
    bool _busy = false;
    bool _shown = true;
    qint64 _owner = 0;
    std::optional<qv::StaleGuard> _session;
};
