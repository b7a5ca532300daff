/*
 * Runs the dialog's requests as coroutines, one at a time, and keeps their results only while the
 * dialog is open and the account is still the one it was opened for. Most operations go through
 * perform, which refuses when busy or frozen, and run, which turns an exception into the error
 * line and emits changed at the end. After each reply a coroutine checks that the model still
 * exists and canContinue holds before it writes a member. The selection links the steps: load,
 * select, selectCustom and upload fill it, the preview reads it and apply turns it into an
 * association.
 */
#include "ui/settings/game_artwork_dialog.h"

#include "core/detached_task.h"
#include "file_picker.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "services/game_activity/game_artwork_client.h"

#include <QFileInfo>

#include <algorithm>

namespace qv::settings {

const QString GameArtworkDialogModel::loadFailed = QStringLiteral(QV_TR_KEY("Impossible de charger les visuels. Réessayez."));
const QString GameArtworkDialogModel::imageTooLarge = QStringLiteral(QV_TR_KEY("Chaque image doit faire au maximum 3 Mio."));
const QString GameArtworkDialogModel::accountChanged = QStringLiteral(QV_TR_KEY("Le compte actif a changé. Fermez cet éditeur."));

namespace {

using Self = QPointer<GameArtworkDialogModel>;

QCoro::Task<std::optional<QString>> pickImageFile()
{
    const std::optional<qv::files::PlatformFile> picked = co_await qv::files::FilePicker::pickFile(qv::files::FileType::image);
    if (!picked)
        co_return std::nullopt;
    co_return picked->path();
}

} // namespace

GameArtworkDialogModel::GameArtworkDialogModel(GameActivityService* service, GameApplication application,
                                               PickImage pickImage, QObject* parent)
    : QObject(parent), _service(service), _application(std::move(application)), _pickImage(std::move(pickImage))
{
    if (!_pickImage)
        _pickImage = &pickImageFile;
    _owner = currentOwner();
    try {
        if (!_service)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Reconnectez-vous pour gérer les visuels.")));
        _api = _service->artworkApi();
    } catch (const QvApiException& refused) {
        // Without a client for the account of the opening nothing can be shown or changed: only "Fermer".
        _stale = true;
        _error = refused.message();
    }
    if (_service)
        _association = _service->associationFor(_application.executable);
    // The query and the upload title start from the same text as the fields, so searching or
    // uploading works before the member has typed anything.
    _initialText = _association ? _association->name : _application.name;
    _query = _initialText;
    _title = _initialText;
    if (_service)
        connect(_service, &GameActivityService::changed, this, &GameArtworkDialogModel::onServiceChanged);
}

GameArtworkDialogModel::~GameArtworkDialogModel() = default;

std::optional<qint64> GameArtworkDialogModel::currentOwner() const
{
    if (!_service || !_service->isStarted() || _service->isDisposed())
        return std::nullopt;
    return _service->associationOwnerId();
}

bool GameArtworkDialogModel::canContinue() const
{
    // The owner is read afresh on each call, so a switch of account is noticed even before
    // onServiceChanged has run. Two absent owners compare equal, which leaves _api as the test
    // that matters in that case.
    return _shown && !_stale && _api && currentOwner() == _owner;
}

void GameArtworkDialogModel::onServiceChanged()
{
    // The service signals many changes; only a different owner freezes the dialog. Opened for
    // owner 7, it goes stale when the owner becomes 9 or none, and stays so if 7 returns, because
    // nothing resets _stale.
    if (!_shown || _stale || currentOwner() == _owner)
        return;
    _stale = true;
    _selected.reset();
    _customArtworks.clear();
    _results.clear();
    _error = accountChanged;
    emit changed();
}

QVariantList GameArtworkDialogModel::results() const
{
    QVariantList out;
    for (const GameActivityCatalogGame& game : _results)
        out.append(QVariantMap{{QStringLiteral("name"), game.name}, {QStringLiteral("artworkKey"), game.artworkKey}});
    return out;
}

QVariantList GameArtworkDialogModel::customArtworks() const
{
    QVariantList out;
    for (const GameActivityArtwork& artwork : _customArtworks)
        out.append(QVariantMap{{QStringLiteral("artworkKey"), artwork.artworkKey().value_or(QString())},
                               {QStringLiteral("name"), artwork.gameName().value_or(QString())}});
    return out;
}

QString GameArtworkDialogModel::previewName() const
{
    if (!_selected)
        return {};
    return _selected->gameName().value_or(_application.name);
}

QString GameArtworkDialogModel::previewArtwork() const
{
    return _selected ? QString::fromStdString(_selected->toJson().dump()) : QString();
}

void GameArtworkDialogModel::perform(std::function<QCoro::Task<void>()> operation)
{
    if (!canContinue() || _busy)
        return;
    _busy = true;
    _error.reset();
    emit changed();
    qv::startDetached(run(std::move(operation)));
}

QCoro::Task<void> GameArtworkDialogModel::run(std::function<QCoro::Task<void>()> operation)
{
    const Self self(this);
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const QvApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = loadFailed;
    }
    // Once the dialog is closed, even the end of an operation emits nothing.
    if (!self || !_shown)
        co_return;
    // If the account changed during the operation, the accountChanged message stays instead of
    // being replaced by the late failure.
    if (failure && canContinue())
        _error = failure;
    _busy = false;
    emit changed();
}

