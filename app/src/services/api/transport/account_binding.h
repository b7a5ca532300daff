#pragma once
// The transport bound to one member: every action carries "expected_user_id", every file carries the id,
// and everything stops once the caller's predicate stops answering true or the session generation has
// moved since the binding was made. A decorator: it holds the root transport and adds only that.
#include "services/api/transport/api_channel.h"

#include <QPointer>

#include <functional>

class AccountBinding : public ApiChannel
{
public:
    // Bound to `userId` while `stillValid` answers true and `root`'s session generation has not moved.
    AccountBinding(ApiTransport& root, qint64 userId, std::function<bool()> stillValid);

    qint64 expectedUserId() const { return _expectedUserId; }
    // True while the binding holds (the root alive, same session, the caller's predicate true).
    bool stillBound() const { return _continuation(); }

    // The root transport; a binding whose root is gone fails as an interrupted send.
    ApiTransport& transport() override;
    QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object(),
                                 ActionOptions options = {}) override;
    QCoro::Task<QString> upload(QString kind, QString filePath, QString fileField, UploadOptions options = {}) override;
    QCoro::Task<qv::Json> featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                        std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                       std::optional<QString> bannerPath,
                                                       std::function<bool()> shouldContinue = {}) override;
    QCoro::Task<QByteArray> featureBytes(QUrl address, qint64 sizeCap,
                                         std::function<bool()> shouldContinue = {}) override;

private:
    QPointer<ApiTransport> _root;
    qint64 _expectedUserId;
    std::function<bool()> _continuation;
};
