#pragma once
// What every screen of the server settings shares: both accesses, whether it is still shown, and the binding
// to the member who opened it. A pane stops changing anything once dismissed; member-bound requests carry
// the member id taken when the pane was made and stop as soon as another member is signed in.
#include "ui/servers/server_workspace_models.h"
#include "ui/servers/settings/server_settings_access.h"

#include <QPointer>

class ServerSettingsPane : public ServerScreenModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    ServerSettingsPane(std::shared_ptr<const ServerWorkspaceAccess> access,
                       std::shared_ptr<const ServerSettingsAccess> settings, QObject* parent = nullptr);

    bool shown() const { return _shown; }
    // The screen is gone: running steps finish without changing it.
    Q_INVOKABLE virtual void dismiss() { _shown = false; }
    // The member who opened the pane (0: nobody was signed in).
    qint64 owner() const { return _owner; }

protected:
    // True while the pane is alive and shown.
    std::function<bool()> shownTest() const;
    // True while shown and the signed-in member is still the owner.
    std::function<bool()> ownerTest() const;
    ServerAccountBound bound() const { return {_owner, ownerTest()}; }
    // The signed-in member now (0 when nobody).
    qint64 memberNow() const;
    std::optional<qint64> signedInMember() const;
    qint64 generationNow() const;

    std::shared_ptr<const ServerSettingsAccess> _settings;
    bool _shown = true;
    qint64 _owner = 0;
};

namespace qv::servers::settings {

// The message of a server refusal, or none for a failure of another kind.
std::optional<QString> refusalText(std::exception_ptr failure);
// A text field of an entry, none when absent or not a text (a path that may be missing).
std::optional<QString> textOrNone(const Json& map, const char* key);

} // namespace qv::servers::settings
