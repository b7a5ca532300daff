#pragma once
// What the update panel shows and does: the state of the self-updater read at every change, the check,
// the confirmed installation, the copied diagnostic and the page of published versions. The panel's QML
// only lays these out; every text is here, in the interface language (changed() follows the language).
#include "core/desktop_system.h"
#include "services/update/native_update_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

// The panel's ways out of the program, replaceable in tests.
struct UpdateSettingsPanelPlatform
{
    // Puts a text on the clipboard (default: the system clipboard).
    std::function<void(const QString&)> copyText;
    // Opens an address in the default browser; false when that failed (default: the desktop's opener).
    std::function<bool(const QUrl&)> openUrl;
    // Asks the member to confirm the installation over `context`; true only for an explicit yes
    // (default: the install dialog opened in the navigator of `context`).
    std::function<QCoro::Task<bool>(QObject* context)> confirmInstall;
    // Shows a short notice in the navigator of `context` (default: the navigator's notice bar).
    std::function<void(QObject* context, const QString& text)> showNotice;
    // The service's web site; default: the built-in server address.
    QUrl siteAddress;
};

class UpdateSettingsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by its owner with the update service and the may-restart test.")
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString installedVersionText READ installedVersionText NOTIFY changed)
    Q_PROPERTY(QString availableVersionText READ availableVersionText NOTIFY changed)
    Q_PROPERTY(QString lastCheckText READ lastCheckText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY changed)
    // A fraction from 0 to 1, or negative while the progress is unknown (the bar moves without a value).
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)
    Q_PROPERTY(bool installVisible READ installVisible NOTIFY changed)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY changed)
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
    Q_PROPERTY(bool restartHintVisible READ restartHintVisible NOTIFY changed)
    Q_PROPERTY(QString restartHint READ restartHint NOTIFY changed)
    Q_PROPERTY(QString versionsLabel READ versionsLabel NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
    Q_PROPERTY(QString laterLabel READ laterLabel NOTIFY changed)

public:
    // `service` none: the process's update service. `mayRestart` none: restarting is always allowed.
    UpdateSettingsPanelModel(NativeUpdateService* service, std::function<bool()> mayRestart,
                             UpdateSettingsPanelPlatform platform = {}, QObject* parent = nullptr);

    // Names the system the client runs on.
    static QString headingFor(qv::DesktopSystem system);
    QString heading() const { return headingFor(qv::kDesktopSystem); }
    QString installedVersionText() const;
    QString availableVersionText() const;
    QString lastCheckText() const;
    QString statusText() const;
    bool progressVisible() const;
    double progress() const;
    QString checkLabel() const;
    bool checkEnabled() const;
    bool installVisible() const;
    bool installEnabled() const;
    QString installLabel() const;
    QString copyLabel() const;
    bool restartHintVisible() const;
    QString restartHint() const;
    QString versionsLabel() const;
    QString confirmTitle() const;
    QString confirmText() const;
    QString laterLabel() const;

    // The page of published versions on the service's web site.
    QUrl versionsUri() const;
    NativeUpdateService* service() const { return _service; }

    // "Rechercher une mise à jour".
    Q_INVOKABLE void checkForUpdates();
    // "Installer et redémarrer": `_install` over the panel item `context`, not awaited.
    Q_INVOKABLE void install(QObject* context);
    // Asks for confirmation over `context`, then installs when the member said yes, the panel is still
    // shown and the may-restart test still allows it.
    QCoro::Task<void> _install(QObject* context);
    // "Copier le diagnostic": the diagnostics on the clipboard, then the notice over `context`.
    Q_INVOKABLE void copyDiagnostics(QObject* context);
    // "Voir les versions disponibles"; a failure to open the browser is ignored.
    Q_INVOKABLE void openVersions();
    // The may-restart test may answer differently now (a call started or ended, a message is being sent).
    Q_INVOKABLE void refresh() { emit changed(); }

signals:
    void changed();

private:
    bool mayRestart() const { return !_mayRestart || _mayRestart(); }
    bool busy() const;

    QPointer<NativeUpdateService> _service;
    std::function<bool()> _mayRestart;
    UpdateSettingsPanelPlatform _platform;
};
