#pragma once
// Draws one QML page inside the application's window root (its palette, page host and overlays) in a window
// of its own and writes the window to a PNG, for the tools that save screens as pictures. Test
// infrastructure, not part of the application.
#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QQmlEngine;
class QQuickItem;

namespace qv::ui {

struct PreviewPage
{
    QByteArray qml;                           // the page's document
    QString name;                             // names the page's address, so errors say which page failed
    QSize size;
    QString palette = QStringLiteral("midnight");
    int settleRounds = 5;                     // event rounds once shown, and again after `prepare`
    int roundPauseMs = 0;                     // a pause before each round, for timers a page starts when shown
    std::function<void(QQuickItem*)> prepare = {}; // sets the state to draw, given the window's content item
};

// 0 when the picture was written (its path printed on stdout), 1 otherwise (the reason on stderr). The
// engine carries the context properties the page reads.
int grabPreviewPage(QQmlEngine& engine, const PreviewPage& page, const QString& file);

} // namespace qv::ui
