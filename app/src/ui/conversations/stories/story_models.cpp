#include "ui/conversations/stories/story_models.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/conversations/stories/story_gallery_access.h"
#include "ui/conversations/stories/story_rules.h"

#include <QFileInfo>

namespace qv::conversations::stories {

using qv::models::textOf;

namespace {

const QString kStoryNoServer = QStringLiteral(QV_TR_KEY("Sélectionnez au moins un serveur."));
const QString kStoryViewFailed = QStringLiteral(QV_TR_KEY("La vue n’a pas été enregistrée. Réessayer"));
const QString kStoryViewersFailed = QStringLiteral(QV_TR_KEY("Chargement impossible. Réessayer"));
constexpr qint64 kStoryProgressStepMs = 50;

} // namespace

// --- strip ------------------------------------------------------------------------------------------------

StoriesStripModel::StoriesStripModel(QObject* parent) : StoriesStripModel(StoryGalleryAccess::current(), parent) {}

StoriesStripModel::StoriesStripModel(const StoryGalleryAccess& access, QObject* parent) : QObject(parent), _access(access)
{
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

QVariantList StoriesStripModel::buttons() const
{
    return storyStripButtons(_access.stories ? _access.stories() : std::vector<Json>(), _access.imageSource);
}

// --- creation ---------------------------------------------------------------------------------------------

StoryCreationModel::StoryCreationModel(QObject* parent) : StoryCreationModel(StoryGalleryAccess::current(), parent) {}

StoryCreationModel::StoryCreationModel(const StoryGalleryAccess& access, QObject* parent)
    : QObject(parent), _access(access), _audience(new ContentAudienceEditorModel(access, this))
{
}

QString StoryCreationModel::imageLabel() const
{
    return _imagePath.isEmpty() ? QStringLiteral(QV_TR_KEY("Ajouter une image (facultatif)")) : QFileInfo(_imagePath).fileName();
}

QUrl StoryCreationModel::imagePreview() const
{
    return pickedImagePreview(_imagePath);
}

void StoryCreationModel::chooseImage()
{
    choosePickedImage(_access, this, [this](const QString& path) { setImagePath(path); });
}

void StoryCreationModel::setImagePath(const QString& path)
{
    _imagePath = path;
    emit changed();
}

void StoryCreationModel::publish(const QString& message)
{
    startQuietly(publishing(message), "story publication", lcUi());
}

QCoro::Task<void> StoryCreationModel::publishing(QString message)
{
    const QString text = message.trimmed();
    if (_busy || (text.isEmpty() && _imagePath.isEmpty()))
        co_return;
    const QvContentAudience audience = _audience->value();
    if (!audience.isValid()) {
        emit notice(kStoryNoServer);
        co_return;
    }
    QPointer<StoryCreationModel> self(this);
    // A closed dialog does not stop the publication: everything it needs is taken now.
    const StoryGalleryAccess& access = _access;
    const QString image = _imagePath;
    _busy = true;
    emit changed();
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
            emit self->changed();
        }
    };
    try {
        std::optional<QString> media;
        if (!image.isEmpty()) {
            QCoro::Task<QString> uploading = access.uploadStoryMedia(image);
            media = co_await uploading;
        }
        QList<qint64> ids(audience.serverIds.begin(), audience.serverIds.end());
        QCoro::Task<void> creating = access.createStory(ids, text, media, audience.visibility);
        co_await creating;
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

// --- viewer -----------------------------------------------------------------------------------------------

StoryViewerModel::StoryViewerModel(QObject* parent)
    : StoryViewerModel(StoryGalleryAccess::current(), Clock::system(), parent)
{
}

StoryViewerModel::StoryViewerModel(const StoryGalleryAccess& access, Clock& clock, QObject* parent)
    : QObject(parent), _access(access), _clock(clock)
{
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

StoryViewerModel::~StoryViewerModel() = default;

QVariantMap StoryViewerModel::entry() const
{
    return qv::jsonToVariant(_opened).toMap();
}

void StoryViewerModel::setEntry(const QVariantMap& entry)
{
    setOpened(qv::variantToJson(entry));
}

void StoryViewerModel::setOpened(Json entry)
{
    _opened = entry.is_object() ? std::move(entry) : Json::object();
    emit changed();
}

Json StoryViewerModel::story() const
{
    return storyShown(_access.stories ? _access.stories() : std::vector<Json>(), _opened);
}

qint64 StoryViewerModel::storyId() const
{
    return qvInt(story().value("id", Json()));
}

QString StoryViewerModel::name() const
{
    const QString name = textOf(story(), "username");
    return name.isEmpty() ? QStringLiteral("Story") : name;
}

QString StoryViewerModel::profileColor() const
{
    const QString color = textOf(story(), "profile_color");
    return color.isEmpty() ? QStringLiteral("#94a5ff") : color;
}

QUrl StoryViewerModel::avatar() const
{
    const QString path = textOf(story(), "avatar_path");
    return path.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(path);
}

bool StoryViewerModel::imageStory() const
{
    return !textOf(story(), "media_path").isEmpty();
}

QUrl StoryViewerModel::image() const
{
    const QString path = textOf(story(), "media_path");
    return path.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(path);
}

QString StoryViewerModel::body() const
{
    return textOf(story(), "body");
}

QString StoryViewerModel::reactionLine() const
{
    return storyReactionLine(story());
}

QVariantList StoryViewerModel::chips() const
{
    const QStringList mine = storyMyReactions(story());
    QVariantList chips;
    for (const QString& emoji : storyReactionChoices())
        chips.append(QVariantMap{{QStringLiteral("emoji"), emoji}, {QStringLiteral("selected"), mine.contains(emoji)}});
    return chips;
}

bool StoryViewerModel::own() const
{
    return storyOwnedBy(story(), _access.memberId ? _access.memberId() : 0);
}

qint64 StoryViewerModel::viewCount() const
{
    return qvInt(story().value("view_count", Json()));
}

void StoryViewerModel::start()
{
    if (_started)
        return;
    _started = true;
    _startedAt = _clock.monotonicMs();
    _progressTimer = _clock.createTimer();
    connect(_progressTimer.get(), &Timer::timeout, this, [this] {
        _progress = std::min(1.0, double(_clock.monotonicMs() - _startedAt) / double(kProgressMs));
        if (_progress >= 1.0)
            _progressTimer->stop();
        emit progressChanged();
    });
    _progressTimer->start(kStoryProgressStepMs, false);
    if (!own())
        recordView();
}

int StoryViewerModel::place() const
{
    return storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).index;
}

int StoryViewerModel::authorStories() const
{
    return storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).count;
}

bool StoryViewerModel::hasPrevious() const
{
    return storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).previous.has_value();
}

