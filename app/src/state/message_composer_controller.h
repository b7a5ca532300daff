#pragma once
// The composer of the signed-in account as screens use it: the text and reply typed in each room, the files
// attached to each room's draft, the outbox of queued messages and their delivery to the server, one at a
// time, with retry. It keeps one store on disk per account it has served and the notice of slow sends
// shared with the application controller's direct sends.
#include "core/clock.h"
#include "core/shared_future.h"
#include "services/api/native_api_media_types.h"
#include "services/api/qv_api_exception.h"
#include "services/composer/message_composer_store.h"
#include "state/message_delivery_notice.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// What the application controller lends the composer.
struct MessageComposerDependencies
{
    using SendMessageWithMedia =
        std::function<QCoro::Task<void>(QvRoom room, QString body, QStringList attachmentFiles, QStringList imageFiles,
                                        std::optional<qint64> replyTo, SendMediaOptions options)>;
    using OpenStore = std::function<QCoro::Task<std::shared_ptr<MessageComposerStore>>(qint64 accountId)>;

    SendMessageWithMedia sendMessageWithMedia;
    // Whether a send may start now (the application's send gate).
    std::function<bool()> canStartSend;
    std::function<void(bool)> setSending;
    std::function<QCoro::Task<void>()> refreshMessages;
    std::function<void(const QvApiException&)> handleError;
    std::function<void(const QvRoom&)> acknowledgeOwnSend;
    std::function<bool(const QvRoom&)> isOpenRoom;
    OpenStore openStore;
    qv::Clock* clock = nullptr;
};

class MessageComposerController : public QObject
{
    Q_OBJECT
public:
    static const QString storageUnavailableMessage;

    explicit MessageComposerController(MessageComposerDependencies dependencies, QObject* parent = nullptr);
    ~MessageComposerController() override;

    // Binds the composer to an account (none while nobody is signed in or a sign-out runs);
    // `forceNewSession` starts afresh even for the same account. Work of the previous binding stops.
    void setAccount(std::optional<qint64> accountId, bool forceNewSession = false);
    std::optional<qint64> account() const { return _account; }
    QCoro::Task<void> initialize();

    QCoro::Task<void> saveText(QvRoom room, QString text, std::optional<ComposerReply> reply);
    QCoro::Task<std::vector<ComposerMedia>> addMedia(QvRoom room, QStringList files, ComposerMediaKind kind,
                                                     std::optional<QString> appendText = std::nullopt);
    QCoro::Task<void> removeMedia(QvRoom room, QString mediaId);
    QCoro::Task<void> setMediaSpoiler(QvRoom room, QString mediaId, bool spoiler);
    // The queued entry, or none when nothing was queued (no account, another queuing or a send under way).
    QCoro::Task<std::optional<OutboxMessage>> enqueueDraft(QvRoom room, QString text, std::optional<ComposerReply> reply);
    QCoro::Task<void> retry(QString clientMessageId);
    QCoro::Task<void> discard(QString clientMessageId);

    std::vector<OutboxMessage> outboxFor(const QvRoom& room) const;
    ComposerDraft draftFor(const QvRoom& room) const;
    QString textFor(const QvRoom& room) const;
    std::optional<QString> fileFor(const ComposerMedia& media) const;
    std::optional<QString> storageError() const;
    bool saving() const;
    bool isReady() const;
    MessageDeliveryNotice& deliveryNotice() { return _deliveryNotice; }
    const MessageComposerDependencies& dependencies() const { return _dependencies; }
    void dispose();

signals:
    void changed();

private:
    struct Flight
    {
        quint64 id = 0;
        HttpCancelToken token;
    };
    QCoro::Task<std::shared_ptr<MessageComposerStore>> _ensureStore(qint64 accountId);
    QCoro::Task<void> _deliver(qint64 accountId, qint64 epoch, QString clientMessageId);
    bool isCurrent(qint64 accountId, qint64 epoch) const;
    std::shared_ptr<MessageComposerStore> currentStore() const;
    void tell();

    MessageComposerDependencies _dependencies;
    std::optional<qint64> _account;
    qint64 _epoch = 0;
    bool _disposed = false;
    bool _enqueueing = false;
    MessageDeliveryNotice _deliveryNotice;
    std::map<qint64, std::shared_ptr<MessageComposerStore>> _stores;
    struct Opening
    {
        quint64 id = 0;
        qv::SharedFuture<std::shared_ptr<MessageComposerStore>> future;
    };
    std::map<qint64, Opening> _openings;
    quint64 _openingCount = 0;
    std::map<qint64, std::map<QString, QString>> _texts;
    std::map<qint64, std::map<QString, std::optional<ComposerReply>>> _replies;
    std::map<QString, QString> _deliveryErrors;
    std::set<QString> _inFlight;
    std::map<qint64, QString> _storageErrors;
    std::map<qint64, int> _pendingSaves;
    std::optional<Flight> _flight;
    quint64 _flights = 0;
};
