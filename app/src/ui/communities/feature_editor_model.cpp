/*
 * Drives one dialog that serves three purposes: the member's voice entrance sound, a server's own
 * tag, or the member's choice of which server tag to wear. Opening remembers the active account
 * and loads the matching data; saving, picking a file and listening then run one at a time under a
 * shared busy flag. Failures travel as exceptions to a common ending, which turns them into the
 * text shown and lowers the flag. Because the editor can vanish, be hidden or lose its account
 * during a wait, the code looks at a guarded pointer and the remembered account again after
 * waiting. The sound and the tag icon share one media path, so the mode decides what that path
 * means.
 */
#include "ui/communities/feature_editor_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/strict_url.h"
#include "core/text_cut.h"
#include "core/shared_future.h"
#include "core/time_limit.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <QPointer>

namespace qv::communities {

namespace {

const QStringList kTagIconExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("webp"), QStringLiteral("gif")};
const QStringList kSoundExtensions{QStringLiteral("aac"), QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("ogg"),
                                   QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("webm")};
// The limit itself is allowed: pickNow refuses only sizes above it, so an icon of exactly 1048576
// bytes passes.
constexpr qint64 kTagIconBytes = 1048576;

using FeatureCheckFailure = CommunityCheckFailure;

// Disposes a player in the background, never waiting for it.
void releaseDetached(const qv::media::AudioPlayerPtr& player)
{
    // A null player is accepted, so releasePreview can run when nothing was ever played.
    if (player)
        qv::startQuietly(player->dispose(), "feature editor player release", lcUi());
}

// Wraps the shared future in a task so that probe can put a time limit on it. The future is taken
// by value, which keeps a copy in the coroutine for as long as it waits.
QCoro::Task<qint64> awaitReported(qv::SharedFuture<qint64> reported)
{
    co_return co_await reported;
}

} // namespace

