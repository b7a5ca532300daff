#pragma once
// The shell's own dialogs as components of the engine that draws a navigator.
#include <QString>

class QQmlComponent;
class QvNavigator;

namespace qv::shell {

// The QML file `fileName` of this module, made once per navigator (none without an engine).
QQmlComponent* shellComponent(QvNavigator* navigator, const QString& fileName);

} // namespace qv::shell
