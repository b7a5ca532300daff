#pragma once
// Clipboard content that must not outlive its paste: a secret such as a registration code. Besides the plain
// text it carries the markers the desktop's clipboard tools honour: on Windows it is kept out of the
// clipboard history and of the cloud clipboard and ignored by clipboard monitors; KDE's clipboard manager
// treats it as a secret and keeps no copy.
#include <QMimeData>
#include <QString>

#include <memory>

namespace qv {

std::unique_ptr<QMimeData> privateClipboardText(const QString& text);

} // namespace qv