// Turns a stored sound path into the address to play, or nothing when it falls outside the
// entrance folder. With a base path of "/app/", "uploads/voice-entrance/a.mp3" resolves to
// "/app/uploads/voice-entrance/a.mp3", the prefix is cut off and "a.mp3" is checked as the file
// name. The base path has to end with a slash: with "/app" the prefix would read
// "/appuploads/voice-entrance/" and nothing would match.
std::optional<QUrl> entrancePreviewAddress(const QString& path, const QUrl& base)
{
    if (path.isEmpty() || !base.isValid())
        return std::nullopt;
    // A text with a scheme is taken as it is; anything else is resolved under the base address.
    const std::optional<QUrl> absolute = qv::parseStrictUrl(path);
    const QUrl url = absolute && !absolute->scheme().isEmpty() ? *absolute : base.resolved(QUrl(path, QUrl::StrictMode));
    // The checks look at the resolved address, not at the text received. A relative text beginning
    // with two slashes names another host, and only after resolving does the origin comparison see
    // it.
    if (!url.isValid() || !(qv::isHttpsUrl(url) || qv::isHttpUrl(url)) || qv::hasUserInfo(url) || !qv::sameOrigin(url, base)
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // Both paths are compared in encoded form, so an encoded slash stays "%2F" instead of turning
    // into a separator. The file name pattern has no percent sign and therefore refuses it.
    const QString prefix = base.path(QUrl::FullyEncoded) + QStringLiteral("uploads/voice-entrance/");
    const QString full = url.path(QUrl::FullyEncoded);
    if (!full.startsWith(prefix))
        return std::nullopt;
    // One file name inside the folder: no further folder, no dot segment.
    static const QRegularExpression name = qv::wholeRegex(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9._-]*"));
    const QString file = full.mid(prefix.size());
    // The pattern allows dots after the first character, so "a..mp3" would match it; the second
    // test refuses such names.
    if (!qv::wholeMatch(name, file) || file.contains(QStringLiteral("..")))
        return std::nullopt;
    return url;
}

// The editor's own failures are keys: the dialog translates the error it shows.
const QString FeatureEditorModel::accountChangedBefore =
    QStringLiteral(QV_TR_KEY("Le compte actif a changé. Rouvrez cette fenêtre."));
const QString FeatureEditorModel::accountChangedAfter = QStringLiteral(QV_TR_KEY("Le compte actif a changé."));

FeatureEditorModel::FeatureEditorModel(QObject* parent) : QObject(parent), _access(CommunityAccess::defaultAccess()) {}

FeatureEditorModel::FeatureEditorModel(CommunityAccess access, QString feature, QVariantMap server, QObject* parent)
    : QObject(parent), _access(std::move(access)), _feature(std::move(feature)), _server(std::move(server))
{
}

FeatureEditorModel::~FeatureEditorModel()
{
    // A destructor cannot wait, so the preview player is released in the background through
    // dismiss.
    dismiss();
}

// Hiding the editor makes current() false, so an operation still waiting stops at its next check
// and finish leaves the error and the busy flag as they are.
void FeatureEditorModel::dismiss()
{
    _shown = false;
    if (_stopTimer)
        _stopTimer->stop();
    releasePreview();
}

void FeatureEditorModel::releasePreview()
{
    // Forgetting the player also tells a listenNow still in progress that its preview is no longer
    // wanted, since it compares its own player with this field.
    releaseDetached(_preview);
    _preview.reset();
}

void FeatureEditorModel::setFeature(const QString& feature)
{
    // Fixed once opened: mode() is derived from the feature and the server, and a change after
    // loading would make the loaded fields be read, and saved, as something else.
    if (_opened || feature == _feature)
        return;
    _feature = feature;
    emit changed();
}

void FeatureEditorModel::setServer(const QVariantMap& server)
{
    if (_opened)
        return;
    _server = server;
    emit changed();
}

// The entrance feature wins whatever the server is. For any other feature, an empty server means
// the member's own choice of tag, and a filled one means that server's tag is edited.
QString FeatureEditorModel::mode() const
{
    if (_feature == u"entrance")
        return QStringLiteral("entrance");
    return _server.isEmpty() ? QStringLiteral("tagChoice") : QStringLiteral("serverTag");
}

QString FeatureEditorModel::title() const
{
    if (_feature == u"entrance")
        return QStringLiteral(QV_TR_KEY("Son d’entrée en vocal"));
    return _server.isEmpty() ? QStringLiteral(QV_TR_KEY("Votre tag de serveur")) : QStringLiteral(QV_TR_KEY("Tag du serveur"));
}

QString FeatureEditorModel::soundButtonText() const
{
    return _mediaPath.isEmpty() ? QStringLiteral(QV_TR_KEY("Choisir un son")) : QStringLiteral(QV_TR_KEY("Remplacer mon son"));
}

QString FeatureEditorModel::volumeText() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Volume diffusé : {percent} %")),
                                       {{QStringLiteral("percent"), qRound(_volume)}});
}

void FeatureEditorModel::setEnabled(bool enabled)
{
    // The form setters refuse changes while busy, so the fields cannot move under a running save
    // or pick. An unchanged value emits nothing, which keeps a two-way binding from looping.
    if (_busy || enabled == _enabled)
        return;
    _enabled = enabled;
    emit changed();
}

void FeatureEditorModel::setVolume(double volume)
{
    // The slider moves in whole steps: the volume sent is the percentage shown.
    const double whole = std::clamp<double>(qRound(volume), 0, 100);
    if (_busy || whole == _volume)
        return;
    _volume = whole;
    emit changed();
}

void FeatureEditorModel::removeSound()
{
    // Changes the form only. The server learns of it at the next save, which then sends an empty
    // path, a duration of 0 and the sound switched off.
    if (_busy || _mediaPath.isEmpty())
        return;
    _mediaPath.clear();
    _durationMs = 0;
    _enabled = false;
    emit changed();
}

QString FeatureEditorModel::saveText() const
{
    return QStringLiteral(QV_TR_KEY("Enregistrer"));
}

QString FeatureEditorModel::iconButtonText() const
{
    return _mediaPath.isEmpty() ? QStringLiteral(QV_TR_KEY("Choisir une icône · 1 Mo maximum")) : QStringLiteral(QV_TR_KEY("Remplacer l’icône"));
}

void FeatureEditorModel::setLabel(const QString& label)
{
    // The field holds at most 8 characters, as it counts them.
    const QString cut = qv::cutCodePoints(label, 8);
    // The comparison uses the cut text, so typing a ninth character leaves the label as it was and
    // emits nothing. Spaces count toward the 8 here, because trimming waits until saveNow.
    if (_busy || cut == _label)
        return;
    _label = cut;
    emit changed();
}

