// Opens a room of 10,000 messages in the conversation's message list (offscreen, software scene graph) and
// prints how long the list model took to build, how long until the first frame of the list at its end, and
// how many cards exist while the list is scrolled from the end to the start (they should stay proportional to
// the rows on screen):  quorvane_conversation_bench [messages] [runs] [--no-scroll] [--as-client] [--phases]
// [--as-view]
// (--no-scroll leaves out the scrolling pass, to profile the opening alone; --as-client first does what the client
// has done before its first opening: its home window, drawn, holds the conversation view, whose warm-up of the
// cards' texts is let run to its end, with its time and memory printed; --phases prints each
// opening's steps: model built, list created with its first cards, cards at the end made, frame drawn; --as-view
// opens the room as the conversation view does: its list is on screen, empty, when the rows come, draws its top
// first and jumps to the end after that frame, so its steps are model built, top drawn, at its end, drawn).
// Under callgrind (`valgrind --tool=callgrind ...`) each opening, or with --phases each of its
// steps, is written as a dump of its own ("opening N", "opening N: step"), whose instruction totals the
// machine's load does not change (`callgrind_annotate` reads one dump at a time).
#include "ui/conversations/conversation_message_model.h"
#include "ui/conversations/message_text_warm_up.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ConversationsPlugin)
// The room settings dialog of the conversation view's menu draws the group icon with the shell's avatar.
Q_IMPORT_QML_PLUGIN(Quorvane_ShellPlugin)

