/*
 * Backs four account settings panels: application theme, message text size, notifications with
 * sounds, and the Discord link. Each model reads its state from a controller or service on demand
 * and passes that source's change signal on to the view. Actions run as coroutines started through
 * launchPanelTask, and many report their outcome as a notice. Work can outlast the page, so the
 * coroutines hold weak pointers or a guard and test them before touching the panel. The Discord
 * link is the longest path: it asks for an address, checks it, opens the browser, then polls the
 * profile.
 */
#include "ui/settings/account_panels.h"

#include "core/stale_guard.h"
#include "core/strict_url.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/personal_theme_service.h"
#include "services/sounds/sound_service.h"
#include "state/app_controller.h"
#include "ui/foundation/qv_palette.h"
#include "ui/settings/settings_panel_task.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace qv::settings {

// --- Application theme ----------------------------------------------------------------------------------

const QString AppThemeChoiceModel::appliedMessage = QStringLiteral(QV_TR_KEY("Thème appliqué."));
const QString AppThemeChoiceModel::storeFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’enregistrer le thème sur cet appareil."));

AppThemeChoiceModel::AppThemeChoiceModel(AppController* controller, PersonalThemeService* personalTheme,
                                         QObject* parent)
    : QObject(parent), _controller(controller), _personalTheme(personalTheme)
{
    if (_controller)
        connect(_controller, &AppController::changed, this, &AppThemeChoiceModel::changed);
}

QVariantList AppThemeChoiceModel::options() const
{
    // With nobody signed in the current key is empty, so no option with a key of its own is marked
    // as selected.
    const QString current = _controller && _controller->user() ? _controller->user()->theme() : QString();
    QVariantList list;
    for (const QvPalette::Option& option : QvPalette::options()) {
        list.push_back(QVariantMap{{QStringLiteral("key"), option.key},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("selected"), option.key == current}});
    }
    return list;
}

void AppThemeChoiceModel::choose(const QString& key)
{
    if (!_controller || !_controller->user())
        return;
    // The lambda captures nothing on purpose: parameters passed by value are copied into the
    // coroutine frame, while captures would stay in this local closure, which is destroyed when
    // choose returns.
    auto apply = [](QPointer<AppThemeChoiceModel> panel, QPointer<AppController> controller,
                    QPointer<PersonalThemeService> personal, QString chosen) -> QCoro::Task<void> {
        QString message = appliedMessage;
        try {
            // The personal theme goes off first, and the profile is saved only if that worked.
            // Choosing the theme the profile already has therefore still switches the personal one
            // off, sends no profile change, and reports success.
            if (personal && personal->enabled())
                co_await personal->setEnabled(false);
            // Read after the wait, not before, so the saved copy starts from the profile as it
            // stands now and does not bring back older values. The local copy also stays valid
            // while saveProfile is awaited.
            const std::optional<QvUser> user = controller ? controller->user() : std::nullopt;
            if (user && user->theme() != chosen) {
                QvUser::Changes changes;
                changes.theme = chosen;
                co_await controller->saveProfile(user->copyWith(changes));
            }
        } catch (const QvApiException& failure) {
            message = failure.message();
        } catch (...) {
            message = storeFailedMessage;
        }
        // Closing the page loses only the message; the theme change goes on without it.
        if (panel)
            emit panel->notice(message);
    };
    launchPanelTask(this, apply(this, _controller, _personalTheme, key));
}

// --- Message text size ----------------------------------------------------------------------------------

MessageTextSizeModel::MessageTextSizeModel(AppController* controller, QObject* parent)
    : QObject(parent), _controller(controller)
{
    if (_controller)
        connect(_controller, &AppController::messageFontSizeChanged, this, &MessageTextSizeModel::changed);
}

double MessageTextSizeModel::size() const
{
    // 14 is what the panel shows when there is no controller to ask.
    return _controller ? _controller->messageFontSize() : 14.0;
}

QString MessageTextSizeModel::labelFor(double size)
{
    // std::lround rounds halves away from zero, so 14.5 is labelled "15 px" and 14.4 "14 px".
    // setSize rounds the same way, so within the limits the label matches the size that gets
    // stored.
    return QStringLiteral("%1 px").arg(std::lround(size));
}

void MessageTextSizeModel::setSize(double size)
{
    // NaN has to be stopped here: its comparisons are all false, so std::clamp would hand it back
    // unchanged.
    if (!_controller || !std::isfinite(size))
        return;
    const double whole = std::clamp(std::round(size), minimum, maximum);
    // The setter takes family and size together, so the current family is passed back to keep it
    // from changing.
    launchPanelTask(this, _controller->setMessageDisplayPreferences(_controller->messageFontFamily(), whole));
}

// --- Notifications and sounds ---------------------------------------------------------------------------

const QString NotificationSoundsModel::notificationsUnavailableMessage = QStringLiteral(
    QV_TR_KEY("Notifications indisponibles. Vérifiez les autorisations dans les paramètres du système."));
