// The game activity panel's model over the real service: the merged list of associated, hidden and running
// applications, the filter, the status notice, and one change at a time.
#include "ui/settings/game_activity_settings.h"
#include "services/game_activity/game_activity_icon_loader.h"

#include "core/fake_clock.h"
#include "services/game_activity/game_activity_service.h"
#include "support/await_task.h"
#include "support/scripted_game_channel.h"
#include "support/temp_app_folder.h"

#include <gtest/gtest.h>

namespace game_activity_settings_test {

using qv::settings::GameActivitySettingsModel;
using App = ScriptedGameChannel;

class GameActivityPanel : public ::testing::Test
{
protected:
    GameActivityPanel()
        : service(
              [this](qint64, std::function<bool()>, std::optional<QString>, std::optional<QString>,
                     std::optional<qint64>) -> QCoro::Task<QvUser> {
                  ++published;
                  co_return QvUser::fromJson(qv::Json{{"id", 7}, {"username", "alice"}});
              },
              [] { return std::optional<qint64>(7); }, [] { return true; }, clock,
              [this]() -> QCoro::Task<QString> { co_return folder.path(); }, &channel),
          model(&service, [this] { return invisible; })
    {
    }

    std::map<QString, QString> subtitles() const
    {
        std::map<QString, QString> out;
        for (const QVariant& row : model.rows())
            out[row.toMap().value("executable").toString()] = row.toMap().value("subtitle").toString();
        return out;
    }

    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    ScriptedGameChannel channel;
    bool invisible = false;
    int published = 0;
    GameActivityService service;
    GameActivitySettingsModel model;
};

TEST_F(GameActivityPanel, AssociatedHiddenAndRunningApplicationsAreListedOnce)
{
    awaitTask(service.restoreAndStart());
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.notice().value("text").toString(),
              QStringLiteral("Partage désactivé. Vous pouvez préparer vos exclusions sans afficher votre activité."));
    folder.write(QStringLiteral("game-activity.json"),
                 R"({"hiddenApplications":[{"executable":"game.exe","name":"Jeu"}],"associationOwnerId":7,)"
                 R"("artworkAssociations":{"old.exe":{"artwork_key":"steamgriddb:5","name":"Ancien"}}})");
    awaitTask(service.restoreAndStart());
    channel.reply = App::snapshotOf(1, {App::app(1, "Game.exe", "Jeu"), App::app(2, "tool.exe", "Outil")});
    model.discover();
    const std::map<QString, QString> expected = {{"game.exe", "game.exe · Masquée · Ouverte"},
                                                 {"old.exe", "old.exe · Autorisée"},
                                                 {"tool.exe", "tool.exe · Autorisée · Ouverte"}};
    EXPECT_EQ(subtitles(), expected);
    // Allowed before hidden; the association's name is the row's title and offers to change the artwork.
    const QVariantList rows = model.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap().value("title").toString(), QStringLiteral("Ancien"));
    EXPECT_EQ(rows[0].toMap().value("editText").toString(), QStringLiteral("Modifier les visuels"));
    EXPECT_EQ(rows[2].toMap().value("executable").toString(), QStringLiteral("game.exe"));
    EXPECT_EQ(rows[2].toMap().value("editText").toString(), QStringLiteral("Associer un jeu"));

    model.setFilter(QStringLiteral("  TOOL.EXE "));  // the executable matches, not the name
    ASSERT_EQ(model.rows().size(), 1);
    model.setFilter(QStringLiteral("   "));
    EXPECT_EQ(model.rows().size(), 3);
    EXPECT_TRUE(published == 0);  // discovering with sharing off publishes nothing
}

TEST_F(GameActivityPanel, OneChangeAtATimeAndItsFailureIsSaid)
{
    folder.write(QStringLiteral("game-activity.json"), R"({"enabled":true})");
    channel.reply = App::snapshotOf(1, {App::app(1, "chess.exe", "Chess")});
    channel.icons[QStringLiteral("chess.exe")] = QByteArray("\x89PNG", 4);
    awaitTask(service.restoreAndStart());
    EXPECT_EQ(model.card().value("name").toString(), QStringLiteral("Chess"));
    EXPECT_EQ(model.card().value("key").toString(), QStringLiteral("local-activity-chess.exe"));
    // The card's loader reads the selected application's icon; it stays the same while the process does.
    QObject* loader = model.iconLoader();
    ASSERT_TRUE(qobject_cast<GameActivityIconLoader*>(loader));
    EXPECT_EQ(awaitTask(qobject_cast<GameActivityIconLoader*>(loader)->read()()), QByteArray("\x89PNG", 4));
    awaitTask(service.refresh());
    EXPECT_EQ(model.iconLoader(), loader);
    invisible = true;
    EXPECT_TRUE(model.card().isEmpty());
    EXPECT_EQ(model.notice().value("text").toString(), QStringLiteral("Aucune activité partagée pour le moment."));
    invisible = false;

    // The scan that follows the change waits on the host: the panel stays busy and a second change is ignored.
    channel.hold = true;
    model.setAllowed(QStringLiteral("tool.exe"), false);
    EXPECT_TRUE(model.busy());
    model.setAllowed(QStringLiteral("other.exe"), false);
    EXPECT_EQ(service.hiddenApplications().size(), 1u);
    channel.held.front().setValue(channel.reply);
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.errorLine(), QString());
}

} // namespace game_activity_settings_test
