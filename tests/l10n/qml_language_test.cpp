/*
 * Loads a small QML view on a real engine and checks that its texts change with the language while
 * it stays open. The language is changed once from C++ and once through the view's own function,
 * and the bindings are read again after each change.
 */
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "support/temp_app_folder.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace {
QCoro::Task<void> settleLanguage(QCoro::Task<void> task)
{
    // A failed save is ignored, since this test looks only at the texts on screen.
    try {
        co_await task;
    } catch (...) {
    }
}

// The French texts are the keys, and `{name}` is filled in after translation, so "Club" stays the
// same in each language.
const char* view = R"(
import QtQuick
import Quorvane.L10n

Item {
    property alias label: label.text
    property string preview: QvTr.tr("Aperçu : {name}", { name: "Club" })
    property string code: AppLanguage.currentCode
    function pick(code) { AppLanguage.choose(code) }
    QvText { id: label; source: "Se connecter" }
    AppLanguagePicker { objectName: "picker" }
}
)";
} // namespace

TEST(LanguageInQml, TextsFollowTheLanguage)
{
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language([&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock);
    AppLanguage::setQmlInstance(&language);
    {
        // The inner block destroys the view and its engine before the shared instance is cleared,
        // so no binding outlives the language it reads.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(view, QUrl(QStringLiteral("qrc:/test/View.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << qPrintable(component.errorString());

        EXPECT_EQ(root->property("label").toString(), "Se connecter");
        EXPECT_EQ(root->property("preview").toString(), "Aperçu : Club");

        QCoro::waitFor(settleLanguage(language.setLanguage("en")));
        EXPECT_EQ(root->property("label").toString(), "Sign in");
        EXPECT_EQ(root->property("preview").toString(), "Preview: Club");

        // Parameters of a QML function without types are passed as QVariant. `choose` gives no
        // task to wait for, so the checks below need the texts to change during the call.
        QMetaObject::invokeMethod(root.get(), "pick", Q_ARG(QVariant, QVariant(QStringLiteral("es"))));
        EXPECT_EQ(root->property("code").toString(), "es");
        EXPECT_EQ(root->property("label").toString(), "Iniciar sesión");
        EXPECT_EQ(root->property("preview").toString(), "Vista previa: Club");
        auto* picker = root->findChild<QQuickItem*>("picker");
        ASSERT_TRUE(picker);
        EXPECT_TRUE(root->findChild<QObject*>("interface-language-es"));
    }
    AppLanguage::setQmlInstance(nullptr);
}
