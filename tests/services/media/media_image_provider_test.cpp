#include "services/media/media_image_provider.h"

#include "core/fake_clock.h"
#include "image_bytes.h"
#include "services/api/transport/api_transport.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::FakeReply;
using qv::test::FakeServer;

namespace {

// Encodes a plain red image in the given format. The tests compare just the dimensions, which
// survive the lossy JPEG encoding where exact pixels might not.
QByteArray encodedImage(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Outcome of one load: on success the error is empty; when no texture came back, size stays the
// invalid default QSize.
struct Loaded
{
    QSize size;
    QString error;
};

class MediaImageProviderTest : public testing::Test
{
protected:
    MediaImageProviderTest()
        : api(ApiTransport::createWith(server.baseUrl().toString(), folder.filePath("cookies"), nullptr, &clock)),
          provider(api.get(), nullptr, &clock)
    {
    }

    // The id the engine hands the provider for a source made by qvMediaImageProvider.
    static QString idOf(const QUrl& source) { return source.path().mid(1); }

    // Runs one request to its end by spinning the event loop until finished() arrives. The signal
    // is connected after the request is made, so a response that finished inside
    // requestImageResponse() would go unnoticed and the wait would time out.
    Loaded load(const QString& id)
    {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize()));
        bool finished = false;
        QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }));
        Loaded loaded{{}, response->errorString()};
        // The caller owns the texture factory, hence the unique_ptr.
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        if (texture)
            loaded.size = texture->image().size();
        return loaded;
    }

    // The order of these members matters: api is built from the server's address, the folder and
    // the clock, and provider from api. Destruction runs in reverse, so the provider goes before
    // what it points to.
    FakeServer server;
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    std::unique_ptr<ApiTransport> api;
    QvMediaImageProvider provider;
};

TEST_F(MediaImageProviderTest, SourcesCarryTheSessionOrShowThePlaceholder)
{
    const QUrl first = qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png"));
    EXPECT_EQ(first.scheme(), QStringLiteral("image"));
    EXPECT_EQ(first.host(), QStringLiteral("qvmedia"));
    EXPECT_TRUE(first.path().startsWith(QStringLiteral("/p/0/")));
    EXPECT_EQ(qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png")), first);
    // The number in the path goes from 0 to 1, so the same upload gets a new URL and an image
    // cached under the old one is not found for the next session.
    api->invalidateSession();
    const QUrl second = qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png"));
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.path().startsWith(QStringLiteral("/p/1/")));

    EXPECT_TRUE(qvMediaImageProvider(*api, QStringLiteral("https://cdn.example/a.png")).path().startsWith(QStringLiteral("/u/")));
    // Local files, network shares, resources, addresses with credentials, inline data, other
    // schemes and the provider's own scheme each give an empty URL.
    for (const QString& refused :
         {QStringLiteral("file:///C:/Users/ana/secret.png"), QStringLiteral("\\\\fileserver\\share\\a.png"),
          QStringLiteral("qrc:/icons/a.png"), QStringLiteral("https://ana:pw@cdn.example/a.png"),
          QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("ftp://cdn.example/a.png"),
          QStringLiteral("image://qvmedia/p/0/abc")}) {
        EXPECT_TRUE(qvMediaImageProvider(*api, refused).isEmpty()) << refused.toStdString();
    }
}

