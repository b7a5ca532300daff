// Draws the message media of the conversation view to PNG files:
//   quorvane_media_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// channel "Médias" of the demo server open: the grids, a masked and a revealed image, the PDF card, the link
// preview and the viewer at 2×. One file per state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "state/app_controller.h"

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
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("media"), setup,
                                                      [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
        AppController& controller = session.controller();
        const auto draw = [&](const QString& palette, QSize size, const std::function<void(QQuickWindow&, QQuickItem&)>& states) {
            session.draw(shots, palette, size, states);
        };

        // The room's messages by their first words, to bring each one into view.
        const auto rowOf = [&](const QString& start) {
            const auto& messages = controller.messages();
            for (std::size_t i = 0; i < messages.size(); ++i)
                if (messages[i].body().startsWith(start) || (start.isEmpty() && messages[i].gifPath()))
                    return static_cast<int>(i);
            return -1;
        };
        const auto show = [&](QQuickItem& view, const QString& start) {
            auto* list = view.findChild<QQuickItem*>(QStringLiteral("message-list"));
            QMetaObject::invokeMethod(list, "showMessage", Q_ARG(QVariant, rowOf(start)), Q_ARG(QVariant, 0));
            settle(1500);   // the images load from the stand-in
        };
        const auto tapItem = [](QQuickWindow& window, QQuickItem* item) {
            if (!item)
                return;
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
            settle(400);
        };
        const auto first = [](QQuickItem& root, const char* prefix) {
            const auto found = itemsNamed(&root, QLatin1String(prefix));
            return found.empty() ? nullptr : found.front();
        };

        draw(QStringLiteral("midnight"), QSize(1000, 820), [&](QQuickWindow& window, QQuickItem& view) {
            show(view, QStringLiteral("Le coucher"));
            shots.take(window, "one-and-three-images");
            show(view, QStringLiteral("Tout l’album"));
            shots.take(window, "six-images");
            show(view, QStringLiteral("Attention"));
            shots.take(window, "masked-image");
            tapItem(window, first(view, "spoiler-reveal"));
            settle(1500);
            shots.take(window, "revealed-image");
            show(view, QStringLiteral("Le programme"));
            shots.take(window, "gif-file-and-link-preview");
            // The viewer, opened from the fourth tile of the album and zoomed to 2×.
            show(view, QStringLiteral("Tout l’album"));
            tapItem(window, first(view, "image-tile-3"));
            settle(1500);
            QQuickItem* pager = first(*window.contentItem(), "media-pager");
            QObject* viewer = pager;
            while (viewer && viewer->metaObject()->indexOfMethod("zoomTo(QVariant)") < 0)
                viewer = viewer->parent();
            if (viewer)
                QMetaObject::invokeMethod(viewer, "zoomTo", Q_ARG(QVariant, 2.0));
            else
                ++shots.failures;
            shots.take(window, "viewer-2x");
        });
        draw(QStringLiteral("ivory"), QSize(1000, 820), [&](QQuickWindow& window, QQuickItem& view) {
            show(view, QStringLiteral("Trois photos"));
            shots.take(window, "ivory");
        });
    });
}
