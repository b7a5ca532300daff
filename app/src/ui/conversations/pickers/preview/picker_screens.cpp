// Draws the message pickers and dialogs to PNG files:
//   quorvane_picker_screens [--out-dir DIR] [--prefix NAME] [--palette NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// long room "Atelier" open: the emoji library, the reaction picker, the GIF grid, the poll dialog, the
// translation consent and box, the reaction details, a member's profile, the edit dialog and the message
// management information.
#include "conversation_preview_kit.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

#include <cstdio>
#include <algorithm>
#include <functional>

namespace {

// The conversation view with a composer that has the pickers' buttons (signals only).
const char kPickerPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
Rectangle {
    color: QvTheme.palette.background
    ConversationView {
        objectName: "view"
        anchors.fill: parent
        composer: Component {
            Rectangle {
                objectName: "preview-composer"
                signal emojiRequested()
                signal gifRequested()
                signal pollRequested()
                signal stickerRequested()
                function insertAtCursor(text) {}
                height: 64
                color: QvTheme.palette.panel
                border.color: QvTheme.palette.line
                radius: 10
                Text { anchors.verticalCenter: parent.verticalCenter; x: 16; text: "Écrire un message…"; color: QvTheme.palette.muted }
            }
        }
    }
}
)";

const char kInfoPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
Rectangle {
    color: QvTheme.palette.background
    MessageManagementInfoDialog { objectName: "info" }
}
)";

// Runs the event loop for `ms` of real time: the in-process stand-in answers meanwhile.
using qv::conversations::preview::settle;

// The first item under `root` with that object name (visual children, then other children).
QObject* pickerFind(QObject* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* found = pickerFind(child, name))
                return found;
    for (QObject* child : root->children())
        if (QObject* found = pickerFind(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"out-dir", "folder for the PNG files", "dir", QStringLiteral("build/screenshots")},
                       {"prefix", "file name prefix", "name", QStringLiteral("pickers")},
                       {"palette", "palette name", "name", QStringLiteral("midnight")}});
    parser.process(app);

    qv::conversations::preview::PreviewSession session(QStringLiteral("Atelier"));
    AppController& controller = session.controller();

    // The demo's welcome message (reactions, text) and the member's own text message.
    qint64 welcome = 0, own = 0;
    for (const QvMessage& message : controller.messages()) {
        if (!welcome && message.body().startsWith(u"Bienvenue"))
            welcome = message.id();
        if (message.own() && !message.body().trimmed().isEmpty() && message.poll() == std::nullopt)
            own = message.id();
    }

    QDir out(parser.value("out-dir"));
    out.mkpath(QStringLiteral("."));
    const QString prefix = parser.value("prefix");
    const QString palette = parser.value("palette");
    int failures = 0;
    const auto shot = [&](const char* state, const char* qml, std::function<void(QQuickItem*)> prepare) {
        QQmlEngine engine;
        engine.addImageProvider(QvMediaImageProvider::providerId, new QvMediaImageProvider(&controller.server().transport()));
        qv::ui::PreviewPage page{QByteArray(qml), QStringLiteral("picker-screens"), QSize(1000, 760), palette, 10, 30,
                                 std::move(prepare)};
        failures += qv::ui::grabPreviewPage(engine, page, out.filePath(prefix + QLatin1Char('-') + QLatin1String(state) + QStringLiteral(".png")));
    };
    // Opens a card's dialog through the view's action handler, with the card of that message on screen.
    const auto cardAction = [](QQuickItem* content, const char* action, qint64 messageId) {
        // The list's own jumps to the end after the room opened are over first.
        settle(600);
        QObject* view = pickerFind(content, QStringLiteral("view"));
        QObject* list = pickerFind(content, QStringLiteral("message-list"));
        QObject* card = nullptr;
        int row = 0;
        for (; list && !card && row < 200; ++row) {
            QMetaObject::invokeMethod(list, "showMessage", Q_ARG(QVariant, row), Q_ARG(QVariant, 0));
            settle(20);
            card = pickerFind(content, QStringLiteral("message-card-%1").arg(messageId));
        }
        if (!view || !card) {
            std::fprintf(stderr, "no card for message %lld\n", static_cast<long long>(messageId));
            return;
        }
        QMetaObject::invokeMethod(view, "handleAction", Q_ARG(QVariant, QString::fromLatin1(action)),
                                  Q_ARG(QVariant, messageId), Q_ARG(QVariant, QVariant::fromValue(card)));
        settle(400);
        QMetaObject::invokeMethod(list, "showMessage", Q_ARG(QVariant, std::max(0, row - 2)), Q_ARG(QVariant, 0));
    };
    const auto composerSignal = [](QQuickItem* content, const char* signal) {
        if (QObject* composer = pickerFind(content, QStringLiteral("preview-composer")))
            QMetaObject::invokeMethod(composer, signal);
        settle(200);
    };
    const auto click = [](QQuickItem* content, const char* name) {
        if (QObject* button = pickerFind(content, QString::fromLatin1(name)))
            QMetaObject::invokeMethod(button, "clicked");
        settle(400);
    };

    shot("emoji-library", kPickerPage, [&](QQuickItem* content) { composerSignal(content, "emojiRequested"); });
    shot("reaction-picker", kPickerPage, [&](QQuickItem* content) { cardAction(content, "reaction_picker", welcome); });
    shot("gif-grid", kPickerPage, [&](QQuickItem* content) {
        composerSignal(content, "gifRequested");
        if (QObject* query = pickerFind(content, QStringLiteral("gif-query")))
            query->setProperty("text", QStringLiteral("gif"));
        click(content, "gif-search");
        settle(600);
    });
    shot("poll-dialog", kPickerPage, [&](QQuickItem* content) {
        composerSignal(content, "pollRequested");
        click(content, "poll-add");
    });
    shot("translation-consent", kPickerPage, [&](QQuickItem* content) { cardAction(content, "translate", welcome); });
    shot("translation-box", kPickerPage, [&](QQuickItem* content) {
        cardAction(content, "translate", welcome);
        click(content, "translation-accept");
        if (QObject* list = pickerFind(content, QStringLiteral("message-list")))
            QMetaObject::invokeMethod(list, "showMessage", Q_ARG(QVariant, 0), Q_ARG(QVariant, 0));
        settle(200);
    });
    shot("reaction-details", kPickerPage, [&](QQuickItem* content) { cardAction(content, "reaction_details", welcome); });
    // The author's avatar opens the member profile dialog.
    shot("member-profile", kPickerPage, [&](QQuickItem* content) {
        cardAction(content, "author_profile", welcome);
        settle(600);
    });
    shot("edit-dialog", kPickerPage, [&](QQuickItem* content) { cardAction(content, "edit", own); });
    shot("management-info", kInfoPage, [&](QQuickItem* content) {
        if (QObject* info = pickerFind(content, QStringLiteral("info")))
            QMetaObject::invokeMethod(info, "open");
        settle(200);
    });
    return failures == 0 ? 0 : 1;
}
