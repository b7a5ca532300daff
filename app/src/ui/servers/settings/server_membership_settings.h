#pragma once
// The welcome and inactivity settings of one server: the role given to new arrivals, the channels of welcome
// and departure messages, the voice channel inactive members are moved to and the delay. The form's values
// are read from the server entry once; the choice lists follow the entry the workspace passes at each
// refresh. Saving sends, bound to the member who opened the form, only the settings that changed.
#include "ui/servers/settings/server_settings_pane.h"

#include <QVariantList>

namespace qv::servers::settings {
// The delays offered, in minutes; any other stored delay reads as 15.
const QList<int>& inactivityDelays();
int inactivityDelayOf(const Json& server);
// A voice channel members may be moved to when inactive: not a conference, not restricted to listed
// members, and one the member may view and join.
bool offeredAsInactivityChannel(const Json& channel);
} // namespace qv::servers::settings

class ServerMembershipSettingsModel : public ServerSettingsPane
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server settings.")
    // "loading", "failed" or "loaded"; `failureText` holds the reason of a failure.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    // Each a list of {value, label}, "none" first with value 0.
    Q_PROPERTY(QVariantList roleChoices READ roleChoices NOTIFY changed)
    Q_PROPERTY(QVariantList textChannelChoices READ textChannelChoices NOTIFY changed)
    Q_PROPERTY(QVariantList voiceChannelChoices READ voiceChannelChoices NOTIFY changed)
    Q_PROPERTY(QVariantList delayChoices READ delayChoices NOTIFY changed)
    // The values shown: a held id that the list does not offer shows as 0.
    Q_PROPERTY(qint64 defaultRoleShown READ defaultRoleShown NOTIFY changed)
    Q_PROPERTY(qint64 welcomeShown READ welcomeShown NOTIFY changed)
    Q_PROPERTY(qint64 departureShown READ departureShown NOTIFY changed)
    Q_PROPERTY(qint64 inactiveShown READ inactiveShown NOTIFY changed)
    Q_PROPERTY(int timeout READ timeout NOTIFY changed)
    Q_PROPERTY(bool roleEditable READ roleEditable NOTIFY changed)
    Q_PROPERTY(bool delayEditable READ delayEditable NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    ServerMembershipSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                  std::shared_ptr<const ServerSettingsAccess> settings, qv::Json server,
                                  QObject* parent = nullptr);

    void refresh() override {}
    // The entry the workspace passes at each of its builds: the choice lists follow it, the values do not.
    void setServer(const qv::Json& server);

    QString state() const { return _state; }
    QString failureText() const { return _failureText; }
    QVariantList roleChoices() const;
    QVariantList textChannelChoices() const;
    QVariantList voiceChannelChoices() const;
    QVariantList delayChoices() const;
    qint64 defaultRoleShown() const;
    qint64 welcomeShown() const;
    qint64 departureShown() const;
    qint64 inactiveShown() const;
    qint64 defaultRole() const { return _defaultRole; }
    qint64 welcome() const { return _welcome; }
    qint64 departure() const { return _departure; }
    qint64 inactive() const { return _inactive; }
    int timeout() const { return _timeout; }
    bool roleEditable() const;
    bool delayEditable() const { return !_saving && _inactive != 0; }
    bool saving() const { return _saving; }
    QString errorText() const { return _errorText; }

    Q_INVOKABLE void chooseDefaultRole(qint64 id);
    Q_INVOKABLE void chooseWelcome(qint64 id);
    Q_INVOKABLE void chooseDeparture(qint64 id);
    Q_INVOKABLE void chooseInactive(qint64 id);
    Q_INVOKABLE void chooseTimeout(int minutes);
    Q_INVOKABLE void save();

    QCoro::Task<void> load();
    QCoro::Task<void> runSave();
    // The fields a save sends: the server, then every setting in the form's order (none as null), each time.
    qv::Json settingsToSave() const;

private:
    bool choose(qint64& field, qint64 id);

    qv::Json _server;
    QString _state = QStringLiteral("loading");
    QString _failureText;
    std::vector<qv::Json> _roles;
    qint64 _defaultRole = 0;
    qint64 _welcome = 0;
    qint64 _departure = 0;
    qint64 _inactive = 0;
    int _timeout = 15;
    bool _saving = false;
    QString _errorText;
};