void GameArtworkDialogModel::load()
{
    perform([self = Self(this)]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes self as a parameter, because parameters are
        // copied into the coroutine frame while captures stay in the function object. A QCoro task
        // starts at once, so up to the first co_await the model is known to exist and self needs
        // no check. The other operations follow the same pattern.
        return [](Self self) -> QCoro::Task<void> {
            // This copy keeps the client alive across the awaits even if the model is deleted.
            std::shared_ptr<GameArtworkClient> api = self->_api;
            std::vector<GameActivityArtwork> mine = co_await api->listGameArtwork();
            if (!self || !self->canContinue())
                co_return;
            self->_customArtworks = std::move(mine);
            // Shows the uploads before the second request starts; if that one fails, the list
            // stays and only the error line is added.
            emit self->changed();
            if (!self->_association)
                co_return;
            GameActivityArtwork artwork = co_await api->resolveGameArtwork(self->_association->artworkKey);
            if (self && self->canContinue())
                self->_selected = std::move(artwork);
        }(self);
    });
}

void GameArtworkDialogModel::setQuery(const QString& text)
{
    if (text == _query)
        return;
    _query = text;
    // A search whose text changed while it ran delivers nothing.
    ++_searchGeneration;
}

void GameArtworkDialogModel::search()
{
    perform([self = Self(this)]() -> QCoro::Task<void> {
        return [](Self self) -> QCoro::Task<void> {
            // Marks this search. From 0 it takes generation 1; if setQuery then raises the counter
            // to 2, the reply finds 2 instead of 1 and is dropped, leaving the earlier results and
            // _searched as they were.
            const qint64 generation = ++self->_searchGeneration;
            std::shared_ptr<GameArtworkClient> api = self->_api;
            std::vector<GameActivityCatalogGame> games = co_await api->searchGameArtwork(self->_query);
            if (!self || !self->canContinue() || self->_searchGeneration != generation)
                co_return;
            self->_results = std::move(games);
            // Set only on delivery, so noResults stays false before the first search has answered.
            self->_searched = true;
        }(self);
    });
}

void GameArtworkDialogModel::select(const QString& artworkKey)
{
    perform([self = Self(this), artworkKey]() -> QCoro::Task<void> {
        return [](Self self, QString key) -> QCoro::Task<void> {
            std::shared_ptr<GameArtworkClient> api = self->_api;
            GameActivityArtwork artwork = co_await api->resolveGameArtwork(key);
            // The selection is replaced only when the reply is in, so a failed request keeps the
            // previous preview.
            if (self && self->canContinue())
                self->_selected = std::move(artwork);
        }(self, artworkKey);
    });
}

void GameArtworkDialogModel::selectCustom(const QString& artworkKey)
{
    if (_busy || !canContinue())
        return;
    // The uploads are held in full, so no request is needed. An unknown key leaves the selection
    // unchanged, and an artwork without a key never matches.
    for (const GameActivityArtwork& artwork : _customArtworks)
        if (artwork.artworkKey() == artworkKey) {
            _selected = artwork;
            emit changed();
            return;
        }
}

