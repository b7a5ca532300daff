// Times the two biggest replies the client reads: a "rooms" reply of 10,000 rooms (about 5 MB) and a
// message page of 10,000 messages, from bytes to records, with the reference JSON reader, with the one
// parseJson uses, and as the client reads a large reply (records straight from the fast reader's document,
// "document": parse, the reply's tree without its long lists, and the records). Medians of several runs on one thread; run it pinned to one core (see
// docs/architecture.md, "Measuring start-up and big replies"). The last rows are the frequent small replies (a
// poll's room list of about 260 KB, a page of messages), which the client reads on the interface thread.
// Not a test: nothing here is checked.
#include "core/json.h"
#include "core/json_document.h"
#include "core/json_readers.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "models/server_workspace.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// One room as the server lists it (fields left null are left out, as the server does).
QByteArray room(int i)
{
    const bool server = i % 3 == 0;
    QByteArray out = "{\"id\":" + number(i + 1) + ",\"name\":\"Salon d’équipe " + number(i)
                     + "\",\"is_group\":" + (i % 2 ? "true" : "false") + ",\"access_mode\":\""
                     + (i % 5 ? "open" : "whitelist") + "\",\"unread_count\":" + number(i % 17)
                     + ",\"last_message\":\"Rendez-vous demain à 10 h.\",\"last_message_id\":"
                     + number(100000 + i) + ",\"last_message_at\":\"2026-12-0" + number(1 + i % 9) + "T10:1"
                     + number(i % 10) + ":00.000000Z\",\"created_at\":\"2025-03-14T08:00:00.000000Z\"";
    if (i % 2 == 0)
        out += ",\"user_id\":" + number(5000 + i) + ",\"presence_status\":\"online\"";
    out += ",\"avatar_path\":\"avatars/" + number(i) + ".webp\",\"profile_color\":\"#5865f2\","
           "\"notifications_muted\":false,\"created_by\":"
           + number(7 + i % 50) + ",\"can_manage\":" + (i % 7 ? "false" : "true")
           + ",\"member_count\":" + number(2 + i % 300);
    if (server)
        out += ",\"server_id\":" + number(1 + i % 40) + ",\"category_id\":" + number(1 + i % 12)
               + ",\"permissions\":{\"can_send\":true,\"can_create_threads\":false},\"channel_kind\":\"text\"";
    return out + "}";
}

QByteArray roomsReply(int count)
{
    QByteArray out = "{\"capabilities\":{\"server_workspaces\":false},\"public\":[";
    for (int i = 0; i < count / 2; ++i)
        out += (i ? "," : "") + room(i);
    out += "],\"private\":[";
    for (int i = count / 2; i < count; ++i)
        out += (i > count / 2 ? "," : "") + room(i);
    return out + "]}";
}

QByteArray message(int i)
{
    return "{\"id\":" + number(900000 + i) + ",\"author\":\"Membre " + number(i % 40) + "\",\"author_id\":"
           + number(10 + i % 40)
           + ",\"body\":\"Voici le compte rendu de la réunion : trois décisions, deux questions ouvertes et "
             "une date — le 12 janvier.\",\"created_at\":\"2026-12-14T09:"
           + number(10 + i % 50) + ":00.000000Z\",\"updated_at\":null,\"own\":" + (i % 4 ? "false" : "true")
           + ",\"avatar_path\":\"avatars/" + number(i % 40)
           + ".webp\",\"profile_color\":\"#7c8cff\",\"message_font_family\":\"system\",\"presence_status\":"
             "\"online\",\"game_activity\":null,\"role\":null,\"team_id\":null,\"is_quorvane_founder\":false,"
             "\"gif_path\":null,\"images\":[],\"attachments\":[],\"reactions\":["
           + (i % 3 ? QByteArray() : QByteArray("{\"emoji\":\"👍\",\"count\":3,\"reacted\":true}"))
           + "],\"pinned\":false,\"reply_to\":null,\"saved_by_me\":false,\"message_kind\":\"user\","
             "\"call_event\":null,\"mentions\":[]}";
}

QByteArray messagesReply(int count)
{
    QByteArray out = "{\"messages\":[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + message(i);
    return out + "],\"has_more\":true}";
}

