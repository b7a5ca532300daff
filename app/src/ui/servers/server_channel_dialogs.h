#pragma once
// The channel and category dialogs of a server: creating a text or voice channel, changing or deleting one,
// and creating or renaming a category. Each holds the form, sends one request at a time (busy) and closes
// itself (`finished`) after a success; a refusal shows the server's message and keeps the input. The
// opener decides who may open them; the server refuses what the member may not do.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace qv::servers {

inline constexpr qint64 kMaxSlowmodeSeconds = 21600;
// The seconds of a slow-mode text: blank is 0; anything but a whole number from 0 to 21 600 fails with
// "Le délai doit être compris entre 0 et 21 600 secondes." (422).
qint64 parseServerSlowmode(const QString& text);

} // namespace qv::servers

// Both channel dialogs: without a channel entry it creates a channel of its type, with one it changes or
// deletes that channel.
class ServerChannelDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(bool creating READ creating CONSTANT)
    Q_PROPERTY(QString channelType READ channelType CONSTANT)
    Q_PROPERTY(qint64 serverId READ serverId CONSTANT)
    Q_PROPERTY(qint64 channelId READ channelId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showKind READ showKind CONSTANT)
    // Maps: value, label, in the order of the type.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    // Maps: value, label; "Aucune catégorie" (0) first.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(qint64 categoryId READ categoryId WRITE setCategoryId NOTIFY changed)
    // The category drop-down's index; -1 when the id names no category of the list.
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY changed)
    Q_PROPERTY(bool isPrivate READ isPrivate WRITE setPrivate NOTIFY changed)
    Q_PROPERTY(bool nsfw READ nsfw WRITE setNsfw NOTIFY changed)
    Q_PROPERTY(bool showNsfw READ showNsfw CONSTANT)
    Q_PROPERTY(bool showSlowmode READ showSlowmode CONSTANT)
    Q_PROPERTY(QString slowmode READ slowmode WRITE setSlowmode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    // The allowed-member list: loaded, and maps id, username, checked (the owner never listed).
    Q_PROPERTY(bool membersLoaded READ membersLoaded NOTIFY changed)
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY changed)

public:
    static constexpr int maxNameLength = 40;
    static constexpr int maxIconLength = 16;

    // Creation when `channel` is not an object.
    ServerChannelDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId, QString channelType,
                             const qv::Json& channel = qv::Json(), QObject* parent = nullptr);

    bool creating() const { return _creating; }
    QString channelType() const { return _type; }
    qint64 serverId() const { return _serverId; }
    qint64 channelId() const;
    QString title() const;
    bool showKind() const { return _management; }
    QVariantList kinds() const;
    QString kind() const { return _kind; }
    void setKind(const QString& kind);
    QString name() const { return _name; }
    void setName(const QString& name);
    QString icon() const { return _icon; }
    void setIcon(const QString& icon);
    QVariantList categories() const;
    qint64 categoryId() const { return _categoryId; }
    void setCategoryId(qint64 id);
    int categoryIndex() const;
    bool isPrivate() const { return _private; }
    void setPrivate(bool on);
    bool nsfw() const { return _nsfw; }
    void setNsfw(bool on);
    bool showNsfw() const { return _type == u"text"; }
    bool showSlowmode() const { return _type == u"text" && _moderation; }
    QString slowmode() const { return _slowmode; }
    void setSlowmode(const QString& text);
    bool busy() const { return _busy; }
    QString saveLabel() const;
    bool membersLoaded() const { return _membersLoaded; }
    QVariantList members() const;
    QList<qint64> memberIds() const { return _memberIds; }
    QString deleteQuestion() const;
    const qv::Json& source() const { return _source; }

    Q_INVOKABLE void setMemberChecked(qint64 id, bool checked);
    Q_INVOKABLE void save();
    // Runs after the member answered "Supprimer" to the question.
    Q_INVOKABLE void remove();
    // The dialog went away: later results change nothing in it.
    Q_INVOKABLE void dismiss() { _shown = false; }

    QCoro::Task<void> loadMembers();

signals:
    void changed();
    void notice(const QString& text);
    void finished();

private:
    // The request of the form as it stands; throws the slow-mode error.
    ServerChannelRequest request() const;
    // Sends the request under the busy flag; closes on success, shows a refusal.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> call);

    std::shared_ptr<const ServerWorkspaceAccess> _access;
    qint64 _serverId;
    QString _type;
    bool _creating;
    bool _management;
    bool _moderation;
    // The channel as the controller holds it, else the entry the dialog was opened with.
    qv::Json _source;
    // Whether the source is the controller's full record (not a partial entry of a row).
    bool _fullSource = false;
    QString _kind;
    QString _name;
    QString _icon;
    qint64 _categoryId = 0;
    bool _private = false;
    bool _nsfw = false;
    QString _slowmode = QStringLiteral("0");
    QList<qint64> _memberIds;
    std::vector<qv::Json> _members;
    bool _membersLoaded = false;
    bool _busy = false;
    bool _shown = true;
};

// Creates a category (no entry, or one whose id is below 1) or renames one.
class ServerCategoryDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)

public:
    static constexpr int maxNameLength = 60;

    ServerCategoryDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                              const qv::Json& category = qv::Json(), QObject* parent = nullptr);
    QString title() const;
    QString name() const { return _name; }
    void setName(const QString& name);
    bool busy() const { return _busy; }
    QString saveLabel() const;

    // The save button and Enter in the name field; a second press while one is on its way does nothing.
    Q_INVOKABLE void save();
    Q_INVOKABLE void dismiss() { _shown = false; }
    QCoro::Task<void> submit();

signals:
    void changed();
    void notice(const QString& text);
    void finished();

private:
    std::shared_ptr<const ServerWorkspaceAccess> _access;
    qint64 _serverId;
    qv::Json _category;
    QString _name;
    bool _busy = false;
    bool _shown = true;
};