const QString NotificationSoundsModel::testSentMessage = QStringLiteral(QV_TR_KEY(
    "Notification de test envoyée. Si elle ne s’affiche pas, vérifiez les réglages de notification du système."));
const QString NotificationSoundsModel::testFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’afficher une notification. Vérifiez les autorisations du système."));

NotificationSoundsModel::NotificationSoundsModel(NotificationService* notifications, SoundService* sound,
                                                 QObject* parent)
    : QObject(parent), _notifications(notifications), _sound(sound)
{
    if (_notifications)
        connect(_notifications, &NotificationService::changed, this, &NotificationSoundsModel::changed);
    if (_sound)
        connect(_sound, &SoundService::changed, this, &NotificationSoundsModel::changed);
}

bool NotificationSoundsModel::notificationsEnabled() const
{
    // A missing service reads as switched off.
    return _notifications && _notifications->enabled();
}

bool NotificationSoundsModel::soundsEnabled() const
{
    return _sound && _sound->enabled();
}

QString NotificationSoundsModel::soundState() const
{
    return soundsEnabled() ? QStringLiteral(QV_TR_KEY("Sons activés")) : QStringLiteral(QV_TR_KEY("Sons désactivés"));
}

void NotificationSoundsModel::setNotificationsEnabled(bool enabled)
{
    if (!_notifications)
        return;
    auto change = [](QPointer<NotificationSoundsModel> panel, QPointer<NotificationService> service,
                     bool value) -> QCoro::Task<void> {
        // Failures of any type end in the same notice, so only the fact of failing is kept. It is
        // reported after the catch block, once the panel has been found still alive.
        bool failed = false;
        try {
            co_await service->setEnabled(value);
        } catch (...) {
            failed = true;
        }
        if (panel) {
            if (failed)
                emit panel->notice(notificationsUnavailableMessage);
            // The switch goes back to the service's value.
            emit panel->changed();
        }
    };
    launchPanelTask(this, change(this, _notifications, enabled));
}

void NotificationSoundsModel::testNotification()
{
    if (!_notifications)
        return;
    auto test = [](QPointer<NotificationSoundsModel> panel, QPointer<NotificationService> service) -> QCoro::Task<void> {
        bool failed = false;
        try {
            co_await service->testNotification();
        } catch (...) {
            failed = true;
        }
        // Success here means only that the service did not throw. The system may still hold the
        // notification back, which is why the success text also mentions the system settings.
        if (panel)
            emit panel->notice(failed ? testFailedMessage : testSentMessage);
    };
    launchPanelTask(this, test(this, _notifications));
}

void NotificationSoundsModel::setSoundsEnabled(bool enabled)
{
    // Has no notice of its own; the callback makes the view read the service's value again, so the
    // switch shows what the service really holds.
    if (_sound)
        launchPanelTask(this, _sound->setEnabled(enabled), [this] { emit changed(); });
}

void NotificationSoundsModel::testSound()
{
    if (_sound)
        launchPanelTask(this, _sound->play(QvSound::privateMessage, true));
}

// --- Discord link ---------------------------------------------------------------------------------------

const QString DiscordLinkModel::badLinkMessage =
    QStringLiteral(QV_TR_KEY("Le serveur n’a pas fourni de lien Discord valide."));
const QString DiscordLinkModel::browserFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir Discord dans votre navigateur."));
const QString DiscordLinkModel::authorizeMessage =
    QStringLiteral(QV_TR_KEY("Autorisez Quorvane dans le navigateur. La liaison sera détectée automatiquement."));
const QString DiscordLinkModel::linkedMessage = QStringLiteral(QV_TR_KEY("✓ Compte Discord relié avec succès."));
const QString DiscordLinkModel::expiredMessage =
    QStringLiteral(QV_TR_KEY("La liaison Discord a expiré. Recommencez si besoin."));
const QString DiscordLinkModel::unlinkedMessage = QStringLiteral(QV_TR_KEY("Compte Discord retiré."));

DiscordLinkModel::DiscordLinkModel(AppController* controller, Clock& clock, UrlLauncher launcher, QUrl serviceBase,
                                   QString authorizationHost, QObject* parent)
    : QObject(parent), _controller(controller), _clock(clock), _launcher(std::move(launcher)),
      _serviceBase(std::move(serviceBase)), _authorizationHost(authorizationHost.toLower())
{
    if (_controller)
        connect(_controller, &AppController::changed, this, &DiscordLinkModel::changed);
}

QString DiscordLinkModel::username() const
{
    if (!_controller || !_controller->user())
        return {};
    // No name and an empty name both become an empty text, which linked() reads as not linked.
    return _controller->user()->discordUsername().value_or(QString());
}

bool DiscordLinkModel::linked() const
{
    return !username().isEmpty();
}

QString DiscordLinkModel::state() const
{
    // A running attempt takes precedence over the stored state, so a member who already has an
    // account linked still sees the waiting text while linking again.
    if (_linking)
        return QStringLiteral(QV_TR_KEY("En attente de l’autorisation Discord…"));
    return linked() ? QStringLiteral(QV_TR_KEY("Liaison active")) : QStringLiteral(QV_TR_KEY("Aucun compte lié"));
}

