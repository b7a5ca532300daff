// Opens a room of 10,000 messages in the conversation's message list (offscreen, software scene graph) and
// prints how long the list model took to build, how long until the first frame of the list at its end, and
// how many cards exist while the list is scrolled from the end to the start (they should stay proportional to
// the rows on screen), then how long each frame takes while it scrolls back down at 120 px a frame:  quorvane_conversation_bench [messages] [runs] [--no-scroll] [--as-client] [--phases]
// [--as-view] [--frames FOLDER]
// (--no-scroll leaves out the scrolling pass, to profile the opening alone; --as-client first does what the client
// has done before its first opening: its home window, drawn, holds the conversation view, whose warm-up of the
// cards' texts is let run to its end, with its time and memory printed; --phases prints each
// opening's steps: model built, list created with its first cards, cards at the end made, frame drawn; --as-view
// opens the room as the conversation view does, in the view's own list (`MessageList`, loaded as it is): the
// list is on screen, empty, when the new room's rows come, and its first frame is timed; the view's jump to the
// end after that frame follows, then a second frame. It prints whether that first frame showed the room's last
// message, and the oldest message whose card was made: the top of the room should never be laid out; --frames
// then saves the list drawn at 24 rows spread over the room as pictures in FOLDER, to compare two builds' cards
// pixel by pixel.)
// Under callgrind (`valgrind --tool=callgrind ...`) each opening, or with --phases each of its
// steps, is written as a dump of its own ("opening N", "opening N: step"), whose instruction totals the
// machine's load does not change (`callgrind_annotate` reads one dump at a time).
#include "ui/conversations/conversation_message_model.h"
#include "ui/conversations/message_text_warm_up.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <valgrind/callgrind.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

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
    model: benchRows
    property int made: 0
    delegate: MessageCard { view: null; Component.onCompleted: list.made++ }
}
)";

// The conversation view's own list, as the view holds it (its cache, clip and scroll bar are its own), with the
// authors' avatar the home window gives the view.
const char kViewList[] = R"(
import QtQuick
import Quorvane.Conversations
import Quorvane.Shell
MessageList { anchors { left: parent.left; right: parent.right; top: parent.top } messages: benchRows; avatar: Component { Avatar {} } }
)";

