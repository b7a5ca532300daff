// The composer's picture and document buttons as a member uses them: the conversation view with its composer row
// (the home's load order), the composer's own platform (the platform's file picker), Qt's file dialog opened by the
// button and answered in the test, then the send button, over the real controller and a server on loopback.
#include "controller_fixture.h"

#include "file_picker.h"
#include "ui/conversations/composer/composer_model.h"
#include "ui/conversations/conversation_view_model.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace qv::test {
namespace {

using qv::conversations::ComposerModel;
using qv::conversations::ComposerPlatform;
using qv::conversations::ConversationViewModel;

// Answers the next file dialog that opens as a member would: writes the file's path in its name field and presses
// its Open button. The dialog runs its own event loop, in which this polls for it.
class DialogAnswer : public QObject
{
public:
    explicit DialogAnswer(QString path) : _path(std::move(path))
    {
        connect(&_poll, &QTimer::timeout, this, [this] { answer(); });
        _poll.start(20);
    }
    bool answered = false;
    QString title;
    QStringList filters;

private:
    void answer()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            _poll.stop();
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (!name || !buttons || !buttons->button(QDialogButtonBox::Open)) {
                ADD_FAILURE() << "the file dialog has no name field or Open button";
                dialog->reject();
                return;
            }
            name->setText(_path);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            answered = !dialog->isVisible();
            if (!answered) {
                ADD_FAILURE() << "the file dialog stayed open with " << qPrintable(name->text());
                dialog->reject();
            }
            return;
        }
    }

    QString _path;
    QTimer _poll;
};

class ComposerFileDialog : public ControllerFixture
{
protected:
    void SetUp() override
    {
        signIn();
        qv::files::FilePickerQt::registerWith();
        ComposerPlatform platform = ComposerPlatform::over(nullptr, nullptr);
        ComposerModel::setDefaultPlatform(platform);
        ConversationViewModel::setDefaultController(controller.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Conversations\n"
                          "ConversationView { width: 900; height: 700; composer: Component { Composer {} } }",
                          QUrl(QStringLiteral("qrc:/composer-dialog-test/View.qml")));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(window.contentItem());
        window.resize(900, 700);
        window.show();
        settle();
        row = view->findChild<QQuickItem*>(QStringLiteral("composer-row"));
        ASSERT_TRUE(row);
        state = qobject_cast<ComposerModel*>(row->property("composerState").value<QObject*>());
        ASSERT_TRUE(state);
    }
    void TearDown() override
    {
        view.reset();
        ConversationViewModel::setDefaultController(nullptr);
        ComposerModel::setDefaultPlatform(ComposerPlatform());
        qv::files::FilePickerPlatform::setInstance(nullptr);
    }

    void click(const QString& name)
    {
        auto* item = row->findChild<QQuickItem*>(name);
        ASSERT_TRUE(item) << qPrintable(name);
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << qPrintable(name);
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    QQuickItem* row = nullptr;
    ComposerModel* state = nullptr;
};

QByteArray pictureBytes()
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

TEST_F(ComposerFileDialog, APictureAndADocumentChosenInTheDialogAreSentToTheServer)
{
    struct Case {
        const char* button;
        const char* file;
        QByteArray bytes;
        const char* filter;
        const char* sentAs;
    };
    const Case cases[] = {
        {"Ajouter des images", "photo.png", pictureBytes(), "*.png", "image_paths"},
        {"Ajouter un document", "rapport.pdf", QByteArray("%PDF-1.4 document-from-the-dialog"), "*.pdf", "attachment_paths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = temp.write(QString::fromLatin1(c.file), c.bytes);
        DialogAnswer dialog(path);
        click(QStringLiteral("composer-tool-") + QString::fromUtf8(c.button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->draftImages().size() + state->draftAttachments().size() == 1; }, 10000));
        EXPECT_TRUE(dialog.answered);
        EXPECT_TRUE(dialog.filters.join(QLatin1Char(' ')).contains(QLatin1String(c.filter))) << qPrintable(dialog.filters.join(";;"));
        const QVariantList chips = state->draftImages() + state->draftAttachments();
        EXPECT_EQ(chips[0].toMap()[QStringLiteral("name")], QString::fromLatin1(c.file));

        const int uploads = api->count(QStringLiteral("upload"));
        const int sends = api->count(QStringLiteral("send_message"));
        click(QStringLiteral("message-send"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            settle();
            return api->count(QStringLiteral("send_message")) == sends + 1 && !controller->sending();
        }, 10000));
        EXPECT_EQ(api->count(QStringLiteral("upload")), uploads + 1);
        // The file's own bytes went up under its name, and the message names what the server kept.
        const FakeRequest* upload = nullptr;
        for (const FakeRequest& request : server->fake().requests())
            if (request.path() == "/api/upload.php")
                upload = &request;
        ASSERT_TRUE(upload);
        EXPECT_TRUE(upload->body.contains(c.bytes));
        EXPECT_TRUE(upload->body.contains(QByteArray("filename=\"") + c.file + '"')) << upload->body.left(400).toStdString();
        Json sent;
        for (const auto& call : api->calls())
            if (call.action == QLatin1String("send_message"))
                sent = call.fields;
        EXPECT_EQ(sent[c.sentAs], Json::array({"uploads/chat/file"})) << sent.dump();
        EXPECT_TRUE(state->draftImages().isEmpty() && state->draftAttachments().isEmpty());
    }
}

} // namespace
} // namespace qv::test
