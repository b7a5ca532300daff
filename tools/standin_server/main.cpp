// quorvane_standin: the loopback stand-in for the service's server, for end-to-end tests and local runs.
#include "standin_server/api_error.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdlib>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // A reply of a whole long room is several megabytes written through a few buffers of that size. They are
    // kept in the heap for the next reply instead of being mapped afresh and given back each time: faulting
    // in fresh pages cost more than writing the reply (6 MB here: about 250 ms a reply against 60 to 90).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in for the Quorvane server (tests and local runs)."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder (SQLite file and uploads)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks one)."),
                                        QStringLiteral("port"), QStringLiteral("8765"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed data set: demo."), QStringLiteral("name"));
    const QCommandLineOption passwordOption(
        QStringLiteral("demo-password"),
        QStringLiteral("Password of a demo member (give it twice, for camille then noah); missing ones are generated."),
        QStringLiteral("password"));
    const QCommandLineOption iceOption(QStringLiteral("ice-server"),
                                       QStringLiteral("An ICE server for calls: URL[,username,credential] (repeatable)."),
                                       QStringLiteral("server"));
    // Without the server workspace the clients show the chat section's room list and voice rooms.
    const QCommandLineOption noWorkspaceOption(QStringLiteral("no-server-workspaces"),
                                               QStringLiteral("Offer no server workspace (the clients list rooms)."));
    // The memory measurement's data set (docs/architecture.md): many rooms, one of them long.
    const QCommandLineOption bulkRoomsOption(QStringLiteral("bulk-rooms"),
                                             QStringLiteral("With --seed demo: add this many groups of camille and noah."),
                                             QStringLiteral("count"));
    const QCommandLineOption bulkMessagesOption(
        QStringLiteral("bulk-messages"), QStringLiteral("With --bulk-rooms: messages in the last group, \"Grande salle\"."),
        QStringLiteral("count"));
    const QCommandLineOption wholeRoomOption(
        QStringLiteral("whole-room-messages"),
        QStringLiteral("Answer \"messages\" with the room's whole history, not its latest 200 messages."));
    parser.addOptions({dataOption, portOption, seedOption, passwordOption, iceOption, noWorkspaceOption,
                       bulkRoomsOption, bulkMessagesOption, wholeRoomOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(dataOption) || parser.value(dataOption).isEmpty()) {
        err << "quorvane_standin: --data <folder> is required\n";
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "quorvane_standin: invalid --port\n";
        return 2;
    }
    if (parser.isSet(seedOption) && parser.value(seedOption) != QLatin1String("demo")) {
        err << "quorvane_standin: unknown seed (only \"demo\")\n";
        return 2;
    }
    if (parser.isSet(passwordOption) && !parser.isSet(seedOption)) {
        err << "quorvane_standin: --demo-password needs --seed demo\n";
        return 2;
    }

    bool bulkRoomsOk = true;
    bool bulkMessagesOk = true;
    const int bulkRooms = parser.isSet(bulkRoomsOption) ? parser.value(bulkRoomsOption).toInt(&bulkRoomsOk) : 0;
    const int bulkMessages = parser.isSet(bulkMessagesOption) ? parser.value(bulkMessagesOption).toInt(&bulkMessagesOk) : 0;
    if (!bulkRoomsOk || !bulkMessagesOk || bulkRooms < 0 || bulkMessages < 0 || bulkRooms > 100000
        || bulkMessages > 1000000) {
        err << "quorvane_standin: --bulk-rooms takes 0 to 100000, --bulk-messages 0 to 1000000\n";
        return 2;
    }
    if ((bulkRooms > 0 && !parser.isSet(seedOption)) || (bulkMessages > 0 && bulkRooms == 0)) {
        err << "quorvane_standin: --bulk-rooms needs --seed demo, --bulk-messages needs --bulk-rooms\n";
        return 2;
    }

    qv::standin::StandinOptions options;
    options.dataDir = parser.value(dataOption);
    // The command-line stand-in offers the server workspace (test services choose for themselves).
    options.serverWorkspaces = !parser.isSet(noWorkspaceOption);
    for (const QString& value : parser.values(iceOption)) {
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() != 1 && parts.size() != 3) {
            err << "quorvane_standin: --ice-server takes URL or URL,username,credential\n";
            return 2;
        }
        options.iceServers.push_back({parts[0], parts.value(1), parts.value(2)});
    }
    try {
        qv::standin::StandinServer server(options);
        server.service().setWholeRoomMessages(parser.isSet(wholeRoomOption));
        if (parser.isSet(seedOption)) {
            // The demo members keep their passwords (and so their sessions) from one start to the next.
            const auto accounts = qv::standin::seedDemo(
                server.service(), parser.values(passwordOption),
                QDir(options.dataDir).filePath(QStringLiteral("demo-passwords.json")));
            for (const auto& account : accounts) {
                out << "demo member " << account.username << " <" << account.email << ">";
                if (account.generated)
                    out << " password: " << account.password;
                out << "\n";
            }
            if (bulkRooms > 0)
                out << "bulk data: " << bulkRooms << " groups, " << bulkMessages << " messages in \"Grande salle\" (room "
                    << qv::standin::seedBulk(server.service(), bulkRooms, bulkMessages) << ")\n";
        }
#ifdef __GLIBC__
        if (parser.isSet(wholeRoomOption)) {
            // The heap a whole-room reply writes through (its rows, entries and text, about 40 MB for ten
            // thousand messages) is faulted in here, once, rather than page by page in the first reply: on this
            // machine's virtual memory that doubled the first reply's time. Given back to the heap, kept there.
            constexpr std::size_t kBlock = 8 * 1024 * 1024;
            std::vector<char*> blocks;
            for (int i = 0; i < 6; ++i) {
                auto* block = static_cast<char*>(std::malloc(kBlock));
                if (!block)
                    break;
                for (std::size_t at = 0; at < kBlock; at += 4096)
                    static_cast<volatile char*>(block)[at] = 0;
                blocks.push_back(block);
            }
            for (char* block : blocks)
                std::free(block);
        }
#endif
        if (server.listenLoopback(static_cast<quint16>(port)) == 0) {
            err << "quorvane_standin: cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
        }
        out << "quorvane_standin listening on " << server.baseUrl().toString() << Qt::endl;
        return app.exec();
    } catch (const qv::standin::ApiError& error) {
        // A refused seed value (a demo password the server's rules turn down): said, not an abort.
        err << "quorvane_standin: " << error.message << "\n";
        return 2;
    } catch (const std::exception& error) {
        err << "quorvane_standin: " << error.what() << "\n";
        return 1;
    }
}
