/*
 * Edits how the signed-in member appears in one server and sends the result. load() fills the
 * working values together with a second copy of them; the setters, useGlobalPhoto() and
 * runUpload() change the working ones, and runSave() compares the two before sending. The member
 * and session generation recorded at construction are compared by current(), which is asked again
 * after waits because either may have moved meanwhile. _busy closes the editor's controls while a
 * save or a photo upload is under way.
 */
#include "ui/servers/settings/server_profile_editor.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "ui/servers/server_entry.h"

#include <QFile>
#include <QQmlEngine>
#include <qcoro/qcorosignal.h>

using qv::Json;
using qv::models::field;
using qv::models::textOf;
using qv::servers::settings::refusalText;

namespace {

QString profileEditorText(const QString& key, const QVariantMap& params = {})
{
    return AppLanguage::current().text(key, params);
}

} // namespace

ServerProfileEditorModel::ServerProfileEditorModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                   std::shared_ptr<const ServerSettingsAccess> settings,
                                                   const Json& server, QObject* parent)
    : ServerSettingsPane(std::move(access), std::move(settings), parent),
      _serverId(qv::servers::serverIdOf(server)),
      _serverName(qv::servers::serverNameOf(server))
{
    // The identity this editor stays tied to; neither value is updated later.
    _member = signedInMember();
    _generation = generationNow();
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerProfileEditorModel::changed);
}

// Both the member and the generation must match: opened by member 7 at generation 3, the editor is
// no longer current for member 7 at generation 4. Opened with nobody signed in, it is never
// current.
bool ServerProfileEditorModel::current() const
{
    if (!_shown || !_member)
        return false;
    const std::optional<qint64> member = signedInMember();
    const qint64 generation = generationNow();
    return member == _member && generation == _generation;
}

void ServerProfileEditorModel::refresh()
{
    // _member is tested apart because current() is also false when nobody was signed in at
    // opening, and then no session has changed.
    if (_shown && !current() && _member) {
        _errorText = profileEditorText(QStringLiteral(QV_TR_KEY("La session a changé. Fermez cet éditeur.")));
        emit changed();
    }
}

void ServerProfileEditorModel::setDisplayName(const QString& text)
{
    // Returning on equal text keeps a two-way QML binding from setting off further rounds of
    // changes.
    if (_displayName == text)
        return;
    _displayName = text;
    emit changed();
}

void ServerProfileEditorModel::setBio(const QString& text)
{
    if (_bio == text)
        return;
    _bio = text;
    emit changed();
}

QString ServerProfileEditorModel::globalUsername() const
{
    // The account profile that came with load() goes first; before it arrives, or when it has no
    // name, the application's own member profile serves.
    const QString global = textOf(_accountProfile, "global_username");
    if (!global.isEmpty())
        return global;
    return _settings->memberProfile ? textOf(_settings->memberProfile(), "username") : QString();
}

QString ServerProfileEditorModel::accountLine() const
{
    return profileEditorText(
        QStringLiteral(QV_TR_KEY("Compte : @{name} · Votre identifiant et vos messages privés restent inchangés.")),
        {{QStringLiteral("name"), globalUsername()}});
}

QString ServerProfileEditorModel::previewName() const
{
    return _displayName.isEmpty() ? globalUsername() : _displayName;
}

QString ServerProfileEditorModel::previewInitials() const
{
    return qv::servers::serverInitials(previewName());
}

QString ServerProfileEditorModel::previewColor() const
{
    const QString color = _settings->memberProfile ? textOf(_settings->memberProfile(), "profile_color") : QString();
    return color.isEmpty() ? QStringLiteral("#7c8cff") : color;
}

QUrl ServerProfileEditorModel::previewSource() const
{
    // Tries the server photo, then the account photo from load(), then the picture in the member
    // profile. After useGlobalPhoto() the first is none, so the preview shows the account's
    // picture before anything is saved.
    QString path = _serverAvatarPath.value_or(QString());
    if (path.isEmpty())
        path = textOf(_accountProfile, "global_avatar_path");
    if (path.isEmpty() && _settings->memberProfile)
        path = textOf(_settings->memberProfile(), "avatar_path");
    return path.isEmpty() ? QUrl() : pictureSource(path);
}

