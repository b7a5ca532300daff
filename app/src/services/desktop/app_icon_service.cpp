/*
 * Switches the application icon through a native channel and remembers the choice on disk. A
 * shared load asks whether the platform supports switching, reads the stored key and applies it
 * again unless it is the default. A selection waits for that load, has the platform confirm the
 * key, and only then updates the state, queues the shortcut refresh and writes the selection file.
 * The refresh runs detached and compares its key with the current one, so a superseded choice
 * drops out. Coroutines hold a copy of the alive flag to learn, after a wait, whether the service
 * is gone.
 */
#include "services/desktop/app_icon_service.h"

#include "services/desktop/desktop_services.h"
#include "services/native_channels/native_channel_error.h"
#include "services/preferences/preference_file.h"

#include "core/atomic_file.h"
#include "core/detached_task.h"
#include "core/json.h"
#include "core/time_limit.h"
#include "l10n/translation_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine = quorvane::engine;

namespace {

AppIconService* s_instance = nullptr;

constexpr qint64 statusLimitMs = 3000;
constexpr qint64 storedKeyLimitMs = 2000;
constexpr qint64 applyLimitMs = 3000;
constexpr qint64 shortcutStepLimitMs = 45000;
constexpr qint64 selectionFileLimit = 1024;

// Marks a reply that does not repeat the requested key; `runSelection` forgets the current key for
// this code alone.
const char* const unconfirmedCode = "icon_unconfirmed";
const char* const loadFailedText = QV_TR_KEY("La vérification de l’icône n’a pas répondu. Vous pouvez réessayer.");
const char* const unconfirmedText = QV_TR_KEY("Le changement d’icône n’a pas été confirmé.");
const char* const notConfirmedRetryText = QV_TR_KEY("Le changement d’icône n’a pas pu être confirmé. Réessayez.");
const char* const unavailableText = QV_TR_KEY("Le changement d’icône n’est pas disponible sur cet appareil.");

// Holds both `selection.json` and the `.ico` copies given to the shortcuts.
QString appearanceFolder(const QString& support)
{
    return QDir(support).filePath(QStringLiteral("appearance-icons"));
}

} // namespace

AppIconService::AppIconService(Environment environment, QObject* parent)
    : QObject(parent), _environment(std::move(environment))
{
    // The clock and the support folder get defaults here because later code uses them unchecked;
    // `refreshShortcutsForIcon` gets none and is tested before its call.
    if (!_environment.clock)
        _environment.clock = &qv::Clock::system();
    if (!_environment.supportFolder)
        _environment.supportFolder = [] { return qv::prefs::AppSupportFolder::standard().path(); };
}

AppIconService& AppIconService::instance()
{
    if (!s_instance)
        s_instance = new AppIconService(Environment{});
    return *s_instance;
}

// The previous instance is not deleted. After a null pointer, the next `instance()` builds a new
// service.
void AppIconService::setInstance(AppIconService* service)
{
    s_instance = service;
}

const std::vector<std::pair<QString, QString>>& AppIconService::iconLabels()
{
    // Each key is also the value sent to the platform and the asset's file name: "ocean" needs
    // `ocean.ico` in the `iconAssets` folder.
    static const std::vector<std::pair<QString, QString>> labels = {
        {"midnight", QV_TR_KEY("Classique")},       {"ocean", QV_TR_KEY("Océan")},
        {"violet", QV_TR_KEY("Violet")},            {"ember", QV_TR_KEY("Braise")},
        {"aurora", QV_TR_KEY("Aurore boréale")},    {"sunset", QV_TR_KEY("Coucher de soleil")},
        {"forest", QV_TR_KEY("Forêt")},             {"arctic", QV_TR_KEY("Arctique")},
        {"neon", QV_TR_KEY("Néon")},                {"galaxy", QV_TR_KEY("Galaxie")},
        {"cyberpunk", QV_TR_KEY("Cyberpunk")},      {"retro", QV_TR_KEY("Rétro synthwave")},
        {"sakura", QV_TR_KEY("Sakura")},            {"desert", QV_TR_KEY("Désert")},
        {"lava", QV_TR_KEY("Lave")},                {"glacier", QV_TR_KEY("Glacier")},
        {"emerald", QV_TR_KEY("Émeraude")},         {"gold", QV_TR_KEY("Or")},
        {"silver", QV_TR_KEY("Argent")},            {"rose", QV_TR_KEY("Rose velours")},
        {"prism", QV_TR_KEY("Prisme")},             {"midnight_blue", QV_TR_KEY("Bleu nuit")},
        {"circuit", QV_TR_KEY("Circuit")},          {"carbon", QV_TR_KEY("Carbone")},
    };
    return labels;
}

