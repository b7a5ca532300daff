/*
 * Forwards calls to the root transport after adding the bound member's id and a predicate that
 * ends the work once the binding no longer holds. Each forwarded call first copies the weak
 * pointer to the root and fails as interrupted when the root is gone. It then joins the binding's
 * predicate with the caller's own and hands both id and predicate to the root, which asks the
 * predicate before sending and after its waits.
 */
#include "services/api/transport/account_binding.h"

#include "models/game_activity_artwork.h"
#include "services/api/transport/api_transport.h"

namespace {

// Chains the caller's predicate after another; both must answer true.
std::function<bool()> both(std::function<bool()> first, std::function<bool()> second)
{
    // With no second predicate the first is returned as it is; an empty first counts as true. The
    // first is asked before the second, so a broken binding answers false without calling the
    // caller's predicate.
    if (!second)
        return first;
    return [first = std::move(first), second = std::move(second)] { return (!first || first()) && second(); };
}

}  // namespace

AccountBinding::AccountBinding(ApiTransport& root, qint64 userId, std::function<bool()> stillValid)
    : _root(&root), _expectedUserId(userId)
{
    // The session generation is taken here, at construction, so a later login or logout breaks the
    // binding for good. An empty stillValid answers false, unlike an empty predicate passed to a
    // single call, which adds no condition.
    _continuation = [sameSession = root.sameSession(), stillValid = std::move(stillValid)] {
        if (!stillValid || !stillValid())
            return false;
        return sameSession();
    };
}

ApiTransport& AccountBinding::transport()
{
    if (!_root)
        throw QvApiException(ApiTransport::interruptedMessage);
    return *_root;
}

QCoro::Task<qv::Json> AccountBinding::action(QString name, qv::Json fields, ActionOptions options)
{
    const QPointer<ApiTransport> root = _root;
    if (!root)
        throw QvApiException(ApiTransport::interruptedMessage);
    // Written over any value the caller put under this key, so the bound id is the one sent.
    fields["expected_user_id"] = _expectedUserId;
    options.shouldContinue = both(_continuation, std::move(options.shouldContinue));
    // Straight to `send`: a bound client never changes the session.
    co_return co_await root->send(std::move(name), std::move(fields), std::move(options));
}

QCoro::Task<QString> AccountBinding::upload(QString kind, QString filePath, QString fileField, UploadOptions options)
{
    const QPointer<ApiTransport> root = _root;
    if (!root)
        throw QvApiException(ApiTransport::interruptedMessage);
    options.extraFields["expected_user_id"] = _expectedUserId;
    options.shouldContinue = both(_continuation, std::move(options.shouldContinue));
    co_return co_await root->upload(std::move(kind), std::move(filePath), std::move(fileField), std::move(options));
}

QCoro::Task<qv::Json> AccountBinding::featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                    std::function<bool()> shouldContinue)
{
    const QPointer<ApiTransport> root = _root;
    if (!root)
        throw QvApiException(ApiTransport::interruptedMessage);
    fields["expected_user_id"] = _expectedUserId;
    co_return co_await root->featureUpload(std::move(endpoint), std::move(filePath), std::move(fields), sizeCap,
                                           both(_continuation, std::move(shouldContinue)));
}

QCoro::Task<GameActivityArtwork> AccountBinding::gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                                   std::optional<QString> bannerPath,
                                                                   std::function<bool()> shouldContinue)
{
    const QPointer<ApiTransport> root = _root;
    if (!root)
        throw QvApiException(ApiTransport::interruptedMessage);
    // The root builds this form itself, so the id travels as an argument and becomes a form field
    // there.
    co_return co_await root->gameArtworkUploadFor(std::move(title), std::move(iconPath), std::move(bannerPath),
                                                  _expectedUserId, both(_continuation, std::move(shouldContinue)));
}

QCoro::Task<QByteArray> AccountBinding::featureBytes(QUrl address, qint64 sizeCap, std::function<bool()> shouldContinue)
{
    const QPointer<ApiTransport> root = _root;
    if (!root)
        throw QvApiException(ApiTransport::interruptedMessage);
    // A download has no fields: the root sends this id as a request header.
    co_return co_await root->featureBytesFor(std::move(address), sizeCap, _expectedUserId,
                                             both(_continuation, std::move(shouldContinue)));
}