// Cancelling the picker ends without an error. The size limit is inclusive: 3145728 bytes (3 ×
// 1024 × 1024) pass and 3145729 are refused. The exception for a larger image is caught in run,
// which shows its message, and an image chosen earlier stays.
void GameArtworkDialogModel::pick(bool icon)
{
    perform([self = Self(this), icon]() -> QCoro::Task<void> {
        return [](Self self, bool icon) -> QCoro::Task<void> {
            PickImage picker = self->_pickImage;
            const std::optional<QString> path = co_await picker();
            if (!self || !path || path->isEmpty() || !self->canContinue())
                co_return;
            // The picker's image filter and this size are the only checks before the upload.
            if (QFileInfo(*path).size() > maxImageBytes)
                throw QvApiException(imageTooLarge, 422);
            (icon ? self->_iconFile : self->_bannerFile) = *path;
        }(self, icon);
    });
}

void GameArtworkDialogModel::upload()
{
    // One image is enough; the other is then passed on as absent.
    if (!_iconFile && !_bannerFile)
        return;
    perform([self = Self(this)]() -> QCoro::Task<void> {
        return [](Self self) -> QCoro::Task<void> {
            std::shared_ptr<GameArtworkClient> api = self->_api;
            GameActivityArtwork artwork =
                co_await api->uploadGameArtwork(self->_title, self->_iconFile, self->_bannerFile);
            if (!self || !self->canContinue())
                co_return;
            self->_selected = std::move(artwork);
            // The chosen files are dropped only after a successful upload, so a failed one can be
            // tried again without picking them anew.
            self->_iconFile.reset();
            self->_bannerFile.reset();
            emit self->changed();
            std::vector<GameActivityArtwork> mine = co_await api->listGameArtwork();
            if (self && self->canContinue())
                self->_customArtworks = std::move(mine);
        }(self);
    });
}

void GameArtworkDialogModel::apply(bool reset)
{
    if (!reset && (!_selected || !_selected->artworkKey()))
        return;
    perform([self = Self(this), reset]() -> QCoro::Task<void> {
        return [](Self self, bool reset) -> QCoro::Task<void> {
            // Left empty for a reset, which is how the service is told to remove the tie.
            std::optional<GameActivityAssociation> association;
            if (!reset) {
                if (!self->_selected || !self->_selected->artworkKey())
                    co_return;
                association = GameActivityAssociation{*self->_selected->artworkKey(),
                                                      self->_selected->gameName().value_or(self->_application.name)};
            }
            QPointer<GameActivityService> service = self->_service;
            if (!service)
                co_return;
            co_await service->setArtworkAssociation(self->_application.executable, std::move(association), self->_owner);
            // A failed save throws before this point, so the dialog stays open and shows the
            // error.
            if (self && self->canContinue())
                emit self->closeRequested();
        }(self, reset);
    });
}

void GameArtworkDialogModel::deleteArtwork(const QString& artworkKey)
{
    perform([self = Self(this), artworkKey]() -> QCoro::Task<void> {
        return [](Self self, QString key) -> QCoro::Task<void> {
            std::shared_ptr<GameArtworkClient> api = self->_api;
            // The server's copy goes first: if this request fails, the exception skips everything
            // below, and the associations and the list stay as they were.
            co_await api->deleteGameArtwork(key);
            if (!self || !self->canContinue())
                co_return;
            QPointer<GameActivityService> service = self->_service;
            if (!service)
                co_return;
            co_await service->removeArtworkAssociations(key);
            if (!self || !self->canContinue())
                co_return;
            auto& mine = self->_customArtworks;
            mine.erase(std::remove_if(mine.begin(), mine.end(),
                                      [&key](const GameActivityArtwork& a) { return a.artworkKey() == key; }),
                       mine.end());
            // Without this, apply could still tie the application to the artwork just deleted.
            if (self->_selected && self->_selected->artworkKey() == key)
                self->_selected.reset();
        }(self, artworkKey);
    });
}

void GameArtworkDialogModel::close()
{
    // From here canContinue is false, so new operations are refused and late replies are dropped.
    // A request already under way is not cancelled: an association being saved can still be
    // stored, only without closeRequested.
    _shown = false;
    if (_service)
        disconnect(_service, nullptr, this, nullptr);
}

} // namespace qv::settings