bool AppIconService::isIconKey(const QString& key)
{
    for (const auto& [known, label] : iconLabels())
        if (known == key)
            return true;
    return false;
}

QCoro::Task<void> AppIconService::initialize(bool retry)
{
    // Only a finished load is dropped, so a retry during a running one joins it instead of
    // starting a second.
    if (_load && retry && _load->isReady())
        _load.reset();
    if (!_load)
        _load.emplace(load());
    // The local copy keeps this wait on its own load even if a later retry resets `_load`.
    const qv::SharedFuture<void> load = *_load;
    co_await load;
}

QCoro::Task<void> AppIconService::load()
{
    const auto alive = _alive;
    _loaded = false;
    _errorText.reset();
    try {
        const engine::EncodableValue reply = co_await qv::withTimeout(
            *_environment.clock, statusLimitMs, invokeNativeMethod(_environment.messenger, channelName, "status", {}));
        if (!*alive)
            co_return;
        const engine::EncodableValue* supported = reply.find("supported");
        // A reply without "supported", or with a value that is not a bool, counts as unsupported
        // but sets no error text.
        _supported = supported && supported->getIf<bool>() && *supported->getIf<bool>();
        if (_supported) {
            QString key = QString::fromLatin1(defaultKey);
            try {
                key = co_await qv::withTimeout(*_environment.clock, storedKeyLimitMs, storedKey());
            } catch (...) {
                // A slow or failing read of the choice falls back to the default key and does not
                // fail the load.
                key = QString::fromLatin1(defaultKey);
            }
            if (!*alive)
                co_return;
            // Must be set before the refresh is queued, since `refreshShortcuts` gives up when its
            // key is not the current one.
            _currentKey = key;
            if (key != QLatin1String(defaultKey)) {
                co_await apply(key);
                if (!*alive)
                    co_return;
                queueShortcutRefresh(key);
            }
        }
    } catch (...) {
        if (!*alive)
            co_return;
        // A failed status call and a failed re-apply of the stored key both end here; selections
        // are then refused until `initialize(true)` loads again.
        _supported = false;
        _currentKey.reset();
        _errorText = QString::fromUtf8(loadFailedText);
    }
    _loaded = true;
    emit changed();
}

// Returns a listed key or the default: {"key":"ocean"} gives "ocean", while an unlisted "teal", a
// number or broken JSON gives the default. The "version" field is not consulted.
QCoro::Task<QString> AppIconService::storedKey()
{
    const QString support = co_await _environment.supportFolder();
    const QString path = QDir(appearanceFolder(support)).filePath(QStringLiteral("selection.json"));
    const std::optional<QByteArray> bytes = qv::readFileCapped(path, selectionFileLimit);
    const std::optional<qv::Json> document = bytes ? qv::tryParseJson(*bytes) : std::nullopt;
    if (document && document->is_object()) {
        const auto key = document->find("key");
        if (key != document->end() && key->is_string()) {
            const QString text = qv::toQString(*key);
            if (isIconKey(text))
                co_return text;
        }
    }
    co_return QString::fromLatin1(defaultKey);
}

QCoro::Task<void> AppIconService::apply(QString key)
{
    const engine::EncodableValue argument(key.toStdString());
    const engine::EncodableValue reply = co_await qv::withTimeout(
        *_environment.clock, applyLimitMs, invokeNativeMethod(_environment.messenger, channelName, "set", argument));
    const auto* confirmed = reply.getIf<std::string>();
    // The platform must echo the key: after sending "ocean", a reply of "violet" or one that is
    // not a string throws.
    if (!confirmed || QString::fromStdString(*confirmed) != key)
        throw NativeChannelError(unconfirmedCode, unconfirmedText);
}

