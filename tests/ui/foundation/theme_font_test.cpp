// The theme's texts and the texts that name no family, offscreen: each is drawn in the faces the theme's family
// name, Arial, gets on this system, whichever family stands for it here.
#include "ui/foundation/qv_theme.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives the family and style the system resolved for the font, since QFontInfo reports the match
// and not the request. With the style in the string, a bold or italic that is lost shows up as a
// difference.
std::string face(const QFont& font)
{
    const QFontInfo info(font);
    return (info.family() + u'/' + info.styleName()).toStdString();
}

TEST(ThemeFont, ThemedAndPlainTextsGetTheFacesOfTheThemesFamilyName)
{
    const QFont before = QGuiApplication::font();
    qvUseThemeFamilyByDefault();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Foundation\nItem {\n"
                      "  QvLabel { objectName: \"label\"; text: \"Connexion\" }\n"
                      "  QvLabel { objectName: \"bold label\"; text: \"Connexion\"; font.pixelSize: 18;"
                      "            font.bold: true }\n"
                      "  Text { objectName: \"plain text\"; text: \"Connexion\" }\n"
                      "  Text { objectName: \"italic text\"; text: \"Connexion\"; font.italic: true }\n"
                      "  TextInput { objectName: \"field\"; text: \"Connexion\"; font.pixelSize: 15 } }",
                      QUrl());
    // Declared after the engine, so the items are destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const QList<QQuickItem*> texts = qobject_cast<QQuickItem*>(root.get())->childItems();
    // Without this count, a view that lost its children would pass, as the loop would check
    // nothing.
    ASSERT_EQ(texts.size(), 5);
    for (QQuickItem* text : texts) {
        const QFont font = text->property("font").value<QFont>();
        // The copy keeps size, weight and slant and changes only the family: the bold label is
        // compared with Arial bold at 18 pixels.
        QFont named = font;
        named.setFamily(QStringLiteral("Arial"));
        EXPECT_EQ(face(font), face(named)) << text->objectName().toStdString();
        // Ties the resolved family to the name a default QvThemeData carries, which comparing two
        // resolved faces cannot do.
        EXPECT_EQ(QFontInfo(font).family(), QvThemeData().fontFamily) << text->objectName().toStdString();
    }
    QGuiApplication::setFont(before);
}

} // namespace
