#include "standin_server/demo_seed.h"

#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"
#include "standin_server/standin_service.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace qv::standin {

namespace {

// The passwords kept from an earlier seeding, by user name; empty when there is no readable file.
QHash<QString, QString> readKeptPasswords(const QString& path)
{
    QHash<QString, QString> kept;
    if (path.isEmpty())
        return kept;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kept;
    const nlohmann::json json = nlohmann::json::parse(file.read(64 * 1024).toStdString(), nullptr, false);
    if (!json.is_object())
        return kept;
    for (const auto& [name, password] : json.items()) {
        if (password.is_string() && !password.get<std::string>().empty())
            kept.insert(QString::fromStdString(name), QString::fromStdString(password.get<std::string>()));
    }
    return kept;
}

// Only the person running the stand-in may read the file.
void writeKeptPasswords(const QString& path, const QList<DemoAccount>& accounts)
{
    if (path.isEmpty())
        return;
    nlohmann::json json = nlohmann::json::object();
    for (const DemoAccount& account : accounts)
        json[account.username.toStdString()] = account.password.toStdString();
    QSaveFile file(path);
    const std::string text = json.dump(2) + "\n";
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw DatabaseError("cannot keep the demo passwords in " + path.toStdString());
}

} // namespace

QList<DemoAccount> seedDemo(StandinService& service, const QStringList& passwords, const QString& keptPasswordsFile)
{
    QList<DemoAccount> accounts = {
        {QStringLiteral("camille"), QStringLiteral("camille@demo.quorvane.example"), {}, false},
        {QStringLiteral("noah"), QStringLiteral("noah@demo.quorvane.example"), {}, false},
    };
    const QHash<QString, QString> kept = readKeptPasswords(keptPasswordsFile);

    service.database().transaction([&] {
        const bool seeded = service.userIdByUsername(accounts[0].username).has_value();
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            DemoAccount& account = accounts[i];
            if (i < passwords.size() && !passwords[i].isEmpty()) {
                account.password = passwords[i];
                if (seeded) {
                    if (const auto id = service.userIdByUsername(account.username))
                        service.setPassword(*id, account.password);
                }
                continue;
            }
            account.generated = true;
            // A password kept from an earlier seeding that still opens the account is reused as it is, so
            // the member's sessions (signed-in clients) survive a restart of the stand-in.
            const auto id = seeded ? service.userIdByUsername(account.username) : std::nullopt;
            if (id && kept.contains(account.username)) {
                const auto row = service.database().one(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"),
                                                        {*id});
                if (row && verifyPassword(kept[account.username], row->value(0).toString())) {
                    account.password = kept[account.username];
                    continue;
                }
            }
            account.password = randomHex(9);
            if (id)
                service.setPassword(*id, account.password);
        }
        if (seeded)
            return;
        QList<qint64> ids;
        for (const DemoAccount& account : accounts)
            ids.append(service.createUser({account.username, account.email, account.password}));
        const qint64 general = service.database().scalarInt(
            QStringLiteral("SELECT id FROM rooms WHERE type = 'public' AND is_default = 1 ORDER BY id LIMIT 1"));
        const qint64 help = service.createPublicRoom(QStringLiteral("Entraide"), ids[0]);
        const qint64 direct = service.createPrivateRoom({ids[0], ids[1]});
        service.addMessage(general, ids[0], QStringLiteral("Bienvenue sur Quorvane !"));
        const qint64 hello = service.addMessage(general, ids[1], QStringLiteral("Salut Camille, tout le monde est là ?"));
        service.addMessage(help, ids[0], QStringLiteral("Posez vos questions ici."));
        const qint64 answer = service.addMessage(direct, ids[1], QStringLiteral("On s’appelle ce soir ?"));
        service.addMessage(direct, ids[0], QStringLiteral("Oui, vers 20 h."));
        const qint64 group = service.createPrivateRoom(ids, QStringLiteral("Les démos"));
        service.addMessage(group, ids[0], QStringLiteral("Un appel de groupe ce soir ?"));
        const auto demoAudio = [](const char* name) {
            QFile file(QStringLiteral(":/quorvane-standin/demo_sounds/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        service.seedFriendsDemo(ids[0], ids[1]);
        service.addSoundboardSound(ids[0], QStringLiteral("Bravo"), demoAudio("bravo.ogg"), 889);
        service.addSoundboardSound(ids[0], QStringLiteral("Ta-da"), demoAudio("tada.ogg"), 836);
        service.setEntranceSound(ids[1], demoAudio("noah-entrance.ogg"), 1282, 0.8);
        // Camille's notification centre: a mention and a reply from Noah, his friend request, an event reminder.
        const QString mentionId = QStringLiteral("m:%1").arg(hello);
        const QString replyId = QStringLiteral("m:%1").arg(answer);
        const QString friendId = QStringLiteral("f:%1:1").arg(ids[1]);
        service.addNotification(ids[0], QStringLiteral("e:1:1:15"), QStringLiteral("event_reminder"),
                                Json{{"type", "event"}, {"event_id", 1}}, QStringLiteral("Soirée jeux dans 15 minutes"),
                                QStringLiteral("Rendez-vous dans le salon Salon jeux."));
        service.addNotification(ids[0], friendId, QStringLiteral("friend_request"),
                                Json{{"type", "friend_request"}, {"user_id", ids[1]}},
                                QStringLiteral("Demande d’ami de noah"), QString());
        service.addNotification(ids[0], replyId, QStringLiteral("reply"),
                                Json{{"type", "message"}, {"room_type", "private"}, {"room_id", direct}, {"message_id", answer}},
                                QStringLiteral("noah vous a répondu"), QStringLiteral("On s’appelle ce soir ?"));
        service.addNotification(ids[0], mentionId, QStringLiteral("mention"),
                                Json{{"type", "message"}, {"room_type", "public"}, {"room_id", general}, {"message_id", hello}},
                                QStringLiteral("noah vous a mentionné dans Général"),
                                QStringLiteral("Salut Camille, tout le monde est là ?"));
    });
    // noah's picture, also given to a stand-in seeded before pictures existed.
    if (const auto noah = service.userIdByUsername(accounts[1].username)) {
        QFile picture(QStringLiteral(":/quorvane-standin/demo_pictures/noah-avatar.png"));
        service.setDemoAvatar(*noah, picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray());
    }
    // The long room of the conversation view, also added to a stand-in seeded before it.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto noah = service.userIdByUsername(accounts[1].username))
            service.seedMessageShowcase(*camille, *noah);
    // A voice note of noah in the long room, with its transcription (also added to data seeded before it).
    if (const auto noah = service.userIdByUsername(accounts[1].username))
        service.seedVoiceNoteDemo(*noah, QStringLiteral("Atelier"),
                                  QStringLiteral("Salut l’atelier, je passe ce soir pour tester les notes vocales."));
    // The room tools' demo (a third member, a group, pins and saves), also added to a stand-in seeded before it.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto noah = service.userIdByUsername(accounts[1].username))
            service.seedRoomToolsDemo(*camille, *noah);
    // Voice channels live in memory: seeded at every start.
    const auto moderator = service.userIdByUsername(accounts[0].username).value_or(0);
    service.addVoiceChannel(QStringLiteral("Salon détente"), QStringLiteral("voice"));
    service.addVoiceChannel(QStringLiteral("Salon jeux"), QStringLiteral("voice"));
    service.addVoiceChannel(QStringLiteral("Conférence du vendredi"), QStringLiteral("conference"), moderator);
    // Two demo servers, also given to a stand-in seeded before servers existed.
    QList<qint64> serverMembers;
    for (const DemoAccount& account : accounts)
        if (const auto id = service.userIdByUsername(account.username))
            serverMembers.append(*id);
    service.database().transaction([&] { service.seedDemoServers(serverMembers); });
    service.database().transaction([&] { service.seedServerSettingsDemo(); }); // server settings
    service.database().transaction([&] { service.seedServerTagsDemo(); }); // server tags
    service.database().transaction([&] { service.seedCommunityEventsDemo(); }); // community events
    service.database().transaction([&] { service.seedFeaturesDemo(); }); // community features
    service.database().transaction([&] { service.seedMemberProfilesDemo(); }); // member profile cards
    service.database().transaction([&] { service.seedGameActivityDemo(); }); // members playing a game
    service.database().transaction([&] { service.seedSpotifyLiveDemo(); }); // listening and streaming
    if (serverMembers.size() >= 2) // server forums
        service.database().transaction([&] { service.seedForumDemo(serverMembers[0], serverMembers[1]); });
    service.database().transaction([&] { service.seedCommunityPageDemo(); }); // community page
    // Message media in the channel "Médias" of the demo server: pictures, a masked one, a GIF, a PDF and a link,
    // then the shared files and links of its library; also added to data seeded before them.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto noah = service.userIdByUsername(accounts[1].username)) {
            service.seedMediaShowcase(*camille, *noah);
            service.seedLibraryDemo(*camille, *noah);
        }
    // Stories and gallery images of camille and noah, made from the media showcase's pictures; one names a
    // server both are in.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto noah = service.userIdByUsername(accounts[1].username))
            service.database().transaction([&] { service.seedStoriesAndGallery(*camille, *noah); });
    // camille is a site administrator; an official channel, and a private one of camille's open to noah.
    if (moderator > 0) {
        service.setSiteAdmin(moderator);
        const qint64 noah = service.userIdByUsername(accounts[1].username).value_or(0);
        service.addVoiceChannelEntry(QStringLiteral("Vocal officiel"), QStringLiteral("vocal-1"), true,
                                     QStringLiteral("public"), {}, 0);
        service.addVoiceChannelEntry(QStringLiteral("Salon privé de Camille"), QString(), false,
                                     QStringLiteral("whitelist"), {moderator, noah}, moderator);
        // A group of camille and noah where lea and sami are in a call: its presence shows at once.
        const qint64 lea = service.userIdByUsername(QStringLiteral("lea")).value_or(0);
        const qint64 sami = service.userIdByUsername(QStringLiteral("sami")).value_or(0);
        if (noah > 0 && lea > 0 && sami > 0)
            service.database().transaction(
                [&] { service.seedDemoGroupCall({moderator, noah, lea, sami}, QStringLiteral("Appel du soir")); });
    }
    // Moderation of camille's server (members with roles, warnings, a ban, invitations, the log), added once.
    if (serverMembers.size() >= 2)
        service.database().transaction([&] { service.seedModerationDemo(serverMembers[0], serverMembers[1]); });
    // A server of lea's that the demo members are not in, whose invitation "randos-du-dimanche" they can join.
    if (const auto lea = service.userIdByUsername(QStringLiteral("lea")))
        service.database().transaction([&] { service.seedInvitationDemo(*lea); });
    // Registration codes, sami's ban and lea's official server with its invitation (camille administers).
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        service.database().transaction([&] {
            service.seedAccountAdminDemo(*camille, service.userIdByUsername(QStringLiteral("sami")).value_or(0),
                                         service.userIdByUsername(QStringLiteral("lea")).value_or(0));
        });
    // Study mode: a class of camille's where lea writes; noah joins it by invitation.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto lea = service.userIdByUsername(QStringLiteral("lea")))
            service.database().transaction([&] { service.seedStudyDemo(*camille, *lea); });
    // Account tools: camille's sessions on other devices and a few bug reports of camille and noah.
    if (const auto camille = service.userIdByUsername(accounts[0].username))
        if (const auto noah = service.userIdByUsername(accounts[1].username))
            service.database().transaction([&] { service.seedAccountToolsDemo(*camille, *noah); });
    writeKeptPasswords(keptPasswordsFile, accounts);
    return accounts;
}

qint64 seedBulk(StandinService& service, int rooms, int messages)
{
    const auto camille = service.userIdByUsername(QStringLiteral("camille"));
    const auto noah = service.userIdByUsername(QStringLiteral("noah"));
    if (rooms <= 0 || !camille || !noah)
        return 0;
    StandinDatabase& db = service.database();
    const QString bigName = QStringLiteral("Grande salle");
    if (const qint64 existing = db.scalarInt(QStringLiteral("SELECT id FROM rooms WHERE type = 'private' AND is_group = 1 "
                                                            "AND name = ? ORDER BY id LIMIT 1"),
                                             {bigName}))
        return existing;
    qint64 big = 0;
    // A few statements generating their rows: thousands of rows in well under a second.
    db.transaction([&] {
        const qint64 first = db.scalarInt(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM rooms"));
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO rooms (id, type, name, is_group, created_by, created_at) "
                               "SELECT ? + i - 1, 'private', CASE WHEN i = ? THEN ? ELSE printf('Salle %04d', i) END, 1, ?, ? "
                               "FROM n"),
                {rooms, first, rooms, bigName, *camille, service.nowText()});
        db.exec(QStringLiteral("INSERT INTO room_members (room_id, user_id) SELECT id, ? FROM rooms WHERE id >= ? "
                               "UNION ALL SELECT id, ? FROM rooms WHERE id >= ?"),
                {*camille, first, *noah, first});
        big = first + rooms - 1;
        if (messages > 0)
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO messages (room_id, author_id, body, created_at) "
                                   "SELECT ?, CASE WHEN i % 2 = 1 THEN ? ELSE ? END, printf('Message n° %d de la grande salle.', i), "
                                   "strftime('%Y-%m-%d %H:%M:%S', ?, printf('-%d seconds', ? - i)) FROM n"),
                    {messages, big, *noah, *camille, service.nowText(), messages});
    });
    return big;
}

} // namespace qv::standin