bool StoryViewerModel::hasNext() const
{
    return storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).next.has_value();
}

void StoryViewerModel::showPrevious()
{
    step(storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).previous);
}

void StoryViewerModel::showNext()
{
    step(storyPlace(_access.stories ? _access.stories() : std::vector<Json>(), story()).next);
}

void StoryViewerModel::step(const std::optional<Json>& story)
{
    if (!story)
        return;
    // A new story: its own progress from the start, its own view error.
    if (_progressTimer)
        _progressTimer->stop();
    _started = false;
    _progress = 0;
    _viewError.clear();
    setOpened(*story);
    emit progressChanged();
    start();
}

void StoryViewerModel::recordView()
{
    startQuietly(recording(), "story view", lcUi());
}

QCoro::Task<void> StoryViewerModel::recording()
{
    QPointer<StoryViewerModel> self(this);
    const qint64 id = qvInt(_opened.value("id", Json()));
    bool failed = false;
    try {
        QCoro::Task<void> sending = _access.recordStoryView(id);
        co_await sending;
    } catch (...) {
        failed = true;
    }
    // The viewer may have moved on to another story meanwhile: the error belongs to this one.
    if (!self || qvInt(self->_opened.value("id", Json())) != id)
        co_return;
    self->_viewError = failed ? kStoryViewFailed : QString();
    emit self->changed();
}

void StoryViewerModel::react(const QString& emoji)
{
    startQuietly(reacting(emoji), "story reaction", lcUi());
}

