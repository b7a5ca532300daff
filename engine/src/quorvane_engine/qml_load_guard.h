// What the QML engine may load by itself: the application's own resources (qrc:, the QML modules on its
// import paths), pictures served by an image provider, and local files the application hands it. Every
// address QML would fetch over the network (a rich text's <img>, an Image or Loader source, an
// XMLHttpRequest) is refused before any request leaves: pictures from the server reach QML only through
// the application's image provider, which checks their hosts.
#pragma once

#include "quorvane_engine/engine.h"

class QQmlEngine;

namespace quorvane::engine {

// Installs the guard on the engine (its network access manager factory and a URL interceptor). The one
// engine of the application has it from its creation; tests that load views in an engine of their own
// install it the same way.
QV_ENGINE_EXPORT void guardQmlLoading(QQmlEngine* engine);

} // namespace quorvane::engine
