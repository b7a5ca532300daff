/*
 * Fills a profile form from the signed-in user, checks and cleans what was typed, and sends it
 * back through the controller; the same dialog state also picks, crops and uploads a picture. The
 * free functions hold the form's rules, and save() applies them before anything leaves. The
 * network steps go through runBusyStep with a StaleGuard, and they share _busy, while a non-null
 * _crop marks a picture being framed. A controller must be set before start() can fill the fields.
 * Results reach QML through the notice and changed signals, since the coroutines are started
 * detached.
 */
#include "ui/profile/editing/profile_settings.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "state/app_controller.h"
#include "ui/foundation/busy_step.h"
#include "ui/servers/settings/profile_crop.h"

#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace qv::profile {

namespace {

// The QV_TR_KEY texts are looked up in the current language when they are shown; the QV_AS_WRITTEN
// ones are emitted as they stand.
const QString kCheckFailed = QStringLiteral(QV_TR_KEY("Vérifiez le pseudo, la couleur et vos liens (http(s), cinq maximum)."));
const QString kProfileSaved = QStringLiteral(QV_TR_KEY("Profil enregistré."));
const QString kAvatarSaved = QStringLiteral(QV_AS_WRITTEN("Photo de profil enregistrée."));
const QString kBannerSaved = QStringLiteral(QV_AS_WRITTEN("Bannière enregistrée."));

struct FontChoice
{
    const char* key;
    const char* label;
};
// The order matters: fonts() and profileFontKeys() both walk this table, so fontIndex() points at
// the matching drop-down row. "system" must stay in it, because profileFontKey() falls back to
// that key.
constexpr FontChoice kFonts[] = {
    {"system", QV_TR_KEY("Manrope · par défaut")},
    {"inter", QV_TR_KEY("Inter · moderne")},
    {"nunito", QV_TR_KEY("Nunito · arrondie")},
    {"lexend", QV_TR_KEY("Lexend · lisible")},
    {"space", QV_TR_KEY("Space Grotesk · technique")},
    {"outfit", QV_TR_KEY("Outfit · contemporaine")},
    {"rubik", QV_TR_KEY("Rubik · nette")},
    {"plex", QV_TR_KEY("IBM Plex Sans · sobre")},
    {"sans", QV_TR_KEY("Sans serif classique")},
    {"serif", QV_TR_KEY("Georgia · serif")},
    {"merriweather", QV_TR_KEY("Merriweather · lecture")},
    {"playfair", QV_TR_KEY("Playfair Display · élégante")},
    {"mono", QV_TR_KEY("DM Mono · monospace")},
    {"fira", QV_TR_KEY("Fira Code · code")},
};

bool isProfileWebLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.authority().isEmpty() &&
           !url.host().isEmpty();
}

} // namespace

QStringList profileFormLinks(const QString& text)
{
    QStringList links;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString link = line;
        if (link.endsWith(QLatin1Char('\r')))
            link.chop(1);
        link = link.trimmed();
        // The comparison comes after trimming, so "a\n\n a \r\nb" gives "a" and "b": the blank
        // line is dropped and " a " counts as a repeat.
        if (!link.isEmpty() && !links.contains(link))
            links << link;
    }
    return links;
}

bool profileFormAcceptable(const QString& username, const QString& color, const QStringList& links)
{
    // The anchored pattern must match the whole string, so "#a1b2c3d" fails rather than matching
    // on its first seven characters.
    static const QRegularExpression colorPattern(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-f]{6}")));
    if (username.trimmed().size() < 2 || !colorPattern.match(color).hasMatch() || links.size() > 5)
        return false;
    // An empty list passes, so a profile without links can be saved.
    return std::all_of(links.begin(), links.end(), isProfileWebLink);
}

const QStringList& profileFontKeys()
{
    // Built on the first call and kept for the life of the program, which is what makes returning
    // a reference valid.
    static const QStringList keys = [] {
        QStringList all;
        for (const FontChoice& font : kFonts)
            all << QString::fromLatin1(font.key);
        return all;
    }();
    return keys;
}

QString profileFontKey(const QString& key)
{
    return profileFontKeys().contains(key) ? key : QStringLiteral("system");
}

