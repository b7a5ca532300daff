// The long replies' records are read either from the reply's tree or straight from the fast reader's
// document; both must give the same record for every map, odd ones included.
#include "core/json_document.h"
#include "models/model_errors.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "json_literal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using qv::Json;

namespace {

template <class T>
Json docOptional(const std::optional<T>& value, const std::function<Json(const T&)>& write)
{
    return value ? write(*value) : Json("<none>");
}

Json docText(const QString& text)
{
    return qv::toStd(text);
}

Json docDate(const QDateTime& date)
{
    return qv::toStd(date.toString(Qt::ISODateWithMs)) + (date.timeSpec() == Qt::UTC ? " UTC" : " local");
}

// Every field of a record, in a form that compares whole (key order of copied maps included: dumped).
Json docRoomRecord(const QvRoom& r)
{
    const auto text = [](const std::optional<QString>& v) { return docOptional<QString>(v, docText); };
    const auto number = [](const std::optional<qint64>& v) { return docOptional<qint64>(v, [](const qint64& n) { return Json(n); }); };
    const auto date = [](const std::optional<QDateTime>& v) { return docOptional<QDateTime>(v, docDate); };
    return Json::array({r.id(), docText(r.name()), docText(r.type()), r.isGroup(), r.isWhitelist(), r.unreadCount(),
                        text(r.lastMessage()), r.lastMessageId(), date(r.lastMessageAt()), date(r.createdAt()),
                        number(r.userId()), text(r.avatarPath()), docText(r.profileColor()), docText(r.presenceStatus()),
                        text(r.customStatus()), text(r.gameActivity()), number(r.gameActivitySteamAppId()),
                        text(r.gameActivityArtworkKey()),
                        docOptional<GameActivityArtwork>(r.gameActivityArtwork(),
                                                        [](const GameActivityArtwork& a) { return a.toJson(); }),
                        r.notificationsMuted(), number(r.createdBy()), r.canManage(), r.isDefault(), r.memberCount(),
                        number(r.serverId()), number(r.categoryId()), text(r.icon()), qv::dumpJson(r.permissions()).toStdString(),
                        docText(r.channelKind()), r.canPostForum(), r.isNsfw(), r.canSend()});
}

Json docMessageRecord(const QvMessage& m)
{
    const auto text = [](const std::optional<QString>& v) { return docOptional<QString>(v, docText); };
    const auto maps = [](const std::vector<Json>& list) { return qv::dumpJson(Json(list)).toStdString(); };
    Json poll = "<none>";
    if (m.poll()) {
        poll = Json::array({m.poll()->id, docText(m.poll()->question)});
        for (const QvPollOption& o : m.poll()->options)
            poll.push_back(Json::array({o.id, docText(o.label), o.total, o.votedByMe}));
    }
    const Json reply = m.replyTo() ? Json::array({docText(m.replyTo()->author), docText(m.replyTo()->body),
                                                  docText(m.replyTo()->kind)})
                                   : Json("<none>");
    return Json::array({m.id(), docText(m.author()), m.authorId(), docText(m.body()), docText(m.createdAt()),
                        text(m.updatedAt()), m.own(), text(m.avatarPath()), docText(m.profileColor()),
                        docText(m.messageFontFamily()), docText(m.presenceStatus()), text(m.gameActivity()),
                        text(m.discordId()), text(m.discordUsername()), text(m.stoatHandle()), text(m.role()),
                        text(m.teamId()), text(m.teamIconPath()), m.isFounder(), text(m.gifPath()), maps(m.images()),
                        maps(m.attachments()), maps(m.reactions()), poll, m.pinned(), reply, m.savedByMe(),
                        docText(m.messageKind()), text(m.callEvent()), maps(m.mentions()),
                        docOptional<Json>(m.serverTag(), [](const Json& t) { return Json(qv::dumpJson(t).toStdString()); })});
}

// The record read both ways, or "throws" when a way refuses the map.
template <class Read>
std::string docOutcome(const Read& read)
{
    try {
        return read().dump();
    } catch (const QvTypeError&) {
        return "throws";
    }
}

void docExpectSameBothWays(const char* map, const std::function<Json(const Json&)>& fromTree,
                        const std::function<Json(const qv::models::DocMap&)>& fromDocument)
{
    SCOPED_TRACE(map);
    const auto document = qv::JsonDocument::read(QByteArray(map));
    ASSERT_TRUE(document);
    const std::string tree = docOutcome([&] { return fromTree(qv::parseJson(QByteArray(map))); });
    EXPECT_EQ(docOutcome([&] { return fromDocument(qv::models::DocMap(document->root())); }), tree);
    // The reference reader gives the same tree as the fast one.
    EXPECT_EQ(docOutcome([&] { return fromTree(j(map)); }), tree);
}

} // namespace

