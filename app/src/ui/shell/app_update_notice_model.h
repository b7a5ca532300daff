#pragma once
// The update banner above the whole application: shown while an update is known or needs attention, its
// "Détails" dialog with the update panel, and the pointer lock while an update downloads or installs.
#include <QObject>
#include <QPointer>

#include <functional>

class NativeUpdateService;
class QvNavigator;
class QvRoute;
class UpdateSettingsPanelModel;

namespace qv::shell {

class AppUpdateNoticeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    // In the interface language; changed() follows the language.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool absorbsPointer READ absorbsPointer NOTIFY changed)
    Q_PROPERTY(bool detailsOpen READ detailsOpen NOTIFY changed)
    // The update panel of the "Détails" dialog.
    Q_PROPERTY(QObject* panel READ panel CONSTANT)
public:
    // `mayInstall`: no call or voice channel and no message being sent (handed to the update panel).
    AppUpdateNoticeModel(NativeUpdateService* update, std::function<bool()> mayInstall, QObject* parent = nullptr);

    bool bannerShown() const;
    QString bannerText() const;
    // Pointer input to the application is absorbed while the update downloads or installs; the details
    // dialog stays usable.
    bool absorbsPointer() const;
    bool detailsOpen() const { return _details; }

    // Where "Détails" opens its dialog: the main navigator.
    void setNavigator(QvNavigator* navigator) { _navigator = navigator; }
    // "Détails": "À propos et mises à jour" with the update panel; none when there is no navigator.
    Q_INVOKABLE QvRoute* openDetails();
    const std::function<bool()>& mayInstall() const { return _mayInstall; }
    QObject* panel();
    // The may-install answer may differ now (a call or a send started or ended).
    void mayInstallChanged();

signals:
    void changed();

private:
    QPointer<NativeUpdateService> _update;
    std::function<bool()> _mayInstall;
    QPointer<QvNavigator> _navigator;
    QPointer<QvRoute> _details;
    QPointer<UpdateSettingsPanelModel> _panel;
};

} // namespace qv::shell
