// The game activity panel's model over the real service: the merged list of associated, hidden and running
// applications, the filter, the status notice, and one change at a time.
#include "ui/settings/game_activity_settings.h"
#include "services/game_activity/game_activity_icon_loader.h"

#include "core/fake_clock.h"
#include "services/game_activity/game_activity_service.h"
#include "support/await_task.h"
#include "support/scripted_game_channel.h"
#include "support/temp_app_folder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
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

    // The list's rows as their roles give them.
    QVariantList rows()
    {
        QVariantList out;
        const QAbstractItemModel& list = *model.rows();
        const QHash<int, QByteArray> names = list.roleNames();
        for (int row = 0; row < list.rowCount(); ++row) {
            QVariantMap values;
            for (auto name = names.begin(); name != names.end(); ++name)
                values[QString::fromUtf8(name.value())] = list.data(list.index(row, 0), name.key());
            out.push_back(values);
        }
        return out;
    }

    std::map<QString, QString> subtitles()
    {
        std::map<QString, QString> out;
        for (const QVariant& row : rows())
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
    const QVariantList listed = rows();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].toMap().value("title").toString(), QStringLiteral("Ancien"));
    EXPECT_EQ(listed[0].toMap().value("editText").toString(), QStringLiteral("Modifier les visuels"));
    EXPECT_EQ(listed[2].toMap().value("executable").toString(), QStringLiteral("game.exe"));
    EXPECT_EQ(listed[2].toMap().value("editText").toString(), QStringLiteral("Associer un jeu"));

    model.setFilter(QStringLiteral("  TOOL.EXE "));  // the executable matches, not the name
    ASSERT_EQ(rows().size(), 1);
    model.setFilter(QStringLiteral("   "));
    EXPECT_EQ(rows().size(), 3);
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

// An application hidden or allowed again moves to its place and changes its own roles; the other rows are told
// nothing, and a refresh that changes nothing tells nothing (a view keeps every row, the switch under the pointer
// included).
TEST_F(GameActivityPanel, ASwitchMovedChangesItsRowOnly)
{
    awaitTask(service.restoreAndStart());
    channel.reply = App::snapshotOf(1, {App::app(1, "alpha.exe", "Alpha"), App::app(2, "beta.exe", "Beta"),
                                        App::app(3, "gamma.exe", "Gamma")});
    model.discover();
    QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto executables = [this] {
        QStringList out;
        for (const QVariant& row : rows())
            out << row.toMap().value("executable").toString();
        return out;
    };
    ASSERT_EQ(executables(), (QStringList{"alpha.exe", "beta.exe", "gamma.exe"}));
    const int allowed = model.rows()->role("allowed");
    const int subtitle = model.rows()->role("subtitle");
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList order;
        bool moves;
        std::vector<std::pair<QString, QList<int>>> changed; // (executable, sorted roles)
    };
    const Case cases[] = {
        {"alpha hidden", [this] { model.setAllowed(QStringLiteral("alpha.exe"), false); },
         {"beta.exe", "gamma.exe", "alpha.exe"}, true, {{"alpha.exe", {subtitle, allowed}}}},
        {"a refresh that changes nothing", [this] { awaitTask(service.refresh()); },
         {"beta.exe", "gamma.exe", "alpha.exe"}, false, {}},
        {"alpha allowed again", [this] { model.setAllowed(QStringLiteral("alpha.exe"), true); },
         {"alpha.exe", "beta.exe", "gamma.exe"}, true, {{"alpha.exe", {subtitle, allowed}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(model.rows(), &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
        c.change();
        EXPECT_EQ(executables(), c.order);
        std::vector<std::pair<QString, QList<int>>> told;
        for (const QList<QVariant>& signal : changed) {
            QList<int> roles = signal.at(2).value<QList<int>>();
            std::sort(roles.begin(), roles.end());
            told.emplace_back(model.rows()->keyAt(signal.at(0).value<QModelIndex>().row()), roles);
        }
        EXPECT_EQ(told, c.changed);
        EXPECT_EQ(!moved.isEmpty(), c.moves);
        EXPECT_EQ(inserted.size() + removed.size() + reset.size(), 0);
    }
}

} // namespace game_activity_settings_test
