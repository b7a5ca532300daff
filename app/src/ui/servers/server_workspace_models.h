#pragma once
// The view-models of the server workspace: the navigation pane with its rail, the selected server's panel,
// its options menu and the sidebar of server cards. Each rebuilds from the controller's servers when
// `refresh` is called (on every controller change); QML only lays them out.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The names under which the dialogs of the server screens are opened.
namespace qv::servers::dialogs {
inline constexpr const char* createServer = "_CreateServerDialog";
inline constexpr const char* joinServer = "_JoinServerDialog";
inline constexpr const char* createChannel = "_CreateServerChannelDialog";
inline constexpr const char* channel = "_ServerChannelDialog";
inline constexpr const char* category = "_ServerCategoryDialog";
inline constexpr const char* channelPermissions = "_ServerChannelPermissionsDialog";
inline constexpr const char* categoryPermissions = "_ServerCategoryPermissionsDialog";
inline constexpr const char* categoryDelete = "_DeleteServerCategoryConfirmation";
inline constexpr const char* channelDelete = "_DeleteServerChannelConfirmation";
inline constexpr const char* members = "_ServerMembersDialog";
inline constexpr const char* settings = "_ServerSettingsDialog";
inline constexpr const char* roles = "_ServerRolesDialog";
inline constexpr const char* administration = "_ServerAdministrationDialog";
inline constexpr const char* profile = "_ServerProfileEditor";
inline constexpr const char* events = "_CommunityEventsPanel";
inline constexpr const char* report = "_ReportServerDialog";
inline constexpr const char* leave = "_LeaveServerConfirmation";
} // namespace qv::servers::dialogs

// Shared by the models: the access, the dialog requests and the transient notices.
class ServerScreenModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit ServerScreenModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr)
        : QObject(parent), _access(std::move(access))
    {
    }
    virtual void refresh() = 0;

signals:
    void changed();
    // A dialog of the server screens to open, by name, with its arguments (serverId, server, channelType).
    void dialogRequested(const QString& name, const QVariantMap& arguments);
    // A transient bar (4 seconds).
    void notice(const QString& text);

protected:
    void requestDialog(const char* name, QVariantMap arguments = {}) { emit dialogRequested(QString::fromLatin1(name), arguments); }
    // Opens the dialog of a menu value shared by the server menus ("members", "settings", "roles",
    // "administration", "report", "text", "voice", "category") for a server entry; false for other values.
    bool openServerDialog(const QString& value, const qv::Json& server);
    // Runs an operation that answers a notice; the notice is shown while this model lives.
    void showWhenDone(QCoro::Task<std::optional<QString>> operation);
    std::function<bool()> alive() const;
    // Runs a server request; a refusal shows the server's message while this model lives.
    void sendShowingRefusal(QCoro::Task<void> call);
    // The drag rules of one server's channel lists (the panel's and each sidebar card's rows): payloads
    // {id, serverId, type}; rows drag and accept only with the right to manage the server's channels; a drop
    // on a row sends the order of its kind, a channel dropped on a category header moves into it. A server
    // that is gone (null) accepts and sends nothing.
    static QVariantMap channelDragPayload(qint64 serverId, const QString& type, qint64 id);
    static bool channelRowAccepts(const qv::Json* server, const QString& type, qint64 rowId, const QVariantMap& payload);
    void dropOnChannelRow(const qv::Json* server, const QString& type, qint64 rowId, const QVariantMap& payload);
    static bool categoryHeaderTakes(const qv::Json* server, const QVariantMap& payload);
    void dropOnCategoryHeader(const qv::Json* server, qint64 categoryId, const QVariantMap& payload);
    // The provider's source for a picture path of a server entry.
    QUrl pictureSource(const QString& path) const { return _access->mediaSource ? _access->mediaSource(path) : QUrl(); }
    std::shared_ptr<const ServerWorkspaceAccess> _access;
};

// The navigation pane: header and rail.
class ServerWorkspaceNavigationModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    // One map per server: id, label, initials, iconSource, selected.
    Q_PROPERTY(QVariantList railButtons READ railButtons NOTIFY changed)

