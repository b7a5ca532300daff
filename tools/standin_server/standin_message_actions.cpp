// What members do to messages on the stand-in: pins, saved messages, reactions, poll votes and deleting
// (own messages, or any message for an admin). The message replies carry these as each member sees them,
// with the mentions of the body and the time of the last edit. The demo adds a long room that shows them all.
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/standin_database.h"

namespace qv::standin {

namespace {

const QString kPollGone = QStringLiteral("Sondage introuvable.");
// Counted in UTF-16 units, as QString::size() does, not in visible symbols: a thumbs-up takes 2,
// and a family of four joined into one symbol takes 11.
constexpr qsizetype kEmojiMaxLength = 32;

} // namespace

void StandinService::ensureMessageActionTables()
{
    // The keys carry the rules the actions rely on: one pin per message shared by its readers, one
    // save per member and message, one reaction per member, message and emoji, one vote per member
    // and poll. Tables come after those they reference, so polls precede poll_options and
    // poll_votes. The growing seq keeps the order in which reactions were added.
    const char* statements[] = {
        "CREATE TABLE IF NOT EXISTS message_pins (message_id INTEGER PRIMARY KEY REFERENCES messages(id) "
        "ON DELETE CASCADE, pinned_by INTEGER NOT NULL, pinned_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS message_saves (user_id INTEGER NOT NULL, message_id INTEGER NOT NULL "
        "REFERENCES messages(id) ON DELETE CASCADE, saved_at TEXT NOT NULL, PRIMARY KEY (user_id, message_id))",
        "CREATE TABLE IF NOT EXISTS message_reactions (seq INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER "
        "NOT NULL REFERENCES messages(id) ON DELETE CASCADE, user_id INTEGER NOT NULL, emoji TEXT NOT NULL, "
        "UNIQUE (message_id, user_id, emoji))",
        "CREATE TABLE IF NOT EXISTS message_edits (message_id INTEGER PRIMARY KEY REFERENCES messages(id) "
        "ON DELETE CASCADE, updated_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS polls (id INTEGER PRIMARY KEY, message_id INTEGER NOT NULL UNIQUE "
        "REFERENCES messages(id) ON DELETE CASCADE, question TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS poll_options (id INTEGER PRIMARY KEY, poll_id INTEGER NOT NULL REFERENCES "
        "polls(id) ON DELETE CASCADE, label TEXT NOT NULL, position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS poll_votes (poll_id INTEGER NOT NULL REFERENCES polls(id) ON DELETE CASCADE, "
        "user_id INTEGER NOT NULL, option_id INTEGER NOT NULL REFERENCES poll_options(id) ON DELETE CASCADE, "
        "PRIMARY KEY (poll_id, user_id))",
    };
    for (const char* statement : statements)
        _db->exec(QString::fromLatin1(statement));
}

// A poll's entry in its message: its options in order with their votes, and the viewer's vote.
Json StandinService::pollJson(qint64 pollId, const QString& question, qint64 viewerId)
{
    // The primary key of poll_votes allows one row per member and poll, so a single value is
    // enough to mark the viewer's option below.
    const qint64 myVote = _db->scalarInt(QStringLiteral("SELECT option_id FROM poll_votes WHERE poll_id = ? AND user_id = ?"),
                                         {pollId, viewerId});
    Json options = Json::array();
    // Counting in a subquery keeps options nobody chose, with a total of 0. The counts cover all
    // voters; only voted_by_me depends on the viewer.
    QSqlQuery optionRows = _db->exec(QStringLiteral("SELECT o.id, o.label, (SELECT COUNT(*) FROM poll_votes v WHERE "
                                                    "v.option_id = o.id) FROM poll_options o WHERE o.poll_id = ? "
                                                    "ORDER BY o.position"),
                                     {pollId});
    while (optionRows.next())
        options.push_back(Json{{"id", optionRows.value(0).toLongLong()},
                               {"label", toStd(optionRows.value(1).toString())},
                               {"total", optionRows.value(2).toLongLong()},
                               {"voted_by_me", optionRows.value(0).toLongLong() == myVote}});
    return Json{{"id", pollId}, {"question", toStd(question)}, {"options", std::move(options)}};
}

// The room of a message the member can read; 404 otherwise (a message of a room the member cannot see does
// not exist for them).
StandinService::Room StandinService::readableMessageRoom(qint64 messageId, qint64 userId)
{
    // The fallback 0 stands for a message that does not exist, and no room is looked up for it. It
    // then meets the same 404 as an unreadable room.
    const qint64 roomId = _db->scalarInt(QStringLiteral("SELECT room_id FROM messages WHERE id = ?"), {messageId}, 0);
    const auto room = roomId ? roomById(roomId) : std::nullopt;
    if (!room || !canRead(*room, userId))
        throw ApiError{404, kMessageGone};
    return *room;
}

void StandinService::actionPinMessage(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "message_id");
    // Called for its throw alone, the returned room being unused here; it has to come before any
    // write.
    readableMessageRoom(id, ctx.session->userId);
    // One handler serves both directions: "pin_message" pins, any other action text removes the
    // pin. OR IGNORE makes a second pin harmless and keeps the first member and time.
    if (requireText(ctx.body, "action") == QLatin1String("pin_message"))
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO message_pins (message_id, pinned_by, pinned_at) VALUES (?, ?, ?)"),
                  {id, ctx.session->userId, nowText()});
    else
        _db->exec(QStringLiteral("DELETE FROM message_pins WHERE message_id = ?"), {id});
    ctx.reply.body["ok"] = true;
}

