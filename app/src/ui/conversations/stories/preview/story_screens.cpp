// Draws the stories to PNG files:
//   quorvane_story_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member: the
// strip, the creation dialog, another member's picture story, one's own text story and the sheet of its
// viewers. One file per state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "state/app_controller.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QQuickItem>
#include <QQuickWindow>

using qv::conversations::preview::settle;
using qv::conversations::preview::Shots;

namespace {

const char kStoriesPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.Conversations

Rectangle {
    color: QvTheme.palette.background
    StoriesStrip { objectName: "view"; width: parent.width; avatar: Component { Avatar {} } }
}
)";

// The strip's entry of the story whose author is `name`.
QVariant storyEntryOf(AppController& controller, const QString& name)
{
    for (const qv::Json& story : controller.stories())
        if (story.value("username", std::string()) == name.toStdString())
            return qv::jsonToVariant(story);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    return qv::conversations::preview::runPreviewTool(
        argc, argv, QStringLiteral("story"), QStringLiteral("Général"),
        [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
            AppController& controller = session.controller();
            qv::conversations::stories::StoryGalleryAccess::setDefault(
                qv::conversations::stories::StoryGalleryAccess::over(&controller));
            qv::conversations::AccountDialogOpener::setDefaultAccount(
                qv::conversations::AccountDialogAccount::over(&controller));
            qv::conversations::preview::runStep(controller.refreshAll());
            const auto call = [&](QQuickItem& view, const char* method, const QVariant& argument = {}) {
                QVariant route;
                if (argument.isValid())
                    QMetaObject::invokeMethod(&view, method, Q_RETURN_ARG(QVariant, route), Q_ARG(QVariant, argument));
                else
                    QMetaObject::invokeMethod(&view, method, Q_RETURN_ARG(QVariant, route));
                settle(1500);
                return route.value<QObject*>();
            };
            const auto closeTop = [](QQuickWindow& window) {
                if (auto* navigator = window.contentItem()->findChild<QvNavigator*>())
                    navigator->pop();
                settle(500);
            };
            session.draw(shots, QStringLiteral("midnight"), QSize(900, 760),
                             [&](QQuickWindow& window, QQuickItem& view) {
                shots.take(window, "strip");
                call(view, "create");
                shots.take(window, "creation");
                closeTop(window);
                call(view, "open", storyEntryOf(controller, QStringLiteral("noah")));
                shots.take(window, "viewer");
                closeTop(window);
                QObject* own = call(view, "open", storyEntryOf(controller, QStringLiteral("camille")));
                shots.take(window, "viewer-own");
                if (auto* route = qobject_cast<QvRoute*>(own)) {
                    if (QObject* state = route->content()->property("viewerState").value<QObject*>())
                        QMetaObject::invokeMethod(state, "showViewers");
                    settle(1500);
                    shots.take(window, "viewers");
                } else {
                    ++shots.failures;
                }
            }, kStoriesPage);
            qv::conversations::AccountDialogOpener::setDefaultAccount({});
            qv::conversations::stories::StoryGalleryAccess::setDefault({});
        });
}