void ServerProfileEditorModel::reload()
{
    // Serves to try again after a failed load. Once _loaded is set it does nothing, so it can't
    // overwrite what the member has typed.
    if (!_busy && !_loaded && current())
        qv::startQuietly(load(), "server profile load", lcUi());
}

QCoro::Task<void> ServerProfileEditorModel::load()
{
    const QPointer<ServerProfileEditorModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    _loading = true;
    _errorText.clear();
    emit changed();
    std::optional<QString> failureText;
    try {
        // Thrown inside the try so that a missing member ends on the error line like a failed
        // request.
        if (!_member)
            throw std::runtime_error("nobody signed in");
        const Json reply = co_await settings->serverProfile(bound(), _serverId, *_member);
        // A reply that arrives after the member or session changed is dropped, but _loading is
        // still cleared below as long as the pane is shown.
        if (self && self->current()) {
            const Json& profile = field(reply, "server_profile");
            const Json& account = field(reply, "profile");
            // Both objects are required before anything is stored, so a partial reply leaves the
            // fields as they were and _loaded false.
            if (!profile.is_object() || !account.is_object()) {
                failureText = profileEditorText(QStringLiteral(QV_TR_KEY("Le profil de serveur est indisponible.")));
            } else {
                // The working value and its loaded copy start out equal; runSave() relies on this
                // to recognise an untouched form.
                self->_displayName = self->_loadedName = textOf(profile, "display_name");
                self->_bio = self->_loadedBio = textOf(profile, "bio");
                self->_serverAvatarPath = self->_loadedAvatar = qv::servers::settings::textOrNone(profile, "avatar_path");
                self->_accountProfile = account;
                self->_loaded = true;
            }
        }
    } catch (...) {
        failureText = refusalText(std::current_exception()).value_or(
            profileEditorText(QStringLiteral(QV_TR_KEY("Impossible de charger ce profil de serveur."))));
    }
    if (!self || !self->_shown)
        co_return;
    if (failureText)
        self->_errorText = *failureText;
    self->_loading = false;
    emit self->changed();
}

void ServerProfileEditorModel::save()
{
    qv::startQuietly(runSave(false), "server profile save", lcUi());
}

void ServerProfileEditorModel::askReset()
{
    if (!editable() || _resetAsked)
        return;
    _resetAsked = true;
    emit changed();
}

void ServerProfileEditorModel::answerReset(bool yes)
{
    if (!_resetAsked)
        return;
    // Lowered before the reset starts, so a second answer to the same question is ignored.
    _resetAsked = false;
    emit changed();
    // The session may have changed while the question stood open, so it is tested again.
    if (yes && current())
        qv::startQuietly(runSave(true), "server profile reset", lcUi());
}

void ServerProfileEditorModel::useGlobalPhoto()
{
    if (!editable() || !_serverAvatarPath)
        return;
    // _loadedAvatar keeps the old path, so runSave() sees the difference and sends the removal.
    _serverAvatarPath.reset();
    emit changed();
}

