// Draws the conversation view in its main states to PNG files:
//   quorvane_conversation_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// long room "Atelier" open. One file per state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "state/app_controller.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using qv::conversations::preview::itemsNamed;
using qv::conversations::preview::runStep;
using qv::conversations::preview::settle;
using qv::conversations::preview::Shots;

int main(int argc, char** argv)
{
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("conversation"), QStringLiteral("Atelier"),
                                                      [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
        AppController& controller = session.controller();
        const auto draw = [&](const QString& palette, QSize size, const std::function<void(QQuickWindow&, QQuickItem&)>& states) {
            session.draw(shots, palette, size, states);
        };

        // The room in two palettes, then its states.
        draw(QStringLiteral("midnight"), QSize(1000, 760), [&](QQuickWindow& window, QQuickItem& view) {
            shots.take(window, "room-midnight");
            auto* list = view.findChild<QQuickItem*>(QStringLiteral("message-list"));
            // The poll: the list brought to the start of the demo room, where the poll sits among the first cards.
            auto* model = controller.messages().empty() ? nullptr : &controller.messages();
            int pollRow = 0;
            for (std::size_t i = 0; model && i < model->size(); ++i)
                if ((*model)[i].poll())
                    pollRow = static_cast<int>(i);
            QMetaObject::invokeMethod(list, "showMessage", Q_ARG(QVariant, pollRow), Q_ARG(QVariant, 1));
            settle(300);
            shots.take(window, "poll");

            // The actions menu of the first message on screen.
            QQuickItem* card = nullptr;
            for (QQuickItem* candidate : itemsNamed(&view, QStringLiteral("message-card-")))
                if (!card && candidate->mapToScene(QPointF()).y() > 70)
                    card = candidate;
            if (card) {
                QMetaObject::invokeMethod(&view, "handleAction", Q_ARG(QVariant, QStringLiteral("menu")),
                                          Q_ARG(QVariant, card->property("messageId")), Q_ARG(QVariant, QVariant::fromValue(card)));
                shots.take(window, "actions-menu");
            }
        });
        draw(QStringLiteral("ivory"), QSize(1000, 760), [&](QQuickWindow& window, QQuickItem& view) {
            shots.take(window, "room-ivory");
            // Quick delete: Shift held, the mouse over one of the member's own messages.
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            QCoreApplication::sendEvent(&window, &shift);
            for (QQuickItem* child : itemsNamed(&view, QStringLiteral("message-card-"))) {
                if (child->property("own").toBool()) {
                    const QPointF inWindow = child->mapToScene(QPointF(child->width() / 2, 20));
                    if (inWindow.y() < 80 || inWindow.y() > window.height() - 120)
                        continue;
                    QEnterEvent enter(inWindow, inWindow, window.mapToGlobal(inWindow));
                    QCoreApplication::sendEvent(&window, &enter);
                    QMouseEvent move(QEvent::MouseMove, inWindow, inWindow, window.mapToGlobal(inWindow), Qt::NoButton,
                                     Qt::NoButton, Qt::ShiftModifier);
                    QCoreApplication::sendEvent(&window, &move);
                    break;
                }
            }
            shots.take(window, "quick-delete");
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &release);
        });
        draw(QStringLiteral("midnight"), QSize(700, 640), [&](QQuickWindow& window, QQuickItem&) { shots.take(window, "compact-header"); });
    });
}
