/*
 * Carries out the message actions of the open room and brings its messages up to date. Edits,
 * reactions, pins, saves, votes and polls hand their call to thenRefresh, which reports a server
 * error or refreshes. Media and GIF sends wrap their call in a function of the room and pass it to
 * sendDirect, which holds the composer's send gate until the refresh is over. Typing signals need
 * no refresh, and drafts go straight to the composer.
 */
#include "state/operations/message_operations.h"

#include "services/api/server_client.h"
#include "state/operations/operation_support.h"

#include <exception>

namespace qv {

// The guard is taken before the call is awaited, so a session that ended meanwhile triggers no
// refresh. A failed call leaves as an exception, which skips the refresh and reaches the caller.
QCoro::Task<void> MessageOperations::thenRefresh(QCoro::Task<void> call)
{
    const StaleGuard current = _app.currentGuard();
    co_await reportedVoid(_app, std::move(call));
    if (current.stillCurrent())
        co_await _app.refreshMessages();
}

QCoro::Task<void> MessageOperations::updateMessage(qint64 messageId, QString body)
{
    co_await thenRefresh(_app.server().messages.updateMessage(messageId, body));
}

QCoro::Task<void> MessageOperations::deleteMessage(qint64 messageId)
{
    co_await thenRefresh(_app.server().messages.deleteMessage(messageId));
}

QCoro::Task<void> MessageOperations::reactToMessage(qint64 messageId, QString emoji)
{
    co_await thenRefresh(_app.server().messages.toggleReaction(messageId, emoji));
}

QCoro::Task<void> MessageOperations::togglePin(qint64 messageId, bool pinned)
{
    co_await thenRefresh(_app.server().messages.togglePin(messageId, pinned));
}

QCoro::Task<void> MessageOperations::toggleSavedMessage(QvMessage message)
{
    // The state sent is the inverse of the given record: savedByMe() true sends false. The outcome
    // therefore depends on how recent that record is.
    co_await thenRefresh(_app.server().messages.toggleSavedMessage(message.id(), !message.savedByMe()));
}

QCoro::Task<void> MessageOperations::votePoll(qint64 pollId, qint64 optionId)
{
    co_await thenRefresh(_app.server().messages.votePoll(pollId, optionId));
}

QCoro::Task<bool> MessageOperations::createPoll(QString question, QStringList options)
{
    if (!_app.session() || !_app.currentRoom())
        co_return false;
    const QvRoom room = *_app.currentRoom();
    co_await thenRefresh(_app.server().messages.createPoll(room, question, options));
    co_return true;
}

QCoro::Task<bool> MessageOperations::sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo)
{
    if (files.isEmpty())
        co_return false;
    // A voice note or a file: the given files go as attachments of a message without text.
    MessagesApi* messages = &_app.server().messages;
    // The lambda is not a coroutine: it only returns the API's task. sendDirect keeps the
    // function, and with it the captured files, in its own frame until that task has ended.
    std::function<QCoro::Task<void>(QvRoom)> send = [messages, files, replyTo](QvRoom room) {
        return messages->sendMessageWithMedia(std::move(room), QString(), files, QStringList(), replyTo,
                                              SendMediaOptions());
    };
    co_return co_await sendDirect(std::move(send));
}

QCoro::Task<bool> MessageOperations::sendGiphyGif(QString gifId)
{
    MessagesApi* messages = &_app.server().messages;
    std::function<QCoro::Task<void>(QvRoom)> send = [messages, gifId](QvRoom room) {
        return messages->sendGiphyGif(std::move(room), gifId);
    };
    co_return co_await sendDirect(std::move(send));
}

QCoro::Task<bool> MessageOperations::sendDirect(std::function<QCoro::Task<void>(QvRoom)> send)
{
    // The send gate is the composer's: one send of the open room at a time, whoever started it.
    MessageComposerController& composer = _app.composer();
    const MessageComposerDependencies& gate = composer.dependencies();
    // Nothing suspends between this test and setSending(true), so on one thread a second send
    // cannot slip in between.
    if (!_app.currentRoom() || !gate.canStartSend())
        co_return false;
    // Built on the controller rather than taken from currentGuard(), because the gate must be
    // released even when the session changed during the send.
    const StaleGuard alive(&_app);
    const QvRoom room = *_app.currentRoom();
    const std::optional<QString> scope = _app.activeMessageScope();
    gate.setSending(true);
    MessageDeliveryNotice& notice = composer.deliveryNotice();
    const MessageDeliveryNotice::Token token = notice.begin(room);
    // Holds the error while the gate is released below, then it is thrown on unchanged.
    std::exception_ptr failure;
    try {
        try {
            co_await send(room);
        } catch (...) {
            // This inner block ends the notice for a failed send only. A failing refresh comes
            // after the notice was finished, so it goes to the outer handlers and the token is not
            // finished twice.
            if (alive.stillCurrent())
                notice.finish(token);
            throw;
        }
        if (alive.stillCurrent()) {
            notice.finish(token);
            if (_app.activeMessageScope() == scope) {
                co_await _app.refreshMessages();
                // The refresh suspends as well, so the scope is compared again before the
                // acknowledgement.
                if (alive.stillCurrent() && _app.activeMessageScope() == scope)
                    gate.acknowledgeOwnSend(room);
            }
        }
    } catch (const QvApiException& error) {
        if (alive.stillCurrent())
            _app._handleError(error);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.stillCurrent())
        gate.setSending(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<void> MessageOperations::setTyping(bool typing)
{
    if (!_app.session() || !_app.currentRoom())
        co_return;
    const StaleGuard alive(&_app);
    const QvRoom room = *_app.currentRoom();
    try {
        co_await _app.server().rooms.setTyping(room, typing);
    } catch (const QvApiException& error) {
        // The error ends here once handled: a typing signal that fails throws no QvApiException at
        // its caller.
        if (alive.stillCurrent())
            _app._handleError(error);
    }
}

QCoro::Task<void> MessageOperations::saveDraft(QvRoom room, QString text, std::optional<ComposerReply> reply)
{
    return _app.composer().saveText(std::move(room), std::move(text), std::move(reply));
}

QString MessageOperations::draftFor(const QvRoom& room)
{
    return _app.composer().textFor(room);
}

} // namespace qv
