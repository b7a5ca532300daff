// Draws the gallery to PNG files:
//   quorvane_gallery_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member: the
// page, the upload dialog, the caption dialog of one's own image and the details of another member's image.
// One file per state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "state/app_controller.h"
#include "ui/conversations/account/account_dialog.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QQuickItem>
#include <QQuickWindow>

using qv::conversations::preview::settle;
using qv::conversations::preview::Shots;

namespace {

const char kGalleryPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

Rectangle {
    color: QvTheme.palette.background
    GalleryPage { objectName: "view"; anchors.fill: parent }
}
)";

// The gallery entry with this caption.
QVariant galleryEntryOf(AppController& controller, const QString& caption)
{
    for (const qv::Json& entry : controller.gallery())
        if (entry.value("caption", std::string()) == caption.toStdString())
            return qv::jsonToVariant(entry);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    return qv::conversations::preview::runPreviewTool(
        argc, argv, QStringLiteral("gallery"), QStringLiteral("Général"),
        [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
            AppController& controller = session.controller();
            qv::conversations::stories::StoryGalleryAccess::setDefault(
                qv::conversations::stories::StoryGalleryAccess::over(&controller));
            qv::conversations::AccountDialogOpener::setDefaultAccount(
                qv::conversations::AccountDialogAccount::over(&controller));
            qv::conversations::preview::runStep(controller.refreshAll());
            const auto closeTop = [](QQuickWindow& window) {
                if (auto* navigator = window.contentItem()->findChild<QvNavigator*>())
                    navigator->pop();
                settle(500);
            };
            session.draw(shots, QStringLiteral("midnight"), QSize(1000, 760),
                             [&](QQuickWindow& window, QQuickItem& view) {
                settle(1500);   // the images load from the stand-in
                shots.take(window, "page");
                auto* publish = view.findChild<QQuickItem*>(QStringLiteral("gallery-publish"));
                if (publish)
                    QMetaObject::invokeMethod(publish, "clicked");
                settle(800);
                shots.take(window, "upload");
                closeTop(window);
                QVariant route;
                QMetaObject::invokeMethod(&view, "editCaption", Q_RETURN_ARG(QVariant, route),
                                          Q_ARG(QVariant, galleryEntryOf(controller, QStringLiteral("Coucher de soleil sur la baie"))));
                settle(800);
                shots.take(window, "caption");
                closeTop(window);
                const QVariant entry = galleryEntryOf(controller, QStringLiteral("La randonnée du week-end"));
                QVariant details;
                QMetaObject::invokeMethod(&view, "openDetails", Q_RETURN_ARG(QVariant, details), Q_ARG(QVariant, entry));
                settle(1500);
                shots.take(window, "details");
            }, kGalleryPage);
            qv::conversations::AccountDialogOpener::setDefaultAccount({});
            qv::conversations::stories::StoryGalleryAccess::setDefault({});
        });
}
