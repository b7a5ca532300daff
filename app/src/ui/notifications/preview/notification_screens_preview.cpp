// Draws the notification screens in their main states to PNG files:
//   quorvane_notification_screens_preview [--palette ivory] [--out-dir DIR]
// One file per state, <state>-<palette>.png; the paths are printed.
#include "core/clock.h"
#include "services/api/transport/api_channel.h"
#include "state/notifications/notification_center_controller.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/notifications/notification_bell_model.h"
#include "ui/notifications/notification_center_panel_model.h"
#include "ui/notifications/notification_message_preview_model.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <stdexcept>

namespace {

using qv::Json;

// Answers the centre's load with a fixed page; nothing else is sent by these screens.
class PageChannel : public ApiChannel
{
public:
    explicit PageChannel(Json page) : _page(std::move(page)) {}
    // Not a coroutine, and neither are the other throwing overrides: the exception leaves at the
    // call itself, before anything is awaited, so an unexpected use shows up at once.
    ApiTransport& transport() override { throw std::logic_error("no transport in the preview"); }
    // The action's name and arguments are ignored, so whatever is asked gets the same page. It is
    // returned as a copy, which lets the channel answer more than once.
    QCoro::Task<Json> action(QString, Json, ActionOptions) override { co_return _page; }
    QCoro::Task<QString> upload(QString, QString, QString, UploadOptions) override { throw std::logic_error("no upload"); }
    QCoro::Task<Json> featureUpload(QString, QString, Json, qint64, std::function<bool()>) override
    {
        throw std::logic_error("no upload");
    }
    QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString, std::optional<QString>, std::optional<QString>,
                                                       std::function<bool()>) override
    {
        throw std::logic_error("no upload");
    }
    QCoro::Task<QByteArray> featureBytes(QUrl, qint64, std::function<bool()>) override { throw std::logic_error("no file"); }

private:
    Json _page;
};

// Builds one entry in the shape of the server's answer. The creation time is fixed in UTC, but the
// label drawn from it is in local time, so the pictures vary with the machine's time zone.
Json item(const char* id, const char* kind, Json destination, const char* title, const char* body, bool read)
{
    return Json{{"id", id}, {"kind", kind}, {"destination", std::move(destination)}, {"created_at", "2026-12-14T18:42:00Z"},
                {"title", title}, {"body", body}, {"read", read}};
}

// `allRead` sets three of the four items; the friend request is read in both cases. So
// demoPage(false) holds three unread items and one read, which gives the unread filter something
// to drop, and demoPage(true) holds none unread.
Json demoPage(bool allRead, bool available = true)
{
    Json items = Json::array({
        item("m:41", "mention", {{"type", "message"}, {"room_type", "public"}, {"room_id", 1}, {"message_id", 41}},
             "noah vous a mentionné dans Général", "Salut Camille, tout le monde est là ?", allRead),
        item("m:44", "reply", {{"type", "message"}, {"room_type", "private"}, {"room_id", 2}, {"message_id", 44}},
             "noah vous a répondu", "On s’appelle ce soir ?", allRead),
        item("f:2:1", "friend_request", {{"type", "friend_request"}, {"user_id", 2}}, "Demande d’ami de noah", "", true),
        item("e:1:1:15", "event_reminder", {{"type", "event"}, {"event_id", 1}}, "Soirée jeux dans 15 minutes",
             "Rendez-vous dans le salon Salon jeux.", allRead),
    });
    // An unavailable centre answers with an empty list, whatever the items above.
    return Json{{"available", available}, {"user_id", 1}, {"items", available ? items : Json::array()}, {"has_more", false}};
}

// Draws one page to `file` and returns a count that main() adds up, 0 meaning success. The model
// stays the caller's and must outlive the call.
int grab(const QByteArray& page, QObject* model, const QString& file, QSize size, const QString& palette)
{
    // A new engine for each picture, so no context or component carries over from the previous
    // state.
    QQmlEngine engine;
    // Set before the page is loaded, because its bindings look up `screenModel` by name.
    engine.rootContext()->setContextProperty(QStringLiteral("screenModel"), model);
    return qv::ui::grabPreviewPage(engine, {page, QStringLiteral("notification-screens-preview"), size, palette}, file);
}

