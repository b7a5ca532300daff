/*
 * Holds the draft of a member's profile theme between the server's stored value and the card's
 * inputs. Opening records the member's id and the session generation, then load() asks for support
 * and the stored theme. Edits change the input texts and, once all three are colours, the pending
 * theme, which saveTask() sends through the controller. Every step that resumes after a wait first
 * checks that the editor still exists and that current() holds, so an answer for an earlier
 * account is dropped. Each change ends in changed(), which also refreshes the row models.
 */
#include "ui/settings/profile_theme_editor_model.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/stand_in_names.h"
#include "l10n/translation_key.h"
#include "services/api/account/account_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "ui/foundation/profile_theme_palette.h"

namespace qv::settings {

namespace {

// The order fixes the meaning of _inputs: 0 is primary, 1 secondary, 2 accent. The labels below,
// fill() and setInput() rely on the same order.
const char* const kProfileInputKeys[3] = {"primary", "secondary", "accent"};
const char* const kProfileInputLabels[3] = {QV_TR_KEY("Début du dégradé"), QV_TR_KEY("Fin du dégradé"), QV_TR_KEY("Accent")};

// The QPointer turns null when the controller is destroyed, so an editor made afterwards starts
// without one instead of with a dangling pointer.
QPointer<AppController>& defaultProfileController()
{
    static QPointer<AppController> controller;
    return controller;
}

// Gives the position in _inputs, or -1 for an unknown key; callers must test for it before
// indexing.
int profileInputIndex(const QString& key)
{
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(kProfileInputKeys[i]))
            return i;
    return -1;
}

// The status through the member's own client: it carries "expected_user_id" and stops with the editor.
ProfileThemeEditorModel::StatusLoader statusOverController(QPointer<AppController> controller, qint64 owner)
{
    return [controller, owner](std::function<bool()> stillCurrent) -> QCoro::Task<QvProfileThemeStatus> {
        // Thrown while the loader is being called, which load() does inside its try block, so it
        // ends up as an ordinary error text.
        if (!controller)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le compte actif a changé.")));
        auto binding = std::make_shared<AccountBinding>(controller->server().transport(), owner, std::move(stillCurrent));
        // The binding is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while this lambda object is gone as soon as the call returns. The
        // frame thus keeps the binding alive until the answer arrives.
        return [](std::shared_ptr<AccountBinding> bound) -> QCoro::Task<QvProfileThemeStatus> {
            AccountApi account(*bound);
            QCoro::Task<QvProfileThemeStatus> asking = account.profileThemeStatus();
            co_return co_await asking;
        }(binding);
    };
}

} // namespace

ProfileThemeEditorModel::ProfileThemeEditorModel(QObject* parent)
    : ProfileThemeEditorModel(defaultProfileController().data(), {}, parent)
{
}

ProfileThemeRowsModel::ProfileThemeRowsModel(QList<QByteArray> roles, QObject* parent)
    : KeyedListModel(std::move(roles), parent)
{
}

ProfileThemeEditorModel::ProfileThemeEditorModel(AppController* controller, StatusLoader loader, QObject* parent)
    : QObject(parent), _controller(controller), _loader(std::move(loader))
{
    // Every change of the inputs or the pending theme goes through changed(); the rows follow it by diff.
    connect(this, &ProfileThemeEditorModel::changed, this, &ProfileThemeEditorModel::_refreshRows);
    // The preview's stand-in name is in the interface language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ProfileThemeEditorModel::changed);
    // The connections above must exist by now, because load() may emit changed() from within
    // open(). Without a signed-in member load() returns without a signal, so the rows are then
    // filled by the explicit call below.
    open();
    _refreshRows();
}

void ProfileThemeEditorModel::_refreshRows()
{
    std::vector<qv::KeyedListModel::Row> inputs;
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(kProfileInputKeys[i]);
        inputs.push_back({key, {key, QString::fromUtf8(kProfileInputLabels[i]), _inputs[i],
                                QvProfileTheme::isColor(_inputs[i])}});
    }
    _inputRows.applyRows(std::move(inputs));
    std::vector<qv::KeyedListModel::Row> presets;
    // Selection compares theme values, so three typed colours that equal a preset mark it as
    // selected. With no pending theme, none is selected.
    for (const auto& [name, theme] : QvProfileTheme::presets())
        presets.push_back({name, {name, _pending == theme}});
    _presetRows.applyRows(std::move(presets));
}