QvUser editedProfile(const QvUser& current, const ProfileFormFields& form)
{
    // Trimming comes first so that " @name" still loses its "@". Only one is removed: "@@name"
    // becomes "@name".
    QString stoat = form.stoat.trimmed();
    if (stoat.startsWith(QLatin1Char('@')))
        stoat.remove(0, 1);
    QvUser::Changes changes;
    changes.username = form.username.trimmed();
    changes.email = form.email.trimmed();
    changes.bio = form.bio.trimmed();
    changes.pronouns = form.pronouns.trimmed();
    changes.customStatus = form.customStatus.trimmed();
    // Split by the same function that save() uses for its check, so the links sent are exactly the
    // links checked.
    changes.profileLinks = profileFormLinks(form.links);
    changes.messageFontFamily = profileFontKey(form.font);
    changes.stoatHandle = stoat;
    changes.profileColor = form.color.trimmed().toLower();
    return current.copyWith(changes);
}

ProfileEditing& ProfileEditing::instance()
{
    // The object is held by pointer and not deleted here, so no static destructor takes it away
    // from code that still uses it at exit.
    static auto* editing = new ProfileEditing;
    return *editing;
}

ProfileEditing* ProfileEditing::create(QQmlEngine*, QJSEngine*)
{
    ProfileEditing* editing = &instance();
    // The engine would otherwise own what a singleton factory returns and delete it with itself,
    // leaving instance() with a dangling pointer.
    QQmlEngine::setObjectOwnership(editing, QQmlEngine::CppOwnership);
    return editing;
}

void ProfileEditing::setController(AppController* controller)
{
    instance()._controller = controller;
    emit instance().controllerChanged();
}

QObject* ProfileEditing::controllerObject() const
{
    return _controller.data();
}

ProfileSettingsDialogState::ProfileSettingsDialogState(QObject* parent) : QObject(parent) {}

ProfileSettingsDialogState::~ProfileSettingsDialogState() = default;

QObject* ProfileSettingsDialogState::controllerObject() const
{
    return _controller.data();
}

void ProfileSettingsDialogState::setControllerObject(QObject* controller)
{
    // An object of another type casts to null, after which start() and save() do nothing. Setting
    // the controller does not fill the fields; that remains the work of start().
    _controller = qobject_cast<AppController*>(controller);
    emit changed();
}

QVariantList ProfileSettingsDialogState::fonts() const
{
    QVariantList list;
    for (const FontChoice& font : kFonts)
        list << QVariantMap{{QStringLiteral("value"), QString::fromLatin1(font.key)},
                            {QStringLiteral("text"), QString::fromUtf8(font.label)}};
    return list;
}

QObject* ProfileSettingsDialogState::crop() const
{
    return _crop.get();
}

void ProfileSettingsDialogState::start()
{
    // An early return leaves _started false, so start() can be called again once a user is there.
    // After one success, further calls keep what the member has typed.
    if (_started || !_controller || !_controller->user())
        return;
    _started = true;
    const QvUser& user = *_controller->user();
    _username = user.username();
    _email = user.email();
    _bio = user.bio().value_or(QString());
    _pronouns = user.pronouns().value_or(QString());
    _customStatus = user.customStatus().value_or(QString());
    // One link per line, the form that profileFormLinks() splits again on saving.
    _links = user.profileLinks().join(QLatin1Char('\n'));
    // Normalised here so that fontIndex() finds a row even when the stored key is unknown.
    _messageFontFamily = profileFontKey(user.messageFontFamily());
    _stoat = user.stoatHandle().value_or(QString());
    _color = user.profileColor();
    emit changed();
}

void ProfileSettingsDialogState::setBusy(bool busy)
{
    _busy = busy;
    emit changed();
}

void ProfileSettingsDialogState::save()
{
    if (_busy || !_controller || !_controller->user())
        return;
    // Lowered before the check because the pattern takes lower-case digits only: " #A1B2C3 " is
    // checked and sent as "#a1b2c3".
    const QString color = _color.trimmed().toLower();
    if (!profileFormAcceptable(_username, color, profileFormLinks(_links))) {
        emit notice(AppLanguage::current().text(kCheckFailed), 4000);
        return;
    }
    // The values follow the member order of ProfileFormFields. They are all strings, so swapping
    // two would still compile and would save text in the wrong field.
    const QvUser edited = editedProfile(*_controller->user(), {_username, _email, _bio, _pronouns, _customStatus,
                                                                 _links, _stoat, color, _messageFontFamily});
    qv::startQuietly(runSave(edited, _password), "profile save", lcUi());
}

