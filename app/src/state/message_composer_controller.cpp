/*
 * Carries a member's text, replies and media from typing to delivery, with one local store per
 * account, opened when first needed. Typed text is held in memory and saved to the store;
 * `enqueueDraft` makes an outbox entry of it and starts `_deliver`, which sends the entry, then
 * removes it or marks it failed. Account or session can change while a coroutine waits, so account
 * and epoch are captured at the start and checked again before acting for the session. Screens
 * reread the state on `changed`.
 */
#include "state/message_composer_controller.h"

#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"

#include <QPointer>

const QString MessageComposerController::storageUnavailableMessage =
    QStringLiteral(QV_TR_KEY("Le brouillon n’est pas sauvegardé : stockage local indisponible."));

namespace {

const QString kSessionChanged = QStringLiteral(QV_TR_KEY("La session a changé."));
const QString kInterruptedBySession = QStringLiteral(QV_TR_KEY("Envoi interrompu par le changement de session."));
const QString kFailedAfterSessionChange =
    QStringLiteral(QV_TR_KEY("Envoi interrompu par le changement de session. Réessayez depuis ce compte."));
const QString kSendFailed = QStringLiteral(QV_TR_KEY("L’envoi a échoué. Votre message et ses fichiers sont conservés."));
const QString kNotReady = QStringLiteral(QV_TR_KEY("Envoi interrompu. Réessayez lorsque vous êtes prêt."));

// Errors and running deliveries of different accounts share one container, so the account is part
// of the key: account 7 and message `a1` give `7:a1`.
QString deliveryKey(qint64 accountId, const QString& clientMessageId)
{
    return QString::number(accountId) + QLatin1Char(':') + clientMessageId;
}

} // namespace

// The clock is read from `_dependencies`, since the parameter has been moved from by then. That
// member must therefore be declared before `_deliveryNotice`.
MessageComposerController::MessageComposerController(MessageComposerDependencies dependencies, QObject* parent)
    : QObject(parent), _dependencies(std::move(dependencies)),
      _deliveryNotice(_dependencies.clock ? *_dependencies.clock : qv::Clock::system())
{
    connect(&_deliveryNotice, &MessageDeliveryNotice::changed, this, &MessageComposerController::tell);
}

MessageComposerController::~MessageComposerController()
{
    dispose();
}

void MessageComposerController::tell()
{
    if (!_disposed)
        emit changed();
}

// The epoch catches what the id alone would miss: going from account 7 to 8 and back leaves the id
// equal but the epoch two higher, so work begun before the switch is stale.
bool MessageComposerController::isCurrent(qint64 accountId, qint64 epoch) const
{
    return !_disposed && _account == accountId && _epoch == epoch;
}

// Gives a store that is already open and never opens one, so the const readers below can call it
// freely.
std::shared_ptr<MessageComposerStore> MessageComposerController::currentStore() const
{
    if (!_account)
        return nullptr;
    const auto store = _stores.find(*_account);
    return store == _stores.end() ? nullptr : store->second;
}

void MessageComposerController::setAccount(std::optional<qint64> accountId, bool forceNewSession)
{
    // The same account again changes nothing unless a new session is forced; then running work
    // goes stale although the id stays the same.
    if (_disposed || (accountId == _account && !forceNewSession))
        return;
    ++_epoch;
    _account = accountId;
    _deliveryNotice.reset();
    // `_flight` is emptied before the cancel, so the stopped `_deliver` no longer finds its own
    // flight at its end and leaves the sending flag alone.
    if (std::optional<Flight> flight = std::exchange(_flight, std::nullopt)) {
        // The running upload or send stops: it belonged to the previous binding.
        flight->token.cancel();
        _dependencies.setSending(false);
    }
}

