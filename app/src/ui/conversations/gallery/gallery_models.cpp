/*
 * Turns the gallery's JSON entries into text, image addresses and permissions for QML, and runs
 * the gallery's server operations: refresh, delete, upload, caption edit, open and like. The four
 * models reach data and server only through a `StoryGalleryAccess`, whose optional callbacks are
 * tested before use in many places. Each operation is a coroutine started with `startQuietly`;
 * since its model may be destroyed while it waits, it touches the model after `co_await` only
 * through a `QPointer`. API refusals become a `notice`, or the stored error text in the details
 * model. The details model also ties itself to one member and session, and drops replies that
 * arrive after either has changed.
 */
#include "ui/conversations/gallery/gallery_models.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/content_audience.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QFileInfo>
#include <QPointer>

namespace qv::conversations::gallery {

using qv::models::textOf;

namespace {

// A counter as the server sent it, 0 when absent.
QString galleryCounter(const Json& entry, const char* key)
{
    // A null value counts as absent, and so does an entry that is not an object, so a caller
    // always has something to print.
    return entry.is_object() && entry.contains(key) && !entry[key].is_null() ? qvTextForm(entry[key]) : QStringLiteral("0");
}

} // namespace

// `url` wins; `file_path` is used only when `url` is empty. The result may still be empty, which
// callers test before resolving it.
QString galleryImagePath(const Json& entry)
{
    const QString url = textOf(entry, "url");
    return url.isEmpty() ? textOf(entry, "file_path") : url;
}

// Two lines: the caption, or the username when there is no caption, then the counters. A caption
// "Mer" with 3 likes and no view count gives "Mer", then "♥ 3 · 0 vue(s)" in French.
QString galleryBandText(const Json& entry)
{
    QString first = textOf(entry, "caption");
    if (first.isEmpty())
        first = textOf(entry, "username");
    return first + QStringLiteral("\n♥ ") + galleryCounter(entry, "likes_count") + QStringLiteral(" · ") +
           AppLanguage::current().text(QStringLiteral(QV_TR_KEY("{count} vue(s)")),
                                       {{QStringLiteral("count"), galleryCounter(entry, "views_count")}});
}

// Accepts the JSON boolean `true` alone: 1, "true", null or a missing key all give false, so a
// permission or feature is never switched on by a loosely typed value.
bool galleryExactlyTrue(const Json& entry, const char* key)
{
    if (!entry.is_object())
        return false;
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

// Any one of three grounds is enough: the server's flag, authorship or the admin role. Member id 0
// never counts as an author, so an entry whose `user_id` reads as 0 does not become manageable
// without a member. `entry` must be a JSON object, because `value()` throws on other types;
// `tiles()` filters those out first.
bool galleryCanManage(const Json& entry, qint64 memberId, bool memberIsAdmin)
{
    return galleryExactlyTrue(entry, "can_manage") ||
           (memberId != 0 && qvInt(entry.value("user_id", Json())) == memberId) || memberIsAdmin;
}

// --- page -------------------------------------------------------------------------------------------------

GalleryPageModel::GalleryPageModel(QObject* parent) : GalleryPageModel(StoryGalleryAccess::current(), parent) {}

GalleryPageModel::GalleryPageModel(const StoryGalleryAccess& access, QObject* parent) : QObject(parent), _access(access)
{
    // The tiles are not cached: this signal is what makes QML read `tiles()` again after the
    // watched state changes.
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

QVariantList GalleryPageModel::tiles() const
{
    QVariantList tiles;
    if (!_access.gallery)
        return tiles;
    // Member and role are read once, before the loop, so all tiles of one list are judged for the
    // same member.
    const qint64 member = _access.memberId ? _access.memberId() : 0;
    const bool admin = _access.memberIsAdmin && _access.memberIsAdmin();
    for (const Json& entry : _access.gallery()) {
        if (!entry.is_object())
            continue;
        const QString path = galleryImagePath(entry);
        // An entry without a path, or an access without `imageSource`, keeps its tile with an
        // empty address instead of disappearing.
        tiles.append(QVariantMap{
            {QStringLiteral("id"), qvInt(entry.value("id", Json()))},
            {QStringLiteral("image"), path.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(path)},
            {QStringLiteral("band"), galleryBandText(entry)},
            {QStringLiteral("canManage"), galleryCanManage(entry, member, admin)},
            {QStringLiteral("entry"), qv::jsonToVariant(entry)},
        });
    }
    return tiles;
}

int GalleryPageModel::count() const
{
    return _access.gallery ? int(_access.gallery().size()) : 0;
}

void GalleryPageModel::refresh()
{
    if (_access.refreshAll)
        startQuietly(_access.refreshAll(), "gallery refresh", lcUi());
}

void GalleryPageModel::deleteImage(qint64 imageId)
{
    startQuietly(deleting(imageId), "gallery deletion", lcUi());
}

// The tile list is not touched here; it follows the gallery data through the watch set in the
// constructor. Only API refusals are caught, any other exception leaves the coroutine.
QCoro::Task<void> GalleryPageModel::deleting(qint64 imageId)
{
    QPointer<GalleryPageModel> self(this);
    try {
        QCoro::Task<void> removing = _access.deleteGalleryImage(imageId);
        co_await removing;
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    }
}

// --- upload -----------------------------------------------------------------------------------------------

GalleryUploadModel::GalleryUploadModel(QObject* parent) : GalleryUploadModel(StoryGalleryAccess::current(), parent) {}

GalleryUploadModel::GalleryUploadModel(const StoryGalleryAccess& access, QObject* parent)
    : QObject(parent), _access(access), _audience(new ContentAudienceEditorModel(access, this))
{
    // `canPublish()` depends on the audience's validity, so a change in the editor has to be
    // announced as a change of this model too.
    connect(_audience, &ContentAudienceEditorModel::changed, this, &GalleryUploadModel::changed);
}

QString GalleryUploadModel::imageLabel() const
{
    // Shows the last part of the path only: "/tmp/photos/cat.png" gives "cat.png".
    return _imagePath.isEmpty() ? QStringLiteral(QV_TR_KEY("Choisir une image")) : QFileInfo(_imagePath).fileName();
}

QUrl GalleryUploadModel::imagePreview() const
{
    return stories::pickedImagePreview(_imagePath);
}

bool GalleryUploadModel::canPublish() const
{
    return !_busy && !_imagePath.isEmpty() && _audience->value().isValid();
}

void GalleryUploadModel::setImagePath(const QString& path)
{
    _imagePath = path;
    emit changed();
}

void GalleryUploadModel::chooseImage()
{
    if (!_busy)
        stories::choosePickedImage(_access, this, [this](const QString& path) { setImagePath(path); });
}

void GalleryUploadModel::publish(const QString& caption)
{
    startQuietly(publishing(caption), "gallery upload", lcUi());
}

// The caption is taken by value because the coroutine outlives the call that passed it.
// `canPublish()` is tested again here, so a second call during an upload ends without sending
// anything.
QCoro::Task<void> GalleryUploadModel::publishing(QString caption)
{
    if (!canPublish())
        co_return;
    QPointer<GalleryUploadModel> self(this);
    _busy = true;
    emit changed();
    // Holds the guarded pointer rather than `this`, so it can run after the model is gone and then
    // does nothing.
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
            emit self->changed();
        }
    };
    try {
        QCoro::Task<void> uploading = _access.uploadGalleryImage(_imagePath, caption, _audience->value());
        co_await uploading;
        // Emitted while `_busy` is still set, so publishing stays disabled while the form closes.
        // A handler may delete the model: `finish` tests `self` again.
        if (self)
            emit self->closeRequested();
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    } catch (...) {
        // Without this reset an unexpected exception would leave the form busy for good. It is
        // then rethrown to whoever runs the task.
        finish();
        throw;
    }
    finish();
}

// --- caption ----------------------------------------------------------------------------------------------

GalleryCaptionModel::GalleryCaptionModel(QObject* parent) : GalleryCaptionModel(StoryGalleryAccess::current(), parent) {}

GalleryCaptionModel::GalleryCaptionModel(const StoryGalleryAccess& access, QObject* parent)
    : QObject(parent), _access(access), _audience(new ContentAudienceEditorModel(access, this))
{
    connect(_audience, &ContentAudienceEditorModel::changed, this, &GalleryCaptionModel::changed);
}

QVariantMap GalleryCaptionModel::entry() const
{
    return qv::jsonToVariant(_entry).toMap();
}

void GalleryCaptionModel::setEntry(const QVariantMap& entry)
{
    setEntryJson(qv::variantToJson(entry));
}

// Anything but an object becomes an empty object, which keeps the later `_entry.value()` calls
// from throwing. The audience editor is reset from the new entry, so unsaved audience choices are
// lost.
void GalleryCaptionModel::setEntryJson(Json entry)
{
    _entry = entry.is_object() ? std::move(entry) : Json::object();
    _audience->reset(QvContentAudience::fromJson(_entry));
    emit changed();
}

QString GalleryCaptionModel::caption() const
{
    return textOf(_entry, "caption");
}

// Authorship alone counts: an admin who may manage the image still cannot change its audience.
bool GalleryCaptionModel::canEditAudience() const
{
    const qint64 member = _access.memberId ? _access.memberId() : 0;
    return member != 0 && qvInt(_entry.value("user_id", Json())) == member;
}

// The audience has to be valid only for the author; for anyone else it is not sent and cannot
// block saving the caption.
bool GalleryCaptionModel::canSave() const
{
    return !_busy && (!canEditAudience() || _audience->value().isValid());
}

void GalleryCaptionModel::save(const QString& caption)
{
    startQuietly(saving(caption), "gallery caption", lcUi());
}

QCoro::Task<void> GalleryCaptionModel::saving(QString caption)
{
    if (!canSave())
        co_return;
    QPointer<GalleryCaptionModel> self(this);
    // When the member is not the author, or the access does not report content audiences as
    // available, `nullopt` is passed and only the caption carries a change.
    const bool withAudience = canEditAudience() && _access.contentAudiences && _access.contentAudiences();
    const std::optional<QvContentAudience> audience =
        withAudience ? std::optional<QvContentAudience>(_audience->value()) : std::nullopt;
    // Read before the wait, so the update concerns the entry shown when saving began even if
    // `setEntry` is called meanwhile.
    const qint64 id = qvInt(_entry.value("id", Json()));
    _busy = true;
    emit changed();
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
            emit self->changed();
        }
    };
    try {
        QCoro::Task<void> updating = _access.updateGalleryImage(id, caption, audience);
        co_await updating;
        if (self)
            emit self->closeRequested();
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// --- details ----------------------------------------------------------------------------------------------

GalleryDetailsModel::GalleryDetailsModel(QObject* parent) : GalleryDetailsModel(StoryGalleryAccess::current(), parent) {}

GalleryDetailsModel::GalleryDetailsModel(const StoryGalleryAccess& access, QObject* parent)
    : QObject(parent), _access(access)
{
    // The title's fallback and the counters are translated here, so QML has to read them again
    // when the language changes.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &GalleryDetailsModel::changed);
    if (_access.watch)
        _access.watch(this, [this] {
            // Closes the view once the member or session it was opened for is gone. Without an
            // owner there is nothing to compare, so the view stays open. `_closing` is set before
            // the signals so that further notifications do not ask to close again.
            if (_owner && !current() && !_closing) {
                _closing = true;
                emit changed();
                emit closeRequested();
            }
        });
}

QVariantMap GalleryDetailsModel::entry() const
{
    return qv::jsonToVariant(_entry).toMap();
}

void GalleryDetailsModel::setEntry(const QVariantMap& entry)
{
    setEntryJson(qv::variantToJson(entry));
}

void GalleryDetailsModel::setEntryJson(Json entry)
{
    _entry = entry.is_object() ? std::move(entry) : Json::object();
    // Owner and session generation are fixed by the first entry set while a member is known; later
    // entries keep them. Taking them anew each time would let a view opened by one member pass to
    // the next.
    if (!_owner) {
        const qint64 member = _access.memberId ? _access.memberId() : 0;
        if (member != 0)
            _owner = member;
        _revision = _access.sessionGeneration ? _access.sessionGeneration() : -1;
    }
    emit changed();
}

// Both must match: if member 7 opened the view in generation 3 and the generation is now 4, the
// view is no longer current, even for member 7.
bool GalleryDetailsModel::current() const
{
    return _owner && _access.memberId && _access.memberId() == *_owner && _access.sessionGeneration &&
           _access.sessionGeneration() == _revision;
}

// The returned check can be called after the model is destroyed, and then answers false.
std::function<bool()> GalleryDetailsModel::stillCurrent() const
{
    QPointer<const GalleryDetailsModel> self(this);
    return [self] { return self && self->current(); };
}

QString GalleryDetailsModel::title() const
{
    QString title = textOf(_entry, "caption");
    if (title.isEmpty())
        title = textOf(_entry, "username");
    return title.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Galerie"))) : title;
}

QUrl GalleryDetailsModel::image() const
{
    const QString path = galleryImagePath(_entry);
    return path.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(path);
}

QString GalleryDetailsModel::likeLabel() const
{
    return liked() ? QStringLiteral(QV_TR_KEY("Aimée")) : QStringLiteral(QV_TR_KEY("J’aime"));
}

bool GalleryDetailsModel::likeEnabled() const
{
    return !_busy && galleryExactlyTrue(_entry, "engagement_available");
}

QString GalleryDetailsModel::counters() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("{likes} j’aime · {views} vue(s)")),
                                       {{QStringLiteral("likes"), galleryCounter(_entry, "likes_count")},
                                        {QStringLiteral("views"), galleryCounter(_entry, "views_count")}});
}