ProfileThemeEditorModel::~ProfileThemeEditorModel() = default;

void ProfileThemeEditorModel::setDefaultController(AppController* controller)
{
    defaultProfileController() = controller;
}

// Takes the baseline that current() compares against. Owner and revision must be set before
// load(), which returns at once when current() is false.
void ProfileThemeEditorModel::open()
{
    if (_controller && _controller->user()) {
        _saved = _controller->user()->profileTheme();
        _owner = _controller->user()->id();
    }
    _pending = _saved;
    _revision = _controller ? _controller->server().transport().sessionGeneration() : -1;
    fill();
    // A loader given to the constructor is kept; otherwise one is built for the recorded owner.
    if (!_loader && _controller && _owner)
        _loader = statusOverController(_controller, *_owner);
    if (_controller)
        connect(_controller, &AppController::changed, this, &ProfileThemeEditorModel::followController);
    qv::startDetached(load());
}

// The generation is compared as well as the id, so the same member signing in again under a new
// generation also counts as a change. Once _closed is set this stays false, since nothing clears
// it.
bool ProfileThemeEditorModel::current() const
{
    return !_closed && _owner && _controller && _controller->user() && _controller->user()->id() == *_owner &&
           _controller->server().transport().sessionGeneration() == _revision;
}

// With no pending theme the inputs show the first preset's colours, though _pending itself stays
// empty.
void ProfileThemeEditorModel::fill()
{
    const QvProfileTheme& shown = _pending ? *_pending : QvProfileTheme::presets().front().second;
    _inputs[0] = shown.primary();
    _inputs[1] = shown.secondary();
    _inputs[2] = shown.accent();
}

// Runs on each controller change but acts once. Setting both _available to false and an error,
// with current() false, hides the retry button and the "unavailable" text and leaves only the
// message. fill() comes after the reset so that the inputs drop the former member's colours.
void ProfileThemeEditorModel::followController()
{
    if (_closed || current())
        return;
    _closed = true;
    _pending.reset();
    _saved.reset();
    _available = false;
    _notice.reset();
    _error = QStringLiteral(QV_TR_KEY("Le compte actif a changé. Rouvrez les paramètres du profil."));
    fill();
    emit changed();
}

void ProfileThemeEditorModel::reload()
{
    qv::startDetached(load());
}

QCoro::Task<void> ProfileThemeEditorModel::load()
{
    if (!current() || !_loader)
        co_return;
    // An empty value means loading; enabled() is false until the answer comes, so no edit can be
    // made meanwhile.
    _available.reset();
    _error.reset();
    emit changed();
    QPointer<ProfileThemeEditorModel> self(this);
    const auto stillCurrent = [self] { return self && self->current(); };
    try {
        QCoro::Task<QvProfileThemeStatus> asking = _loader(stillCurrent);
        const QvProfileThemeStatus status = co_await asking;
        if (!self || !self->current())
            co_return;
        // The answer replaces the draft as well as the saved theme, so a reload discards unsaved
        // edits.
        _available = status.available;
        _pending = status.profileTheme;
        _saved = status.profileTheme;
        fill();
    } catch (const QvApiException& failure) {
        if (!self || !self->current())
            co_return;
        _available = false;
        _error = failure.message();
    }
    emit changed();
}

QVariantList ProfileThemeEditorModel::inputs() const
{
    QVariantList list;
    for (int i = 0; i < 3; ++i)
        list.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(kProfileInputKeys[i])},
                                {QStringLiteral("label"), QString::fromUtf8(kProfileInputLabels[i])},
                                {QStringLiteral("text"), _inputs[i]},
                                {QStringLiteral("valid"), QvProfileTheme::isColor(_inputs[i])}});
    return list;
}

QVariantList ProfileThemeEditorModel::presets() const
{
    QVariantList list;
    for (const auto& [name, theme] : QvProfileTheme::presets())
        list.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("selected"), _pending == theme}});
    return list;
}