namespace {

using qv::Json;

std::vector<QvMessage> room(int count)
{
    const char* bodies[] = {"Bonjour à tous, on se retrouve ce soir ?", "Du **gras**, du *penché* et un lien https://exemple.quorvane.example/page.",
                            "Oui @noah, c’est noté !", "||Ne lisez pas ceci|| et ~~cela~~.",
                            "Un message un peu plus long, qui passe sur deux lignes quand la fenêtre est étroite, pour voir."};
    std::vector<QvMessage> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const qint64 author = (i / 3) % 2 == 0 ? 7 : 8;
        Json map = {{"id", i + 1}, {"author", author == 7 ? "camille" : "noah"}, {"author_id", author},
                    {"body", bodies[i % 5]}, {"created_at", QStringLiteral("2024-03-05 %1:%2:00").arg(8 + (i / 60) % 12, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()},
                    {"own", author == 7}, {"mentions", Json::array({{{"id", 8}, {"username", "noah"}}})}};
        if (i % 40 == 0)
            map["reactions"] = Json::array({{{"emoji", "👍"}, {"total", 2}, {"reacted_by_me", true}}});
        messages.push_back(QvMessage::fromJson(map));
    }
    return messages;
}

// The resident size of this process.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

const char kList[] = R"(
import QtQuick
import Quorvane.Conversations
ListView {
    id: list
    anchors.fill: parent
    model: messages
    property int made: 0
    delegate: MessageCard { view: null; Component.onCompleted: list.made++ }
}
)";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bool scroll = true;
    bool asClient = false;
    bool phases = false;
    bool asView = false;
    for (int i = 3; i < argc; ++i) {
        scroll = scroll && qstrcmp(argv[i], "--no-scroll") != 0;
        asClient = asClient || qstrcmp(argv[i], "--as-client") == 0;
        phases = phases || qstrcmp(argv[i], "--phases") == 0;
        asView = asView || qstrcmp(argv[i], "--as-view") == 0;
    }
    const std::vector<QvMessage> messages = room(count);
    std::vector<double> buildMs, frameMs;
    // One engine for every run, as in the client, where the conversation view's types are loaded with the
    // home window: a run measures opening a room, not loading the card's type (the first run does that).
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (asClient) {
        // What the client has done before a member opens a room: its home window, drawn, holds the conversation
        // view (so the view's and the card's types are loaded) with text, controls and pictures on screen (so the
        // fonts, the controls' style and the image readers are loaded).
        QQuickWindow home;
        home.resize(1000, 760);
        home.show();
        QQmlComponent view(&engine);
        view.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Quorvane.Foundation\nimport Quorvane.Conversations\n"
                     "Column { ConversationView { width: 1000; height: 700; composer: Component { Composer {} } }\n"
                     "  Text { text: 'Atelier'; font.pixelSize: 14 } Button { text: 'Envoyer' }\n"
                     "  Image { source: 'qrc:/quorvane/conversations/media/icons/close.svg'; sourceSize: Qt.size(20, 20) } }",
                     QUrl(QStringLiteral("qrc:/conversation-bench/Home.qml")));
        std::unique_ptr<QQuickItem> shown(qobject_cast<QQuickItem*>(view.create()));
        if (!shown) {
            std::fprintf(stderr, "%s\n", qPrintable(view.errorString()));
            return 1;
        }
        shown->setParentItem(home.contentItem());
        bool drawn = false;
        QObject::connect(&home, &QQuickWindow::frameSwapped, &home, [&] { drawn = true; }, Qt::SingleShotConnection);
        home.update();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The member opens a room some time after the home shows: the view's warm-up has ended by then.
        const qint64 before = residentKiB();
        QElapsedTimer warming;
        warming.start();
        while (!qv::conversations::MessageTextWarmUp::finished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("cards' texts warmed up in %.1f ms, resident memory %+lld KiB\n", warming.nsecsElapsed() / 1e6,
                    residentKiB() - before);
    }
    for (int run = 0; run < runs; ++run) {
        qv::conversations::ConversationMessageModel model;
        QQuickWindow window;
        window.resize(1000, 760);
        window.show();
        QCoreApplication::processEvents();
        engine.rootContext()->setContextProperty(QStringLiteral("messages"), &model);
        QQmlComponent component(&engine);
        component.setData(kList, QUrl(QStringLiteral("qrc:/conversation-bench/List.qml")));

        const auto frame = [&window] {
            bool drawn = false;
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; }, Qt::SingleShotConnection);
            window.update();
            while (!drawn)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        std::unique_ptr<QQuickItem> list;
        const auto createList = [&] {
            list.reset(qobject_cast<QQuickItem*>(component.create()));
            if (!list) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                std::exit(1);
            }
        };
        if (asView) {
            // The view's list (with its cache of 400 pixels and its clip) is on screen, empty, before the rows come.
            createList();
            list->setProperty("cacheBuffer", 400);
            list->setClip(true);
            list->setParentItem(window.contentItem());
            frame();
        }

        // Under callgrind, what came before is dumped apart (every thread's counts), so counting starts here.
        CALLGRIND_DUMP_STATS_AT(QStringLiteral("before opening %1").arg(run + 1).toLatin1().constData());
        const auto step = [&](const char* name) {
            if (phases)
                CALLGRIND_DUMP_STATS_AT(QStringLiteral("opening %1: %2").arg(run + 1).arg(QLatin1StringView(name)).toLatin1().constData());
        };
        QElapsedTimer clock;
        clock.start();
        qv::conversations::ConversationMessageModel::Context context;
        context.scope = QStringLiteral("7:1:public:1");
        model.setMessages(messages, context);
        const double built = clock.nsecsElapsed() / 1e6;
        step("model built");
        double createdAt = 0;
        if (asView) {
            // The list lays out and draws its top, then the view jumps to the end after that first frame.
            frame();
            createdAt = clock.nsecsElapsed() / 1e6;
            step("top drawn");
        } else {
            createList();
            createdAt = clock.nsecsElapsed() / 1e6;
            step("list created");
            list->setParentItem(window.contentItem());
        }
        QMetaObject::invokeMethod(list.get(), "positionViewAtEnd");
        const double positionedAt = clock.nsecsElapsed() / 1e6;
        step("at its end");
        frame();
        const double framed = clock.nsecsElapsed() / 1e6;
        step("drawn");
        if (!phases)
            CALLGRIND_DUMP_STATS_AT(QStringLiteral("opening %1").arg(run + 1).toLatin1().constData());
        if (phases)
            std::printf("opening %d: model built %.1f ms, %s %.1f ms, at its end %.1f ms, drawn %.1f ms, %d cards made\n",
                        run + 1, built, asView ? "top drawn" : "list created", createdAt, positionedAt, framed,
                        list->property("made").toInt());
        buildMs.push_back(built);
        frameMs.push_back(framed);

        if (run == 0 && scroll) {
            // Scroll from the end to the start a screen at a time; count the cards alive at each stop.
            const int atEnd = list->property("made").toInt();
            int most = 0;
            const double step = window.height() * 0.9;
            for (double y = list->property("contentY").toDouble(); y > list->property("originY").toDouble(); y -= step) {
                list->setProperty("contentY", y);
                QCoreApplication::processEvents();
                int alive = 0;
                for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
                    alive += child->objectName().startsWith(QStringLiteral("message-card-")) ? 1 : 0;
                most = std::max(most, alive);
            }
            std::printf("cards at the end: %d; most alive while scrolling to the start: %d; made in all: %d\n", atEnd,
                        most, list->property("made").toInt());
        }
    }
    // The first opening of the process is the one a member meets after start-up; it is reported on its own.
    const double firstFrame = frameMs.front();
    std::sort(buildMs.begin(), buildMs.end());
    std::sort(frameMs.begin(), frameMs.end());
    std::printf("%d messages: model built %.1f ms, first frame of the list %.1f ms (medians of %d); first opening "
                "of the process %.1f ms\n",
                count, buildMs[buildMs.size() / 2], frameMs[frameMs.size() / 2], runs, firstFrame);
    return 0;
}