QString DiscordLinkModel::subtitle() const
{
    // The {name} placeholder is returned unfilled in the linked text; this method does not insert
    // the username.
    return linked() ? QStringLiteral(QV_TR_KEY("Compte relié : {name}"))
                    : QStringLiteral(QV_TR_KEY("Liez Discord afin d’afficher votre badge vérifié sur Quorvane."));
}

bool DiscordLinkModel::allowedAddress(const QUrl& address, const QUrl& serviceBase, const QString& authorizationHost)
{
    // Parses the fully encoded form again with the strict parser, and the later tests use that
    // result instead of the original address. Anything but https, or an address with user
    // information in front of the host, is refused.
    const std::optional<QUrl> strict = parseStrictUrl(address.toString(QUrl::FullyEncoded));
    if (!strict || !isHttpsUrl(*strict) || hasUserInfo(*strict))
        return false;
    const QString host = strict->host();
    // Hosts must be equal as a whole, so a subdomain of an allowed host does not pass. The
    // emptiness tests here and below keep an unset host from matching an address that has none.
    if (!authorizationHost.isEmpty() && host == authorizationHost.toLower())
        return true;
    return !serviceBase.host().isEmpty() && host == serviceBase.host().toLower();
}

void DiscordLinkModel::link()
{
    if (_linking || !_controller || !_controller->user())
        return;
    // Raised before the task starts, so a second click returns at the guard above. runLink never
    // lowers it: the callback passed with the task does, which lets runLink leave from any point
    // without cleaning up.
    _linking = true;
    emit changed();
    launchPanelTask(this, runLink(), [this] {
        _linking = false;
        emit changed();
    });
}

QCoro::Task<void> DiscordLinkModel::runLink()
{
    // The attempt belongs to this page, this member and this session: it ends silently with any of them.
    QPointer<AppController> controller = _controller;
    // Declared before page because page's condition refers to it: locals are destroyed in reverse
    // order, so the session guard outlives the guard that reads it. Both sit in the coroutine
    // frame, and the reference stays valid across each wait.
    const StaleGuard session = controller->currentGuard();
    StaleGuard page(this);
    page.require([&session] { return session.stillCurrent(); });
    // Taken as a local so that the loop does not go through this object to reach the clock.
    Clock& clock = _clock;
    try {
        QCoro::Task<QUrl> started = controller->server().account.startNativeDiscordLink();
        const QUrl address = co_await started;
        // The page may have been destroyed during the wait, so this test has to come before any
        // use of a member. The same rule holds after each co_await below.
        if (!page.stillCurrent())
            co_return;
        // The address comes from a reply, so it is checked before the launcher sees it. The throw
        // is caught below and shown like a server refusal.
        if (!allowedAddress(address, _serviceBase, _authorizationHost))
            throw QvApiException(badLinkMessage);
        // An unset launcher is treated like a browser that failed to open: the attempt ends here
        // and no polling starts.
        if (!_launcher || !_launcher(address)) {
            emit notice(browserFailedMessage);
            co_return;
        }
        emit notice(authorizeMessage);
        // Waits before each check, so the first request leaves one interval after the browser
        // opens. The attempt lasts about maxChecks times checkIntervalMs, plus the time the
        // requests take, and then ends with the expiry notice.
        for (int check = 0; check < maxChecks; ++check) {
            co_await clock.sleep(checkIntervalMs);
            if (!page.stillCurrent())
                co_return;
            QCoro::Task<std::optional<QvUser>> asked = controller->refreshCurrentUser();
            const std::optional<QvUser> member = co_await asked;
            if (!page.stillCurrent())
                co_return;
            // An empty username does not count as linked, in agreement with linked(). Any other
            // answer just leads to the next check.
            if (member && member->discordUsername() && !member->discordUsername()->isEmpty()) {
                emit notice(linkedMessage);
                co_return;
            }
        }
        emit notice(expiredMessage);
    } catch (const QvApiException& failure) {
        // The exception can arrive after the page or the session has ended, so the guard is asked
        // again; it is declared outside the try block to be within reach here. A refusal during
        // polling also lands here and ends the attempt instead of being retried.
        if (page.stillCurrent())
            emit notice(failure.message());
    }
}

void DiscordLinkModel::unlink()
{
    if (!_controller)
        return;
    auto remove = [](QPointer<DiscordLinkModel> panel, QPointer<AppController> controller) -> QCoro::Task<void> {
        QString message = unlinkedMessage;
        try {
            co_await controller->unlinkDiscord();
        } catch (const QvApiException& failure) {
            // Only API failures become a notice; another kind of exception leaves the coroutine,
            // and the success text is then never shown.
            message = failure.message();
        }
        if (panel)
            emit panel->notice(message);
    };
    launchPanelTask(this, remove(this, _controller));
}

} // namespace qv::settings
