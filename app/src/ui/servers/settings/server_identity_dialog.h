#pragma once
// The identity of one server: its name, description, icon and banner, saved together through the
// controller; the pictures are uploaded when chosen and become the server's only when the dialog is saved.
// The owner of a server that is not official can delete it from here too.
#include "ui/servers/settings/server_settings_pane.h"

class ServerIdentityDialogModel : public ServerSettingsPane
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server settings.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    // The two picture buttons' labels: keys the view translates.
    Q_PROPERTY(QString iconLabel READ iconLabel NOTIFY changed)
    Q_PROPERTY(QString bannerLabel READ bannerLabel NOTIFY changed)
    Q_PROPERTY(QUrl iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(QUrl bannerSource READ bannerSource NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool deleteAsked READ deleteAsked NOTIFY changed)

public:
    // The name and description fields take at most this many characters (the fields' counters).
    static constexpr int nameLimit = 80;
    static constexpr int descriptionLimit = 500;

    ServerIdentityDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                              std::shared_ptr<const ServerSettingsAccess> settings, qv::Json server,
                              QObject* parent = nullptr);

    void refresh() override {}
    QString name() const { return _name; }
    void setName(const QString& name);
    QString description() const { return _description; }
    void setDescription(const QString& description);
    const std::optional<QString>& iconPath() const { return _iconPath; }
    const std::optional<QString>& bannerPath() const { return _bannerPath; }
    QString iconLabel() const;
    QString bannerLabel() const;
    QUrl iconSource() const;
    QUrl bannerSource() const;
    bool saving() const { return _saving; }
    bool canDelete() const;
    bool deleteAsked() const { return _deleteAsked; }

    // Saves the identity; nothing is sent when nothing changed since the dialog opened (it just closes).
    Q_INVOKABLE void save();
    Q_INVOKABLE void pick(bool banner);
    Q_INVOKABLE void askDelete();
    Q_INVOKABLE void answerDelete(bool yes);

    QCoro::Task<void> runSave();
    QCoro::Task<void> runPick(bool banner);

signals:
    // The dialog closes (saved, or the server deleted).
    void finished();

private:
    QCoro::Task<void> runDelete(std::optional<qint64> member, qint64 generation);

    qv::Json _server;
    qint64 _serverId = 0;
    QString _name;
    QString _description;
    std::optional<QString> _iconPath;
    std::optional<QString> _bannerPath;
    bool _saving = false;
    bool _deleteAsked = false;
    std::optional<qint64> _askedMember;
    qint64 _askedGeneration = 0;
};