TEST_F(MediaImageProviderTest, LoadsProtectedAndPlainImages)
{
    server.enqueue("/uploads/chat/a.png", FakeReply::text(encodedImage(QSize(3, 2), "PNG")).header("Content-Type", "image/png"));
    const Loaded protectedImage = load(idOf(qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png"))));
    EXPECT_EQ(protectedImage.error, QString());
    EXPECT_EQ(protectedImage.size, QSize(3, 2));

    server.enqueue("/public/b.jpg", FakeReply::text(encodedImage(QSize(4, 5), "JPG")));
    const Loaded plain = load(idOf(qvMediaImageProvider(*api, server.url(QStringLiteral("/public/b.jpg")).toString())));
    EXPECT_EQ(plain.error, QString());
    EXPECT_EQ(plain.size, QSize(4, 5));
    // The plain address lies on the session's own server, yet the request goes out without
    // cookies.
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
}

TEST_F(MediaImageProviderTest, ALoadForAnEndedSessionFails)
{
    // This id holds session number 0; once the session is invalidated, load() must fail before
    // anything is sent.
    const QString id = idOf(qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png")));
    api->invalidateSession();
    EXPECT_EQ(load(id).error, QStringLiteral("Session expirée."));
    EXPECT_TRUE(server.requests().isEmpty());

    // Signed out while the image was on its way.
    FakeReply slow = FakeReply::text(media_test::png());
    // The delay leaves a gap between the request reaching the server and its reply, in which the
    // session is ended.
    slow.delayMs = 100;
    server.enqueue("/uploads/chat/a.png", slow);
    // A fresh id is needed, since the one above names the ended session and would be refused at
    // once.
    const QString current = idOf(qvMediaImageProvider(*api, QStringLiteral("uploads/chat/a.png")));
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(current, QSize()));
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    // Waits until the request has arrived. Ending the session sooner could repeat the case above
    // instead of interrupting a download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    api->invalidateSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }));
    EXPECT_EQ(response->errorString(), QStringLiteral("Session expirée."));
}

TEST_F(MediaImageProviderTest, RemoteImagesComeOverHttpsOrFromTheServersOwnOrigin)
{
    // The server itself runs on 127.0.0.1 here: its own origin is allowed, plain http or not.
    EXPECT_FALSE(qvMediaImageProvider(*api, server.url(QStringLiteral("/public/b.jpg")).toString()).isEmpty());
    EXPECT_FALSE(qvMediaImageProvider(*api, QStringLiteral("https://cdn.example/a.png")).isEmpty());
    EXPECT_FALSE(qvMediaImageProvider(*api, QStringLiteral("https://8.8.8.8/a.png")).isEmpty());
    // Same host, different port, hence another origin. Port 9 is used unless the server itself has
    // it, then 10.
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1/a.png").arg(server.port() == 9 ? 10 : 9);
    const QString refused[] = {
        QStringLiteral("http://cdn.example/a.png"),         QStringLiteral("https://localhost/a.png"),
        QStringLiteral("https://127.0.0.1/a.png"),          otherPort,
        QStringLiteral("https://192.168.1.1/router.png"),   QStringLiteral("https://10.0.0.8/a.png"),
        QStringLiteral("https://169.254.169.254/latest"),   QStringLiteral("https://[::1]/a.png"),
        QStringLiteral("https://[fe80::1]/a.png"),          QStringLiteral("https://[fd00::5]/a.png"),
        QStringLiteral("https://2130706433/a.png"),         QStringLiteral("https://[::ffff:10.0.0.1]/a.png"),
    };
    // Encodes an address the way ids carry it, so an id can be built without going through
    // qvMediaImageProvider().
    auto b64 = [](const QString& text) {
        return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(qvMediaImageProvider(*api, address).isEmpty());
        // An id made by anybody else is held to the same rule when it is loaded.
        EXPECT_EQ(load(QStringLiteral("u/") + b64(address)).error, QStringLiteral("Le lien de téléchargement est invalide."));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MediaImageProviderTest, RefusesIdsItDidNotMake)
{
    auto b64 = [](const char* text) {
        return QString::fromLatin1(QByteArray(text).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // The first three decode to addresses that are not allowed; the others are malformed: a
    // session that is no number, text that is no base64url, and an id without a known prefix.
    for (const QString& id : {QStringLiteral("u/") + b64("file:///etc/passwd"), QStringLiteral("u/") + b64("qrc:/a.png"),
                              QStringLiteral("u/") + b64("http://me:pw@127.0.0.1/a.png"), QStringLiteral("p/x/") + b64("a"),
                              QStringLiteral("u/%%%"), QStringLiteral("anything")}) {
        EXPECT_EQ(load(id).error, QStringLiteral("Le lien de téléchargement est invalide.")) << id.toStdString();
    }
    // A protected id for a path that is not protected media is refused by the client.
    EXPECT_EQ(load(QStringLiteral("p/0/") + b64("avatars/a.png")).error, QStringLiteral("Média protégé invalide."));
    // None of these ids reached the server. The one beginning with p/0/ names the current session,
    // so it gets past the session check and fails on its path, with a different message.
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
