#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/api/native_passkey_login.h"

#include "core/fake_clock.h"
#include "image_bytes.h"
#include "models/qv_room.h"
#include "models/qv_user.h"
#include "support/await_task.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QFile>
#include <QTest>
#include <QRegularExpression>
#include <gtest/gtest.h>

using qv::Json;
using qv::test::FakeReply;
using qv::test::FakeRequest;
using qv::test::FakeServer;

namespace {

const QString filesInterrupted = QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine.");

struct FilesFailure
{
    QString message;
    std::optional<int> status;
    bool operator==(const FilesFailure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FilesFailure& failure)
{
    return out << failure.message.toStdString() << " / " << failure.status.value_or(-1);
}

template<class T>
std::optional<FilesFailure> filesFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const QvApiException& error) {
        return FilesFailure{error.message(), error.statusCode()};
    }
    return std::nullopt;
}

// The names of a multipart form's parts, in order.
QStringList partNames(const FakeRequest& request)
{
    static const QRegularExpression name(QStringLiteral("Content-Disposition: form-data; name=\"([^\"]+)\""));
    QStringList names;
    for (auto it = name.globalMatch(QString::fromUtf8(request.body)); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

class ApiFilesTest : public testing::Test
{
protected:
    ApiFilesTest() : api(ServerClient::createWith(server.baseUrl().toString(), folder.filePath("cookies"), nullptr, &clock)) {}

    QString file(const QString& name, const QByteArray& bytes) { return folder.write(name, bytes); }
    QString url(const QString& path) const { return server.url(path).toString(); }
    std::shared_ptr<AccountBinding> bound(qint64 userId = 7)
    {
        return std::make_shared<AccountBinding>(api->transport(), userId, [this] { return accountValid; });
    }
    static QvRoom room()
    {
        return QvRoom::fromJson(qv::parseJson(R"({"id":12,"name":"Général"})"), QStringLiteral("public"));
    }

    FakeServer server;
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    std::unique_ptr<ServerClient> api;
    bool accountValid = true;
};

TEST(ApiFilesRules, ProtectedMediaAndAddresses)
{
    qv::test::TempAppFolder folder;
    const auto api = ServerClient::createWith(QStringLiteral("https://chat.example/app"), folder.filePath("cookies"));
    const struct
    {
        QString path;
        bool isProtected;
    } cases[] = {
        {QStringLiteral("uploads/chat/a.png"), true},
        {QStringLiteral("uploads/server-profiles/x/y.webp"), true},
        {QStringLiteral("api/study-media.php?id=3&page=2"), true},
        {QStringLiteral("https://chat.example/app/uploads/gallery/g.jpg"), true},
        {QStringLiteral("https://chat.example:443/app/api/message-media.php?id=1"), true},
        {QStringLiteral("http://chat.example/app/uploads/chat/a.png"), false},
        {QStringLiteral("https://me@chat.example/app/uploads/chat/a.png"), false},
        {QStringLiteral("https://other.example/app/api/message-media.php"), false},
        {QStringLiteral("https://chat.example/uploads/chat/a.png"), false},
        {QStringLiteral("uploads/chat/../avatars/a.png"), false},
        {QStringLiteral("uploads/avatars/a.png"), false},
        {QStringLiteral("api/message-media.php/extra"), false},
        {QStringLiteral("file:///app/uploads/chat/a.png"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api->transport().isProtectedMedia(c.path), c.isProtected) << c.path.toStdString();
    EXPECT_EQ(api->transport().mediaUri(QStringLiteral("https://cdn.example/a.png")), QUrl(QStringLiteral("https://cdn.example/a.png")));
    EXPECT_EQ(api->transport().mediaUri(QStringLiteral("uploads/gallery/g.jpg")),
              QUrl(QStringLiteral("https://chat.example/app/uploads/gallery/g.jpg")));
}

TEST_F(ApiFilesTest, ProtectedBytesRules)
{
    const qint64 cap = 64;
    FakeReply overCap;
    overCap.chunks = {QByteArray(40, 'a'), QByteArray(25, 'b')};
    const struct
    {
        const char* name;
        FakeReply reply;
        std::optional<FilesFailure> failure;
    } cases[] = {
        {"exactly the cap", FakeReply::text(QByteArray(cap, 'a')), std::nullopt},
        {"one byte more", FakeReply::text(QByteArray(cap + 1, 'a')), FilesFailure{QStringLiteral("Image trop volumineuse."), 422}},
        {"over the cap in chunks", overCap, FilesFailure{QStringLiteral("Image trop volumineuse."), 422}},
        {"empty body", FakeReply::text(""), FilesFailure{QStringLiteral("Image vide."), 422}},
        {"no content", FakeReply::text("", 204), FilesFailure{QStringLiteral("Image indisponible."), 204}},
        {"redirect", FakeReply::text("", 302).header("Location", "/elsewhere"), FilesFailure{QStringLiteral("Image indisponible."), 302}},
        {"refused", FakeReply::json(R"({"error":"non"})", 403), FilesFailure{QStringLiteral("Image indisponible."), 403}},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        server.enqueue("/uploads/chat/a.png", c.reply);
        EXPECT_EQ(filesFailure(api->transport().featureBytes(QUrl(url("/uploads/chat/a.png")), cap)), c.failure) << c.name;
        EXPECT_EQ(server.requests().size(), 1) << c.name;  // a redirect is not followed
        EXPECT_FALSE(server.lastRequest().hasHeader("X-Quorvane-Expected-User")) << c.name;
    }

    server.enqueue("/uploads/chat/b.png", FakeReply::text("img"));
    EXPECT_EQ(awaitTask(bound(7)->featureBytes(QUrl(url("/uploads/chat/b.png")), cap)), "img");
    EXPECT_EQ(server.lastRequest().header("X-Quorvane-Expected-User"), "7");
}

TEST_F(ApiFilesTest, AuthenticatedMediaIsBoundToItsSession)
{
    EXPECT_EQ(filesFailure(api->media.authenticatedMediaBytes(url("/avatars/a.png"))),
              (FilesFailure{QStringLiteral("Média protégé invalide."), 422}));
    EXPECT_TRUE(server.requests().isEmpty());

    server.enqueue("/uploads/chat/a.png", FakeReply::text("abc"));
    EXPECT_EQ(awaitTask(api->media.authenticatedMediaBytes(QStringLiteral("uploads/chat/a.png"))), "abc");

    // A sign-out while the bytes are on their way: the next chunk stops the download.
    FakeReply slow;
    slow.chunks = {"ab", "cd"};
    slow.chunkDelayMs = 50;
    server.enqueue("/uploads/chat/a.png", slow);
    auto task = api->media.authenticatedMediaBytes(QStringLiteral("uploads/chat/a.png"));
    api->transport().invalidateSession();
    EXPECT_EQ(filesFailure(std::move(task)), (FilesFailure{filesInterrupted, std::nullopt}));

    // An account-bound client made before a sign-out sends nothing afterwards.
    auto client = bound();
    server.clearRequests();
    awaitTask(api->transport().clearLocalSession());
    EXPECT_EQ(filesFailure(client->featureBytes(QUrl(url("/uploads/chat/a.png")), 10)), (FilesFailure{filesInterrupted, std::nullopt}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiFilesTest, UploadSendsTheFormInOrderAndReadsTheStoredPath)
{
    const QString image = file(QStringLiteral("pics/photo.png"), media_test::png());
    server.enqueue("/api/upload.php", FakeReply::json(R"({"media":{"url":"uploads/chat/p.png"}})"));
    UploadOptions options;
    options.extraFields = Json::object({{"server_id", 4}});
    EXPECT_EQ(awaitTask(api->transport().upload(QStringLiteral("post_banner"), image, QStringLiteral("image"), options)),
              QStringLiteral("uploads/chat/p.png"));
    EXPECT_EQ(partNames(server.lastRequest()), (QStringList{"csrf", "kind", "server_id", "image"}));
    EXPECT_TRUE(server.lastRequest().body.contains("filename=\"photo.png\""));

    server.enqueue("/api/upload.php", FakeReply::json(R"({"media":{"url":"uploads/chat/q.png"}})"));
    options.filename = QStringLiteral("vacances.png");
    awaitTask(bound(9)->upload(QStringLiteral("chat_image"), image, QStringLiteral("image"), options));
    EXPECT_EQ(partNames(server.lastRequest()), (QStringList{"csrf", "kind", "server_id", "expected_user_id", "image"}));
    EXPECT_TRUE(server.lastRequest().body.contains("filename=\"vacances.png\""));

    const struct
    {
        FakeReply reply;
        FilesFailure failure;
    } failures[] = {
        {FakeReply::json(R"({"media":{"url":""}})"), {QStringLiteral("Le serveur n’a pas retourné le fichier."), std::nullopt}},
        {FakeReply::json(R"({"ok":true})", 201), {QStringLiteral("Le serveur n’a pas retourné le fichier."), std::nullopt}},
        {FakeReply::json(R"({"error":"Format refusé."})", 415), {QStringLiteral("Format refusé."), 415}},
        {FakeReply::text("oops", 500), {QStringLiteral("L’envoi du fichier a échoué."), 500}},
    };
    for (const auto& f : failures) {
        server.enqueue("/api/upload.php", f.reply);
        EXPECT_EQ(filesFailure(api->transport().upload(QStringLiteral("chat_image"), image, QStringLiteral("image"))), f.failure);
    }
    // Nothing listens on port 1 of the loopback interface.
    const auto unreachable =
        ServerClient::createWith(QStringLiteral("http://127.0.0.1:1/"), folder.filePath("other-cookies"), nullptr, &clock);
    EXPECT_EQ(filesFailure(unreachable->transport().upload(QStringLiteral("chat_image"), image, QStringLiteral("image"))),
              (FilesFailure{QStringLiteral("Impossible d’envoyer le fichier."), std::nullopt}));
}

TEST_F(ApiFilesTest, FeatureUploadTestsTheSizeBeforeSending)
{
    const qint64 cap = 1048576;
    const QString empty = file(QStringLiteral("empty.png"), {});
    const QString exact = file(QStringLiteral("exact.png"), QByteArray(cap, 'x'));
    const QString over = file(QStringLiteral("over.png"), QByteArray(cap + 1, 'x'));
    const FilesFailure tooLarge{QStringLiteral("Fichier trop volumineux."), 422};
    const Json fields = Json::object({{"pack_id", 3}, {"name", "chat"}});
    EXPECT_EQ(filesFailure(api->transport().featureUpload(QStringLiteral("sticker-upload.php"), empty, fields, cap)), tooLarge);
    EXPECT_EQ(filesFailure(api->transport().featureUpload(QStringLiteral("sticker-upload.php"), over, fields, cap)), tooLarge);
    EXPECT_EQ(filesFailure(api->transport().featureUpload(QStringLiteral("sticker-upload.php"), folder.filePath("missing"), fields, cap)),
              tooLarge);
    EXPECT_TRUE(server.requests().isEmpty());

    server.enqueue("/api/sticker-upload.php", FakeReply::json(R"({"sticker":{"id":1}})"));
    EXPECT_EQ(awaitTask(api->transport().featureUpload(QStringLiteral("sticker-upload.php"), exact, fields, cap)),
              qv::parseJson(R"({"sticker":{"id":1}})"));
    EXPECT_EQ(partNames(server.lastRequest()), (QStringList{"csrf", "pack_id", "name", "file"}));

    server.enqueue("/api/bug-report-media.php", FakeReply::text("not json"));
    EXPECT_EQ(filesFailure(bound(5)->featureUpload(QStringLiteral("bug-report-media.php"), exact, Json::object(), 3145728)),
              (FilesFailure{QStringLiteral("Envoi du fichier impossible."), 200}));
    EXPECT_EQ(partNames(server.lastRequest()), (QStringList{"csrf", "expected_user_id", "screenshot"}));
}

TEST_F(ApiFilesTest, GameArtworkNameAndImageChecks)
{
    const QString icon = file(QStringLiteral("icon.png"), media_test::png());
    const FilesFailure needsName{QStringLiteral("Ajoutez un nom et au moins une image."), 422};
    EXPECT_EQ(filesFailure(api->transport().gameArtworkUploadFor(QString(81, QLatin1Char('g')),
                                                                   folder.filePath("missing.png"), std::nullopt, 7, {})),
              needsName);
    EXPECT_EQ(filesFailure(api->transport().gameArtworkUploadFor(QStringLiteral("Jeu"), std::nullopt, std::nullopt, 7, {})), needsName);
    EXPECT_EQ(filesFailure(api->transport().gameArtworkUploadFor(QStringLiteral("Jeu"), std::nullopt, file("empty.png", {}), 7, {})),
              (FilesFailure{QStringLiteral("Chaque image doit faire au maximum 3 Mio."), 422}));
    EXPECT_TRUE(server.requests().isEmpty());

    server.enqueue("/api/game-artwork-upload.php", FakeReply::json(R"({"artwork":{"provider":"steam"}})"));
    const auto failure = filesFailure(bound(7)->gameArtworkUpload(QString(80, QLatin1Char('g')), icon, std::nullopt));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->message, needsName.message);
    EXPECT_EQ(partNames(server.lastRequest()), (QStringList{"csrf", "title", "expected_user_id", "icon"}));
}

TEST_F(ApiFilesTest, SendMessageWithMediaUploadsWhatIsNewThenSends)
{
    const QString a = file(QStringLiteral("a.png"), media_test::png());
    const QString b = file(QStringLiteral("b.png"), media_test::png());
    const QString doc = file(QStringLiteral("doc.pdf"), "%PDF");
    server.enqueue("/api/upload.php", FakeReply::json(R"({"media":{"url":"uploads/chat/b.png"}})"));
    server.enqueue("/api/upload.php", FakeReply::json(R"({"media":{"url":"uploads/chat/doc.pdf"}})"));
    server.enqueue("/api/index.php", FakeReply::json(R"({"message":{"id":"42"}})"));

    QStringList reported;
    SendMediaOptions options;
    options.uploadedImages = {{0, QStringLiteral("uploads/chat/a.png")}};
    options.spoilerImageIndices = {1};
    options.imageNames = {QStringLiteral("un.png"), QStringLiteral("deux.png")};
    options.clientMessageId = QStringLiteral("0b6e0f7e-2f1c-4d7e-9a55-1b2c3d4e5f60");
    options.onMediaUploaded = [&reported](bool isImage, int index, QString path) -> QCoro::Task<void> {
        reported.append(QStringLiteral("%1:%2:%3").arg(isImage).arg(index).arg(path));
        co_return;
    };
    awaitTask(api->messages.sendMessageWithMedia(room(), QStringLiteral("  bonjour  "), {doc}, {a, b}, 99, options));

    EXPECT_EQ(reported, (QStringList{"1:1:uploads/chat/b.png", "0:0:uploads/chat/doc.pdf"}));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[0].body.contains("filename=\"deux.png\""));
    EXPECT_EQ(qv::dumpJson(qv::parseJson(server.lastRequest().body)),
              R"({"action":"send_message_spoiler","type":"public","room_id":12,"body":"bonjour",)"
              R"("image_paths":["uploads/chat/a.png","uploads/chat/b.png"],"spoiler_image_paths":["uploads/chat/b.png"],)"
              R"("attachment_paths":["uploads/chat/doc.pdf"],"reply_to_message_id":99,)"
              R"("client_message_id":"0b6e0f7e-2f1c-4d7e-9a55-1b2c3d4e5f60"})");

    // Without spoilers the plain action goes out without the field; an unconfirmed id keeps the message.
    server.enqueue("/api/index.php", FakeReply::json(R"({"message_id":0})"));
    SendMediaOptions plain;
    plain.clientMessageId = QStringLiteral("id");
    EXPECT_EQ(filesFailure(api->messages.sendMessageWithMedia(room(), QStringLiteral("x"), {}, {}, std::nullopt, plain)),
              (FilesFailure{QStringLiteral("Le serveur n’a pas confirmé cet envoi. Le message est conservé pour une nouvelle tentative."),
                          std::nullopt}));
    EXPECT_EQ(qv::dumpJson(qv::parseJson(server.lastRequest().body)),
              R"({"action":"send_message","type":"public","room_id":12,"body":"x","image_paths":[],"attachment_paths":[],"client_message_id":"id"})");

    server.clearRequests();
    SendMediaOptions badSpoiler;
    badSpoiler.spoilerImageIndices = {2};
    EXPECT_EQ(filesFailure(api->messages.sendMessageWithMedia(room(), QStringLiteral("x"), {}, {a, b}, std::nullopt, badSpoiler)),
              (FilesFailure{QStringLiteral("Le masquage des images est invalide."), 422}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiFilesTest, DownloadsDropResultsOfAnotherSession)
{
    server.enqueue("/uploads/chat/r.pdf", FakeReply::text("%PDF-1.7").header("Content-Type", "application/pdf"));
    EXPECT_EQ(awaitTask(api->media.downloadMediaFile(QStringLiteral("uploads/chat/r.pdf"), QStringLiteral("r.pdf"))).bytes,
              "%PDF-1.7");

    FakeReply slow = FakeReply::text("%PDF-1.7");
    slow.delayMs = 50;
    server.enqueue("/uploads/chat/r.pdf", slow);
    auto task = api->media.downloadMediaFile(QStringLiteral("uploads/chat/r.pdf"), QStringLiteral("r.pdf"));
    api->transport().invalidateSession();
    EXPECT_EQ(filesFailure(std::move(task)), (FilesFailure{QStringLiteral("Session expirée."), 401}));

    // A protected file is never redirected.
    server.enqueue("/uploads/chat/r.pdf", FakeReply::text("", 302).header("Location", "/public/r.pdf"));
    try {
        awaitTask(api->media.downloadMediaFile(QStringLiteral("uploads/chat/r.pdf"), QStringLiteral("r.pdf")));
        ADD_FAILURE();
    } catch (const AttachmentDownloadException& error) {
        EXPECT_EQ(error.kind(), AttachmentDownloadFailure::http);
        EXPECT_EQ(error.detail(), 302);
    }
}

TEST_F(ApiFilesTest, AProtectedAttachmentWaitsThirtySecondsForItsNextChunk)
{
    FakeReply stalled;
    stalled.chunks = {"%PDF", "never"};
    stalled.chunkDelayMs = 600000;
    server.enqueue("/uploads/chat/r.pdf", stalled);
    std::optional<AttachmentDownloadFailure> failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await api->media.downloadMediaFile(QStringLiteral("uploads/chat/r.pdf"), QStringLiteral("r.pdf"));
        } catch (const AttachmentDownloadException& error) {
            failure = error.kind();
        }
    };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    QTest::qWait(300);  // the first chunk arrives over loopback
    clock.advance(29999);  // longer than the session client's own 25 s
    EXPECT_FALSE(failure);
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(failure, AttachmentDownloadFailure::timeout);
}

TEST_F(ApiFilesTest, PasskeySignInAgainstTheServer)
{
    // The fake server is on the loopback address: its own plain-http page is opened, as its address may be.
    const QString page = server.url(QStringLiteral("/passkey.html?ticket=tk")).toString();
    server.enqueue("/api/index.php", FakeReply::json(R"({"available":true})"));
    server.enqueue("/api/index.php", FakeReply::json(("{\"ticket\":\"tk\",\"url\":\"" + page + "\"}").toUtf8()));
    server.enqueue("/api/index.php", FakeReply::json(R"({"user":{"id":"7","username":"ana"},"csrf":"c1"})"));
    QList<QUrl> opened;
    NativePasskeyLogin login(
        api->transport().baseUri(),
        [this](QString name, Json fields, std::function<bool()> current) {
            return api->session.passkeyAuthAction(std::move(name), std::move(fields), std::move(current));
        },
        [&opened](QUrl url) -> QCoro::Task<bool> {
            opened.append(url);
            co_return true;
        },
        &clock);
    const Json signedIn = awaitTask(login.login([] { return true; }, true));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(page)});
    EXPECT_EQ(signedIn["user"]["username"], "ana");
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[1].body.startsWith(R"({"action":"native_passkey_login_start","nonce":")"));
    const QString nonce = qv::toQString(qv::parseJson(server.requests()[1].body)["nonce"]);
    EXPECT_TRUE(NativePasskeyLogin::isValidNonce(nonce));
}

TEST_F(ApiFilesTest, StickerImagesGoToATemporaryFile)
{
    const QString hex(48, QLatin1Char('a'));
    for (const QString& path : {QStringLiteral("uploads/stickers/") + hex.toUpper() + QStringLiteral(".png"),
                                QStringLiteral("uploads/stickers/") + hex + QStringLiteral(".jpg"),
                                QStringLiteral("uploads/stickers/") + hex + QStringLiteral(".png\n"),
                                QStringLiteral("uploads/stickers/../") + hex + QStringLiteral(".png")}) {
        EXPECT_EQ(filesFailure(api->media.downloadStickerImage(path)), (FilesFailure{QStringLiteral("Sticker invalide."), 422}));
    }
    EXPECT_TRUE(server.requests().isEmpty());

    const QString path = QStringLiteral("uploads/stickers/") + hex + QStringLiteral(".webp");
    server.enqueue(("/" + path).toUtf8(), FakeReply::text(media_test::webpVp8x()));
    const QString saved = awaitTask(MediaApi(*bound(3)).downloadStickerImage(path));
    EXPECT_TRUE(saved.endsWith(QStringLiteral("/sticker.webp")));
    EXPECT_TRUE(QFileInfo(saved).absolutePath().section(QLatin1Char('/'), -1).startsWith(QStringLiteral("quorvane-sticker-")));
    QFile written(saved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), media_test::webpVp8x());
    EXPECT_EQ(server.lastRequest().header("X-Quorvane-Expected-User"), "3");
    QDir(QFileInfo(saved).absolutePath()).removeRecursively();
}

TEST_F(ApiFilesTest, BrowserSignInAddressesAndPasskeyActions)
{
    const struct
    {
        QByteArray reply;
        bool accepted;
    } links[] = {
        {R"({"url":"https://chat.example/link/discord?state=1"})", true},
        {R"({"url":"http://chat.example/link"})", false},
        {R"({"url":"javascript:alert"})", false},
        {R"({"url":"file:///C:/Windows/system32/calc.exe"})", false},
        {R"({"url":"https://user:pw@chat.example/link"})", false},
        {R"({"url":"not an address"})", false},
        {R"({"url":7})", false},
        {R"({})", false},
    };
    for (const auto& link : links) {
        for (int login = 0; login < 2; ++login) {
            server.enqueue("/api/index.php", FakeReply::json(link.reply));
            auto task = login ? api->session.startNativeDiscordLogin(QStringLiteral("n"), 4242) : api->account.startNativeDiscordLink();
            const auto failure = filesFailure(std::move(task));
            EXPECT_EQ(!failure, link.accepted) << link.reply.data();
            if (failure) {
                EXPECT_EQ(failure->message, QStringLiteral("Le serveur n’a pas fourni de lien Discord valide."));
            }
        }
    }
    EXPECT_EQ(qv::dumpJson(qv::parseJson(server.lastRequest().body)),
              R"({"action":"native_discord_login_start","nonce":"n","callback_port":4242,"callback_platform":"windows"})");

    // The completion changes the session before it is sent; a reply without a member is refused.
    const qint64 before = api->transport().sessionGeneration();
    server.enqueue("/api/index.php", FakeReply::json(R"({"ok":true})"));
    EXPECT_EQ(filesFailure(api->session.completeNativeDiscordLogin(QStringLiteral("t"), QStringLiteral("n"), true)),
              (FilesFailure{QStringLiteral("La réponse Discord est invalide."), std::nullopt}));
    EXPECT_EQ(api->transport().sessionGeneration(), before + 1);
    server.enqueue("/api/index.php", FakeReply::json(R"({"user":{"id":4,"username":"ana"}})"));
    EXPECT_EQ(awaitTask(api->account.unlinkDiscord()).id(), 4);

    server.clearRequests();
    EXPECT_THROW(awaitTask(api->session.passkeyAuthAction(QStringLiteral("login"), Json::object(), {})), std::invalid_argument);
    EXPECT_TRUE(server.requests().isEmpty());
    server.enqueue("/api/index.php", FakeReply::json(R"({"available":true})"));
    EXPECT_EQ(awaitTask(api->session.passkeyAuthAction(QStringLiteral("passkey_status"), Json::object(), [] { return true; })),
              qv::parseJson(R"({"available":true})"));
    EXPECT_EQ(qv::dumpJson(qv::parseJson(server.lastRequest().body)), R"({"action":"passkey_status"})");
    api->session.acceptNativePasskeySession();
    EXPECT_EQ(api->transport().sessionGeneration(), before + 2);
}

}  // namespace
