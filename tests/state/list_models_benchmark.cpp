// Run by hand (not part of ctest): how long the list models take to build from a 5 MB "rooms" reply and from
// 10,000 messages, and to apply the next poll as a diff. Prints the median of 5 runs of each step.
#include "core/json.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "state/list_models/message_list_model.h"
#include "state/list_models/room_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using qv::Json;

namespace {

// Builds the text of a "rooms" reply of at least targetBytes. All but the first room's unread
// count depends on the room's id alone, so calls with 0 and 9, one digit each, give texts of the
// same length that differ in that single value.
QByteArray roomsReply(qint64 unreadOfFirst, std::size_t targetBytes)
{
    Json publicRooms = Json::array();
    Json privateRooms = Json::array();
    for (qint64 id = 1; ; ++id) {
        Json room = {{"id", id},
                     {"name", "Salon " + std::to_string(id)},
                     {"unread_count", id == 1 ? unreadOfFirst : id % 7},
                     {"last_message", "Dernier message du salon numéro " + std::to_string(id) + ", avec un peu de texte."},
                     {"last_message_id", id * 10},
                     {"last_message_at", "2026-12-14T10:00:00Z"},
                     {"avatar_path", "uploads/avatars/" + std::to_string(id) + ".png"},
                     {"profile_color", "#336699"},
                     {"presence_status", "online"},
                     {"member_count", id % 50}};
        (id % 3 == 0 ? privateRooms : publicRooms).push_back(std::move(room));
        // The size is known only by writing the whole reply out, so it is measured once every 256
        // rooms; the text may pass the target by up to that many rooms.
        if (id % 256 == 0 && static_cast<std::size_t>(qv::dumpJson(Json{{"public", publicRooms}, {"private", privateRooms}}).size()) >= targetBytes)
            break;
    }
    return qv::dumpJson(Json{{"public", publicRooms}, {"private", privateRooms}});
}

// Parses the whole reply at each call, then turns one of its lists into records; key must name a
// list the reply holds, here public or private.
std::vector<QvRoom> readRooms(const QByteArray& text, const char* key, const QString& type)
{
    const Json reply = qv::parseJson(text);
    std::vector<QvRoom> rooms;
    rooms.reserve(reply[key].size());
    for (const Json& room : reply[key])
        rooms.push_back(QvRoom::fromJson(room, type));
    return rooms;
}

// A message's content follows from its id alone, so overlapping ranges hold equal messages: 10,000
// from id 1 and 10,000 from id 2 share ids 2 to 10,000.
std::vector<QvMessage> messages(std::size_t count, qint64 firstId)
{
    std::vector<QvMessage> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 id = firstId + static_cast<qint64>(i);
        out.push_back(QvMessage::fromJson(Json{{"id", id},
                                               {"author", "membre" + std::to_string(id % 40)},
                                               {"author_id", id % 40 + 1},
                                               {"body", "Message " + std::to_string(id) + " : bonjour à tous !"},
                                               {"created_at", "2026-12-14T10:00:00Z"},
                                               {"own", id % 5 == 0}}));
    }
    return out;
}

// Calls prepare before each of the five steps but outside the timer, so a step that changes its
// model finds the same starting state every time.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    // Index 2 is the middle of five sorted runs: 9, 4, 30, 5 and 6 ms give 6, so one slow run does
    // not weigh. Another number of runs needs another index.
    return runs[2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray first = roomsReply(0, 5 * 1024 * 1024);
    const QByteArray next = roomsReply(9, 5 * 1024 * 1024);
    // Read before any timing, so that the diff step leaves out the parsing.
    const std::vector<QvRoom> nextRooms = readRooms(next, "public", QStringLiteral("public"));

    // Held outside the lambdas so that prepare can replace the model untimed and the last one
    // remains for the row count printed below.
    std::unique_ptr<qv::RoomListModel> rooms;
    const double parseAndBuild = medianMs([&] { rooms = std::make_unique<qv::RoomListModel>(); },
                                          [&] { rooms->setRooms(readRooms(first, "public", QStringLiteral("public"))); });
    const double roomDiff = medianMs(
        [&] {
            rooms = std::make_unique<qv::RoomListModel>();
            rooms->setRooms(readRooms(first, "public", QStringLiteral("public")));
        },
        [&] { rooms->setRooms(nextRooms); });
    std::printf("rooms reply: %.1f MB, %d public rooms\n", first.size() / 1048576.0, rooms->rowCount());
    std::printf("  parse + records + model from empty: %.1f ms (median of 5)\n", parseAndBuild);
    std::printf("  next poll, one unread count changed (diff): %.1f ms\n", roomDiff);

    const std::vector<QvMessage> timeline = messages(10000, 1);
    std::vector<QvMessage> shifted = messages(10000, 2); // one message gone at the top, one new at the end
    std::unique_ptr<qv::MessageListModel> model;
    const double build = medianMs([&] { model = std::make_unique<qv::MessageListModel>(); },
                                  [&] { model->setMessages(timeline); });
    const double same = medianMs(
        [&] {
            model = std::make_unique<qv::MessageListModel>();
            model->setMessages(timeline);
        },
        [&] { model->setMessages(timeline); });
    // The model must be rebuilt for each run: after one slide it already holds ids 2 to 10,001,
    // and a second would find nothing to change.
    const double slide = medianMs(
        [&] {
            model = std::make_unique<qv::MessageListModel>();
            model->setMessages(timeline);
        },
        [&] { model->setMessages(shifted); });
    std::printf("timeline of %d messages\n", model->rowCount());
    std::printf("  model from empty: %.1f ms\n", build);
    std::printf("  unchanged poll (diff): %.1f ms\n", same);
    std::printf("  one gone, one new (diff): %.1f ms\n", slide);
    return 0;
}
