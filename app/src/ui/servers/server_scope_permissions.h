#pragma once
// The permission exceptions of one channel or category: for a chosen role or member, each overridable key
// inherits, allows or denies. The dialog holds the edited exceptions of the chosen target and replaces them
// on the server in one request; keys it does not show (server-wide ones, moderation ones without the
// capability) go back as the server sent them.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ServerScopePermissionsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "loading", "failed" or "loaded".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Maps: value ("role:<id>" or "member:<id>"), text.
    Q_PROPERTY(QVariantList targets READ targets NOTIFY changed)
    Q_PROPERTY(QString selectedTarget READ selectedTarget NOTIFY changed)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY changed)
    // Maps: key, label, choice ("inherit", "allow" or "deny"); empty until a target is chosen.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    // A category's exceptions with `categoryId`, else a channel's of `channelType`.
    ServerScopePermissionsModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                                std::optional<qint64> categoryId, std::optional<qint64> channelId, QString channelType,
                                QObject* parent = nullptr);

    QString title() const;
    QString state() const { return _state; }
    QVariantList targets() const;
    QString selectedTarget() const { return _selected; }
    int targetIndex() const;
    QVariantList rows() const;
    bool saving() const { return _saving; }
    // The request's map: the keys that do not inherit, in the order they were set.
    qv::Json permissions() const;
    const qv::Json& scope() const { return _scope; }

    Q_INVOKABLE void select(const QString& target);
    Q_INVOKABLE void choose(const QString& key, const QString& choice);
    Q_INVOKABLE void save();
    Q_INVOKABLE void dismiss() { _shown = false; }

    QCoro::Task<void> load();

signals:
    void changed();
    void notice(const QString& text);
    void finished();

private:
    QCoro::Task<void> submit(qv::Json permissions);

    std::shared_ptr<const ServerWorkspaceAccess> _access;
    qv::Json _scope;
    bool _category;
    bool _moderation;
    QString _state = QStringLiteral("loading");
    qv::Json _reply;
    QString _selected;
    std::vector<std::pair<QString, bool>> _overrides;
    bool _saving = false;
    bool _shown = true;
};