TEST(DocumentRecords, RoomsReadTheSameFromTheDocumentAsFromTheTree)
{
    const char* const rooms[] = {
        // Lenient values: numbers in text, 5.0 against 5.5, 1 for true, offsets and a blank for "T".
        R"({"id":"5","name":"Salon \u00e9t\u00e9 \ud83d\ude00","is_group":1,"access_mode":"whitelist","unread_count":3.0,
            "last_message":"Bonjour","last_message_id":"0x1f","last_message_at":"2026-12-01 10:15:00",
            "created_at":"2025-03-14T08:00:00.123456+02:00","user_id":18446744073709551615,"member_count":5.5,
            "server_id":-3,"category_id":" 12 ","notifications_muted":"true","can_manage":"1","is_default":1.0,
            "channel_kind":"forum","is_nsfw":true,"profile_color":"#123456","presence_status":"idle"})",
        // A repeated key keeps its first place and its last value, in the room and in a copied map.
        R"({"id":1,"name":"a","id":2,"permissions":{"can_send":false,"x":[1,{"b":2,"a":1}],"can_send":true,
            "can_create_threads":"1"},"name":"b"})",
        // Nulls, absent fields and maps of the wrong kind.
        R"({"id":7,"name":null,"last_message":null,"icon":null,"permissions":null,"user_id":null,
            "last_message_at":null,"created_at":12})",
        R"({"id":8,"permissions":[1],"server_id":2,"created_at":"2024-05-01T10:20:30,5z",
            "last_message_at":"2024-02-30T10:00:00Z"})",
        // A game activity, set and blank.
        R"({"id":9,"game_activity":"Jeu","presence_status":"online","game_activity_steam_app_id":"440"})",
        R"({"id":10,"game_activity":"  ","game_activity_steam_app_id":440})",
        R"({"id":11,"game_activity":"Jeu","presence_status":"invisible","game_activity_artwork_key":"custom:00"})",
        // Texts of the wrong kind are refused both ways.
        R"({"id":12,"icon":3})",
        R"({"id":13,"name":["x"]})",
        R"({"id":14,"last_message":false})",
    };
    for (const char* room : rooms)
        docExpectSameBothWays(
            room, [](const Json& map) { return docRoomRecord(QvRoom::fromJson(map, QStringLiteral("public"))); },
            [](const qv::models::DocMap& map) { return docRoomRecord(QvRoom::fromDocument(map, QStringLiteral("public"))); });
}

TEST(DocumentRecords, MessagesReadTheSameFromTheDocumentAsFromTheTree)
{
    const char* const messages[] = {
        R"({"id":1,"author":"A","author_id":"2","body":"b\n\"c\"","created_at":"c","updated_at":null,"own":"true",
            "team_id":5.0,"images":[{"url":"a"},3,null,{"url":"b","url":"c"}],"attachments":"x",
            "reactions":[{"emoji":"\ud83d\udc4d","count":3,"reacted":true}],
            "poll":{"id":1,"question":"Q","options":[{"id":1,"label":"o","total":"2","voted_by_me":1},"x"]},
            "reply_to":{"author":null,"body":"r"},"server_tag":{"b":1,"a":2,"b":3},"mentions":[{"id":1}],
            "call_event":"missed","message_kind":"call","pinned":1,"saved_by_me":"1","is_quorvane_founder":true})",
        R"({"id":2,"team_id":5,"reply_to":"x","poll":null,"server_tag":[1]})",
        R"({"id":3,"team_id":"équipe","gif_path":"g.gif","role":"admin","discord_id":"9"})",
        R"({"id":4,"poll":{"options":3}})",
        R"({"id":5,"gif_path":1})",
        R"({"id":6,"reply_to":{"author":2}})",
    };
    for (const char* message : messages)
        docExpectSameBothWays(
            message, [](const Json& map) { return docMessageRecord(QvMessage::fromJson(map)); },
            [](const qv::models::DocMap& map) { return docMessageRecord(QvMessage::fromDocument(map)); });
}

