// The icon choice against the host's icon channel over the in-memory engine: the stored choice applied at
// start, selections written to "selection.json", unknown keys, unconfirmed switches and a missing host.
#include "services/desktop/app_icon_service.h"
#include "services/native_channels/native_channel_error.h"

#include "desktop_channels.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace engine = quorvane::engine;

namespace {

// Answers true to each request and only notes the resource number, so a test can tell which icons
// were asked for, in order, and also that none was asked for.
class Icons final : public quorvane::host::AppIconTarget {
public:
    bool applyIcon(int resource) override
    {
        applied.push_back(resource);
        return true;
    }
    std::vector<int> applied;
};

class AppIcons : public testing::Test {
protected:
    // Both ends of the conversation share one engine: the service sends through the application
    // messenger, and the host side answers through a plugin registrar's messenger. The channel
    // needs that registrar, so it comes after it, and a default handler is in place before a test
    // begins.
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        channel = std::make_unique<engine::MethodChannel>(host->messenger(), "quorvane/app_icon");
        serve();
    }
    // Goes in the reverse order of creation. The service was handed a raw pointer to the
    // application messenger, so it must go first, and the engine that all of them were made from
    // goes last.
    void TearDown() override
    {
        service.reset();
        channel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    // Replaces the channel's handler, so a test may call it again midway to change how the host
    // behaves. With confirmAs set, "set" is answered with that key whatever was asked, and neither
    // icons nor current is touched; other methods still get the normal answer. The lambda copies
    // confirmAs because calls arrive after this function has returned.
    void serve(std::optional<std::string> confirmAs = {})
    {
        channel->setMethodCallHandler([this, confirmAs](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
            if (confirmAs && call.method == "set") {
                r->success(engine::EncodableValue(*confirmAs));
                return;
            }
            quorvane::host::answerAppIconCall(icons, current, call, *r);
        });
    }
    // Can be called repeatedly: each service starts without loaded state but shares the folder,
    // the engine and the host's current icon with the one before. The folder path is copied into
    // the lambda, which then needs nothing from this function's locals.
    void make()
    {
        AppIconService::Environment environment;
        environment.messenger = application.get();
        const QString folder = support.path();
        environment.supportFolder = [folder]() -> QCoro::Task<QString> { co_return folder; };
        service = std::make_unique<AppIconService>(std::move(environment));
    }
    // A failed assertion here leaves only this helper, and the calling test carries on. The file
    // is closed when the helper returns, so the content is on disk before a service reads it.
    void store(const QByteArray& content)
    {
        QDir().mkpath(support.path() + "/appearance-icons");
        QFile file(support.path() + "/appearance-icons/selection.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file and an empty one both come back as empty bytes.
    QByteArray stored()
    {
        QFile file(support.path() + "/appearance-icons/selection.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs the operation over the in-memory engine; its error text, empty on success.
    std::string run(QCoro::Task<void> task)
    {
        // Stays unset until the operation ends, which keeps "not finished" apart from the empty
        // text that means success.
        std::optional<std::string> outcome;
        // Refers to the task and the outcome by reference, so the operation has to end before
        // run() returns.
        auto wrapper = [&]() -> QCoro::Task<void> {
            try {
                co_await task;
                outcome = "";
            } catch (const std::exception& error) {
                outcome = error.what();
            }
        };
        wrapper();
        // The number of rounds is bounded, so an operation that never gets its answer fails the
        // check below and returns "pending" instead of hanging the test.
        for (int i = 0; i < 20 && !outcome; ++i)
            QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(outcome);
        return outcome.value_or("pending");
    }

    QTemporaryDir support;
    Icons icons;
    // The host's own idea of the icon in use. It outlives a service made anew within a test, and a
    // normal "set" changes it.
    int current = quorvane::host::defaultAppIcon;
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> channel;
    std::unique_ptr<AppIconService> service;
};

} // namespace

TEST_F(AppIcons, StoredChoiceIsAppliedAtStartUnlessItIsTheDefault)
{
    struct Case {
        QByteArray file;
        QString key;
        std::vector<int> applied;
    };
    // Only the row with a valid key other than the default reaches the host, as resource 102.
    // "Ocean" shows that keys are case-sensitive. The last row is valid JSON padded with blanks to
    // 1025 bytes, so its length alone makes it fall back to "midnight".
    const std::vector<Case> cases = {
        {{}, "midnight", {}},
        {R"({"version":1,"key":"midnight"})", "midnight", {}},
        {R"({"version":7,"key":"ocean"})", "ocean", {102}},  // the version is not checked
        {R"({"version":1,"key":"Ocean"})", "midnight", {}},
        {"not json", "midnight", {}},
        {QByteArray(R"({"version":1,"key":"ocean"})").leftJustified(1025, ' '), "midnight", {}},
    };
    for (const Case& c : cases) {
        // The record and the file are reset for each row, but the host's current icon is not: the
        // rows after "ocean" still expect no request for the default.
        icons.applied.clear();
        QFile::remove(support.path() + "/appearance-icons/selection.json");
        if (!c.file.isEmpty())
            store(c.file);
        make();
        EXPECT_EQ(run(service->initialize()), "");
        EXPECT_TRUE(service->loaded());
        EXPECT_TRUE(service->supported());
        EXPECT_EQ(service->currentKey(), c.key) << c.file.constData();
        EXPECT_EQ(icons.applied, c.applied) << c.file.constData();
    }
}

TEST_F(AppIcons, SelectionSwitchesTheHostAndIsWritten)
{
    make();
    // No initialize() comes first: a selection works on a service that has loaded nothing yet.
    EXPECT_EQ(run(service->select("carbon")), "");
    EXPECT_EQ(current, 124);
    EXPECT_EQ(service->currentKey(), "carbon");
    EXPECT_EQ(stored(), R"({"version":1,"key":"carbon"})");

    // An unknown key fails with an error and leaves the earlier selection in force.
    EXPECT_EQ(run(service->select("plaid")), "Le changement d’icône n’est pas disponible sur cet appareil.");
    EXPECT_EQ(service->currentKey(), "carbon");

    serve("ocean");  // the host confirms another icon
    EXPECT_EQ(run(service->select("gold")), "Le changement d’icône n’a pas été confirmé.");
    // After a mismatch the service no longer claims to know the icon, so the key is empty rather
    // than "carbon" or "gold". The file keeps the last confirmed choice.
    EXPECT_EQ(service->currentKey(), std::nullopt);
    EXPECT_EQ(service->errorText(), "Le changement d’icône n’a pas pu être confirmé. Réessayez.");
    EXPECT_EQ(stored(), R"({"version":1,"key":"carbon"})");
}

TEST_F(AppIcons, WithoutTheHostTheServiceIsUnsupportedAndCanRetry)
{
    // With no handler the call fails, yet initialize() itself does not throw; the failure shows in
    // supported() and errorText().
    channel->setMethodCallHandler({});
    make();
    EXPECT_EQ(run(service->initialize()), "");
    EXPECT_FALSE(service->supported());
    EXPECT_EQ(service->errorText(), "La vérification de l’icône n’a pas répondu. Vous pouvez réessayer.");
    serve();
    // The same service object is asked again, and a successful answer also clears the earlier
    // error text.
    EXPECT_EQ(run(service->initialize(true)), "");
    EXPECT_TRUE(service->supported());
    EXPECT_EQ(service->errorText(), std::nullopt);
}

// Every icon style ships as an .ico of seven 32-bit images, 16 to 256 pixels, that the system can read.
TEST(AppIconAssets, EveryKeyHasItsSevenImages)
{
    const QDir assets(QStringLiteral(QUORVANE_APP_ICON_ASSETS));
    // Equal counts, together with the lookup of each key below, rule out a leftover .ico that
    // belongs to no key.
    EXPECT_EQ(assets.entryList({QStringLiteral("*.ico")}, QDir::Files).size(),
              qsizetype(AppIconService::iconLabels().size()));
    for (const auto& [key, label] : AppIconService::iconLabels()) {
        QImageReader reader(assets.filePath(key + QStringLiteral(".ico")), "ico");
        ASSERT_TRUE(reader.canRead()) << key.toStdString();
        std::vector<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << key.toStdString() << " " << i;
            EXPECT_EQ(image.width(), image.height());
            EXPECT_TRUE(image.hasAlphaChannel());
            // Transparent corners, an opaque centre.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
            sizes.push_back(image.width());
        }
        // The order of the images inside the file does not matter, only that each size occurs
        // exactly once.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256})) << key.toStdString();
    }
}
