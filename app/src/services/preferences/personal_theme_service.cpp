/*
 * Keeps a theme and its on/off switch, and saves both in one JSON document. The three setters go
 * through change(), which queues apply() so that one change ends before the next begins. apply()
 * waits for the load, sets the new pair in memory, writes it and emits the signal only after the
 * write succeeds; a failure puts the old pair back. Since changes wait for the load, the load
 * needs no test for earlier changes.
 */
#include "services/preferences/personal_theme_service.h"

#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/model_errors.h"

#include <QPointer>

using namespace qv::prefs;

namespace {

PreferenceFileRules themeRules()
{
    PreferenceFileRules rules;
    rules.fileName = QStringLiteral("personal-theme.json");
    rules.sizeCap = 16384;
    rules.lookupTimeoutMs = 8000;
    return rules;
}

} // namespace

PersonalThemeService::PersonalThemeService(AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _file(themeRules(), folder, clock)
{
}

PersonalThemeService& PersonalThemeService::instance()
{
    static auto* service = new PersonalThemeService(AppSupportFolder::standard(), qv::Clock::system());
    return *service;
}

QCoro::Task<void> PersonalThemeService::initialize()
{
    if (!_loading)
        _loading.emplace(load());
    const qv::SharedFuture<void> loading = *_loading;
    co_await loading;
}

QCoro::Task<void> PersonalThemeService::load()
{
    const qv::StaleGuard alive(this);
    const std::optional<qv::Json> document = co_await _file.readDocument();
    if (!alive.stillCurrent() || !document)
        co_return;
    if (!isVersionOne(*document))
        co_return;
    const auto enabled = document->find("enabled");
    const auto theme = document->find("theme");
    // A file saved without a theme holds null here, which is not an object, so the defaults stay:
    // no theme, switched off.
    if (enabled == document->end() || !enabled->is_boolean() || theme == document->end() || !theme->is_object())
        co_return;
    try {
        // If parsing throws, nothing has been assigned yet, so theme and switch change together or
        // not at all.
        _theme = QvCustomTheme::fromJson(*theme);
    } catch (...) {
        co_return;
    }
    _enabled = enabled->get<bool>();
    emit changed();
}

QCoro::Task<void> PersonalThemeService::setTheme(QvCustomTheme theme)
{
    return change(std::move(theme), true, false);
}

QCoro::Task<void> PersonalThemeService::setEnabled(bool enabled)
{
    // The last argument tells this empty theme, meaning "keep the present one", from the empty
    // theme of reset(), meaning "remove it".
    return change(std::nullopt, enabled, true);
}

QCoro::Task<void> PersonalThemeService::reset()
{
    return change(std::nullopt, false, false);
}

QCoro::Task<void> PersonalThemeService::change(std::optional<QvCustomTheme> theme, bool enabled,
                                               bool refuseWithoutTheme)
{
    // setEnabled keeps whatever theme is present when its turn comes; it passes no theme of its own.
    const qv::StaleGuard alive(this);
    // The job may run after this call's arguments have changed hands, so it owns copies of them.
    auto job = [alive, this, theme, enabled, refuseWithoutTheme]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        QCoro::Task<void> applied = apply(theme, enabled, refuseWithoutTheme);
        co_await std::move(applied);
    };
    QCoro::Task<void> queued = _changes.run(job);
    co_await std::move(queued);
}

QCoro::Task<void> PersonalThemeService::apply(std::optional<QvCustomTheme> theme, bool enabled,
                                              bool refuseWithoutTheme)
{
    const qv::StaleGuard alive(this);
    // Must precede the reads below: otherwise a saved theme could be missed, or the load could
    // overwrite this change.
    co_await initialize();
    if (!alive.stillCurrent())
        co_return;
    if (refuseWithoutTheme) {
        // Only switching on is refused; switching off without a theme goes on and is written. The
        // throw comes before any value changes, so there is nothing to undo.
        if (enabled && !_theme)
            throw QvFormatError(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Créez d’abord un thème personnel."))));
        theme = _theme;
    }
    // Both old values are kept for the catch block below.
    const std::optional<QvCustomTheme> previousTheme = _theme;
    const bool previousEnabled = _enabled;
    _theme = std::move(theme);
    // Holds the rule that the switch is on only while a theme is present.
    _enabled = enabled && _theme.has_value();

    qv::Json document = qv::Json::object();
    document["version"] = 1;
    document["enabled"] = _enabled;
    document["theme"] = _theme ? _theme->toJson() : qv::Json(nullptr);
    auto writeJob = [alive, this, document]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        QCoro::Task<void> write = _file.write(document);
        co_await std::move(write);
    };
    // This needs a queue of its own: waiting on _changes here would wait behind the very change
    // that is running.
    QCoro::Task<void> write = _writes.run(writeJob);
    try {
        co_await std::move(write);
    } catch (...) {
        // The values are restored only if the object still exists, but the exception reaches the
        // caller either way.
        if (alive.stillCurrent()) {
            _theme = previousTheme;
            _enabled = previousEnabled;
        }
        throw;
    }
    if (alive.stillCurrent())
        emit changed();
}