public:
    // The title without a selected server follows the interface language.
    explicit ServerWorkspaceNavigationModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);
    void refresh() override;
    QString headerTitle() const { return _headerTitle; }
    QVariantList railButtons() const { return _railButtons; }
    // 60 pixels from a 780-pixel-wide window on, else 58.
    Q_INVOKABLE static int railWidth(double windowWidth) { return windowWidth >= 780 ? 60 : 58; }
    Q_INVOKABLE void select(qint64 serverId);
    Q_INVOKABLE void createServer() { requestDialog(qv::servers::dialogs::createServer); }
    Q_INVOKABLE void joinServer() { requestDialog(qv::servers::dialogs::joinServer); }

private:
    QString _headerTitle;
    QVariantList _railButtons;
};

// The selected server's panel: the hero, the channels grouped by category, or the welcome view. A text
// channel row also carries what the room list's tile shows (leading mark, unread counter, the open room's
// highlight, the manage button).
class WorkspaceServerPanelModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY changed)
    Q_PROPERTY(qint64 serverId READ serverId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool official READ official NOTIFY changed)
    // The pictures as the media provider serves them; empty shows the initials or the plain banner.
    Q_PROPERTY(QUrl iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(bool noChannels READ noChannels NOTIFY changed)
    // The server's own channel-list colours (background, surface, text, muted, accent) when its theme is
    // valid; empty for the ambient palette.
    Q_PROPERTY(QVariantMap channelColors READ channelColors NOTIFY changed)
    // The channel section in order: maps with kind "text", "voice" or "category" (see rows()).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    using ServerScreenModel::ServerScreenModel;
    void refresh() override;
    bool hasServer() const { return _server.is_object(); }
    qint64 serverId() const;
    QString name() const;
    QString initials() const;
    QString description() const;
    bool official() const;
    QUrl iconSource() const;
    QUrl bannerSource() const;
    bool canManage() const;
    bool noChannels() const { return _noChannels; }
    QVariantMap channelColors() const;
    QVariantList rows() const { return _rows; }
    const qv::Json& server() const { return _server; }
    bool collapsed(const QString& key) const { return _collapsed.contains(key); }

    Q_INVOKABLE void toggleCategory(const QString& key);
    // Opens one of the server's text channels as the open room.
    Q_INVOKABLE void openChannel(qint64 channelId);
    // The channel-creation menu's entries (value, label) for this server; empty without channel management.
    Q_INVOKABLE QVariantList creationMenu() const;
    Q_INVOKABLE void chooseCreation(const QString& value);
    Q_INVOKABLE void createServer() { requestDialog(qv::servers::dialogs::createServer); }
    Q_INVOKABLE void joinServer() { requestDialog(qv::servers::dialogs::joinServer); }

    // Dragging rows ({id, serverId, type} payloads); rows drag only with the channel management right.
    Q_INVOKABLE QVariantMap dragPayload(const QString& type, qint64 id) const;
    Q_INVOKABLE bool rowAccepts(const QString& type, qint64 rowId, const QVariantMap& payload) const;
    // Sends the order of the row's kind with the dragged item just before the row; nothing when unchanged.
    Q_INVOKABLE void dropOnRow(const QString& type, qint64 rowId, const QVariantMap& payload);
    Q_INVOKABLE bool headerAccepts(const QVariantMap& payload) const;
    // Moves the dragged channel into the category.
    Q_INVOKABLE void dropOnCategory(qint64 categoryId, const QVariantMap& payload);
    // The header menu's entries: "edit", "permissions", "delete" (which asks first); empty without the right.
    // Opened at the pointer (a secondary click, a long press), its "edit" reads "Renommer".
    Q_INVOKABLE QVariantList categoryMenu(bool atPointer = false) const;
    Q_INVOKABLE void chooseCategoryEntry(qint64 categoryId, const QString& value);
    // The answer "Supprimer" to the deletion question.
    Q_INVOKABLE void deleteCategory(qint64 categoryId);
    // Opens the manage dialog of one of the server's channels.
    Q_INVOKABLE void manageChannel(const QString& type, qint64 channelId);
    Q_INVOKABLE void openChannelPermissions(const QString& type, qint64 channelId);
    // A text channel tile's menu (right click, long press): "edit", "permissions", "delete" (which asks
    // first), only for a channel the member manages.
    Q_INVOKABLE QVariantList channelMenu(qint64 channelId) const;
    Q_INVOKABLE void chooseChannelEntry(qint64 channelId, const QString& value);
    // The answer "Supprimer" to the channel deletion question.
    Q_INVOKABLE void deleteChannel(qint64 channelId);

private:
    // One of the server's text channels read as its room.
    std::optional<QvRoom> channelRoom(qint64 channelId) const;
    qv::Json _server;
    QString _openRoomKey;
    QVariantList _rows;
    bool _noChannels = false;
    bool _rebuild = true;
    // "server id:category id", ids as received; kept as long as the panel lives.
    QSet<QString> _collapsed;
};