QVariant ProfileThemeEditorModel::previewPalette() const
{
    return _pending ? QVariant::fromValue(QvProfileThemePalette(*_pending)) : QVariant();
}

QString ProfileThemeEditorModel::previewName() const
{
    return current() && _controller->user() ? qv::l10n::shownUsername(*_controller->user())
                                            : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre")));
}

bool ProfileThemeEditorModel::valid() const
{
    for (const QString& input : _inputs)
        if (!QvProfileTheme::isColor(input))
            return false;
    return true;
}

QString ProfileThemeEditorModel::note() const
{
    return _pending ? QStringLiteral(QV_TR_KEY("Les changements restent un brouillon jusqu’à l’enregistrement."))
                    : QStringLiteral(QV_TR_KEY("Thème par défaut — enregistrez pour appliquer ce choix."));
}

// Common path of presets, cancel and reset. It rewrites all three input texts, including one that
// was invalid.
void ProfileThemeEditorModel::setPending(std::optional<QvProfileTheme> theme)
{
    if (!enabled())
        return;
    _pending = std::move(theme);
    _error.reset();
    _notice.reset();
    fill();
    emit changed();
}

// An index outside the list is ignored. Choosing preset 0 stores a theme, while resetTheme()
// stores none, although both show the same colours in the inputs.
void ProfileThemeEditorModel::choosePreset(int index)
{
    const auto& presets = QvProfileTheme::presets();
    if (index >= 0 && index < static_cast<int>(presets.size()))
        setPending(presets[static_cast<std::size_t>(index)].second);
}

void ProfileThemeEditorModel::cancelChanges()
{
    setPending(_saved);
}

void ProfileThemeEditorModel::resetTheme()
{
    setPending(std::nullopt);
}

// Keeps the text as typed even when it is no colour, so the field does not fight the keyboard. The
// pending theme is rebuilt from all three inputs, so one bad text holds back edits to the other
// two until it is corrected.
void ProfileThemeEditorModel::setInput(const QString& key, const QString& text)
{
    const int index = profileInputIndex(key);
    if (index < 0 || !enabled())
        return;
    _inputs[index] = text;
    _error.reset();
    _notice.reset();
    // An invalid input keeps the last valid theme in the preview.
    if (valid())
        _pending = QvProfileTheme(_inputs[0], _inputs[1], _inputs[2]);
    emit changed();
}

QString ProfileThemeEditorModel::pickerStart(const QString& key) const
{
    const int index = profileInputIndex(key);
    return index >= 0 && QvProfileTheme::isColor(_inputs[index]) ? _inputs[index] : QStringLiteral("#1c2030");
}

void ProfileThemeEditorModel::applyPicked(const QString& key, const QString& color)
{
    // A picked "#1C2030" is stored as "#1c2030".
    if (enabled() && QvProfileTheme::isColor(color))
        setInput(key, color.toLower());
}

void ProfileThemeEditorModel::save()
{
    if (enabled() && valid())
        qv::startDetached(saveTask());
}

QCoro::Task<void> ProfileThemeEditorModel::saveTask()
{
    // Checked again here because this task is public and can be started without save().
    if (!enabled() || !valid())
        co_return;
    // Makes enabled() false, which blocks further edits and a second save until the flag is
    // cleared.
    _saving = true;
    _notice.reset();
    _error.reset();
    emit changed();
    QPointer<ProfileThemeEditorModel> self(this);
    try {
        QCoro::Task<void> saving = _controller->saveProfileTheme(_pending);
        co_await saving;
        if (self && self->current()) {
            // Takes the theme back from the controller's user, so draft and saved value both match
            // what the controller now holds. current() has just confirmed that there is a user.
            _pending = _controller->user()->profileTheme();
            _saved = _pending;
            fill();
            _notice = QStringLiteral(QV_TR_KEY("Thème du profil enregistré."));
        }
    } catch (const QvApiException& failure) {
        if (self && self->current())
            _error = failure.message();
    }
    // Clears the flag after success, after an API failure and after an account change alike,
    // provided the editor still exists.
    if (self) {
        _saving = false;
        emit changed();
    }
}

} // namespace qv::settings
