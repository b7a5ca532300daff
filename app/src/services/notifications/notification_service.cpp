#include "services/notifications/notification_service.h"

#include "core/clock.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/streamer_mode_service.h"

#include <QPointer>

const QString NotificationService::unavailableMessage = QStringLiteral(QV_TR_KEY("Notifications indisponibles"));
const QString NotificationService::fileName = QStringLiteral("notification-preferences.json");

namespace {

qv::prefs::PreferenceFileRules preferenceRules()
{
    qv::prefs::PreferenceFileRules rules;
    rules.fileName = NotificationService::fileName;
    rules.sizeCap = 1 << 20;
    return rules;
}

} // namespace

NotificationService::NotificationService(Presenter presenter, QObject* parent) : QObject(parent)
{
    _presenter = std::move(presenter);
    _setup.notificationsMuted = [] { return false; };
    _initialized = true;
    _preferencesLoaded = true;
    _stores = false;
}

NotificationService::NotificationService(Setup setup, QObject* parent) : QObject(parent), _setup(std::move(setup))
{
    if (!_setup.folder)
        _setup.folder = &qv::prefs::AppSupportFolder::standard();
    if (!_setup.clock)
        _setup.clock = &qv::Clock::system();
    if (!_setup.notificationsMuted)
        _setup.notificationsMuted = [] { return StreamerModeService::instance().config().notificationsMuted(); };
}

NotificationService::~NotificationService() = default;

QCoro::Task<void> NotificationService::_loadPreference()
{
    const QPointer<NotificationService> self(this);
    qv::prefs::PreferenceFile file(preferenceRules(), *_setup.folder, *_setup.clock);
    const auto document = co_await file.readDocument();
    if (!self || self->_preferencesLoaded)
        co_return;
    if (document && document->is_object()) {
        const auto value = document->find("enabled");
        if (value != document->end() && value->is_boolean())
            self->_enabled = value->get<bool>();
    }
    self->_preferencesLoaded = true;
    emit self->changed();
}

QCoro::Task<void> NotificationService::initialize()
{
    const bool ready = co_await initializeIfAvailable();
    if (!ready)
        throw std::runtime_error(AppLanguage::current().text(unavailableMessage).toStdString());
}

QCoro::Task<bool> NotificationService::initializeIfAvailable()
{
    if (_initialized)
        co_return true;
    // One at a time: a call while one runs, and a notification asked meanwhile, wait for it.
    if (!_initializing || _initializing->isReady())
        _initializing = qv::SharedFuture<bool>(_initializeNotifier());
    const qv::SharedFuture<bool> running = *_initializing;
    const bool ready = co_await running;
    co_return ready;
}

QCoro::Task<bool> NotificationService::_initializeNotifier()
{
    const QPointer<NotificationService> self(this);
    if (!_preferencesLoaded) {
        co_await _loadPreference();
        if (!self)
            co_return false;
    }
    if (!_setup.notifier)
        co_return false;
    const auto notifier = _setup.notifier;
    const auto settings = WindowsBranding::initializationSettings(_setup.iconPath, _setup.appUserModelId,
                                                                  _setup.toastActivatorGuid);
    const bool ready = co_await notifier->initialize(settings);
    if (ready && self)
        self->_initialized = true;
    co_return ready;
}

QCoro::Task<bool> NotificationService::_initializedAfterWait()
{
    if (_initialized || !_initializing || _initializing->isReady())
        co_return _initialized;
    // The notifier may wait for its bus (the program connects after its first frame): a notification asked
    // meanwhile is shown once it is ready, not dropped.
    const QPointer<NotificationService> self(this);
    const qv::SharedFuture<bool> running = *_initializing;
    try {
        co_await running;
    } catch (...) {
    }
    co_return self && self->_initialized;
}

QCoro::Task<void> NotificationService::setEnabled(bool enabled)
{
    const QPointer<NotificationService> self(this);
    if (enabled)
        co_await initialize();
    if (!self)
        co_return;
    if (_stores) {
        qv::prefs::PreferenceFile file(preferenceRules(), *_setup.folder, *_setup.clock);
        qv::Json document{{"enabled", enabled}};
        co_await file.write(std::move(document));
        if (!self)
            co_return;
    }
    if (self->_enabled != enabled) {
        self->_enabled = enabled;
        emit self->changed();
    }
}

QCoro::Task<void> NotificationService::showMessage(QString title, QString body, qint64 id, QString subtitle, bool force)
{
    const QPointer<NotificationService> self(this);
    const bool initialized = co_await _initializedAfterWait();
    if (!self || !initialized)
        co_return;
    if ((_setup.notificationsMuted && _setup.notificationsMuted()) || !_initialized || (!_enabled && !force))
        co_return;
    if (_presenter || !_setup.notifier) {
        if (_presenter) {
            // Named first: g++ 12 destroys a braced temporary of a co_await expression twice.
            const MessageToast message{std::move(title), std::move(body), id, std::move(subtitle)};
            const auto presenter = _presenter;
            co_await presenter(message);
        }
        co_return;
    }
    ToastRequest toast;
    toast.id = id;
    toast.title = subtitle.isEmpty() ? title : title + QStringLiteral(" · ") + subtitle;
    toast.body = body.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Nouveau message"))) : body;
    toast.payload = QStringLiteral("message:") + QString::number(id);
    toast.details = WindowsBranding::notificationDetails(_setup.iconPath);
    const auto notifier = _setup.notifier;
    co_await notifier->show(std::move(toast));
}

QCoro::Task<void> NotificationService::testNotification()
{
    co_await initialize();
    const QString body =
        AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Les notifications de Quorvane fonctionnent sur cet appareil.")));
    co_await showMessage(QStringLiteral("Quorvane"), body, 0, QString(), true);
}

QCoro::Task<void> NotificationService::showIncomingCall(qv::Json call)
{
    const QPointer<NotificationService> self(this);
    const bool initialized = co_await _initializedAfterWait();
    if (!self || !initialized)
        co_return;
    if ((_setup.notificationsMuted && _setup.notificationsMuted()) || !_initialized || !_enabled || !_setup.notifier ||
        !call.is_object())
        co_return;
    const AppLanguage& language = AppLanguage::current();
    const qv::Json& media = call.contains("media_type") ? call["media_type"] : qv::Json();
    const qv::Json& caller = call.contains("creator_username") ? call["creator_username"] : qv::Json();
    const qv::Json& id = call.contains("id") ? call["id"] : qv::Json();
    ToastRequest toast;
    toast.kind = ToastKind::call;
    toast.id = id.is_number_integer() ? id.get<qint64>() : 0;
    toast.title = media == "video" ? language.text(QStringLiteral(QV_TR_KEY("Appel vidéo entrant")))
                                   : language.text(QStringLiteral(QV_TR_KEY("Appel audio entrant")));
    toast.body = caller.is_string()
                     ? language.text(QStringLiteral(QV_TR_KEY("{name} vous appelle.")),
                                     {{QStringLiteral("name"), qv::toQString(caller)}})
                     : language.text(QStringLiteral(QV_TR_KEY("Un membre vous appelle.")));
    toast.payload = QStringLiteral("call:") + QString::number(toast.id);
    toast.details = WindowsBranding::notificationDetails(_setup.iconPath);
    const auto notifier = _setup.notifier;
    co_await notifier->show(std::move(toast));
}