// Opens an account's store once. Callers that arrive during the opening wait on the same future,
// and later ones get the store from `_stores`. A failure is recorded as a storage error and thrown
// on to each waiter.
QCoro::Task<std::shared_ptr<MessageComposerStore>> MessageComposerController::_ensureStore(qint64 accountId)
{
    if (const auto open = _stores.find(accountId); open != _stores.end())
        co_return std::shared_ptr<MessageComposerStore>(open->second);
    auto opening = _openings.find(accountId);
    if (opening == _openings.end())
        opening = _openings.emplace(accountId, Opening{++_openingCount, qv::SharedFuture(_dependencies.openStore(accountId))}).first;
    // Copied out of the map because another waiter may erase the entry while this one is
    // suspended.
    const qv::SharedFuture<std::shared_ptr<MessageComposerStore>> future = opening->second.future;
    const quint64 openingId = opening->second.id;
    QPointer<MessageComposerController> self(this);
    try {
        std::shared_ptr<MessageComposerStore> store = co_await future;
        if (self) {
            self->_stores[accountId] = store;
            self->_storageErrors.erase(accountId);
        }
        co_return store;
    } catch (...) {
        if (self) {
            // The next call tries again.
            const auto recorded = self->_openings.find(accountId);
            // Several callers can wait on one failed opening. The first to resume erases it, and a
            // new opening may be recorded before the next resumes; the id check keeps that newer
            // one.
            if (recorded != self->_openings.end() && recorded->second.id == openingId)
                self->_openings.erase(recorded);
            self->_storageErrors[accountId] = storageUnavailableMessage;
        }
        throw;
    }
}

QCoro::Task<void> MessageComposerController::initialize()
{
    if (!_account || _disposed)
        co_return;
    const qv::StaleGuard alive(this);
    try {
        co_await _ensureStore(*_account);
    } catch (...) {
        // The storage error stays recorded; screens show it.
    }
    if (alive.stillCurrent())
        tell();
}

// Saves the draft without ever throwing a storage failure to the caller: it becomes the account's
// storage error, and the typed text stays in memory.
QCoro::Task<void> MessageComposerController::saveText(QvRoom room, QString text, std::optional<ComposerReply> reply)
{
    if (!_account || _disposed)
        co_return;
    const qint64 accountId = *_account;
    const QString key = composerRoomKey(room);
    const QString cut = qv::cutCodePoints(text, composer_limits::text);
    // Written before the first wait, so `textFor` returns the new text at once, whatever the store
    // does later.
    _texts[accountId][key] = cut;
    // An empty reply is recorded as well: it tells `draftFor` to drop a reply the store may still
    // hold.
    _replies[accountId][key] = reply;
    // A count rather than a flag, because saves overlap while typing: with two running, `saving`
    // stays true until both have ended.
    ++_pendingSaves[accountId];
    const qv::StaleGuard alive(this);
    bool saved = false;
    try {
        std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(accountId);
        co_await store->setText(room, cut, true, reply);
        saved = true;
    } catch (...) {
    }
    // Checked before any member is touched, as the controller may be gone after the wait.
    if (!alive.stillCurrent())
        co_return;
    if (saved)
        _storageErrors.erase(accountId);
    else
        _storageErrors[accountId] = storageUnavailableMessage;
    --_pendingSaves[accountId];
    tell();
}

