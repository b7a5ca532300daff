#include "ui/conversations/message_text_warm_up.h"

#include "l10n/translation_key.h"
#include "ui/conversations/message_body_document.h"
#include "ui/conversations/message_markup.h"
#include "ui/foundation/qv_theme.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <QtMath>

#include <functional>
#include <memory>

namespace qv::conversations {

namespace {

// The letters, digits and signs of most French and English messages, as names, times and words. Drawn off
// screen only, to fill the glyph caches: never shown, so never translated.
const QString kLetters = QStringLiteral(QV_AS_WRITTEN("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 "
                                                      "àâäçéèêëîïôöùûüÿœÀÇÉÈÊÔ .,;:!?’'\"«»()[]/-_@#%&+=…"));

enum class Run { NotStarted, Running, Finished };
Run gRun = Run::NotStarted;

// Draws into a picture of the window's format, so the glyphs land in the caches the list's text reads: at
// four horizontal offsets, as laid-out text places glyphs between pixels and each quarter has its own picture.
void drawOffscreen(const std::function<void(QPainter&, const QPointF&)>& paint, const QSize& size)
{
    QImage image(size + QSize(1, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const qreal x : {0.0, 0.25, 0.5, 0.75})
        paint(painter, QPointF(x, 0));
}

// One face after the other, each on a turn of its own; the sequence ends with the process.
void warmFrom(std::shared_ptr<std::vector<MessageTextWarmUp::Face>> faces, std::size_t next)
{
    if (next >= faces->size()) {
        gRun = Run::Finished;
        return;
    }
    MessageTextWarmUp::warm((*faces)[next]);
    QTimer::singleShot(0, QCoreApplication::instance(), [faces, next] { warmFrom(faces, next + 1); });
}

} // namespace

QObject* MessageTextWarmUp::window() const
{
    return _window;
}

void MessageTextWarmUp::setWindow(QObject* window)
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (quickWindow == _window)
        return;
    _window = quickWindow;
    emit windowChanged();
    startAfterFrame();
}

void MessageTextWarmUp::classBegin() {}

void MessageTextWarmUp::componentComplete()
{
    _complete = true;
    startAfterFrame();
}

bool MessageTextWarmUp::finished()
{
    return gRun == Run::Finished;
}

void MessageTextWarmUp::startAfterFrame()
{
    if (!_complete || !_window || _waiting || gRun != Run::NotStarted)
        return;
    _waiting = true;
    // After the window's next frame: what the member sees first is drawn before any of this runs. (A frame that
    // ends on the render thread reaches this object on its own thread.)
    connect(
        _window, &QQuickWindow::afterFrameEnd, this,
        [this] {
            if (gRun != Run::NotStarted)
                return;
            gRun = Run::Running;
            auto list = std::make_shared<std::vector<Face>>(faces(_bodyFontSize));
            QTimer::singleShot(0, QCoreApplication::instance(), [list] { warmFrom(list, 0); });
        },
        Qt::SingleShotConnection);
    _window->update();
}

std::vector<MessageTextWarmUp::Face> MessageTextWarmUp::faces(double bodyFontSize)
{
    const int body = qMax(1, qRound(bodyFontSize));
    return {
        // The body with its markup (bold, italic, struck, hidden and link spans).
        {body, 400, true,
         kLetters + QStringLiteral(" **gras ABC abc** *penché abc* ~~barré~~ ||caché|| https://exemple.example/page 👍")},
        // The author's name, and the initial of an avatar without a picture.
        {11, 800, false, kLetters},
        {13, 900, false, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")},
        // The time, the edited mark and the game line.
        {10, 400, false, kLetters},
        // Reaction chips: their emoji in the colour emoji font and their count (the member's own mark and the
        // actions button are pictures).
        {13, 400, false, QStringLiteral("👍 ❤️ 😂"), QvThemeData::emojiFontFamily()},
        {13, 400, false, QStringLiteral("0123456789")},
        // A link's preview: its site, title and description.
        {10, 800, false, kLetters},
        {13, 800, false, kLetters},
        {11, 400, false, kLetters},
    };
}

void MessageTextWarmUp::warm(const Face& face)
{
    if (face.body) {
        // As the card's field fills its document: spans read from the markup, written with character formats.
        QTextDocument document;
        document.setDefaultFont(QGuiApplication::font());
        document.setTextWidth(600);
        MessageBodyDocument::fill(document, messageBodySpans(face.sample), true, face.pixelSize, QString(), {});
        drawOffscreen(
            [&document](QPainter& painter, const QPointF& at) {
                painter.save();
                painter.translate(at);
                document.drawContents(&painter);
                painter.restore();
            },
                      document.size().toSize().expandedTo(QSize(1, 1)));
        return;
    }
    QFont font = QGuiApplication::font();
    if (!face.family.isEmpty())
        font.setFamilies({face.family});
    font.setPixelSize(face.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(face.weight));
    QTextLayout layout(face.sample, font);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(600);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    drawOffscreen([&layout](QPainter& painter, const QPointF& at) { layout.draw(&painter, at); },
                  QSize(600, qMax(1, qCeil(y))));
}

} // namespace qv::conversations