// Whether the card of `id` is made and at least partly inside the list's viewport.
bool cardShown(QQuickItem* list, qint64 id)
{
    for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems()) {
        if (child->objectName() != QStringLiteral("message-card-%1").arg(id) || !child->isVisible())
            continue;
        const QRectF inList = child->mapRectToItem(list, QRectF(0, 0, child->width(), child->height()));
        return inList.bottom() > 0 && inList.top() < list->height();
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software scene graph, the renderer a member without a GPU driver gets and the one the scrolling goal is
    // set for: every frame below is drawn by it on this thread, into the window's backing store.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bool scroll = true;
    bool asClient = false;
    bool phases = false;
    bool asView = false;
    QString framesFolder;
    for (int i = 3; i < argc; ++i) {
        if (qstrcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            framesFolder = QString::fromLocal8Bit(argv[++i]);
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
        // The window of the smallest screen the client is made for.
        window.resize(1280, 720);
        window.show();
        QCoreApplication::processEvents();
        if (run == 0 && window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
            std::fprintf(stderr, "the window does not draw with the software renderer\n");
            return 1;
        }
        engine.rootContext()->setContextProperty(QStringLiteral("benchRows"), &model);
        QQmlComponent component(&engine);
        component.setData(asView ? kViewList : kList, QUrl(QStringLiteral("qrc:/conversation-bench/List.qml")));

        const auto frame = [&window] {
            bool drawn = false;
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; }, Qt::SingleShotConnection);
            window.update();
            while (!drawn)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        std::unique_ptr<QQuickItem> list;
        // The cards the list lets go of are deleted later. Released by a move made here, outside any event
        // (the client's moves come in wheel and drag events), their deletion would wait for an event loop that
        // never runs: every card of the pass would stay in memory (2.4 GB after the scroll to the start), and the
        // allocator's time with them would be counted in each frame. They go here, as after a turn of the loop.
        const auto dropReleasedCards = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
        const auto createList = [&](QQuickItem* parent) {
            list.reset(qobject_cast<QQuickItem*>(parent ? component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(parent)}})
                                                        : component.create()));
            if (!list) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                std::exit(1);
            }
        };
        // Every card made during the opening, by message id (a card made and dropped again is counted too).
        std::set<qint64> made;
        std::optional<QMetaObject::Connection> watching;
        const auto watchCards = [&] {
            auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
            watching = QObject::connect(content, &QQuickItem::childrenChanged, content, [&, content] {
                for (QQuickItem* child : content->childItems())
                    if (child->objectName().startsWith(QStringLiteral("message-card-")))
                        made.insert(child->objectName().mid(13).toLongLong());
            });
        };
        if (asView) {
            // The view's list is on screen, empty, before the rows come.
            createList(window.contentItem());
            frame();
            watchCards();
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
        // In the view's list the rows come as a new room's reset, which lays out the list's first cards at once.
        const double built = clock.nsecsElapsed() / 1e6;
        step(asView ? "rows in" : "model built");
        double createdAt = 0;
        double positionedAt = 0;
        double framed = 0;
        if (asView) {
            // The rows came into the list on screen; its first frame is what the member sees of the room.
            frame();
            framed = createdAt = positionedAt = clock.nsecsElapsed() / 1e6;
            step("drawn");
            if (!phases)
                CALLGRIND_DUMP_STATS_AT(QStringLiteral("opening %1").arg(run + 1).toLatin1().constData());
            const bool endShown = cardShown(list.get(), count);
            // After that frame the view jumps to the end (a no-op when the frame was there) and draws again.
            QMetaObject::invokeMethod(list.get(), "jumpToEnd");
            frame();
            QObject::disconnect(*watching);
            if (phases || run == 0)
                std::printf("opening %d: rows in (model built, first cards made) %.1f ms, first frame %.1f ms showed the last message: %s; cards made %zu, oldest made: "
                            "message %lld of %d; after the jump: last message shown: %s\n",
                            run + 1, built, framed, endShown ? "yes" : "NO", made.size(), made.empty() ? 0LL : *made.begin(),
                            count, cardShown(list.get(), count) ? "yes" : "NO");
        } else {
            createList(nullptr);
            createdAt = clock.nsecsElapsed() / 1e6;
            step("list created");
            list->setParentItem(window.contentItem());
            QMetaObject::invokeMethod(list.get(), "positionViewAtEnd");
            positionedAt = clock.nsecsElapsed() / 1e6;
            step("at its end");
            frame();
            framed = clock.nsecsElapsed() / 1e6;
            step("drawn");
        }
        if (!phases && !asView)
            CALLGRIND_DUMP_STATS_AT(QStringLiteral("opening %1").arg(run + 1).toLatin1().constData());
        if (phases && !asView)
            std::printf("opening %d: model built %.1f ms, list created %.1f ms, at its end %.1f ms, drawn %.1f ms, %d cards made\n",
                        run + 1, built, createdAt, positionedAt, framed, list->property("made").toInt());
        buildMs.push_back(built);
        frameMs.push_back(framed);

        if (run == 0 && scroll) {
            // Scroll from the end to the start a screen at a time; count the cards alive at each stop.
            const int atEnd = asView ? static_cast<int>(made.size()) : list->property("made").toInt();
            if (asView)
                watchCards();
            int most = 0;
            const double step = window.height() * 0.9;
            for (double y = list->property("contentY").toDouble(); y > list->property("originY").toDouble(); y -= step) {
                list->setProperty("contentY", y);
                QCoreApplication::processEvents();
                dropReleasedCards();
                int alive = 0;
                for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
                    alive += child->objectName().startsWith(QStringLiteral("message-card-")) ? 1 : 0;
                most = std::max(most, alive);
            }
            std::printf("cards at the end: %d; most alive while scrolling to the start: %d; made in all: %d\n", atEnd,
                        most, asView ? static_cast<int>(made.size()) : list->property("made").toInt());
            if (watching)
                QObject::disconnect(*watching);
            // Then back down from the start at 120 px a frame, as a fast wheel or a dragged scroll bar moves it: each
            // frame timed from the move to the frame shown (polish, the cards made, the scene synchronised and
            // drawn). A frame over 16.7 ms is one a 60 Hz screen drops.
            // (The list's extent is its estimate, from the cards' average height: its room left below the viewport
            // is read again at each frame.)
            const auto below = [&list] {
                return list->property("contentHeight").toDouble() + list->property("originY").toDouble()
                       - list->property("contentY").toDouble() - list->height();
            };
            // Beside each frame's time, the interface thread's CPU time for it (the software scene graph draws on
            // that thread here): on a machine others load, the wall time stretches with the load, the CPU time
            // much less, so a change is judged on both.
            const auto threadMs = [] {
                timespec now{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
            };
            // Of each frame, the scene graph's drawing (from the window's start of rendering to its end): a frame
            // that never drew would show here as 0.
            QElapsedTimer drawing;
            drawing.start();
            double drawStart = 0;
            double drawnMs = 0;
            const QMetaObject::Connection drawBegins = QObject::connect(&window, &QQuickWindow::beforeRendering, &window,
                [&] { drawStart = drawing.nsecsElapsed() / 1e6; }, Qt::DirectConnection);
            const QMetaObject::Connection drawEnds = QObject::connect(&window, &QQuickWindow::afterRendering, &window,
                [&] { drawnMs += drawing.nsecsElapsed() / 1e6 - drawStart; }, Qt::DirectConnection);
            // The pointer rests over the messages, as when the wheel scrolls them: after each frame the cards moved
            // under it are told (hovered parts, the actions button of the card under it).
            {
                const QPointF over(window.width() / 2.0, window.height() / 2.0);
                QMouseEvent move(QEvent::MouseMove, over, window.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &move);
            }
            std::vector<double> frames, cpu, draws;
            // Under callgrind the timed pass is a dump of its own ("scrolling down").
            CALLGRIND_DUMP_STATS_AT("before scrolling down");
            while (below() > 0.5 && frames.size() < 600) {
                const double y = list->property("contentY").toDouble() + std::min(120.0, below());
                QElapsedTimer framing;
                framing.start();
                const double cpuBefore = threadMs();
                drawnMs = 0;
                list->setProperty("contentY", y);
                frame();
                dropReleasedCards();
                frames.push_back(framing.nsecsElapsed() / 1e6);
                cpu.push_back(threadMs() - cpuBefore);
                draws.push_back(drawnMs);
            }
            // With --frames, the list put at rows spread over the room, each drawn and saved, to compare two builds
            // pixel by pixel (where the timed pass starts depends on the list's estimate of the room's height, so
            // its frames are not at the same places from one build to the next).
            if (!framesFolder.isEmpty()) {
                for (int shot = 0; shot < 24; ++shot) {
                    const int row = 37 + shot * (count - 60) / 24;
                    QMetaObject::invokeMethod(list.get(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
                    frame();
                    dropReleasedCards();
                    window.grabWindow().save(QStringLiteral("%1/row-%2.png").arg(framesFolder).arg(row, 5, 10, QLatin1Char('0')));
                }
            }
            CALLGRIND_DUMP_STATS_AT("scrolling down");
            QObject::disconnect(drawBegins);
            QObject::disconnect(drawEnds);
            if (!draws.empty()) {
                const auto undrawn = std::count_if(draws.begin(), draws.end(), [](double ms) { return ms <= 0; });
                std::sort(draws.begin(), draws.end());
                std::printf("of which the software renderer's drawing: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms; "
                            "frames that drew nothing: %ld (window %dx%d)\n",
                            draws[draws.size() / 2], draws[draws.size() * 95 / 100], draws.back(), static_cast<long>(undrawn),
                            window.width(), window.height());
            }
            if (!cpu.empty()) {
                const auto over = std::count_if(cpu.begin(), cpu.end(), [](double ms) { return ms > 16.7; });
                // The sum moves less with the load than the median: two builds are compared on it first.
                const double total = std::accumulate(cpu.begin(), cpu.end(), 0.0);
                std::sort(cpu.begin(), cpu.end());
                std::printf("interface thread's CPU per frame: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms, "
                            "over 16.7 ms: %ld; %.0f ms for the %zu frames\n",
                            cpu[cpu.size() / 2], cpu[cpu.size() * 95 / 100], cpu.back(), static_cast<long>(over), total,
                            cpu.size());
            }
            if (!frames.empty()) {
                const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.7; });
                std::sort(frames.begin(), frames.end());
                std::printf("scrolling at 120 px a frame: %zu frames, median %.1f ms, 95th percentile %.1f ms, longest "
                            "%.1f ms, over 16.7 ms: %ld\n",
                            frames.size(), frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back(),
                            static_cast<long>(over));
            }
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
