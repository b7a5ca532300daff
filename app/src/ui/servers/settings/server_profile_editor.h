#pragma once
// The signed-in member's profile inside one server: a pseudo, a description and a photo that replace the
// account's own there; empty fields fall back to the account's. Bound to the member and session generation
// of its opening: once either moved, every control is disabled and running steps stop.
#include "ui/servers/settings/profile_crop.h"
#include "ui/servers/settings/server_settings_pane.h"

class ServerProfileEditorModel : public ServerSettingsPane
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString serverName READ serverName CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(bool editable READ editable NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString bio READ bio WRITE setBio NOTIFY changed)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    Q_PROPERTY(QString globalUsername READ globalUsername NOTIFY changed)
    Q_PROPERTY(bool hasServerAvatar READ hasServerAvatar NOTIFY changed)
    // The preview: the name its initials come from, its colour and its picture (empty: none).
    Q_PROPERTY(QString previewName READ previewName NOTIFY changed)
    Q_PROPERTY(QString previewInitials READ previewInitials NOTIFY changed)
    Q_PROPERTY(QString previewColor READ previewColor NOTIFY changed)
    Q_PROPERTY(QUrl previewSource READ previewSource NOTIFY changed)
    Q_PROPERTY(bool resetAsked READ resetAsked NOTIFY changed)
    // The crop dialog while the member frames a picked photo, else null.
    Q_PROPERTY(QObject* crop READ crop NOTIFY changed)

public:
    static constexpr int nameLimit = 80;
    static constexpr int bioLimit = 500;

    ServerProfileEditorModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                             std::shared_ptr<const ServerSettingsAccess> settings, const qv::Json& server,
                             QObject* parent = nullptr);

    // Follows the controller: once the member or the session changed, the editor says so.
    void refresh() override;

    QString serverName() const { return _serverName; }
    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    bool busy() const { return _busy; }
    // Still shown, for the member and session generation of its opening.
    bool current() const;
    bool editable() const { return !_busy && _loaded && current(); }
    bool canSave() const { return !_loading && editable(); }
    QString errorText() const { return _errorText; }
    QString displayName() const { return _displayName; }
    void setDisplayName(const QString& text);
    QString bio() const { return _bio; }
    void setBio(const QString& text);
    QString globalUsername() const;
    QString accountLine() const;
    bool hasServerAvatar() const { return _serverAvatarPath.has_value(); }
    const std::optional<QString>& serverAvatarPath() const { return _serverAvatarPath; }
    QString previewName() const;
    QString previewInitials() const;
    QString previewColor() const;
    QUrl previewSource() const;
    bool resetAsked() const { return _resetAsked; }
    QObject* crop() const { return _crop.get(); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void save();
    // "Revenir entièrement au profil global": asks first.
    Q_INVOKABLE void askReset();
    Q_INVOKABLE void answerReset(bool yes);
    // "Utiliser ma photo globale": nothing is sent before saving.
    Q_INVOKABLE void useGlobalPhoto();
    Q_INVOKABLE void upload();

    QCoro::Task<void> load();
    QCoro::Task<void> runSave(bool reset);
    QCoro::Task<void> runUpload();

signals:
    // The editor closes (saved).
    void finished();

private:
    // The picked photo framed in the crop dialog: the written file, or none when cancelled.
    QCoro::Task<std::optional<QString>> cropInDialog(QString path);

    std::unique_ptr<qv::servers::settings::ProfileCropModel> _crop;
    qint64 _serverId = 0;
    QString _serverName;
    std::optional<qint64> _member;
    qint64 _generation = 0;
    bool _loading = true;
    bool _loaded = false;
    bool _busy = false;
    bool _resetAsked = false;
    QString _errorText;
    QString _displayName;
    QString _bio;
    std::optional<QString> _serverAvatarPath;
    qv::Json _accountProfile = qv::Json::object();
    // What was loaded, to save only a change.
    QString _loadedName;
    QString _loadedBio;
    std::optional<QString> _loadedAvatar;
};
