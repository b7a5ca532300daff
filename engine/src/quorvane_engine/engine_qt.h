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

} // namespace quorvane::engine
