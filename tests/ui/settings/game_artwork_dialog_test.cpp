// The artwork dialog's model against the stand-in server on loopback, through the signed-in controller's own
// game-activity service and its account-bound artwork client: catalogue search and its errors, the picked
// files' size limit, an upload that becomes the preview, the association kept on this PC and found again,
// deletion, automatic detection, and the frozen dialog after the account changed or without a client.
#include "standin_controller_services.h"
#include "standin_server/standin_server.h"
#include "support/await_task.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"

#include "services/api/server_client.h"
#include "core/fake_clock.h"
#include "state/app_controller.h"
#include "ui/settings/game_artwork_dialog.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace game_artwork_dialog_test {

using qv::settings::GameArtworkDialogModel;

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

QByteArray smallPng()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool settle(GameArtworkDialogModel& dialog)
{
    return QTest::qWaitFor([&] { return !dialog.busy(); }, 10000);
}

QStringList names(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows)
        out << row.toMap().value(QStringLiteral("name")).toString();
    return out;
}


TEST(GameArtworkDialog, SearchUploadAssociateDeleteAndResetAgainstTheStandin)
{
    QTemporaryDir data;
    QTemporaryDir cookies;
    QTemporaryDir files;
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();
    {
        auto first = ServerClient::createWith(base, cookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                                       QStringLiteral("correct horse 1"), QString()));
    }
    qv::test::StandinControllerServices services;
    AppController controller(ServerClient::createWith(base, cookies.path()), services.environment());
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    GameActivityService& games = controller.gameActivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return games.isStarted() && games.associationOwnerId(); }, 10000));

    std::optional<QString> nextPick;
    auto picker = [&nextPick]() -> QCoro::Task<std::optional<QString>> { co_return nextPick; };
    const GameApplication chess{0, QStringLiteral("chess.exe"), QStringLiteral("Chess"), std::nullopt, std::nullopt};
    auto dialog = std::make_unique<GameArtworkDialogModel>(&games, chess, picker);
    EXPECT_EQ(dialog->initialText(), QStringLiteral("Chess"));
    dialog->load();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_TRUE(dialog->customArtworks().isEmpty());
    EXPECT_FALSE(dialog->hasSelection());
    EXPECT_EQ(dialog->error(), QString());

    // A one-character search is refused before anything is sent; nothing is said about results.
    dialog->setQuery(QStringLiteral(" C "));
    dialog->search();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->error(), QStringLiteral("Saisissez entre 2 et 100 caractères."));
    EXPECT_FALSE(dialog->noResults());

    dialog->setQuery(QStringLiteral("Celeste"));
    dialog->search();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(names(dialog->results()), (QStringList{"Celeste", "Celeste Classic"}));
    // Typing while a search runs: its games are not shown, and no "nothing found" either.
    dialog->setQuery(QStringLiteral("zzz-nothing"));
    dialog->search();
    dialog->setQuery(QStringLiteral("zzz-nothing!"));
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(names(dialog->results()), (QStringList{"Celeste", "Celeste Classic"}));
    EXPECT_FALSE(dialog->noResults());
    dialog->search();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_TRUE(dialog->noResults());

    dialog->select(QStringLiteral("steamgriddb:1"));
    ASSERT_TRUE(settle(*dialog));
    ASSERT_TRUE(dialog->hasSelection());
    EXPECT_EQ(dialog->previewName(), QStringLiteral("Celeste"));

    // The size limit of a picked image: 3 MiB is accepted, one byte more is refused and changes nothing.
    nextPick = writeFile(files, QStringLiteral("big.png"), QByteArray(GameArtworkDialogModel::maxImageBytes + 1, 'x'));
    dialog->pickIcon();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->error(), QStringLiteral("Chaque image doit faire au maximum 3 Mio."));
    EXPECT_FALSE(dialog->iconReady());
    nextPick = writeFile(files, QStringLiteral("edge.png"), QByteArray(GameArtworkDialogModel::maxImageBytes, 'x'));
    dialog->pickBanner();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_TRUE(dialog->bannerReady());
    EXPECT_EQ(dialog->error(), QString());
    nextPick.reset();  // cancelled: the choice stays
    dialog->pickBanner();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_TRUE(dialog->bannerReady());

    // The upload becomes the preview, both buttons reset and the list is read again.
    nextPick = writeFile(files, QStringLiteral("icon.png"), smallPng());
    dialog->pickIcon();
    ASSERT_TRUE(settle(*dialog));
    dialog->setTitle(QStringLiteral("Échecs du soir"));
    dialog->upload();
    ASSERT_TRUE(settle(*dialog));
    ASSERT_EQ(dialog->error(), QString());
    EXPECT_FALSE(dialog->iconReady());
    EXPECT_FALSE(dialog->bannerReady());
    EXPECT_EQ(dialog->previewName(), QStringLiteral("Échecs du soir"));
    ASSERT_EQ(dialog->customArtworks().size(), 1);
    const QString key = dialog->customArtworks()[0].toMap().value(QStringLiteral("artworkKey")).toString();
    EXPECT_TRUE(key.startsWith(QStringLiteral("custom:")));

    QSignalSpy closed(dialog.get(), &GameArtworkDialogModel::closeRequested);
    dialog->apply(false);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(games.associationFor(QStringLiteral("chess.exe")));
    EXPECT_EQ(games.associationFor(QStringLiteral("chess.exe"))->artworkKey, key);
    EXPECT_EQ(games.associationFor(QStringLiteral("chess.exe"))->name, QStringLiteral("Échecs du soir"));
    dialog->close();

    // Opened again: the association's name in the fields and its artwork in the preview once resolved.
    dialog = std::make_unique<GameArtworkDialogModel>(&games, chess, picker);
    EXPECT_EQ(dialog->initialText(), QStringLiteral("Échecs du soir"));
    dialog->load();
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->previewName(), QStringLiteral("Échecs du soir"));

    // Deleting the artwork in the preview clears it and removes the association that used it.
    dialog->deleteArtwork(key);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->error(), QString());
    EXPECT_FALSE(dialog->hasSelection());
    EXPECT_TRUE(dialog->customArtworks().isEmpty());
    EXPECT_FALSE(games.associationFor(QStringLiteral("chess.exe")));

    // Automatic detection needs no selection.
    dialog->select(QStringLiteral("steamgriddb:7"));
    ASSERT_TRUE(settle(*dialog));
    QSignalSpy closedAgain(dialog.get(), &GameArtworkDialogModel::closeRequested);
    dialog->apply(false);
    ASSERT_TRUE(settle(*dialog));
    ASSERT_TRUE(games.associationFor(QStringLiteral("chess.exe")));
    auto resetting = std::make_unique<GameArtworkDialogModel>(&games, chess, picker);
    QSignalSpy reset(resetting.get(), &GameArtworkDialogModel::closeRequested);
    resetting->apply(true);
    ASSERT_TRUE(settle(*resetting));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(games.associationFor(QStringLiteral("chess.exe")));

    // The account leaves: the open dialog freezes with its message and stays so.
    resetting->select(QStringLiteral("steamgriddb:2"));
    ASSERT_TRUE(settle(*resetting));
    awaitTask(controller.logout());
    ASSERT_TRUE(QTest::qWaitFor([&] { return resetting->stale(); }, 10000));
    EXPECT_EQ(resetting->error(), QStringLiteral("Le compte actif a changé. Fermez cet éditeur."));
    EXPECT_FALSE(resetting->hasSelection());
    resetting->search();
    EXPECT_FALSE(resetting->busy());

    // Opened without a client for the account (nobody signed in): frozen with the service's message.
    GameArtworkDialogModel refused(&games, chess, picker);
    EXPECT_TRUE(refused.stale());
    EXPECT_EQ(refused.error(), QStringLiteral("Reconnectez-vous pour gérer les visuels."));
    refused.load();
    EXPECT_FALSE(refused.busy());
}

