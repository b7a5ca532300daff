// Draws the composer in its main states to PNG files:
//   quorvane_composer_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member with the
// room "Atelier" open (its last message is the seeded voice note). The pickers answer prepared files and the
// microphone is a scripted one; at the end the stand-in stops, so that a send fails into the outbox.
#include "conversation_preview_kit.h"
#include "ui/conversations/composer/composer_model.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

const char kComposerPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
Rectangle {
    color: QvTheme.palette.background
    ConversationView {
        objectName: "view"
        anchors.fill: parent
        composer: Component { Composer {} }
    }
}
)";

using qv::conversations::preview::settle;

// A microphone that records a second of a tone when stopped.
class PreviewRecorder : public qv::media::AudioRecorder {
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<void> start(QString path) override
    {
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(_path);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray pcm(48'000 * 2, '\0');
            for (int i = 0; i < 48'000; ++i) {
                const auto v = qint16(8000 * std::sin(2 * M_PI * 523.0 * i / 48'000.0));
                pcm[2 * i] = char(v & 0xff);
                pcm[2 * i + 1] = char((v >> 8) & 0xff);
            }
            QByteArray header("RIFF");
            const auto u32 = [&header](quint32 v) { for (int b = 0; b < 4; ++b) header.append(char((v >> (8 * b)) & 0xff)); };
            const auto u16 = [&header](quint16 v) { header.append(char(v & 0xff)); header.append(char(v >> 8)); };
            u32(quint32(36 + pcm.size()));
            header.append("WAVEfmt ");
            u32(16); u16(1); u16(1); u32(48'000); u32(96'000); u16(2); u16(16);
            header.append("data");
            u32(quint32(pcm.size()));
            file.write(header + pcm);
        }
        co_return _path;
    }
    QCoro::Task<void> cancel() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    QString _path;
};

QQuickItem* findNamed(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("composer"), QStringLiteral("Atelier"),
                                                      [](qv::conversations::preview::PreviewSession& session,
                                                         qv::conversations::preview::Shots& shots) {
        // Files the pickers answer.
        QTemporaryDir files;
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor("#5b6ee1"));
        const QString beach = files.filePath(QStringLiteral("plage-du-sud.png"));
        picture.save(beach);
        picture.fill(QColor("#e1a35b"));
        const QString sunset = files.filePath(QStringLiteral("coucher-de-soleil.png"));
        picture.save(sunset);
        const QString report = files.filePath(QStringLiteral("compte-rendu-reunion.pdf"));
        { QFile f(report); f.open(QIODevice::WriteOnly); f.write("%PDF-1.4\n"); }
        const QString song = files.filePath(QStringLiteral("maquette.MP3"));
        { QFile f(song); f.open(QIODevice::WriteOnly); f.write(QByteArray("ID3") + QByteArray(200, 'a')); }
        qv::conversations::ComposerPlatform platform;
        platform.pickFiles = [&](bool images) -> QCoro::Task<QStringList> {
            co_return images ? QStringList{beach, sunset} : QStringList{report, song};
        };
        platform.recorders = [] { return std::make_unique<PreviewRecorder>(); };
        platform.scheduledEditor = [](QObject*, QvRoom, QString) -> QCoro::Task<bool> { co_return false; };
        qv::conversations::ComposerModel::setDefaultPlatform(platform);

        session.draw(shots, QStringLiteral("midnight"), QSize(1000, 760), [&](QQuickWindow& window, QQuickItem& viewItem) {
            QQuickItem* view = &viewItem;
            QQuickItem* item = window.contentItem()->childItems().value(0);
            QQuickItem* row = findNamed(view, QStringLiteral("composer-row"));
            QQuickItem* field = findNamed(view, QStringLiteral("message-composer"));
            QObject* state = row ? row->property("composerState").value<QObject*>() : nullptr;
            if (!item || !row || !field || !state) {
                std::fprintf(stderr, "no composer row\n");
                ++shots.failures;
                return;
            }
            const auto resize = [&](int width, int height) {
                window.resize(width, height);
                item->setSize(QSizeF(width, height));
                settle(400);
            };

            // The wide row with a text, and the voice-note card at the end of the room.
            field->setProperty("text", QStringLiteral("On se retrouve à 18 h devant l’atelier ?"));
            shots.take(window, "wide");

            // Mentions: the members whose name starts with what follows "@".
            field->setProperty("text", QStringLiteral("Merci @no"));
            settle(600);
            shots.take(window, "mentions");
            field->setProperty("text", QString());

            // Chips: two images (one marked as a spoiler) and two documents.
            QMetaObject::invokeMethod(state, "pickImages");
            settle(800);
            QMetaObject::invokeMethod(state, "pickAttachments");
            settle(800);
            const QVariantList images = state->property("draftImages").toList();
            if (!images.isEmpty())
                QMetaObject::invokeMethod(state, "toggleDraftImageSpoiler", Q_ARG(QString, images[0].toMap().value(QStringLiteral("file")).toString()));
            settle(800);
            shots.take(window, "chips");

            // Narrow: the menu "Joindre ou insérer" open.
            resize(620, 700);
            if (QQuickItem* menuButton = findNamed(view, QStringLiteral("composer-attach-menu")))
                QMetaObject::invokeMethod(menuButton, "clicked");
            settle(400);
            shots.take(window, "narrow");
            resize(1000, 760);
            if (QObject* menu = view->findChild<QObject*>(QStringLiteral("composer-attach-entries")))
                QMetaObject::invokeMethod(menu, "close");
            settle(200);

            // The draft goes out, then a voice note is recorded for two seconds and sent.
            field->setProperty("text", QStringLiteral("Les photos de la sortie"));
            QMetaObject::invokeMethod(state, "send");
            settle(1500);
            QMetaObject::invokeMethod(state, "toggleVoiceNote");
            settle(2300);
            shots.take(window, "recording");
            QMetaObject::invokeMethod(state, "toggleVoiceNote");
            settle(2000);
            shots.take(window, "voice-note-card");

            // The seeded note's transcription.
            std::vector<QQuickItem*> buttons;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
                for (QQuickItem* child : at->childItems()) {
                    if (child->objectName() == u"voice-note-transcription" && child->isVisible())
                        buttons.push_back(child);
                    walk(child);
                }
            };
            walk(view);
            if (!buttons.empty()) {
                QMetaObject::invokeMethod(buttons.front(), "clicked");
                settle(800);
                shots.take(window, "transcription");
                // The dialog's own item sits in the window's overlay; its owner is the dialog.
                std::function<void(QQuickItem*)> closeDialogs = [&](QQuickItem* at) {
                    for (QQuickItem* child : at->childItems()) {
                        if (child->parent() && child->parent()->objectName() == u"voice-note-transcription-dialog")
                            QMetaObject::invokeMethod(child->parent(), "close");
                        closeDialogs(child);
                    }
                };
                closeDialogs(window.contentItem());
                settle(300);
            }

            // The stand-in stops: the next send fails and waits in the outbox panel.
            session.stopServer();
            field->setProperty("text", QStringLiteral("Ce message attendra le retour du serveur"));
            QMetaObject::invokeMethod(state, "send");
            settle(6000);
            shots.take(window, "outbox");
        }, kComposerPage);
    });
}
