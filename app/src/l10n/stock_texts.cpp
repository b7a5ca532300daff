/*
 * Keeps one Qt translator in step with the interface language. It is a named child of the language
 * object, which is also how a second call finds that the work is done.
 */
#include "l10n/stock_texts.h"

#include "l10n/app_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qv::l10n {

void followWithStockTexts(AppLanguage& language)
{
    static const QString name = QStringLiteral("quorvane-stock-texts");
    if (language.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QTranslator(&language);
    translator->setObjectName(name);
    const auto apply = [translator, &language] {
        // Taken out first, so that a language without a file in either folder does not keep the
        // previous one's texts.
        QCoreApplication::removeTranslator(translator);
        const QString file = QStringLiteral("qtbase_") + language.currentCode();
        // Next to the program first (a packaged build carries its own), then the toolkit's installation.
        const QString folders[] = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
        for (const QString& folder : folders) {
            if (translator->load(file, folder)) {
                QCoreApplication::installTranslator(translator);
                return;
            }
        }
    };
    // With the translator as context, the connection ends when it is destroyed.
    QObject::connect(&language, &AppLanguage::changed, translator, apply);
    apply();
}

} // namespace qv::l10n