// Unlike `saveText`, failures reach the caller, including a session change during the wait.
QCoro::Task<std::vector<ComposerMedia>> MessageComposerController::addMedia(QvRoom room, QStringList files,
                                                                            ComposerMediaKind kind,
                                                                            std::optional<QString> appendText)
{
    if (!_account || _disposed)
        throw MessageStoreException(QStringLiteral(QV_TR_KEY("Compte indisponible.")));
    const qint64 accountId = *_account;
    const qint64 epoch = _epoch;
    ++_pendingSaves[accountId];
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    std::vector<ComposerMedia> added;
    try {
        std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(accountId);
        // The guard is asked first, so `isCurrent` is not called on a controller that is gone. The
        // throw lands in the catch below, which lets the pending count go down.
        if (!alive.stillCurrent() || !isCurrent(accountId, epoch))
            throw MessageStoreException(kSessionChanged);
        QPointer<MessageComposerController> self(this);
        // Lets the store ask during its own work whether the session still holds; the QPointer
        // makes the answer false once the controller is destroyed.
        std::function<bool()> sessionIsCurrent = [self, accountId, epoch] {
            return self && self->isCurrent(accountId, epoch);
        };
        added = co_await store->addMedia(room, files, kind, appendText, sessionIsCurrent);
        if (!alive.stillCurrent() || !isCurrent(accountId, epoch))
            throw MessageStoreException(kSessionChanged);
        // The store has added to the draft text. Without this copy, `textFor` would keep returning
        // the older text held in memory.
        if (appendText)
            _texts[accountId][composerRoomKey(room)] = store->draftFor(room).text();
        _storageErrors.erase(accountId);
    } catch (...) {
        // Held back until the pending count is lowered and the screens are told, then rethrown.
        failure = std::current_exception();
    }
    if (alive.stillCurrent()) {
        --_pendingSaves[accountId];
        tell();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return added;
}

QCoro::Task<void> MessageComposerController::removeMedia(QvRoom room, QString mediaId)
{
    if (!_account || _disposed)
        co_return;
    const qv::StaleGuard alive(this);
    // No catch here: a failure to open or write goes to the caller, and `changed` is not emitted
    // for the removal.
    std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(*_account);
    co_await store->removeMedia(room, mediaId);
    if (alive.stillCurrent())
        tell();
}

QCoro::Task<void> MessageComposerController::setMediaSpoiler(QvRoom room, QString mediaId, bool spoiler)
{
    if (!_account || _disposed)
        co_return;
    const qv::StaleGuard alive(this);
    std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(*_account);
    co_await store->setMediaSpoiler(room, mediaId, spoiler);
    if (alive.stillCurrent())
        tell();
}

// Moves a draft to the outbox and returns the entry once it is stored, without waiting for
// delivery. None means that nothing was queued, for instance because a send cannot start now.
QCoro::Task<std::optional<OutboxMessage>> MessageComposerController::enqueueDraft(QvRoom room, QString text,
                                                                                  std::optional<ComposerReply> reply)
{
    const std::optional<qint64> account = _account;
    const qint64 epoch = _epoch;
    // A text over the limit throws here, even with no account, whereas `saveText` cuts at the same
    // limit.
    if (qv::codePointCount(text) > composer_limits::text)
        throw MessageStoreException(QStringLiteral(QV_TR_KEY("Un message peut contenir au maximum 2 000 caractères.")));
    // `_enqueueing` turns away a second call while the first is still storing, so pressing send
    // twice quickly does not queue two entries.
    if (!account || _disposed || _enqueueing || !_dependencies.canStartSend())
        co_return std::nullopt;
    const qint64 accountId = *account;
    _enqueueing = true;
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    std::optional<OutboxMessage> queued;
    try {
        std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(accountId);
        if (alive.stillCurrent() && isCurrent(accountId, epoch)) {
            const OutboxMessage entry = co_await store->enqueue(room, reply, text);
            queued = entry;
            if (alive.stillCurrent()) {
                const QString key = composerRoomKey(room);
                auto& texts = _texts[accountId];
                // Only the text that was queued is cleared. If the member sent "hello" and typed
                // "hello you" during the wait, the longer text stays.
                if (const auto typed = texts.find(key); typed != texts.end() && typed->second == text)
                    texts.erase(typed);
                _replies[accountId].erase(key);
                tell();
            }
            // The session may have changed while the entry was being stored. It is then marked
            // failed in its own account's store, ready for a retry, instead of being sent under
            // another session.
            if (alive.stillCurrent() && isCurrent(accountId, epoch))
                qv::startDetached(_deliver(accountId, epoch, entry.clientMessageId));
            else
                co_await store->setStatus(entry.clientMessageId, OutboxStatus::failed, kInterruptedBySession);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.stillCurrent())
        _enqueueing = false;
    if (failure)
        std::rethrow_exception(failure);
    co_return queued;
}

// Delivers one outbox entry from start to end: marks it sending, checks the media not yet
// uploaded, sends, and removes the entry. A failure ends as a status and an error text on the
// entry, not as an exception to the caller.
QCoro::Task<void> MessageComposerController::_deliver(qint64 accountId, qint64 epoch, QString clientMessageId)
{
    const QString key = deliveryKey(accountId, clientMessageId);
    if (!isCurrent(accountId, epoch) || _inFlight.count(key))
        co_return;
    if (!_dependencies.canStartSend()) {
        // A queued entry never stays "sending" with nothing behind it: the member sees it failed and retries.
        _deliveryErrors[key] = kNotReady;
        if (const auto found = _stores.find(accountId); found != _stores.end()) {
            const std::shared_ptr<MessageComposerStore> store = found->second;
            const qv::StaleGuard alive(this);
            try {
                co_await store->setStatus(clientMessageId, OutboxStatus::failed, kNotReady);
            } catch (...) {
            }
            if (!alive.stillCurrent())
                co_return;
        }
        tell();
        co_return;
    }
    // There is no wait between the `_inFlight` check above and this insert, so two calls for the
    // same message cannot both get through.
    _inFlight.insert(key);
    const quint64 flightId = ++_flights;
    _flight = Flight{flightId, HttpCancelToken()};
    // A copy of its own, because `setAccount` may empty `_flight` while this delivery runs.
    const HttpCancelToken token = _flight->token;
    _dependencies.setSending(true);
    _deliveryErrors.erase(key);

    QPointer<MessageComposerController> self(this);
    const auto current = [self, accountId, epoch] { return self && self->isCurrent(accountId, epoch); };
    // The local shared pointer keeps the store usable for the closing steps even when the
    // controller is gone.
    std::shared_ptr<MessageComposerStore> store;
    std::optional<MessageDeliveryNotice::Token> notice;
    std::optional<OutboxMessage> retained;
    std::exception_ptr failure;
    // Resetting the notice makes later calls do nothing, so it can be called on success, on
    // failure and again on the common way out.
    const auto finishNotice = [&] {
        if (notice && self)
            self->_deliveryNotice.finish(*notice);
        notice.reset();
    };
    try {
        store = co_await _ensureStore(accountId);
        // The entry may have been discarded meanwhile; then nothing is sent and the closing steps
        // still run.
        if (const std::optional<OutboxMessage> found = store->message(clientMessageId); found && self) {
            const OutboxMessage entry = *found;
            const QvRoom room = entry.room();
            notice = _deliveryNotice.begin(room);
            store->retain(entry);
            // Set only after `retain` has returned, so that `release` at the end matches a
            // `retain` that took place.
            retained = entry;
            co_await store->setStatus(clientMessageId, OutboxStatus::sending);
            if (!self)
                throw std::runtime_error("composer gone");
            tell();

            std::vector<ComposerMedia> images;
            std::vector<ComposerMedia> attachments;
            // Each list keeps the draft's order but counts from 0: image A, file B, image C give
            // images A=0, C=1 and attachments B=0. The indexes in the options refer to these
            // lists.
            for (const ComposerMedia& media : entry.draft.media())
                (media.kind == ComposerMediaKind::image ? images : attachments).push_back(media);
            // Media with an uploaded path skip the check: a retry with two of three files uploaded
            // validates only the third.
            std::vector<ComposerMedia> toUpload;
            for (const ComposerMedia& media : entry.draft.media())
                if (!media.uploadedPath)
                    toUpload.push_back(media);
            co_await store->validateMedia(toUpload);

            QStringList imageFiles;
            QStringList attachmentFiles;
            SendMediaOptions options;
            for (int i = 0; i < int(images.size()); ++i) {
                imageFiles.append(store->mediaFile(images[i]));
                options.imageNames.append(images[i].name);
                if (images[i].spoiler)
                    options.spoilerImageIndices.insert(i);
                // Keyed by position in the image list: if C of A, B, C above is already uploaded,
                // its path goes under index 1.
                if (images[i].uploadedPath)
                    options.uploadedImages[i] = *images[i].uploadedPath;
            }
            for (int i = 0; i < int(attachments.size()); ++i) {
                attachmentFiles.append(store->mediaFile(attachments[i]));
                options.attachmentNames.append(attachments[i].name);
                if (attachments[i].uploadedPath)
                    options.uploadedAttachments[i] = *attachments[i].uploadedPath;
            }
            options.clientMessageId = clientMessageId;
            options.cancelToken = token;
            options.shouldContinue = current;
            // Lists and store are captured by value, so the callback does not depend on this
            // frame. The index is turned back into a media id through the matching list; one out
            // of range gives an empty id.
            options.onMediaUploaded = [store, clientMessageId, images, attachments](bool isImage, int index,
                                                                                     QString path) {
                const std::vector<ComposerMedia>& list = isImage ? images : attachments;
                const QString mediaId = index >= 0 && index < int(list.size()) ? list[index].id : QString();
                return store->checkpointUpload(clientMessageId, mediaId, path);
            };
            const std::optional<qint64> replyTo =
                entry.draft.reply() ? std::optional<qint64>(entry.draft.reply()->id) : std::nullopt;
            co_await _dependencies.sendMessageWithMedia(room, entry.draft.text(), attachmentFiles, imageFiles, replyTo,
                                                        std::move(options));
            finishNotice();
            // Reached only when the send did not throw, so an entry that failed stays in the
            // outbox for a retry.
            co_await store->removeOutbox(clientMessageId);
            if (current() && self->_dependencies.isOpenRoom(room)) {
                // Has its own catch because the message is already sent: a failed refresh must not
                // reach the outer handler and mark it failed.
                try {
                    co_await self->_dependencies.refreshMessages();
                } catch (...) {
                }
                // Asked again, since the member may have changed room or account during the
                // refresh.
                if (current() && self->_dependencies.isOpenRoom(room))
                    self->_dependencies.acknowledgeOwnSend(room);
            }
        }
    } catch (...) {
        // Kept for later, since C++ allows no `co_await` inside a catch block and the failed
        // status still has to be stored.
        failure = std::current_exception();
    }
    if (failure) {
        finishNotice();
        const bool stillCurrent = current();
        // The default text is for a session that has ended. In a current one, store and service
        // errors show their own message and other exceptions the general one.
        QString visible = kFailedAfterSessionChange;
        std::optional<QvApiException> apiError;
        if (stillCurrent) {
            visible = kSendFailed;
            try {
                std::rethrow_exception(failure);
            } catch (const MessageStoreException& error) {
                visible = error.message();
            } catch (const QvApiException& error) {
                visible = error.message();
                apiError = error;
            } catch (...) {
            }
        }
        if (self)
            self->_deliveryErrors[key] = visible;
        // The store is null when its opening was what failed, and the entry may be gone by now.
        if (store && store->message(clientMessageId)) {
            try {
                co_await store->setStatus(clientMessageId, OutboxStatus::failed, visible);
            } catch (...) {
            }
        }
        // Checked anew after the wait above, so an error from one session is not handled in the
        // next.
        if (apiError && current())
            self->_dependencies.handleError(*apiError);
    }
    finishNotice();
    if (retained && store) {
        try {
            co_await store->release(*retained);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    _inFlight.erase(key);
    // After an account change `_flight` may be empty or belong to a newer delivery; clearing it
    // then would switch off the sending flag of that one.
    if (_flight && _flight->id == flightId) {
        _flight.reset();
        _dependencies.setSending(false);
    }
    tell();
}

// Uses the present epoch, so an entry interrupted in an earlier session of this account can be
// sent now. Unlike `enqueueDraft`, it waits for the delivery to end.
QCoro::Task<void> MessageComposerController::retry(QString clientMessageId)
{
    if (!_account || _disposed || !_dependencies.canStartSend() ||
        _inFlight.count(deliveryKey(*_account, clientMessageId)))
        co_return;
    co_await _deliver(*_account, _epoch, clientMessageId);
}

QCoro::Task<void> MessageComposerController::discard(QString clientMessageId)
{
    if (!_account)
        co_return;
    const qint64 accountId = *_account;
    const QString key = deliveryKey(accountId, clientMessageId);
    // An entry being delivered stays; the server is never told of a discard.
    if (_inFlight.count(key))
        co_return;
    const qv::StaleGuard alive(this);
    std::shared_ptr<MessageComposerStore> store = co_await _ensureStore(accountId);
    co_await store->removeOutbox(clientMessageId);
    // The entry is already out of the store; only the error kept in memory and the signal need the
    // controller.
    if (!alive.stillCurrent())
        co_return;
    _deliveryErrors.erase(key);
    tell();
}

std::vector<OutboxMessage> MessageComposerController::outboxFor(const QvRoom& room) const
{
    std::vector<OutboxMessage> list;
    const std::shared_ptr<MessageComposerStore> store = currentStore();
    if (!store)
        return list;
    for (const OutboxMessage& entry : store->outbox()) {
        if (entry.roomType != room.type() || entry.roomId != room.id())
            continue;
        // `_account` is set here, as `currentStore` gives a store only with an account.
        const auto error = _deliveryErrors.find(deliveryKey(*_account, entry.clientMessageId));
        // An error in memory overrides the stored status, so the entry shows as failed even when
        // that status could not be written. `_deliver` erases the error when a new attempt starts.
        list.push_back(error == _deliveryErrors.end() ? entry : entry.copyWith(error->second, OutboxStatus::failed));
    }
    return list;
}

QString MessageComposerController::textFor(const QvRoom& room) const
{
    if (!_account)
        return QString();
    const QString key = composerRoomKey(room);
    // An empty text found in memory counts too: a member who clears the field gets the empty text,
    // not the draft still in the store.
    if (const auto texts = _texts.find(*_account); texts != _texts.end())
        if (const auto text = texts->second.find(key); text != texts->second.end())
            return text->second;
    const std::shared_ptr<MessageComposerStore> store = currentStore();
    return store ? store->draftFor(room).text() : QString();
}

ComposerDraft MessageComposerController::draftFor(const QvRoom& room) const
{
    const std::shared_ptr<MessageComposerStore> store = currentStore();
    const ComposerDraft draft = store ? store->draftFor(room) : ComposerDraft();
    ComposerDraft::Changes changes{.text = textFor(room)};
    if (_account) {
        if (const auto replies = _replies.find(*_account); replies != _replies.end()) {
            if (const auto reply = replies->second.find(composerRoomKey(room)); reply != replies->second.end()) {
                // A recorded reply replaces the stored one even when it is none; with nothing
                // recorded, the stored reply stands.
                changes.reply = reply->second;
                changes.replaceReply = true;
            }
        }
    }
    return draft.copyWith(changes);
}

std::optional<QString> MessageComposerController::fileFor(const ComposerMedia& media) const
{
    const std::shared_ptr<MessageComposerStore> store = currentStore();
    if (!store)
        return std::nullopt;
    return store->mediaFile(media);
}

std::optional<QString> MessageComposerController::storageError() const
{
    if (!_account)
        return std::nullopt;
    const auto error = _storageErrors.find(*_account);
    return error == _storageErrors.end() ? std::nullopt : std::optional<QString>(error->second);
}

bool MessageComposerController::saving() const
{
    if (!_account)
        return false;
    const auto pending = _pendingSaves.find(*_account);
    return pending != _pendingSaves.end() && pending->second > 0;
}

bool MessageComposerController::isReady() const
{
    // Also true after a failed opening, so a screen waiting for readiness does not wait forever
    // and can show the error.
    return currentStore() != nullptr || storageError().has_value();
}

// May be called before destruction and again by the destructor; the second call does nothing.
void MessageComposerController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    ++_epoch;
    // The flight is cancelled but kept: if the controller still lives when `_deliver` ends, that
    // call clears it and the sending flag.
    if (_flight)
        _flight->token.cancel();
    disconnect(&_deliveryNotice, nullptr, this, nullptr);
    _deliveryNotice.dispose();
}
