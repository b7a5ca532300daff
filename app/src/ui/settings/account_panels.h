#pragma once
// The panels the settings page implements itself over the signed-in controller and the process services:
// the application theme, the message text size, notifications and sounds, and the Discord link. Their
// messages are French keys (or a server's message as it came), announced through `notice` and shown by the
// page for 4 seconds while it is still shown.
#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppController;
class NotificationService;
class PersonalThemeService;
class SoundService;

namespace qv::settings {

// Opens an address in the default browser, outside the application; false when that failed.
using UrlLauncher = std::function<bool(const QUrl&)>;

class AppThemeChoiceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    // [{key, label, selected}] for the fifteen built-in palettes, in order.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)

public:
    static const QString appliedMessage;
    static const QString storeFailedMessage;

    AppThemeChoiceModel(AppController* controller, PersonalThemeService* personalTheme, QObject* parent = nullptr);

    QVariantList options() const;
    // Applies a built-in theme: the personal theme goes off first, the profile is saved only when it changes.
    Q_INVOKABLE void choose(const QString& key);

signals:
    void changed();
    void notice(const QString& text);

private:
    QPointer<AppController> _controller;
    QPointer<PersonalThemeService> _personalTheme;
};

class MessageTextSizeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    Q_PROPERTY(double size READ size NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    static constexpr double minimum = 11;
    static constexpr double maximum = 22;

    explicit MessageTextSizeModel(AppController* controller, QObject* parent = nullptr);

    double size() const;
    QString label() const { return labelFor(size()); }
    // "14 px": the size to the nearest whole number.
    Q_INVOKABLE static QString labelFor(double size);
    // The slider moved: whole pixels from 11 to 22, with the family unchanged.
    Q_INVOKABLE void setSize(double size);

signals:
    void changed();

private:
    QPointer<AppController> _controller;
};

class NotificationSoundsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
    Q_PROPERTY(bool soundsEnabled READ soundsEnabled NOTIFY changed)
    Q_PROPERTY(QString soundState READ soundState NOTIFY changed)

public:
    static const QString notificationsUnavailableMessage;
    static const QString testSentMessage;
    static const QString testFailedMessage;

    NotificationSoundsModel(NotificationService* notifications, SoundService* sound, QObject* parent = nullptr);

    bool notificationsEnabled() const;
    bool soundsEnabled() const;
    QString soundState() const;

    Q_INVOKABLE void setNotificationsEnabled(bool enabled);
    Q_INVOKABLE void testNotification();
    Q_INVOKABLE void setSoundsEnabled(bool enabled);
    // Plays the private-message sound, heard even while sounds are off.
    Q_INVOKABLE void testSound();

signals:
    void changed();
    void notice(const QString& text);

private:
    QPointer<NotificationService> _notifications;
    QPointer<SoundService> _sound;
};

// Links the member's Discord account: the server gives an authorisation page, the browser opens it, and the
// member record is asked for every 2 seconds (at most 300 times) on the session's clock until it carries a
// Discord name. The wait ends silently with the page, a sign-out or another account.
class DiscordLinkModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(bool linking READ linking NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // The Discord name shown in the subtitle (outside text), or empty.
    Q_PROPERTY(QString username READ username NOTIFY changed)

public:
    static constexpr qint64 checkIntervalMs = 2000;
    static constexpr int maxChecks = 300;
    static const QString badLinkMessage;
    static const QString browserFailedMessage;
    static const QString authorizeMessage;
    static const QString linkedMessage;
    static const QString expiredMessage;
    static const QString unlinkedMessage;

    // `authorizationHost`: the host of Discord's authorisation pages; the service's own host (that of
    // `serviceBase`) is allowed too.
    DiscordLinkModel(AppController* controller, Clock& clock, UrlLauncher launcher, QUrl serviceBase,
                     QString authorizationHost, QObject* parent = nullptr);

    bool linked() const;
    bool linking() const { return _linking; }
    QString state() const;
    QString subtitle() const;
    QString username() const;

    // Only https, without user information, on the authorisation host or the service's own.
    static bool allowedAddress(const QUrl& address, const QUrl& serviceBase, const QString& authorizationHost);

    // "Lier Discord"; ignored while a link is in progress.
    Q_INVOKABLE void link();
    // "Retirer", without confirmation.
    Q_INVOKABLE void unlink();

signals:
    void changed();
    void notice(const QString& text);

private:
    QCoro::Task<void> runLink();

    QPointer<AppController> _controller;
    Clock& _clock;
    UrlLauncher _launcher;
    QUrl _serviceBase;
    QString _authorizationHost;
    bool _linking = false;
};

} // namespace qv::settings