// The options menu under the selected server's hero.
class ServerOptionsModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    // Maps: value, label, icon, warning.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString leaveTitle READ leaveTitle NOTIFY changed)

public:
    using ServerScreenModel::ServerScreenModel;
    void refresh() override;
    // The hero's server entry; a different server closes the column.
    void setServer(const qv::Json& server);
    bool expanded() const { return _expanded; }
    QVariantList entries() const;
    QStringList entryValues() const;
    QString leaveTitle() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void choose(const QString& value);
    // The answer of the leave confirmation: only yes leaves, and only while the menu shows this server.
    Q_INVOKABLE void confirmLeave(qint64 serverId, bool yes);
    Q_INVOKABLE void sendReport(qint64 serverId, const QString& reason);
    // Events dialog height in a window of this height.
    Q_INVOKABLE static int eventsDialogHeight(double windowHeight);

    QCoro::Task<void> leave(qint64 serverId);

private:
    qv::Json _server;
    bool _expanded = false;
};

// The sidebar of server cards.
class ServerSidebarModel : public ServerScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Maps: id, name, description, initials, iconSource, bannerSource, memberText, canManage, sections
    // (a list of {label, categoryId, isCategory, channels: [{id, name, kind}]}).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)

public:
    // The cards' texts follow the interface language.
    explicit ServerSidebarModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);
    void refresh() override;
    QString title() const { return _title; }
    QVariantList cards() const { return _cards; }
    // The card menu's entries (value, label) for one server.
    Q_INVOKABLE QVariantList cardMenu(qint64 serverId) const;
    Q_INVOKABLE void chooseCardEntry(qint64 serverId, const QString& value);
    Q_INVOKABLE QVariantList creationMenu(qint64 serverId) const;
    Q_INVOKABLE void chooseCreation(qint64 serverId, const QString& value);
    // Opens one of a card's text channels as the open room.
    Q_INVOKABLE void openChannel(qint64 serverId, qint64 channelId);
    Q_INVOKABLE void sendReport(qint64 serverId, const QString& reason);
    Q_INVOKABLE void createServer() { requestDialog(qv::servers::dialogs::createServer); }
    Q_INVOKABLE void joinServer() { requestDialog(qv::servers::dialogs::joinServer); }

    // Dragging a card's rows, as the panel's: only within the card's own server.
    Q_INVOKABLE QVariantMap dragPayload(qint64 serverId, const QString& type, qint64 id) const;
    Q_INVOKABLE bool rowAccepts(qint64 serverId, const QString& type, qint64 rowId, const QVariantMap& payload) const;
    Q_INVOKABLE void dropOnRow(qint64 serverId, const QString& type, qint64 rowId, const QVariantMap& payload);
    Q_INVOKABLE bool headerAccepts(qint64 serverId, const QVariantMap& payload) const;
    Q_INVOKABLE void dropOnCategory(qint64 serverId, qint64 categoryId, const QVariantMap& payload);

    QCoro::Task<void> leaveAtOnce(qint64 serverId);

private:
    const qv::Json* find(qint64 serverId) const;
    std::vector<qv::Json> _servers;
    QString _openRoomKey;
    QString _title;
    QVariantList _cards;
};
