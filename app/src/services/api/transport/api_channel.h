#pragma once
// What a feature unit sends through: the root transport itself, or the account binding over it. Units
// hold one by reference and never see which it is.
#include "core/json.h"
#include "core/json_document.h"
#include "services/api/native_api_media_types.h"
#include "services/http/http_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ApiTransport;
class GameActivityArtwork;

// A large reply's body known again without reading it: its digest (two 64-bit hashes and the length) and the
// tree read from it (without the lists read straight from the fast reader's document).
struct ReplyMemo
{
    QByteArray digest;
    qv::Json reply;
};
// What the transport tells of a large reply's body: its digest, and whether it was the body of `lastReply`.
struct ReplyReading
{
    QByteArray digest;
    bool sameAsLast = false;
};

// How one action is sent (see ApiTransport::send).
struct ActionOptions
{
    bool retried = false;          // already re-sent once after a 419
    bool kestriveRetried = false;  // already re-sent once with a confirmation token
    std::optional<HttpCancelToken> cancelToken;
    std::function<bool()> shouldContinue;  // asked before sending and after every wait
    // For a large reply of the long lists (rooms, messages): reads its records straight from the fast reader's
    // document on the worker that parses it, and answers whether it did (a DocNotExact it throws means no). When
    // it did, the reply's tree comes without the root members named in `documentLists`.
    std::function<bool(const qv::DocValue& reply)> readDocument;
    std::vector<std::string> documentLists;
    // For a large reply asked for again and again (the open room's whole list): what the last one left. With
    // `reading` set, the body is digested as it arrives and `reading` learns its digest; a successful reply with the
    // last one's body is neither copied out nor read: the action answers the tree read then, `readDocument` is not
    // called, and `reading` says it was the same.
    std::shared_ptr<const ReplyMemo> lastReply;
    std::shared_ptr<ReplyReading> reading;
    // When set, a refusal for want of a session (401 or 419) that would be thrown is told here (its status) and
    // the action answers an empty object instead: "me" expects that refusal at a start whose saved session the
    // server no longer knows, where unwinding an exception read the unwinder's tables for nothing.
    std::shared_ptr<int> sessionRefusal;
};

class ApiChannel
{
public:
    virtual ~ApiChannel() = default;

    // The root transport: base address, session generation, capability flags.
    virtual ApiTransport& transport() = 0;

    // Sends one action (one POST of a JSON object naming it) and answers the reply's object.
    virtual QCoro::Task<qv::Json> action(QString name, qv::Json fields = qv::Json::object(),
                                         ActionOptions options = {}) = 0;
    // Uploads one file to "api/upload.php"; answers the stored media path.
    virtual QCoro::Task<QString> upload(QString kind, QString filePath, QString fileField,
                                        UploadOptions options = {}) = 0;
    // Uploads one file to "api/<endpoint>" after testing its size (1 byte to `sizeCap`).
    virtual QCoro::Task<qv::Json> featureUpload(QString endpoint, QString filePath, qv::Json fields, qint64 sizeCap,
                                                std::function<bool()> shouldContinue = {}) = 0;
    // Uploads a game's artwork (a name and an icon and/or a banner of at most 3 MiB each).
    virtual QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString title, std::optional<QString> iconPath,
                                                               std::optional<QString> bannerPath,
                                                               std::function<bool()> shouldContinue = {}) = 0;
    // Streams a protected file (session cookie, no redirect, status 200 only), at most `sizeCap` bytes.
    virtual QCoro::Task<QByteArray> featureBytes(QUrl address, qint64 sizeCap,
                                                 std::function<bool()> shouldContinue = {}) = 0;
};