// Lays the reply's top-level keys over the entry and keeps the others: {caption: "Mer",
// likes_count: 5} with {likes_count: 6} keeps the caption and shows 6. The same reply is handed to
// the access under the entry's id. A reply that is not an object changes nothing.
void GalleryDetailsModel::merge(const Json& reply)
{
    if (!reply.is_object())
        return;
    for (const auto& [key, value] : reply.items())
        _entry[key] = value;
    if (_access.mergeGalleryEntry)
        _access.mergeGalleryEntry(qvInt(_entry.value("id", Json())), reply);
    emit changed();
}

// `current()` also guarantees that `_owner` holds a value, which `recordingOpen()` dereferences
// without a test.
void GalleryDetailsModel::start()
{
    if (galleryExactlyTrue(_entry, "engagement_available") && current())
        startQuietly(recordingOpen(), "gallery open", lcUi());
}

// Does not set `_busy`, so the like button stays usable while the opening is recorded. A reply or
// refusal that arrives after a change of session is dropped.
QCoro::Task<void> GalleryDetailsModel::recordingOpen()
{
    QPointer<GalleryDetailsModel> self(this);
    const Json fields = {{"image_id", qvInt(_entry.value("id", Json()))}};
    try {
        QCoro::Task<Json> sending = _access.memberAction(*_owner, stillCurrent(), QStringLiteral("gallery_open"), fields);
        const Json reply = co_await sending;
        if (self && self->current())
            self->merge(reply);
    } catch (const QvApiException& error) {
        if (self && self->current()) {
            self->_error = error.message();
            emit self->changed();
        }
    }
}

void GalleryDetailsModel::like()
{
    if (_busy || !current())
        return;
    startQuietly(liking(), "gallery like", lcUi());
}

QCoro::Task<void> GalleryDetailsModel::liking()
{
    QPointer<GalleryDetailsModel> self(this);
    _busy = true;
    _error.clear();
    emit changed();
    // Sends the wanted state, not a toggle: an image not yet liked sends `liked: true`. The
    // displayed state changes only when the reply is merged, so a refusal needs no rollback.
    const Json fields = {{"image_id", qvInt(_entry.value("id", Json()))}, {"liked", !liked()}};
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
            emit self->changed();
        }
    };
    try {
        QCoro::Task<Json> sending = _access.memberAction(*_owner, stillCurrent(), QStringLiteral("gallery_like"), fields);
        const Json reply = co_await sending;
        if (self && self->current())
            self->merge(reply);
    } catch (const QvApiException& error) {
        // No signal here: `finish()` emits `changed` right after, which publishes the error
        // together with the end of the busy state.
        if (self && self->current())
            self->_error = error.message();
    } catch (...) {
        finish();
        throw;
    }
    // Runs even when the session has changed and the reply was ignored, so `_busy` is cleared on
    // every path.
    finish();
}

} // namespace qv::conversations::gallery