// A long list shares one author record among the messages whose author fields read the same; a message whose
// author fields differ in anything keeps its own, and every message reads as it reads alone, both ways.
TEST(DocumentRecords, MessagesOfOneAuthorShareItsRecordAndReadAsAlone)
{
    const char* const ana = R"("author":"ana","author_id":7,"profile_color":"#ff0000","presence_status":"online",
        "role":"admin","game_activity":"Jeu","server_tag":{"tag":"QV","badge":"b"},"avatar_path":"a.png")";
    const std::string list = std::string(R"({"messages":[)")
        + "{\"id\":1,\"body\":\"un\"," + ana + "},"
        + "{\"id\":2,\"body\":\"deux\",\"message_kind\":\"call\",\"call_event\":\"missed\"," + ana + "},"
        + R"({"id":3,"body":"trois","author":"noah","author_id":8},)"
        // ana's status and role changed before this message was read: its own record, the others keep theirs.
        + "{\"id\":4,\"body\":\"quatre\"," + ana + ",\"presence_status\":\"idle\",\"role\":null},"
        // The same fields as the first message under another id: never mixed with ana's.
        + "{\"id\":5,\"body\":\"cinq\"," + ana + ",\"author_id\":9},"
        + "{\"id\":6,\"body\":\"six\"," + ana + "}]}";
    const Json tree = qv::parseJson(QByteArray::fromStdString(list));
    const auto document = qv::JsonDocument::read(QByteArray::fromStdString(list));
    ASSERT_TRUE(document);
    const std::vector<qv::DocValue> items = qv::models::DocMap(document->root()).find("messages")->items();
    ASSERT_EQ(items.size(), 6u);

    QvMessageAuthors fromTree;
    QvMessageAuthors fromDocument;
    std::vector<QvMessage> treeMessages;
    std::vector<QvMessage> documentMessages;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const Json& map = tree.at("messages").at(i);
        treeMessages.push_back(QvMessage::fromJson(map, &fromTree));
        documentMessages.push_back(QvMessage::fromDocument(qv::models::DocMap(items[i]), &fromDocument));
        const QvMessage alone = QvMessage::fromJson(map);
        EXPECT_EQ(docMessageRecord(treeMessages.back()), docMessageRecord(alone));
        EXPECT_EQ(docMessageRecord(documentMessages.back()), docMessageRecord(alone));
        // Equal records whatever pool they were read through: a refresh keeps the records of unchanged messages.
        EXPECT_EQ(treeMessages.back(), alone);
        EXPECT_EQ(documentMessages.back(), alone);
    }
    for (const std::vector<QvMessage>* read : {&treeMessages, &documentMessages}) {
        const std::vector<QvMessage>& m = *read;
        EXPECT_TRUE(m[0].sharesAuthorWith(m[1]));
        EXPECT_TRUE(m[0].sharesAuthorWith(m[5]));
        EXPECT_FALSE(m[0].sharesAuthorWith(m[2]));
        EXPECT_FALSE(m[0].sharesAuthorWith(m[3]));
        EXPECT_FALSE(m[0].sharesAuthorWith(m[4]));
        EXPECT_EQ(m[0].presenceStatus(), "online");
        EXPECT_EQ(m[0].role(), std::optional<QString>(QStringLiteral("admin")));
        EXPECT_EQ(m[3].presenceStatus(), "idle");
        EXPECT_EQ(m[3].role(), std::nullopt);
        EXPECT_EQ(m[4].authorId(), 9);
        EXPECT_EQ(m[1].messageKind(), "call");
        EXPECT_EQ(m[1].callTitle(), "Appel manqué de ana");
    }
    // Records differing only in an author field are different messages; so are the ones differing only in their own.
    EXPECT_NE(treeMessages[0], QvMessage::fromJson(j(
        R"({"id":1,"body":"un","author":"ana","author_id":7,"profile_color":"#00ff00","presence_status":"online",
            "role":"admin","game_activity":"Jeu","server_tag":{"tag":"QV","badge":"b"},"avatar_path":"a.png"})")));
    EXPECT_NE(treeMessages[0], QvMessage::fromJson(j(
        R"({"id":1,"body":"un","author":"ana","author_id":7,"profile_color":"#ff0000","presence_status":"online",
            "role":"admin","game_activity":"Jeu","server_tag":{"tag":"QV","badge":"c"},"avatar_path":"a.png"})")));
    EXPECT_NE(treeMessages[0], QvMessage::fromJson(tree.at("messages").at(5)));
    Json edited = tree.at("messages").at(1);
    edited["updated_at"] = "2026-12-17T08:00:00.000000Z";
    EXPECT_NE(treeMessages[1], QvMessage::fromJson(edited));
    EXPECT_EQ(QvMessage::fromJson(edited), QvMessage::fromJson(edited));
}

// What the fast reader cannot give exactly is left to the tree: no document for an integer -0 or one past 64
// bits, and a value nested past the fast reader's depth is refused when read.
TEST(DocumentRecords, WhatTheDocumentCannotHoldExactlyIsLeftToTheTree)
{
    EXPECT_FALSE(qv::JsonDocument::read(R"({"public":[{"id":-0}]})"));
    EXPECT_FALSE(qv::JsonDocument::read(R"({"public":[{"id":123456789012345678901234567890}]})"));
    EXPECT_FALSE(qv::JsonDocument::read(R"({"public":[)"));
    EXPECT_TRUE(qv::JsonDocument::read(R"({"public":[{"id":-1,"x":-0.0}]})"));

    std::string deep = R"({"id":1,"permissions":)";
    for (int i = 0; i < 300; ++i)
        deep += "[";
    deep += std::string(300, ']') + "}";
    const auto document = qv::JsonDocument::read(QByteArray::fromStdString(deep));
    ASSERT_TRUE(document);
    EXPECT_THROW(QvRoom::fromDocument(qv::models::DocMap(document->root()), QStringLiteral("public")), qv::DocNotExact);
    EXPECT_EQ(qv::parseJson(QByteArray::fromStdString(deep)).at("id"), 1);

    // The reply's tree leaves out the lists read from the document, and nothing else.
    const auto reply = qv::JsonDocument::read(R"({"capabilities":{"a":1},"public":[1],"private":[],"public":[2],"z":0})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(qv::dumpJson(reply->treeWithout({"public", "private"})), R"({"capabilities":{"a":1},"z":0})");
    EXPECT_EQ(qv::models::DocMap(reply->root()).find("public")->items().front().toJson(), 2);
}

// Documents read at once, on one thread or several, each keep their own reader: the one the process keeps for the
// next poll is lent to one document at a time, and a larger one is never kept.
TEST(DocumentRecords, DocumentsReadAtOnceEachKeepTheirOwnReader)
{
    const auto list = [](int first, int count) {
        std::string text = R"({"messages":[)";
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(first + i) + "}";
        return QByteArray::fromStdString(text + "]}");
    };
    const auto ids = [](const qv::JsonDocument& document) {
        std::vector<qint64> read;
        for (const qv::DocValue& item : qv::models::DocMap(document.root()).find("messages")->items())
            read.push_back(item.toJson().at("id").get<qint64>());
        return read;
    };
    const auto expected = [](int first, int count) {
        std::vector<qint64> values;
        for (int i = 0; i < count; ++i)
            values.push_back(first + i);
        return values;
    };
    auto small = qv::JsonDocument::read(list(1, 3));
    auto other = qv::JsonDocument::read(list(100, 5));
    auto large = qv::JsonDocument::read(list(1000, 200000)); // past the size of a kept reader
    ASSERT_TRUE(small && other && large);
    EXPECT_EQ(ids(*small), expected(1, 3));
    EXPECT_EQ(ids(*other), expected(100, 5));
    EXPECT_EQ(ids(*large), expected(1000, 200000));
    small.reset();
    large.reset();
    auto again = qv::JsonDocument::read(list(7, 2));
    ASSERT_TRUE(again);
    EXPECT_EQ(ids(*again), expected(7, 2));
    EXPECT_EQ(ids(*other), expected(100, 5));

    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto document = qv::JsonDocument::read(list(t * 1000 + round, 20 + t));
                if (!document || ids(*document) != expected(t * 1000 + round, 20 + t))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// Bytes with room after their end (a received body) are read where they are, others from a copy: the same
// document either way, and a document does not depend on its bytes once read (a reply's body is let go while its
// records are built). A reader grown for a large document stays for the next one until it is given back.
TEST(DocumentRecords, BytesAreReadWhereTheyAreOrCopiedAndNotNeededOnceRead)
{
    const std::string text = R"({"messages":[{"id":1,"body":"première"},{"id":2,"body":"a\"b"}],"n":5})";
    const auto bodies = [](const qv::JsonDocument& document) {
        std::vector<std::string> read;
        for (const qv::DocValue& item : qv::models::DocMap(document.root()).find("messages")->items())
            read.push_back(item.toJson().at("body").get<std::string>());
        return read;
    };
    const std::vector<std::string> expected{"première", "a\"b"};
    QByteArray roomy;
    roomy.reserve(static_cast<qsizetype>(text.size()) + qv::JsonDocument::kInputPadding);
    roomy.append(text.data(), static_cast<qsizetype>(text.size()));
    ASSERT_GE(roomy.data_ptr().freeSpaceAtEnd(), qv::JsonDocument::kInputPadding);
    QByteArray exact(text.data(), static_cast<qsizetype>(text.size()));
    exact.squeeze();
    const QByteArray raw = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    for (QByteArray* bytes : {&roomy, &exact}) {
        auto document = qv::JsonDocument::read(*bytes);
        ASSERT_TRUE(document);
        bytes->fill('x');
        bytes->clear();
        EXPECT_EQ(bodies(*document), expected);
    }
    ASSERT_TRUE(qv::JsonDocument::read(raw));
    EXPECT_EQ(bodies(*qv::JsonDocument::read(raw)), expected);

    qv::JsonDocument::giveBackLargeReader();
    std::string large = R"({"messages":[)";
    for (int i = 0; i < 100000; ++i)
        large += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"body":"x"})";
    large += "]}";
    ASSERT_GT(large.size(), std::size_t(1024 * 1024));
    ASSERT_TRUE(qv::JsonDocument::read(QByteArray::fromStdString(large)));
    EXPECT_GE(qv::JsonDocument::keptReaderBytes(), large.size()) << "kept for the next large document";
    EXPECT_EQ(bodies(*qv::JsonDocument::read(exact = QByteArray::fromStdString(text))), expected);
    EXPECT_GE(qv::JsonDocument::keptReaderBytes(), large.size()) << "a small document read with it";
    qv::JsonDocument::giveBackLargeReader();
    EXPECT_LE(qv::JsonDocument::keptReaderBytes(), std::size_t(1024 * 1024));
    EXPECT_EQ(bodies(*qv::JsonDocument::read(exact)), expected);
}