QCoro::Task<void> AppIconService::select(QString key)
{
    auto job = [this, key] { return runSelection(key); };
    co_await _selections.run(job);
}

QCoro::Task<void> AppIconService::runSelection(QString key)
{
    const auto alive = _alive;
    co_await initialize();
    if (!*alive)
        co_return;
    // Thrown outside the `try`, so a refused key reaches the caller without touching `_errorText`
    // or emitting `changed`.
    if (_disposed || !_supported || !isIconKey(key))
        throw std::invalid_argument(unavailableText);
    try {
        co_await apply(key);
        if (!*alive || _disposed)
            co_return;
        // From here the switch counts as done: if the write below fails, the new key stays
        // current, though the error text is set and the caller gets the exception.
        _currentKey = key;
        _errorText.reset();
        queueShortcutRefresh(key);
        emit changed();
        const QString support = co_await _environment.supportFolder();
        const QString folder = appearanceFolder(support);
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("selection.json")));
        const QByteArray json = qv::dumpJson(qv::Json{{"version", 1}, {"key", key.toStdString()}});
        // `QFile` buffers its writes, so the flush is needed to bring a late disk error to light
        // here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size() || !file.flush())
            throw std::runtime_error("the icon choice cannot be written");
    } catch (const NativeChannelError& error) {
        if (*alive) {
            // After a mismatched reply the icon in place is unknown, so no key is current; other
            // channel errors leave `_currentKey` as it was.
            if (error.code() == unconfirmedCode)
                _currentKey.reset();
            _errorText = QString::fromUtf8(notConfirmedRetryText);
            emit changed();
        }
        throw;
    } catch (...) {
        if (*alive) {
            _errorText = QString::fromUtf8(notConfirmedRetryText);
            emit changed();
        }
        throw;
    }
}

void AppIconService::queueShortcutRefresh(QString key)
{
    auto job = [this, key] { return refreshShortcuts(key); };
    // Detached so that a selection does not wait for the shortcuts, whose two limited steps may
    // take 45 seconds each.
    qv::startDetached(_shortcuts.run(job));
}

QCoro::Task<void> AppIconService::refreshShortcuts(QString key)
{
    const auto alive = _alive;
    try {
        if (_disposed || _currentKey != key)
            co_return;
        const QString folder = co_await qv::withTimeout(*_environment.clock, shortcutStepLimitMs, iconFolder());
        if (!*alive)
            co_return;
        const QString target = QDir(folder).filePath(key + QStringLiteral(".ico"));
        const std::optional<QByteArray> asset =
            qv::readFileCapped(QDir(_environment.iconAssets).filePath(key + QStringLiteral(".ico")), 4 * 1024 * 1024);
        // Without an asset the shortcuts stay as they are and no error is shown.
        if (!asset)
            co_return;
        qv::writeFileAtomically(target, *asset, QStringLiteral(".part"));
        // Checked again because the key may have changed during the folder wait: if "violet"
        // replaced "ocean", the job for "ocean" stops before touching the shortcuts.
        if (_disposed || _currentKey != key || !_environment.refreshShortcutsForIcon)
            co_return;
        co_await qv::withTimeout(*_environment.clock, shortcutStepLimitMs, _environment.refreshShortcutsForIcon(target));
    } catch (...) {
        // Shortcuts never hold the icon switch up.
    }
}

QCoro::Task<QString> AppIconService::iconFolder()
{
    const QString support = co_await _environment.supportFolder();
    const QString folder = appearanceFolder(support);
    QDir().mkpath(folder);
    co_return folder;
}

void AppIconService::dispose()
{
    // The shared instance ignores disposal; any other service makes its waiting coroutines stop at
    // their next check of the flag.
    if (this == s_instance)
        return;
    _disposed = true;
    *_alive = false;
}