// Both parameters are taken by value: they live in the coroutine frame, so typing during the
// request does not change what is sent.
QCoro::Task<void> ProfileSettingsDialogState::runSave(QvUser edited, QString password)
{
    const QPointer<AppController> controller = _controller;
    const StaleGuard guard(this);
    // The last lambda is itself a coroutine, and its captures live in the closure, which must
    // therefore outlast the request. It is mutable so that the profile and password can be moved
    // out, which makes it good for one run.
    QCoro::Task<void> saving = runBusyStep(
        guard, [this](bool busy) { setBusy(busy); }, [this](QString text) { emit notice(text, 4000); },
        [this, guard, controller, edited = std::move(edited), password = std::move(password)]() mutable -> QCoro::Task<void> {
            QCoro::Task<void> sent = controller->saveProfile(std::move(edited), std::move(password));
            co_await sent;
            // The dialog may have gone during the wait, so no member is touched before this test.
            if (!guard.stillCurrent())
                co_return;
            // Reached only when the save did not throw; after a failure the password stays in the
            // field for another try.
            _password.clear();
            emit notice(AppLanguage::current().text(kProfileSaved), 4000);
        });
    co_await saving;
}

void ProfileSettingsDialogState::chooseProfileImage(bool avatar)
{
    if (_busy || _crop)
        return;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would die with the closure when this function returns, while the
    // picker is still open.
    auto pick = [](QPointer<ProfileSettingsDialogState> self, bool avatar) -> QCoro::Task<void> {
        const std::optional<qv::files::PlatformFile> picked =
            co_await qv::files::FilePicker::pickFile(qv::files::FileType::image);
        if (!self)
            co_return;
        const std::optional<QString> path = picked ? picked->path() : std::nullopt;
        // A cancelled pick, or a file without a local path, ends here silently.
        if (path && !path->isEmpty())
            self->frameAndUpload(*path, avatar);
    };
    qv::startQuietly(pick(this, avatar), "profile picture pick", lcUi());
}

void ProfileSettingsDialogState::frameAndUpload(const QString& path, bool avatar)
{
    // Tested again because a save or another crop may have started while the picker was open.
    if (_busy || _crop)
        return;
    qv::startQuietly(runImage(avatar, path), "profile picture", lcUi());
}

QCoro::Task<void> ProfileSettingsDialogState::runImage(bool avatar, std::optional<QString> picked)
{
    const QPointer<ProfileSettingsDialogState> self(this);
    if (!picked)
        co_return;
    _crop = std::make_unique<qv::servers::settings::ProfileCropModel>(*picked, avatar);
    // The unique_ptr stays the owner although QML reads the object through the crop property; the
    // engine must not collect it.
    QQmlEngine::setObjectOwnership(_crop.get(), QQmlEngine::CppOwnership);
    connect(_crop.get(), &qv::servers::settings::ProfileCropModel::failed, this,
            [this](const QString& text) { emit notice(text, 4000); });
    // Called after the connection above, so a failure reported during loading still reaches the
    // member.
    _crop->load();
    emit changed();
    const QString written = co_await qCoro(_crop.get(), &qv::servers::settings::ProfileCropModel::finished);
    // Without the dialog nobody will upload the cropped file, so it is deleted here. An empty name
    // means that there is no file.
    if (!self) {
        if (!written.isEmpty())
            QFile::remove(written);
        co_return;
    }
    // The dialog goes at the next turn of the loop (QML may still hold it).
    self->_crop.release()->deleteLater();
    // crop() is null from here on, so QML can close the crop view and another picture can be
    // chosen.
    emit self->changed();
    if (written.isEmpty())
        co_return;
    if (!self->_controller) {
        QFile::remove(written);
        co_return;
    }
    const StaleGuard guard(this);
    QCoro::Task<void> uploading = runBusyStep(
        guard, [this](bool busy) { setBusy(busy); }, [this](QString text) { emit notice(text, 4000); },
        [this, guard, written, avatar]() -> QCoro::Task<void> {
            // The framed copy is ours: it goes after the upload, sent or not.
            try {
                QCoro::Task<void> sent = _controller->uploadProfileMedia(written, avatar);
                co_await sent;
            } catch (...) {
                // The error is thrown on after the clean-up, so the surrounding busy step still
                // sees the failure.
                QFile::remove(written);
                throw;
            }
            // Done before the guard test, so the file goes even when the dialog is no longer
            // current.
            QFile::remove(written);
            if (guard.stillCurrent())
                emit notice(avatar ? kAvatarSaved : kBannerSaved, 4000);
        });
    co_await uploading;
}

} // namespace qv::profile
