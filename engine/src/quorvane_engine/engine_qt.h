// What the Qt side of the application reaches beyond the C interface: the one QML engine shared by every
// view, and a view's Qt Quick window, into whose content item the application puts what the view shows.
#pragma once

#include "quorvane_engine/engine.h"

class QQmlEngine;
class QQuickWindow;

namespace quorvane::engine {

// The engine's QML engine, shared by all its views; null for a null or non-Qt engine.
QV_ENGINE_EXPORT QQmlEngine* qmlEngine(QvEngineRef engine);
// The view's window (the same object as QvViewGetNativeWindow); null for a null view.
QV_ENGINE_EXPORT QQuickWindow* quickWindow(QvViewRef view);
// Under a software GL driver, lets the window's first frame compile each program's vertex code once rather
// than twice (the engine does it for every view's window); nothing under other drivers or renderers.
QV_ENGINE_EXPORT void settleVertexArraysBeforeFirstFrame(QQuickWindow* window);
// Under OpenGL, clips what the window draws to the window itself, so that what lists and pages clip and what
// they do not draw with the same programs (the engine does it for every view's window); nothing under the
// software scene graph.
QV_ENGINE_EXPORT void clipDrawingToWindow(QQuickWindow* window);

} // namespace quorvane::engine