void FeatureEditorModel::setAllowJoin(bool allow)
{
    if (_busy || allow == _allowJoin)
        return;
    _allowJoin = allow;
    emit changed();
}

void FeatureEditorModel::setSelectedServerId(qint64 id)
{
    if (_busy || id == _selectedServerId)
        return;
    _selectedServerId = id;
    emit changed();
}

QVariantList FeatureEditorModel::choices() const
{
    // The value 0 stands for no tag. It stays unique in the list because load keeps only tags
    // whose server id is above 0.
    QVariantList rows{QVariantMap{{QStringLiteral("text"), QStringLiteral(QV_TR_KEY("Aucun tag"))}, {QStringLiteral("value"), 0}}};
    for (const Json& tag : _tags) {
        const QString text = qv::models::textOf(tag, "label") + QStringLiteral(" · ") + qv::models::textOf(tag, "server_name");
        rows.append(QVariantMap{{QStringLiteral("text"), text},
                                {QStringLiteral("value"), qvNullableInt(qv::models::field(tag, "server_id")).value_or(0)}});
    }
    return rows;
}

int FeatureEditorModel::choiceIndex() const
{
    // The index counts the leading "Aucun tag" row: with tags of servers 3 and 7, a selected id of
    // 7 gives 2 and a selected id of 0 gives 0.
    const QVariantList rows = choices();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].toMap().value(QStringLiteral("value")).toLongLong() == _selectedServerId)
            return i;
    }
    // A stored choice that is not among the tags shows no entry (not "Aucun tag") and is sent back as it is.
    return -1;
}

bool FeatureEditorModel::current() const
{
    // True while the editor is shown and the account taken in open() is still the active one. Code
    // that resumes after a wait tests this before it writes to the form or announces a result.
    return _shown && _account.holds(_access);
}

void FeatureEditorModel::open()
{
    if (_opened)
        return;
    _opened = true;
    // The account must be taken before the watch and the load start, since both rely on current().
    _account.take(_access);
    // The condition includes _shown because current() is also false for a dismissed editor, which
    // must not ask to be removed on that account.
    leaveOnAccountChange(this, _access, [this] { return _shown && !current(); }, [this] { emit removeRequested(); });
    qv::startQuietly(load(), "feature editor load", lcUi());
}

void FeatureEditorModel::fail(std::exception_ptr failure)
{
    if (!_shown)
        return;
    // Shows an error without touching the busy flag, unlike finish.
    _error = communityFailureText(failure);
    emit changed();
}

// Sends one server action on behalf of the member taken at opening. If the account has already
// changed, it throws before anything is sent. If the editor is gone, hidden or under another
// account when the reply arrives, the reply is dropped and it throws as well, although the server
// may have carried out the action.
QCoro::Task<Json> FeatureEditorModel::request(QString action, Json fields)
{
    if (!current())
        throw QvApiException(accountChangedBefore);
    if (!fields.is_object())
        fields = Json::object();
    // Written after the caller's fields, so it replaces any value they hold under this name.
    fields["expected_user_id"] = _account.member();
    const QPointer<FeatureEditorModel> self(this);
    Json reply = co_await _access.action(std::move(action), std::move(fields));
    if (!self || !self->current())
        throw QvApiException(accountChangedAfter);
    // Callers can read fields without checking the type, because a reply that is not an object
    // becomes an empty one.
    co_return reply.is_object() ? reply : Json::object();
}

// The end of every request: nothing once the editor is gone or hidden; else its error, if any, and not busy.
void FeatureEditorModel::finish(const QPointer<FeatureEditorModel>& self, const std::exception_ptr& failure)
{
    if (!self || !self->_shown)
        return;
    // A success does not clear an older error here; run does that when an operation starts.
    if (failure)
        self->_error = communityFailureText(failure);
    self->_busy = false;
    emit self->changed();
}