QCoro::Task<void> StoryViewerModel::reacting(QString emoji)
{
    if (_busy)
        co_return;
    QPointer<StoryViewerModel> self(this);
    _busy = true;
    emit changed();
    const auto finish = [self] {
        if (self) {
            self->_busy = false;
            emit self->changed();
        }
    };
    try {
        QCoro::Task<void> toggling = _access.toggleStoryReaction(storyId(), emoji);
        co_await toggling;
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void StoryViewerModel::deleteStory()
{
    startQuietly(deleting(), "story deletion", lcUi());
}

QCoro::Task<void> StoryViewerModel::deleting()
{
    QPointer<StoryViewerModel> self(this);
    try {
        QCoro::Task<void> removing = _access.deleteStory(storyId());
        co_await removing;
        if (self)
            emit self->closeRequested();
    } catch (const QvApiException& error) {
        // The member learns why the story is still there.
        if (self)
            emit self->notice(error.message());
    }
}

void StoryViewerModel::reply(const QString& text)
{
    startQuietly(replying(text), "story reply", lcUi());
}

QCoro::Task<void> StoryViewerModel::replying(QString text)
{
    const QString body = text.trimmed();
    if (body.isEmpty())
        co_return;
    QPointer<StoryViewerModel> self(this);
    try {
        QCoro::Task<void> sending = _access.replyToStory(storyId(), body);
        co_await sending;
        if (self)
            emit self->replySent();
    } catch (const QvApiException& error) {
        if (self)
            emit self->replyFailed(error.message());
    }
}

void StoryViewerModel::showViewers()
{
    startQuietly(loadingViewers(), "story viewers", lcUi());
}

QCoro::Task<void> StoryViewerModel::loadingViewers()
{
    if (!own())
        co_return;
    QPointer<StoryViewerModel> self(this);
    const StoryGalleryAccess& access = _access;
    const qint64 member = access.memberId();
    const qint64 generation = access.sessionGeneration();
    const qint64 id = storyId();
    Json reply;
    try {
        QCoro::Task<Json> loading = access.storyViewers(id, std::nullopt);
        reply = co_await loading;
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
        co_return;
    }
    if (!self || access.memberId() != member || access.sessionGeneration() != generation)
        co_return;
    auto* viewers = new StoryViewersModel(access, id, member, generation, std::move(reply), self);
    emit self->viewersReady(viewers);
}

// --- viewers ----------------------------------------------------------------------------------------------

StoryViewersModel::StoryViewersModel(const StoryGalleryAccess& access, qint64 storyId, qint64 memberId,
                                     qint64 generation, Json firstReply, QObject* parent)
    : QObject(parent), _access(access), _storyId(storyId), _memberId(memberId), _generation(generation),
      _rows(storyViewerRows(firstReply)), _next(storyNextViewerCursor(firstReply))
{
    _title = storyViewersTitle(firstReply, int(_rows.size()));
}

QVariantList StoryViewersModel::rows() const
{
    QVariantList rows;
    for (const Json& row : _rows) {
        const QString name = textOf(row, "username");
        const QString color = textOf(row, "profile_color");
        const QString avatar = textOf(row, "avatar_path");
        rows.append(QVariantMap{
            {QStringLiteral("id"), qvInt(row.value("id", Json()))},
            {QStringLiteral("name"), name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))) : name},
            {QStringLiteral("profileColor"), color.isEmpty() ? QStringLiteral("#94a5ff") : color},
            {QStringLiteral("avatar"), avatar.isEmpty() || !_access.imageSource ? QString() : _access.imageSource(avatar).toString()},
            {QStringLiteral("viewedAt"), textOf(row, "viewed_at")},
        });
    }
    return rows;
}

QString StoryViewersModel::moreText() const
{
    if (_loading)
        return QStringLiteral(QV_TR_KEY("Chargement…"));
    return _error.isEmpty() ? QStringLiteral(QV_TR_KEY("Voir plus de vues")) : _error;
}

void StoryViewersModel::loadMore()
{
    startQuietly(loadingMore(), "story viewers page", lcUi());
}

QCoro::Task<void> StoryViewersModel::loadingMore()
{
    if (_loading || !_next)
        co_return;
    QPointer<StoryViewersModel> self(this);
    const StoryGalleryAccess& access = _access;
    _loading = true;
    _error.clear();
    emit changed();
    try {
        QCoro::Task<Json> loading = access.storyViewers(_storyId, _next);
        const Json page = co_await loading;
        if (self && access.memberId() == self->_memberId && access.sessionGeneration() == self->_generation) {
            appendStoryViewers(self->_rows, page);
            self->_next = storyNextViewerCursor(page);
        }
    } catch (...) {
        if (self)
            self->_error = kStoryViewersFailed;
    }
    if (self) {
        self->_loading = false;
        emit self->changed();
    }
}

} // namespace qv::conversations::stories
