// Draws a conversation's media library to PNG files:
//   quorvane_library_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// channel "Médias" of the demo server open; the library opens from the room's options menu. One file per
// state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_context.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using qv::conversations::preview::itemsNamed;
using qv::conversations::preview::settle;
using qv::conversations::preview::Shots;

int main(int argc, char** argv)
{
    // "Médias" is a channel of the demo server: the workspace lists it.
    const qv::conversations::preview::PreviewSetup setup{QStringLiteral("Médias"), true, {}};
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("library"), setup,
                                                      [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
        AppController& controller = session.controller();
        qv::conversations::roomTools().controller = &controller;
        const auto first = [](QQuickItem& root, const QString& name) {
            const auto found = itemsNamed(&root, name);
            return found.empty() ? nullptr : found.front();
        };
        const auto tap = [](QQuickWindow& window, QQuickItem* item) {
            if (!item)
                return;
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
            settle(800);
        };
        const auto openLibrary = [&](QQuickWindow& window) {
            QQuickItem* menu = first(*window.contentItem(), QStringLiteral("_RoomManagementMenu"));
            QObject* state = menu ? menu->property("menuState").value<QObject*>() : nullptr;
            if (!state) {
                ++shots.failures;
                return;
            }
            QMetaObject::invokeMethod(state, "choose", Q_ARG(QString, QStringLiteral("media_library")));
            settle(2000);   // the page and its pictures load from the stand-in
        };

        session.draw(shots, QStringLiteral("midnight"), QSize(1100, 900), [&](QQuickWindow& window, QQuickItem&) {
            openLibrary(window);
            shots.take(window, "all");
            tap(window, first(*window.contentItem(), QStringLiteral("library-filter-documents")));
            settle(800);
            shots.take(window, "documents");
            tap(window, first(*window.contentItem(), QStringLiteral("library-filter-images")));
            settle(1500);
            // The masked image's card leads to its message, shown alone.
            QQuickItem* hidden = nullptr;
            QObject* library = first(*window.contentItem(), QStringLiteral("_ConversationMediaLibrary"));
            QObject* state = library ? library->property("libraryState").value<QObject*>() : nullptr;
            const QVariantList cards = state ? state->property("items").toList() : QVariantList();
            for (int i = 0; i < cards.size(); ++i)
                if (cards[i].toMap().value(QStringLiteral("masked")).toBool())
                    hidden = first(*window.contentItem(), QStringLiteral("library-preview-%1").arg(i));
            shots.take(window, "images");
            tap(window, hidden);
            settle(1500);
            shots.take(window, "masked-message");
        });
        session.draw(shots, QStringLiteral("ivory"), QSize(1100, 900), [&](QQuickWindow& window, QQuickItem&) {
            openLibrary(window);
            shots.take(window, "ivory");
            // Signing out empties the open library within half a second.
            qv::conversations::preview::runStep(controller.logout());
            settle(900);
            shots.take(window, "signed-out");
        });
    });
}