// Both bells are bound to the same model, so one picture checks them on two backgrounds. In the
// 520-wide window the top bar is 520 - 106 = 414 wide and runs from 90 to 504, leaving 16 on the
// right.
const char kBellPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Notifications
Rectangle {
    color: QvTheme.palette.background
    // The rail's foot and the narrow top bar, each with its bell.
    Rectangle {
        x: 0; y: 0; width: 72; height: parent.height; color: QvTheme.palette.rail
        NotificationBell { anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 20 } bell: screenModel }
    }
    Rectangle {
        x: 90; y: 16; width: parent.width - 106; height: 56; radius: 8; color: QvTheme.palette.panel
        Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Discussions"; color: QvTheme.palette.text; font.pixelSize: 18; font.bold: true }
        NotificationBell { anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter } bell: screenModel }
    }
}
)";

// With margins of 20, the 800 by 640 window leaves the dialog 760 by 600.
const char kCentrePage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Notifications
Rectangle {
    color: QvTheme.palette.background
    Rectangle {
        anchors { fill: parent; margins: 20 }
        color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line
        NotificationCenterDialog { anchors.fill: parent; panel: screenModel }
    }
}
)";

// The card takes its height from the dialog's content, while the window's height is fixed by
// main(); a longer message needs a taller window there.
const char kMessagePage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Notifications
Rectangle {
    color: QvTheme.palette.background
    Rectangle {
        x: 20; y: 20; width: parent.width - 40; height: message.implicitHeight
        color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line
        NotificationMessageDialog { id: message; width: parent.width; preview: screenModel }
    }
}
)";

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    // The offscreen plugin lets the tool run without a display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"palette", "Built-in palette key.", "key", "midnight"});
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.process(app);
    const QString palette = parser.value("palette");
    const QDir out(parser.value("out-dir"));
    // Creates missing parent folders too, before the first picture is written.
    QDir().mkpath(out.path());
    // For example, "bell" with the default palette becomes bell-midnight.png in the output folder.
    const auto path = [&](const char* state) {
        return out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(state), palette));
    };
    const auto valid = [] { return true; };
    int failures = 0;

    // Gives back a centre that has already loaded `page`. waitFor() runs an event loop until the
    // refresh ends, so the application object must exist and the pictures show the loaded state,
    // not the loading one.
    const auto centre = [&](Json page) {
        auto controller = std::make_unique<NotificationCenterController>(std::make_shared<PageChannel>(std::move(page)),
                                                                         valid, 1, qv::Clock::system());
        QCoro::waitFor(controller->refresh());
        return controller;
    };
    {
        auto controller = centre(demoPage(false));
        // Answers that nothing is masked, so the badge is not hidden.
        NotificationBellModel bell([] { return false; });
        bell.setController(controller.get());
        failures += grab(kBellPage, &bell, path("bell"), QSize(520, 300), palette);
    }
    // The "centre-empty" state is reached through the filter: its four items are all read, and
    // only unread ones are listed. "centre-unread" uses the mixed page and drops the friend
    // request.
    const struct {
        const char* state;
        Json page;
        bool unreadOnly;
    } states[] = {
        {"centre-all", demoPage(false), false},
        {"centre-unread", demoPage(false), true},
        {"centre-empty", demoPage(true), true},
        {"centre-unavailable", demoPage(false, false), false},
    };
    for (const auto& s : states) {
        auto controller = centre(s.page);
        // The open action is empty, so openEntry() would return at once; the pictures need no
        // opening.
        NotificationCenterPanelModel panel(controller.get(), {});
        panel.setUnreadOnly(s.unreadOnly);
        failures += grab(kCentrePage, &panel, path(s.state), QSize(800, 640), palette);
    }
    {
        // The body carries literal tags to show how the dialog draws them, and the attachment
        // brings up the note under the text.
        const Json message = {{"id", 41}, {"author", "noah"}, {"body", "Salut Camille, tout le monde est là ? <b>pas de gras</b>"},
                              {"created_at", "2026-12-14T18:42:00Z"},
                              {"attachments", Json::array({{{"path", "uploads/files/programme.pdf"}}})}};
        NotificationMessagePreviewModel preview(QvMessage::fromJson(message), valid);
        failures += grab(kMessagePage, &preview, path("message-preview"), QSize(780, 340), palette);
    }
    // A failed picture does not stop the others; any failure makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