// The thread's own CPU time (user and system), not the wall clock: on a shared machine the wall clock also
// counts the time the core served others.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        work();
        times.push_back(threadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t roomRecords(const qv::Json& reply)
{
    const QvServerWorkspace workspace = QvServerWorkspace::fromRooms(reply);
    std::size_t count = 0;
    for (const char* type : {"public", "private"}) {
        std::vector<QvRoom> rooms;
        for (const auto& element : reply.at(type))
            rooms.push_back(QvRoom::fromJson(element, QString::fromLatin1(type)));
        count += rooms.size();
    }
    return count;
}

std::size_t messageRecords(const qv::Json& reply)
{
    std::vector<QvMessage> messages;
    for (const auto& element : reply.at("messages"))
        messages.push_back(QvMessage::fromJson(element));
    return messages.size();
}

// The path the client takes for a large reply: the fast reader's document, the reply's tree without its long
// lists, and the records straight from the document.
std::size_t roomDocumentRecords(const QByteArray& bytes)
{
    const auto document = qv::JsonDocument::read(bytes);
    const qv::Json head = document->treeWithout({"public", "private"});
    const QvServerWorkspace workspace = QvServerWorkspace::fromRooms(head);
    const qv::models::DocMap reply(document->root());
    std::size_t count = 0;
    for (const char* type : {"public", "private"}) {
        std::vector<QvRoom> rooms;
        const std::vector<qv::DocValue> items = reply.find(type)->items();
        rooms.reserve(items.size());
        for (const qv::DocValue& element : items)
            rooms.push_back(QvRoom::fromDocument(qv::models::DocMap(element), QString::fromLatin1(type)));
        count += rooms.size();
    }
    return count;
}

std::size_t messageDocumentRecords(const QByteArray& bytes)
{
    const auto document = qv::JsonDocument::read(bytes);
    const qv::Json head = document->treeWithout({"messages"});
    std::vector<QvMessage> messages;
    const std::vector<qv::DocValue> items = qv::models::DocMap(document->root()).find("messages")->items();
    messages.reserve(items.size());
    for (const qv::DocValue& element : items)
        messages.push_back(QvMessage::fromDocument(qv::models::DocMap(element)));
    return messages.size();
}

void report(const char* name, const QByteArray& bytes, int runs, std::size_t (*records)(const qv::Json&),
            std::size_t (*documentRecords)(const QByteArray&))
{
    const qv::Json reply = qv::parseJson(bytes);
    if (qv::dumpJson(reply) != qv::dumpJson(qv::detail::parseJsonReference(bytes))) {
        std::fprintf(stderr, "parse_bench: the two readers disagree on %s\n", name);
        std::exit(1);
    }
    std::size_t count = 0;
    const double reference = medianMs(runs, [&] { qv::detail::parseJsonReference(bytes); });
    const double fast = medianMs(runs, [&] { qv::parseJson(bytes); });
    const double build = medianMs(runs, [&] { count = records(reply); });
    const double document = medianMs(runs, [&] { documentRecords(bytes); });
    std::printf("| %-26s | %6.2f MB | %7zu | %9.1f | %9.1f | %8.1f | %9.1f | %9.1f | %8.1f |\n", name,
                static_cast<double>(bytes.size()) / 1e6, count, reference, fast, build, reference + build,
                fast + build, document);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("parse_bench: medians of %d runs, milliseconds of the thread's CPU time\n", runs);
    std::printf("| reply                      |    bytes  | records | reference |      fast |  records "
                "| ref+recs  | fast+recs | document |\n");
    std::printf("|----------------------------|-----------|---------|-----------|-----------|----------"
                "|-----------|-----------|----------|\n");
    report("rooms, 10,000 rooms", roomsReply(10000), runs, roomRecords, roomDocumentRecords);
    report("messages, 10,000 messages", messagesReply(10000), runs, messageRecords, messageDocumentRecords);
    // The replies that come every few seconds, under the transport's worker threshold (256 KiB): read on the
    // interface thread, parse and records ("fast+recs"), so this is what a poll takes from a frame's budget.
    report("rooms, 560 (poll, ~260 KB)", roomsReply(560), runs, roomRecords, roomDocumentRecords);
    report("messages, page of 100", messagesReply(100), runs, messageRecords, messageDocumentRecords);
    report("messages, page of 50", messagesReply(50), runs, messageRecords, messageDocumentRecords);
    return 0;
}