void StandinService::actionToggleSavedMessage(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "message_id");
    readableMessageRoom(id, ctx.session->userId);
    // The client sends the state it wants rather than a request to flip it, so repeating a request
    // leaves the same result. Only a JSON boolean passes; 1 or "true" gives 422.
    const auto saved = ctx.body.find("saved");
    if (saved == ctx.body.end() || !saved->is_boolean())
        throw ApiError{422, invalidFieldText("saved")};
    if (saved->get<bool>())
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO message_saves (user_id, message_id, saved_at) VALUES (?, ?, ?)"),
                  {ctx.session->userId, id, nowText()});
    else
        _db->exec(QStringLiteral("DELETE FROM message_saves WHERE user_id = ? AND message_id = ?"), {ctx.session->userId, id});
    ctx.reply.body["saved"] = saved->get<bool>();
}

void StandinService::actionToggleMessageReaction(ActionContext& ctx)
{
    const qint64 id = requireInt(ctx.body, "message_id");
    const QString emoji = requireText(ctx.body, "emoji");
    if (emoji.trimmed().isEmpty() || emoji.size() > kEmojiMaxLength)
        throw ApiError{422, invalidFieldText("emoji")};
    readableMessageRoom(id, ctx.session->userId);
    // The three statements below share this list, so their placeholders must stay in the order
    // message, member, emoji.
    const QVariantList key{id, ctx.session->userId, emoji};
    // Here the state is flipped: an existing row is removed, a missing one added, so sending the
    // same request twice restores the start. The emoji is part of the key, and a member can hold
    // several different reactions on one message.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM message_reactions WHERE message_id = ? AND user_id = ? "
                                      "AND emoji = ?"),
                       key)
        > 0)
        _db->exec(QStringLiteral("DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"), key);
    else
        _db->exec(QStringLiteral("INSERT INTO message_reactions (message_id, user_id, emoji) VALUES (?, ?, ?)"), key);
    ctx.reply.body["ok"] = true;
}