QCoro::Task<void> ServerProfileEditorModel::runSave(bool reset)
{
    // A profile that never loaded can't be saved or reset, as there would be nothing to compare
    // with.
    if (!current() || _busy || !_loaded)
        co_return;
    const QPointer<ServerProfileEditorModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    // A reset leaves all three at none. A normal save always fills name and bio, if only with an
    // empty string.
    std::optional<QString> name;
    std::optional<QString> bio;
    std::optional<QString> avatar;
    if (!reset) {
        // Counted in code points, as the server counts: a flag emoji is two.
        if (qv::codePointCount(_displayName) > nameLimit || qv::codePointCount(_bio) > bioLimit) {
            _errorText = profileEditorText(QStringLiteral(QV_TR_KEY("Le pseudo est limité à 80 caractères et la description à 500.")));
            emit changed();
            co_return;
        }
        // Compared and sent without outer spaces: " Ana " against a loaded "Ana" counts as no
        // change.
        name = _displayName.trimmed();
        bio = _bio.trimmed();
        avatar = _serverAvatarPath;
        // Nothing changed since the profile loaded: nothing to send.
        if (*name == _loadedName.trimmed() && *bio == _loadedBio.trimmed() && avatar == _loadedAvatar) {
            // The editor closes as after a save, though no request was made.
            emit finished();
            co_return;
        }
    }
    // Raised before the first wait, so a second save started meanwhile returns at the top.
    _busy = true;
    _errorText.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await settings->updateServerProfile(bound(), _serverId, name, bio, avatar);
        // Each refresh is preceded by a new test, since the wait before it may have outlived the
        // editor or the session.
        if (self && self->current() && access->refreshAll)
            co_await access->refreshAll();
        if (self && self->current() && settings->refreshMessages)
            co_await settings->refreshMessages();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->_shown)
        co_return;
    // Cleared even when the session changed, as long as the pane is shown; only the closing signal
    // below needs the editor to be current.
    self->_busy = false;
    if (!failure) {
        emit self->changed();
        if (self->current())
            emit self->finished();
        co_return;
    }
    // Unlike a failure to close, nothing is rethrown: a failure without a refusal text gets the
    // general message, and the typed values stay for another try.
    self->_errorText = refusalText(failure).value_or(
        profileEditorText(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer ce profil."))));
    emit self->changed();
}

void ServerProfileEditorModel::upload()
{
    if (editable())
        qv::startQuietly(runUpload(), "server profile photo", lcUi());
}

QCoro::Task<void> ServerProfileEditorModel::runUpload()
{
    // Picking, cropping and sending are three waits, and the editor may vanish in each; the shared
    // copies below keep the callbacks usable without it.
    const QPointer<ServerProfileEditorModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    if (!access->pickImage)
        co_return;
    const std::optional<QString> file = co_await access->pickImage();
    // No file or an empty path means that nothing was picked.
    if (!self || !self->current() || !file || file->isEmpty())
        co_return;
    // The member frames the photo in the crop dialog unless the application crops it its own way.
    std::optional<QString> cropped;
    if (settings->cropAvatar)
        cropped = co_await settings->cropAvatar(*file);
    else
        cropped = co_await self->cropInDialog(*file);
    if (!cropped)
        co_return;
    std::optional<QString> failureText;
    // If the session moved during the cropping nothing is sent, but the flow still reaches the
    // removal of the file.
    if (self && self->current()) {
        self->_busy = true;
        self->_errorText.clear();
        emit self->changed();
        try {
            const QString stored = co_await settings->uploadServerProfileAvatar(self->bound(), self->_serverId, *cropped);
            // Only the working value changes; the path goes into the profile when runSave() sends
            // it.
            if (self && self->current())
                self->_serverAvatarPath = stored;
        } catch (...) {
            failureText = refusalText(std::current_exception()).value_or(
                profileEditorText(QStringLiteral(QV_TR_KEY("Impossible d’envoyer cette photo."))));
        }
    }
    // The cropped copy is ours: it goes in every case.
    QFile::remove(*cropped);
    if (!self || !self->_shown)
        co_return;
    if (failureText)
        self->_errorText = *failureText;
    self->_busy = false;
    emit self->changed();
}

QCoro::Task<std::optional<QString>> ServerProfileEditorModel::cropInDialog(QString path)
{
    const QPointer<ServerProfileEditorModel> self(this);
    // One dialog at a time: a photo picked while another is being framed is dropped.
    if (_crop)
        co_return std::nullopt;
    _crop = std::make_unique<qv::servers::settings::ProfileCropModel>(path, true);
    // The unique_ptr owns the dialog's model, so the QML engine must not collect it.
    QQmlEngine::setObjectOwnership(_crop.get(), QQmlEngine::CppOwnership);
    connect(_crop.get(), &qv::servers::settings::ProfileCropModel::failed, this, &ServerScreenModel::notice);
    _crop->load();
    // crop() is no longer null, which lets QML open the dialog.
    emit changed();
    // Suspends until the model reports its end, with the path of the written file or an empty
    // string.
    const QString written = co_await qCoro(_crop.get(), &qv::servers::settings::ProfileCropModel::finished);
    if (!self)
        co_return std::nullopt;
    // The dialog goes at the next turn of the loop (QML may still hold it).
    self->_crop.release()->deleteLater();
    // _crop is already null here, so QML lets go of the model before the deferred deletion runs.
    emit self->changed();
    if (written.isEmpty())
        co_return std::nullopt;
    co_return written;
}
