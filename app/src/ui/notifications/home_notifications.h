#pragma once
// The home window's notification centre: one controller for the signed-in account, made again when the
// account or the session changes and disposed with the home, refreshed at the cadence of the resource
// saving mode, with the bell that opens it.
#include "core/clock.h"
#include "state/notifications/notification_center_controller.h"
#include "core/json.h"
#include "ui/notifications/notification_bell_model.h"
#include "ui/notifications/notification_center_panel_model.h"
#include "ui/notifications/notification_message_preview_model.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ApiTransport;

class HomeNotifications : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* bell READ bell CONSTANT)
    Q_PROPERTY(QObject* centre READ centreObject NOTIFY centreChanged)
    // The centre's dialog is open.
    Q_PROPERTY(bool centreOpen READ centreOpen NOTIFY centreOpenChanged)
    // The list of the open dialog; null while it is closed.
    Q_PROPERTY(QObject* panel READ panelObject NOTIFY centreOpenChanged)
    // The notified message's dialog; null while none is open.
    Q_PROPERTY(QObject* preview READ previewObject NOTIFY previewChanged)
    // The title of the event whose placeholder dialog is open; empty while none is.
    Q_PROPERTY(QString eventTitle READ eventTitle NOTIFY eventChanged)
    // The id of that event (0 while none is open): the home's event dialog shows it.
    Q_PROPERTY(qint64 eventId READ eventId NOTIFY eventChanged)
public:
    // What the home tells about its state; every hook is asked again at each use.
    struct Hooks
    {
        std::function<bool()> signedIn;
        std::function<std::optional<qint64>()> userId;
        std::function<qint64()> sessionGeneration;
        // The root transport of the current session; null without one.
        std::function<ApiTransport*()> transport;
        // Resource saving is on and the window hidden.
        std::function<bool()> backgroundSaving;
        // Streamer mode masks private content.
        std::function<bool()> privateProtected;
        // Where an entry leads.
        std::function<QCoro::Task<void>()> refreshAll;
        std::function<bool(const QString& type, qint64 id)> hasRoom;
        std::function<bool(const QString& type, qint64 id)> selectRoom;
        std::function<std::optional<qv::Json>(qint64 id)> communityEvent;
        std::function<void(int section)> selectSection;
        std::function<void()> openConversation;
    };
    static constexpr int privateMessagesSection = 1;

    // `shown` turns false when the home goes; the centre is current only while it holds.
    HomeNotifications(Hooks hooks, std::shared_ptr<bool> shown, qv::Clock& clock, QObject* parent = nullptr);
    ~HomeNotifications() override;

    // A new centre for the current account and session (the previous one disposed).
    void create();
    // Starts the centre when it is still the current one: cadence and a first refresh.
    void start();
    // The application state changed: the bell re-reads it, and the cadence follows a change of the
    // background resource saving.
    void sessionChanged();
    // The home goes: the centre is disposed and the dialog closes.
    void dispose();

    NotificationCenterController* centre() const { return _centre; }
    NotificationBellModel* bell() { return &_bell; }
    QObject* centreObject() const;
    bool centreOpen() const { return _centreOpen; }

    // Opens the centre's dialog (at most one) and starts a refresh; nothing while the centre is not current.
    Q_INVOKABLE void openCentre();
    Q_INVOKABLE void closeCentre();
    Q_INVOKABLE void closePreview();
    Q_INVOKABLE void closeEvent();

    QObject* panelObject() const { return _panel.data(); }
    QObject* previewObject() const { return _preview.data(); }
    QString eventTitle() const { return _eventTitle.value_or(QString()); }
    bool eventOpen() const { return _eventTitle.has_value(); }
    qint64 eventId() const { return _eventTitle ? _eventId : 0; }

    // Goes where the entry points (its conversation, the private messages, its event) and marks it read;
    // fails when the target is gone. Stops quietly when the account, the session or the home changed.
    QCoro::Task<void> openEntry(QvNotificationEntry entry);

signals:
    void centreChanged();
    void centreOpenChanged();
    void previewChanged();
    void eventChanged();
    // A dialog that hides the message list (the centre, the notified message, the event) opened or closed.
    void hidingDialogChanged(bool opened);

private:
    bool stillValid(qint64 user, qint64 generation) const;
    void showPreview(QvMessage message, QString roomType, qint64 roomId);
    void showEvent(QString title, qint64 id = 0);

    Hooks _hooks;
    std::shared_ptr<bool> _shown;
    qv::Clock& _clock;
    QPointer<NotificationCenterController> _centre;
    NotificationBellModel _bell;
    bool _lastSaving = false;
    bool _centreOpen = false;
    QPointer<NotificationCenterPanelModel> _panel;
    QPointer<NotificationMessagePreviewModel> _preview;
    std::optional<QString> _eventTitle;
    qint64 _eventId = 0;
};
