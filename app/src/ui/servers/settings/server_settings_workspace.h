#pragma once
// The settings of one server: the sections the signed-in member may use, one shown at a time, each rebuilt
// from the live entry (the controller's entry with the same id, else the entry the workspace was opened
// with) at every refresh. It hosts the identity dialog, the welcome and inactivity form and the detector
// switch, and carries the owner's deletion of the server. The sections other screens fill (appearance,
// roles, channels) are slots of the QML workspace.
#include "ui/servers/settings/server_settings_pane.h"

#include <QVariantList>

class ServerIdentityDialogModel;
class ServerMembershipSettingsModel;
class ServerKestriveSettingsModel;

namespace qv::servers::settings {
// The section titles, which are also their identifiers.
extern const QString kOverview;
extern const QString kAppearance;
extern const QString kServerTag;
extern const QString kKestrive;
extern const QString kDelete;
extern const QString kMembership;
extern const QString kRoles;
extern const QString kMembers;
extern const QString kChannels;
extern const QString kModeration;

struct SettingsSection
{
    QString title;
    QString icon;
};
// The sections the member may use on the server, in display order ("Vue d’ensemble" first).
std::vector<SettingsSection> visibleSections(const Json& server, bool managementEnabled);
// The dialog's height on a screen of this height: the screen minus 64, kept within 200 and 760.
int settingsDialogHeight(double screenHeight);
// From a body 720 wide on, the sections are a side list; narrower, a drop-down.
bool settingsUseSideList(double bodyWidth);
} // namespace qv::servers::settings

class ServerSettingsWorkspaceModel : public ServerSettingsPane
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(qint64 serverId READ serverId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY changed)
    // Maps: title, icon. The same list while only the selection changes, so that the view keeps its rows.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles NOTIFY changed)
    Q_PROPERTY(QString selectedSection READ selectedSection NOTIFY changed)
    // The live server entry, handed to the sections other screens build (channels, channel colours).
    Q_PROPERTY(QVariantMap serverEntry READ serverEntry NOTIFY changed)
    Q_PROPERTY(bool canManageServer READ canManageServer NOTIFY changed)
    Q_PROPERTY(bool channelThemesEnabled READ channelThemesEnabled NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    // The deletion question while it is open: its title ("" when closed).
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY changed)
    // The hosted panes while their section is shown (null otherwise).
    Q_PROPERTY(QObject* identity READ identity NOTIFY identityChanged)
    Q_PROPERTY(QObject* membership READ membership NOTIFY changed)
    Q_PROPERTY(QObject* kestrive READ kestrive NOTIFY changed)

public:
    ServerSettingsWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                 std::shared_ptr<const ServerSettingsAccess> settings, qv::Json server,
                                 QObject* parent = nullptr);
    ~ServerSettingsWorkspaceModel() override;

    void refresh() override;
    void dismiss() override;

    // The live entry: the controller's entry with the workspace's id, else the entry it was opened with.
    const qv::Json& server() const { return _live; }
    QVariantMap serverEntry() const;
    qint64 serverId() const;
    QString title() const;
    QString serverName() const;
    QString descriptionText() const;
    QVariantList sections() const;
    QStringList sectionTitles() const;
    QString selectedSection() const { return _selected; }
    bool canManageServer() const;
    bool channelThemesEnabled() const;
    bool deleting() const { return _deleting; }
    QString deleteQuestion() const { return _deleteQuestion; }
    QObject* identity() const;
    QObject* membership() const;
    QObject* kestrive() const;
    ServerIdentityDialogModel* identityDialog() const { return _identity.get(); }
    ServerMembershipSettingsModel* membershipSettings() const { return _membership.get(); }
    ServerKestriveSettingsModel* kestriveSettings() const { return _kestrive.get(); }

    Q_INVOKABLE static int dialogHeight(double screenHeight);
    Q_INVOKABLE static bool useSideList(double bodyWidth);
    // Shows a section by its title; an unknown title changes nothing.
    Q_INVOKABLE void select(const QString& title);
    Q_INVOKABLE void openIdentity();
    Q_INVOKABLE void closeIdentity();
    // The cards' buttons: the dialogs of the other server screens, by name.
    Q_INVOKABLE void openMembers();
    Q_INVOKABLE void openAdministration();
    Q_INVOKABLE void openServerTag();
    // Asks the deletion question (owner of a server that is not official, no deletion running).
    Q_INVOKABLE void deleteServer();
    // The answer to the deletion question; dismissing it answers no.
    Q_INVOKABLE void answerDelete(bool yes);

signals:
    void identityChanged();
    // The workspace's dialog closes (the server was deleted).
    void finished();

private:
    void rebuildPanes();
    QCoro::Task<void> runDelete(qint64 serverId);

    qv::Json _opened;
    qv::Json _live;
    QString _selected;
    bool _deleting = false;
    QString _deleteQuestion;
    // The member, session generation and server taken when the deletion question opened.
    std::optional<qint64> _deleteMember;
    qint64 _deleteGeneration = 0;
    qint64 _deleteServer = 0;
    std::unique_ptr<ServerIdentityDialogModel> _identity;
    std::unique_ptr<ServerMembershipSettingsModel> _membership;
    std::unique_ptr<ServerKestriveSettingsModel> _kestrive;
};