// The dialog drawn offscreen when the service refuses a client at opening (not started for a member): the
// service's message, and "Fermer" as the only control left.
TEST(GameArtworkDialog, ARefusedClientLeavesOnlyClose)
{
    qv::FakeClock clock;
    GameActivityService games(
        [](qint64, std::function<bool()>, std::optional<QString>, std::optional<QString>,
           std::optional<qint64>) -> QCoro::Task<QvUser> { co_return QvUser::fromJson(qv::Json{{"id", 7}}); },
        [] { return std::optional<qint64>(7); }, [] { return true; }, clock,
        []() -> QCoro::Task<QString> { co_return QString(); }, nullptr);
    auto* model = new GameArtworkDialogModel(
        &games, GameApplication{0, QStringLiteral("chess.exe"), QStringLiteral("Chess"), std::nullopt, std::nullopt});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Settings\nGameArtworkDialog { width: 560 }",
                      QUrl(QStringLiteral("qrc:/test/artwork.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> created(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto* dialog = qobject_cast<QQuickItem*>(created.get());
    QQuickWindow window;
    window.resize(1280, 720);
    dialog->setParentItem(window.contentItem());
    window.show();
    QTest::qWait(50);

    const auto item = [dialog](const char* name) { return dialog->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    EXPECT_EQ(item("game-artwork-error")->property("text").toString(),
              QStringLiteral("Reconnectez-vous pour gérer les visuels."));
    EXPECT_TRUE(item("game-artwork-close")->isEnabled());
    for (const char* control : {"game-artwork-confirm", "game-artwork-reset", "game-artwork-search", "game-artwork-query"})
        EXPECT_FALSE(item(control)->isEnabled()) << control;
    EXPECT_EQ(item("game-artwork-application")->property("text").toString(), QStringLiteral("Chess"));
    EXPECT_LE(dialog->height(), 720);
    created.reset();
    delete model;
}

// The member's own artworks stand in a layout inside the custom section's layout and are built again whenever
// one is saved or deleted. A resize right after, with the former rows freed and before any arranging pass,
// must read none of them (freed memory poisoned: such a read crashes). The dialog's model is a stand-in with
// what the dialog reads.
TEST(GameArtworkDialogView, ResizedRightAfterTheOwnArtworksChangeItReadsNoFormerRow)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([] {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Quorvane.Settings\nGameArtworkDialog { width: 560; model: QtObject {\n"
            "  signal closeRequested()\n"
            "  property bool busy: false; property bool stale: false; property string initialText: ''\n"
            "  property bool iconReady: false; property bool bannerReady: false; property var customArtworks: []\n"
            "  property var results: []; property bool noResults: false; property bool hasSelection: false\n"
            "  property string applicationName: 'Chess'; property string previewName: ''; property string previewArtwork: ''\n"
            "  property string error: ''\n"
            "  function load() {} function close() {} function mayDelete() { return true } function setTitle(t) {}\n"
            "  function setQuery(q) {} function search() {} function select(i) {} function apply() {} function upload() {}\n"
            "  function pickIcon() {} function pickBanner() {} function selectCustom(k) {} function deleteArtwork(k) {}\n"
            "} }",
            QUrl(QStringLiteral("qrc:/test/artwork-rows.qml")));
        std::unique_ptr<QObject> created(component.create());
        auto* dialog = qobject_cast<QQuickItem*>(created.get());
        ASSERT_TRUE(dialog) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(1280, 720);
        dialog->setParentItem(window.contentItem());
        window.show();
        QObject* toggle = dialog->findChild<QObject*>(QStringLiteral("game-artwork-custom-toggle"));
        ASSERT_TRUE(toggle);
        toggle->setProperty("expanded", true);
        const std::pair<const char*, int> steps[] = {
            {"[{artworkKey: 'a', name: 'Plateau'}, {artworkKey: 'b', name: ''}, {artworkKey: 'c', name: 'Tournoi'}]", 3},
            {"[{artworkKey: 'a', name: 'Plateau'}, {artworkKey: 'c', name: 'Tournoi'}]", 2},
            {"[]", 0},
            {"[{artworkKey: 'd', name: 'Échecs'}]", 1},
        };
        for (const auto& [artworks, rows] : steps) {
            SCOPED_TRACE(artworks);
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, dialog, [&] {
                QQmlExpression script(qmlContext(dialog), dialog, QStringLiteral("model.customArtworks = %1").arg(QString::fromUtf8(artworks)));
                script.evaluate();
                EXPECT_FALSE(script.hasError()) << script.error().toString().toStdString();
            }), rows);
        }
    });
}

} // namespace game_artwork_dialog_test