void StandinService::actionDeleteMessage(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 id = requireInt(ctx.body, "message_id");
    // Checked before ownership, so a member who cannot read the room gets 404, not a 403 that
    // would confirm the message exists. Admins pass through the same test.
    readableMessageRoom(id, self);
    const qint64 author = _db->scalarInt(QStringLiteral("SELECT author_id FROM messages WHERE id = ?"), {id});
    // The role is read from the account on each request, so a change of role counts from the next
    // deletion on.
    const bool admin = _db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ? AND role = 'admin'"), {self}) > 0;
    if (author != self && !admin)
        throw ApiError{403, kNotAllowed};
    // Pins, saves, reactions, edits and polls are not deleted here; they are left to ON DELETE
    // CASCADE, which SQLite applies only while foreign keys are enabled on the connection. A
    // poll's options and votes follow through the poll.
    _db->exec(QStringLiteral("DELETE FROM messages WHERE id = ?"), {id});
    ctx.reply.body["ok"] = true;
}

// One vote per member and poll: a press on the member's own option takes the vote back, on another option
// moves it there.
void StandinService::actionVotePoll(ActionContext& ctx)
{
    const qint64 self = ctx.session->userId;
    const qint64 pollId = requireInt(ctx.body, "poll_id");
    const qint64 optionId = requireInt(ctx.body, "option_id");
    // A poll has no room of its own, so the right to vote is that of reading the message which
    // carries it.
    const qint64 messageId = _db->scalarInt(QStringLiteral("SELECT message_id FROM polls WHERE id = ?"), {pollId}, 0);
    if (!messageId)
        throw ApiError{404, kPollGone};
    readableMessageRoom(messageId, self);
    // The foreign key would accept an option of another poll, since it only asks that the option
    // exists; this test ties it to the poll being voted on.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM poll_options WHERE id = ? AND poll_id = ?"), {optionId, pollId}) == 0)
        throw ApiError{422, invalidFieldText("option_id")};
    // Must be read before the delete below, which removes the answer. With a vote on option 4,
    // pressing 4 deletes it and adds nothing, while pressing 5 deletes it and inserts 5. Without a
    // vote, current is 0 and the option is inserted.
    const qint64 current = _db->scalarInt(QStringLiteral("SELECT option_id FROM poll_votes WHERE poll_id = ? AND user_id = ?"),
                                          {pollId, self}, 0);
    _db->exec(QStringLiteral("DELETE FROM poll_votes WHERE poll_id = ? AND user_id = ?"), {pollId, self});
    if (current != optionId)
        _db->exec(QStringLiteral("INSERT INTO poll_votes (poll_id, user_id, option_id) VALUES (?, ?, ?)"), {pollId, self, optionId});
    ctx.reply.body["ok"] = true;
}

// Positions start at 0 and follow the list, which fixes the display order. A message can carry one
// poll only: a second call for the same message breaks the UNIQUE rule on message_id.
qint64 StandinService::addPoll(qint64 messageId, const QString& question, const QStringList& options)
{
    const qint64 pollId = _db->insert(QStringLiteral("INSERT INTO polls (message_id, question) VALUES (?, ?)"), {messageId, question});
    for (qsizetype i = 0; i < options.size(); ++i)
        _db->exec(QStringLiteral("INSERT INTO poll_options (poll_id, label, position) VALUES (?, ?, ?)"), {pollId, options[i], i});
    return pollId;
}

