#pragma once
// The create-server dialog: name, optional description, icon and banner, and the template when the server
// offers templates. A successful create closes the dialog; the controller selects the new server.
#include "ui/servers/server_workspace_access.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CreateServerDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the server screens.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString templateId READ templateId NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool showTemplates READ showTemplates NOTIFY changed)
    // Maps: id, name, description, icon, selected (name and description are keys the view translates).
    Q_PROPERTY(QVariantList templates READ templates NOTIFY changed)
    // The highlighted template's preview: name, note, roles (translated, joined by " · ", "" when none),
    // categories ([{name, channels: [{name, kind}]}]); the names and the note are keys the view translates.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)
    // The three button labels are keys the view translates.
    Q_PROPERTY(QString iconLabel READ iconLabel NOTIFY changed)
    Q_PROPERTY(QString bannerLabel READ bannerLabel NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)

public:
    static constexpr int maxNameLength = 80;
    static constexpr int maxDescriptionLength = 500;

    explicit CreateServerDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    QString description() const { return _description; }
    void setDescription(const QString& description);
    QString templateId() const { return _templateId; }
    bool creating() const { return _creating; }
    bool showTemplates() const;
    QVariantList templates() const;
    QVariantMap preview() const;
    const std::optional<QString>& iconPath() const { return _iconPath; }
    const std::optional<QString>& bannerPath() const { return _bannerPath; }
    QString iconLabel() const;
    QString bannerLabel() const;
    QString submitLabel() const;
    bool shown() const { return _shown; }

    // Card width in the picker for an available width.
    Q_INVOKABLE static double templateCardWidth(double availableWidth);
    Q_INVOKABLE void chooseTemplate(const QString& id);
    Q_INVOKABLE void pickIcon();
    Q_INVOKABLE void pickBanner();
    Q_INVOKABLE void submitNow();
    // The dialog went away (cancel, outside click): later results change nothing in it.
    Q_INVOKABLE void dismiss();

    QCoro::Task<void> pick(bool banner);
    QCoro::Task<void> submit();

signals:
    void changed();
    void notice(const QString& text);
    // The server was created: the dialog closes.
    void finished();

private:
    std::shared_ptr<const ServerWorkspaceAccess> _access;
    QString _name;
    QString _description;
    std::optional<QString> _iconPath;
    std::optional<QString> _bannerPath;
    QString _templateId = QStringLiteral("blank");
    bool _creating = false;
    bool _shown = true;
};