// A small reader waits for the next document without the pages of its buffers (they would stay resident between
// two polls), and every document read with it afterwards, smaller or larger, reads as the tree does.
TEST(DocumentRecords, ASmallReaderWaitsWithoutItsPagesAndReadsEveryDocumentAfterAsBefore)
{
    const auto rooms = [](int count, const std::string& name) {
        std::string text = R"({"rooms":[)";
        for (int i = 0; i < count; ++i) {
            text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i * 7919) + R"(,"name":")" + name +
                    std::to_string(i) + R"(","unread":)" + std::to_string(i % 5) + R"(,"muted":)" +
                    (i % 3 ? "true" : "false") + R"(,"score":)" + std::to_string(i) + R"(.25,"tags":["a","b\"c"],)" +
                    R"("last":{"body":"message \u00e9 n°)" + std::to_string(i) + R"(","at":null}})";
        }
        return text + R"(],"total":)" + std::to_string(count) + "}";
    };
    const std::string documents[] = {rooms(2500, "Salle "), rooms(40, "é\\\"x"), "[]",
                                     rooms(2000, "un nom bien plus long que le premier "), rooms(2500, "Salle ")};
    qv::JsonDocument::giveBackLargeReader();
    const std::size_t page = 4096;
    for (const std::string& text : documents) {
        SCOPED_TRACE(text.substr(0, 60));
        const QByteArray bytes = QByteArray::fromStdString(text);
        auto document = qv::JsonDocument::read(bytes);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->root().toJson(), qv::parseJson(bytes));
        document.reset();
        ASSERT_GE(qv::JsonDocument::keptReaderBytes(), rooms(2500, "Salle ").size()) << "kept for the next document";
        // What may stay is the partial pages at the ends of its four buffers.
        EXPECT_LE(qv::JsonDocument::keptReaderResidentBytes(), 8 * page);
    }
}

