#pragma once
// Lays out and draws, once per process, what a message card writes at each of its text sizes and weights (the
// header's name and time, the body with its markup, the actions button, the reaction chips), so that the first
// room a member opens does not find its fonts, shape its first words and draw its first glyphs itself. It
// starts after the first frame of the window it is given (the home window, after sign-in) and does one size
// per turn of the event loop, so that a click waits at most for one size.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQuickWindow;

namespace qv::conversations {

class MessageTextWarmUp : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY windowChanged)
    // The body's size (the member's message text size).
    Q_PROPERTY(double bodyFontSize MEMBER _bodyFontSize NOTIFY bodyFontSizeChanged)

public:
    // One text a card writes: its size and weight, or a body (a document with its markup) at that size.
    struct Face
    {
        int pixelSize = 14;
        int weight = 400;
        bool body = false;
        QString sample;
        // Another family than the application's (the colour emoji of the reaction chips).
        QString family = {};
    };

    using QObject::QObject;

    QObject* window() const;
    void setWindow(QObject* window);

    // What a card writes, its body at `bodyFontSize`.
    static std::vector<Face> faces(double bodyFontSize);
    // Lays out and draws one face's sample off screen.
    static void warm(const Face& face);
    // The process's warm-up has run to its end.
    static bool finished();

    void classBegin() override;
    void componentComplete() override;

signals:
    void windowChanged();
    void bodyFontSizeChanged();

private:
    // Waits for the window's next frame, then starts the process's warm-up unless it ran or runs already.
    void startAfterFrame();

    QPointer<QQuickWindow> _window;
    double _bodyFontSize = 14;
    bool _complete = false;
    bool _waiting = false;
};

} // namespace qv::conversations