// Fills the fields that the mode uses. It does not go through run, but it ends in finish like the
// other operations, so a failed load shows its error and also lowers the busy flag.
QCoro::Task<void> FeatureEditorModel::load()
{
    const QPointer<FeatureEditorModel> self(this);
    std::exception_ptr failure;
    try {
        if (mode() == u"entrance") {
            const Json reply = co_await request(QStringLiteral("voice_entrance_settings"), Json::object());
            if (!self)
                co_return;
            const Json settings = qv::models::mapOrEmpty(qv::models::field(reply, "settings"));
            const Json& path = qv::models::field(settings, "file_path");
            // Anything but a string counts as no sound, which leaves the path empty.
            self->_mediaPath = path.is_string() ? toQString(path) : QString();
            self->_enabled = qvBool(qv::models::field(settings, "enabled"));
            self->_durationMs = qvInt(qv::models::field(settings, "duration_ms"));
            self->_volume = double(std::clamp<qint64>(qvInt(qv::models::field(settings, "volume")), 0, 100));
        } else if (mode() == u"serverTag") {
            // The server's own tag comes with its entry: nothing to ask.
            const Json tag = qv::models::mapOrEmpty(qv::models::field(variantToJson(_server), "server_tag"));
            // This branch never waits, so the editor cannot disappear midway and its members are
            // used directly.
            const Json& icon = qv::models::field(tag, "icon_path");
            _mediaPath = icon.is_string() ? toQString(icon) : QString();
            _allowJoin = qvBool(qv::models::field(tag, "allow_join"));
            const Json& label = qv::models::field(tag, "label");
            _label = label.is_string() ? toQString(label) : QString();
        } else {
            const Json reply = co_await request(QStringLiteral("profile_server_tags"), Json::object());
            if (!self)
                co_return;
            // A tag without a server (an id that is not above 0) would stand for "Aucun tag": it is left out.
            self->_tags.clear();
            for (Json& tag : qv::models::mapList(qv::models::field(reply, "tags"))) {
                if (qvNullableInt(qv::models::field(tag, "server_id")).value_or(0) > 0)
                    self->_tags.push_back(std::move(tag));
            }
            const Json selected = qv::models::mapOrEmpty(qv::models::field(reply, "selected"));
            self->_selectedServerId = qvInt(qv::models::field(selected, "server_id"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    finish(self, failure);
}

// Common frame of save, pick and listen. The flag is tested and raised with no wait in between, so
// a second request made meanwhile returns at once. The operation is held by value, which keeps it
// alive until its task ends.
QCoro::Task<void> FeatureEditorModel::run(std::function<QCoro::Task<void>()> operation)
{
    if (_busy)
        co_return;
    const QPointer<FeatureEditorModel> self(this);
    _busy = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        // The failure is kept rather than handled here, so success and error share the same
        // ending, which also copes with an editor destroyed during the operation.
        failure = std::current_exception();
    }
    finish(self, failure);
}

void FeatureEditorModel::save()
{
    qv::startQuietly(run([this] { return saveNow(); }), "feature editor save", lcUi());
}

QCoro::Task<void> FeatureEditorModel::saveNow()
{
    // A refused request throws, so saved() is emitted only after the server action has succeeded.
    // It is emitted while the busy flag is still raised, because finish runs after this returns.
    const QPointer<FeatureEditorModel> self(this);
    if (mode() == u"entrance") {
        Json fields = Json::object();
        fields["enabled"] = _enabled;
        fields["file_path"] = toStd(_mediaPath);
        fields["duration_ms"] = _durationMs;
        fields["volume"] = qRound(_volume);
        co_await request(QStringLiteral("set_voice_entrance"), std::move(fields));
        if (self && self->current())
            emit self->saved();
        co_return;
    }
    if (mode() == u"serverTag") {
        Json tag = Json::object();
        // A label made only of spaces is sent as an empty text.
        tag["label"] = toStd(_label.trimmed());
        tag["icon_path"] = toStd(_mediaPath);
        tag["allow_join"] = _allowJoin;
        Json fields = Json::object();
        fields["server_id"] = qvInt(qv::models::field(variantToJson(_server), "id"));
        fields["server_tag"] = std::move(tag);
        co_await request(QStringLiteral("update_server_settings"), std::move(fields));
    } else {
        Json fields = Json::object();
        fields["server_id"] = _selectedServerId;
        co_await request(QStringLiteral("select_server_tag"), std::move(fields));
    }
    // The access belongs to the editor, so the pointer is checked before the refresh is looked up.
    if (!self)
        co_return;
    // Both tag modes refresh before announcing the save, while the entrance sound returned earlier
    // without a refresh. If the refresh throws, run shows that error and saved() is not emitted.
    if (self->_access.refreshAll)
        co_await self->_access.refreshAll();
    if (self && self->current())
        emit self->saved();
}

void FeatureEditorModel::pick()
{
    qv::startQuietly(run([this] { return pickNow(); }), "feature editor pick", lcUi());
}

// Checks the picked file, uploads it at once and puts the stored path in the form. The entrance
// setting or the server's tag changes only with a later save.
QCoro::Task<void> FeatureEditorModel::pickNow()
{
    // The entrance sound takes an audio file, the server's tag a picture; the member's choice nothing.
    const bool audio = mode() == u"entrance";
    if ((!audio && mode() != u"serverTag") || !_access.pickFiles)
        co_return;
    const QPointer<FeatureEditorModel> self(this);
    QCoro::Task<std::vector<std::optional<QString>>> picking = _access.pickFiles(audio ? kSoundExtensions : kTagIconExtensions);
    const std::vector<std::optional<QString>> picked = co_await std::move(picking);
    if (!self || !self->current() || picked.empty())
        co_return;
    if (picked.size() > 1)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Choisissez un seul fichier.")));
    // An entry without a path ends the pick quietly, just like an empty list.
    if (!picked.front())
        co_return;
    const QString path = *picked.front();
    // Qt reports a size of 0 for a file that does not exist, so such a path passes the size limits
    // and is left to the probe or the upload.
    const qint64 size = QFileInfo(path).size();
    if (audio && size > maxSoundBytes)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Maximum 2 Mo.")));
    if (!audio && size > kTagIconBytes)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Maximum 1 Mo.")));
    qint64 durationMs = 0;
    if (audio) {
        // The length is measured before the upload, so a sound that is too long is never sent.
        durationMs = co_await self->probe(path);
        if (!self)
            co_return;
        // A length of 0 means the player could not tell it. It is refused with the same message as
        // a sound that is too long.
        if (durationMs < 1 || durationMs > maxSoundMs)
            throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Choisissez un son de 7 secondes maximum.")));
    }
    // The account may have changed during the probe, and the upload below is made for the member
    // taken at opening.
    if (!self->current())
        co_return;
    const QString stored = co_await self->_access.uploadMedia(path, audio, self->_account.member());
    if (self && self->current()) {
        self->_mediaPath = stored;
        if (audio) {
            // Both values change together with the path: a new sound brings its own length and is
            // switched on, the reverse of removeSound.
            self->_durationMs = durationMs;
            self->_enabled = true;
        }
        emit self->changed();
    }
}

// The sound's length in milliseconds (0 when the player cannot tell), each step of the player bounded by the
// probe's limit; the player is released, and the release waited for, whatever the outcome.
QCoro::Task<qint64> FeatureEditorModel::probe(QString path)
{
    if (!_access.players || !_access.clock)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Choisissez un son de 7 secondes maximum.")));
    qv::Clock& clock = *_access.clock;
    const qv::media::AudioPlayerPtr player = _access.players();
    // A player may learn the duration only after the source is open: its report is awaited then.
    qv::SharedFuture<qint64> reported;
    // Connected before the source is opened, so a duration reported during opening is kept in the
    // future and found later. The player is also the context object, so the handlers end with it.
    QObject::connect(player.get(), &qv::media::AudioPlayer::durationChanged, player.get(),
                     [reported](qint64 us) mutable { reported.setValue(us); });
    QObject::connect(player.get(), &qv::media::AudioPlayer::failed, player.get(), [reported](const QString& reason) mutable {
        // A player failure ends the wait for the reported duration with its reason instead of
        // letting it run to the limit.
        reported.setException(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
    });
    std::exception_ptr failure;
    qint64 durationMs = 0;
    try {
        // Each wait gets a fresh limit. Opening, asking, waiting for the report and releasing can
        // therefore take up to four times probeLimitMs together.
        QCoro::Task<void> opening = qv::withTimeout(clock, probeLimitMs, player->setSource(qv::media::AudioSource::file(path)));
        co_await std::move(opening);
        QCoro::Task<std::optional<qint64>> asking = qv::withTimeout(clock, probeLimitMs, player->durationUs());
        std::optional<qint64> us = co_await std::move(asking);
        if (!us) {
            // A player that tells no duration within the limit reports none.
            try {
                QCoro::Task<qint64> waiting = qv::withTimeout(clock, probeLimitMs, awaitReported(reported));
                us = co_await std::move(waiting);
            } catch (const qv::TimeoutError&) {
                us.reset();
            }
        }
        // Microseconds are cut down to whole milliseconds: 6999900 gives 6999, and 999 gives 0,
        // which pickNow refuses.
        durationMs = us && *us > 0 ? *us / 1000 : 0;
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the failure is stored, the player
        // released below, and the failure thrown again afterwards.
        failure = std::current_exception();
    }
    QCoro::Task<bool> releasing = qv::waitAtMost(clock, probeLimitMs, player->dispose());
    co_await std::move(releasing);
    if (failure)
        std::rethrow_exception(failure);
    co_return durationMs;
}

void FeatureEditorModel::listen()
{
    qv::startQuietly(run([this] { return listenNow(); }), "feature editor preview", lcUi());
}

// Plays the stored sound and returns once playback has started, not when it ends, so the busy flag
// falls while the sound is still heard.
QCoro::Task<void> FeatureEditorModel::listenNow()
{
    if (!current() || !_access.players || !_access.clock)
        co_return;
    const QPointer<FeatureEditorModel> self(this);
    qv::Clock& clock = *_access.clock;
    if (_stopTimer)
        _stopTimer->stop();
    // The old player is taken out of the field before the wait, so a dismissal during that wait
    // does not dispose it a second time. Waiting for its release keeps two previews from
    // overlapping.
    if (const qv::media::AudioPlayerPtr previous = std::exchange(_preview, nullptr)) {
        QCoro::Task<bool> releasing = qv::waitAtMost(clock, probeLimitMs, previous->dispose());
        co_await std::move(releasing);
        if (!self)
            co_return;
    }
    // Only a sound stored on the server's own origin, in the entrance sounds' folder, is fetched.
    const std::optional<QUrl> address =
        entrancePreviewAddress(self->_mediaPath, self->_access.serverBase ? self->_access.serverBase() : QUrl());
    if (!address)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Ce son ne peut pas être écouté.")));
    const qv::media::AudioPlayerPtr player = self->_access.players();
    self->_preview = player;
    // The form holds 0 to 100 and the player is given a fraction: 50 becomes 0.5.
    const double volume = self->_volume / 100.0;
    const qint64 duration = self->_durationMs;
    // Whatever no longer holds after a wait releases this player (and forgets it unless another took its place).
    const auto stillWanted = [self, player] {
        // After a dismissal the field no longer holds this player, so the test fails and the
        // player is released here too. dispose() can therefore be called twice on the same player.
        if (self && self->current() && self->_preview == player)
            return true;
        if (self && self->_preview == player)
            self->_preview.reset();
        releaseDetached(player);
        return false;
    };
    co_await player->setReleaseMode(qv::media::AudioReleaseMode::stop);
    if (!stillWanted())
        co_return;
    co_await player->setVolume(volume);
    if (!stillWanted())
        co_return;
    QCoro::Task<void> starting = qv::withTimeout(clock, probeLimitMs, player->play(qv::media::AudioSource::url(address->toString())));
    co_await std::move(starting);
    if (!stillWanted())
        co_return;
    // The stop timer runs on after this operation: it stops this player once the sound's duration is over.
    self->_stopTimer = clock.createTimer();
    // The timer holds only a weak reference, so it does not keep a released player alive; if the
    // player is gone when it fires, nothing happens.
    const std::weak_ptr<qv::media::AudioPlayer> playing = player;
    QObject::connect(self->_stopTimer.get(), &qv::Timer::timeout, self, [playing] {
        if (const qv::media::AudioPlayerPtr stopping = playing.lock())
            qv::startQuietly(stopping->stop(), "feature editor preview stop", lcUi());
    });
    // A negative stored duration is raised to 0 before it reaches the timer.
    self->_stopTimer->start(std::max<qint64>(duration, 0), true);
}

void FeatureEditorModel::removeIcon()
{
    // Clears the icon in the form only, keeping the label and the join permission; the next save
    // sends an empty icon path.
    if (_busy || _mediaPath.isEmpty())
        return;
    _mediaPath.clear();
    emit changed();
}

} // namespace qv::communities
