#pragma once
// The characters that the texts under an item lay out, shown or not, which the theme's family lacks: each would
// be drawn in another family, and the first frame that shows it would open that family's faces for it.
#include "ui/foundation/qv_theme.h"

#include <QFont>
#include <QQuickItem>
#include <QRawFont>
#include <QStringList>

namespace qv::test {

inline QStringList charactersOutsideTheThemesFamily(QQuickItem* from)
{
    QStringList missing;
    if (from->inherits("QQuickText") || from->inherits("QQuickTextInput")) {
        QFont font = from->property("font").value<QFont>();
        font.setFamily(QvThemeData().fontFamily);
        const QRawFont primary = QRawFont::fromFont(font);
        for (char32_t c : from->property("text").toString().toUcs4()) {
            if (!QChar::isSpace(c) && !primary.supportsCharacter(c))
                missing << from->objectName() + QStringLiteral(": U+") + QString::number(uint(c), 16);
        }
    }
    for (QQuickItem* child : from->childItems())
        missing << charactersOutsideTheThemesFamily(child);
    return missing;
}

} // namespace qv::test