// The server's own form of a time is read without the general expression; every form reads as before.
TEST(DocumentRecords, ActivityDatesOfEveryFormReadAsBefore)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2026-12-01T10:15:00.000000Z", utc(2026, 12, 1, 10, 15, 0, 0)},
        {"2026-12-01T10:15:00,98765z", utc(2026, 12, 1, 10, 15, 0, 987)},
        {"2026-12-01T10:15:00.5Z", utc(2026, 12, 1, 10, 15, 0, 500)},
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59, 0)},
        {"2026-12-01T10:15:00.Z", std::nullopt},
        {"2026-12-01T24:00:00Z", std::nullopt},
        {"2023-02-29T10:00:00Z", std::nullopt},
        {"2026-12-01T10:15:00 Z", std::nullopt}, // its blank is taken for the date and time separator
        {"2026-12-01T10:15Z", utc(2026, 12, 1, 10, 15, 0, 0)},
        {"20261201T101500Z", utc(2026, 12, 1, 10, 15, 0, 0)},
        {"+12026-12-01T10:15:00Z", utc(12026, 12, 1, 10, 15, 0, 0)},
        {"2026-12-01T10:15:00.1x3Z", std::nullopt},
        {"2026-12-01T10:15:00+01:30", utc(2026, 12, 1, 8, 45, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = qvActivityDate(Json(c.text));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}