// Writes to the pin, edit, reaction and poll tables without creating them, so
// ensureMessageActionTables must have run first. Both ids must belong to existing accounts.
void StandinService::seedMessageShowcase(qint64 firstId, qint64 secondId)
{
    const QString name = QStringLiteral("Atelier");
    // The public room's name is the mark that the demo is already there; renaming the room would
    // make the next run build a second one.
    if (_db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE type = 'public' AND name = ?"), {name}) > 0)
        return;
    // The room and its contents share one transaction because the room alone is enough to make
    // later runs return early.
    _db->transaction([&] {
        const qint64 room = createPublicRoom(name, firstId);
        const QString camille = usernameOf(firstId);
        const QString noah = usernameOf(secondId);
        // Times two days back, a minute apart or more, so that blocks of one author group and others do not.
        QDateTime at = now().addDays(-2);
        // The clock is captured by reference and moves on with each call, so secondsLater counts
        // from the previous message: 0, 40 and 50 put the first three at 0, 40 and 90 seconds.
        // Calls must therefore stay in chronological order. The whole room spans 11880 seconds, or
        // 3 h 18 min, and ends well before the present.
        const auto add = [&](qint64 author, const QString& body, int secondsLater, std::optional<qint64> replyTo = {}) {
            at = at.addSecs(secondsLater);
            return _db->insert(QStringLiteral("INSERT INTO messages (room_id, author_id, body, reply_to_id, created_at) "
                                              "VALUES (?, ?, ?, ?, ?)"),
                               {room, author, body, replyTo ? QVariant(*replyTo) : QVariant(),
                                at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        };
        const qint64 welcome = add(firstId, QStringLiteral("Bienvenue dans l’atelier ! Ici on essaie la mise en forme."), 0);
        add(firstId, QStringLiteral("Du **gras**, du *penché*, du ~~barré~~ et un ||secret bien gardé||."), 40);
        add(firstId, QStringLiteral("Un lien : https://exemple.quorvane.example/guide. Et un autre entre parenthèses "
                                    "(https://exemple.quorvane.example/faq)."),
            50);
        const qint64 question = add(secondId, QStringLiteral("@%1 est-ce que le **gras\nsur deux lignes** marche aussi ?").arg(camille), 600);
        add(firstId, QStringLiteral("Oui @%1, et les mentions aussi !").arg(noah), 90, question);
        const qint64 edited = add(secondId, QStringLiteral("Je corrige ce message après coup."), 700);
        // The edit time is computed from the clock without moving it: 120 seconds after this
        // message, and still before the next one, which comes 900 seconds after it.
        _db->exec(QStringLiteral("INSERT INTO message_edits (message_id, updated_at) VALUES (?, ?)"),
                  {edited, at.addSecs(120).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        const qint64 pinned = add(firstId, QStringLiteral("À retenir : la réunion est jeudi à 18 h."), 900);
        _db->exec(QStringLiteral("INSERT INTO message_pins (message_id, pinned_by, pinned_at) VALUES (?, ?, ?)"),
                  {pinned, firstId, nowText()});
        // The body is empty because the poll attached next is the content of this message.
        const qint64 pollMessage = add(firstId, QStringLiteral(""), 300);
        const qint64 poll = addPoll(pollMessage, QStringLiteral("Quel soir pour la prochaine soirée jeux ?"),
                                    {QStringLiteral("Mardi"), QStringLiteral("Jeudi"), QStringLiteral("Samedi")});
        // Position 2 is the third label, "Samedi", as addPoll numbers from 0; reordering the
        // labels would move this vote to another day.
        const qint64 saturday = _db->scalarInt(QStringLiteral("SELECT id FROM poll_options WHERE poll_id = ? AND position = 2"), {poll});
        _db->exec(QStringLiteral("INSERT INTO poll_votes (poll_id, user_id, option_id) VALUES (?, ?, ?)"), {poll, secondId, saturday});
        for (const auto& [author, emoji] : {std::pair{secondId, QStringLiteral("👍")}, std::pair{firstId, QStringLiteral("👍")},
                                            std::pair{secondId, QStringLiteral("❤️")}})
            _db->exec(QStringLiteral("INSERT INTO message_reactions (message_id, user_id, emoji) VALUES (?, ?, ?)"),
                      {welcome, author, emoji});
        // A long tail, so that the list scrolls: short exchanges in blocks of two or three.
        for (int i = 1; i <= 60; ++i) {
            // Integer division makes the blocks: 1 and 2 go to the first member, 3 to 5 to the
            // second, 6 to 8 to the first again, and 60 stands alone. The author changes exactly
            // at multiples of 3, where the gap below is 400 seconds instead of 30, so each pause
            // falls between two blocks.
            const qint64 author = (i / 3) % 2 == 0 ? firstId : secondId;
            add(author, QStringLiteral("Message %1 de la longue discussion%2").arg(i).arg(i % 7 == 0 ? QStringLiteral(" — voir **ceci**") : QString()),
                i % 3 == 0 ? 400 : 30);
        }
    });
}

} // namespace qv::standin
