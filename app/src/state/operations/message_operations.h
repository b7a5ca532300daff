#pragma once
// The open room's messages: each action is followed by a refresh of its messages; direct sends (a GIF, a
// voice note or files) share the composer's send gate and delivery notice; drafts are the composer's.
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "services/composer/composer_records.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

namespace qv {

class MessageOperations
{
public:
    explicit MessageOperations(AppController& app) : _app(app) {}

    QCoro::Task<void> updateMessage(qint64 messageId, QString body);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> reactToMessage(qint64 messageId, QString emoji);
    QCoro::Task<void> togglePin(qint64 messageId, bool pinned);
    QCoro::Task<void> toggleSavedMessage(QvMessage message);
    QCoro::Task<void> votePoll(qint64 pollId, qint64 optionId);
    // Answers whether the poll went out (false without an open room).
    QCoro::Task<bool> createPoll(QString question, QStringList options);

    // Each answers whether something went out: false without an open room or while another send is under
    // way, so that the caller keeps what it wanted to send.
    QCoro::Task<bool> sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo);
    QCoro::Task<bool> sendGiphyGif(QString gifId);

    QCoro::Task<void> setTyping(bool typing);
    QCoro::Task<void> saveDraft(QvRoom room, QString text, std::optional<ComposerReply> reply);
    QString draftFor(const QvRoom& room);

private:
    QCoro::Task<void> thenRefresh(QCoro::Task<void> call);
    // A send of the open room outside the outbox, under the send gate and the delivery notice; the open room's
    // messages are refreshed and the send acknowledged only while the member stays in the room that sent.
    QCoro::Task<bool> sendDirect(std::function<QCoro::Task<void>(QvRoom)> send);

    AppController& _app;
};

} // namespace qv
