#pragma once
// The detector switch of one server: it moves only after the server accepted the change and the refresh
// that follows ended; a refusal shows on the error line and the switch keeps its value.
#include "ui/servers/settings/server_settings_pane.h"

class ServerKestriveSettingsModel : public ServerSettingsPane
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server settings.")
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    ServerKestriveSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                std::shared_ptr<const ServerSettingsAccess> settings, const qv::Json& server,
                                QObject* parent = nullptr);

    void refresh() override {}
    bool enabled() const { return _enabled; }
    bool saving() const { return _saving; }
    QString errorText() const { return _errorText; }

    // The switch was toggled to `value`; ignored while a save runs or when the value is already held.
    Q_INVOKABLE void setEnabled(bool value);
    QCoro::Task<void> save(bool value);

private:
    qint64 _serverId = 0;
    bool _enabled = false;
    bool _saving = false;
    QString _errorText;
};
