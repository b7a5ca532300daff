#include "ui/shell/study_pdf.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/attachment_download.h"

namespace qv::shell {

QString studyPdfFileName(const QString& displayName)
{
    const QString name =
        displayName.endsWith(QLatin1String(".pdf")) ? displayName : displayName + QStringLiteral(".pdf");
    return AndroidDownloadService::sanitizeFileName(name);
}

bool studyPdfMayOpen(const QString& savedPath, const QByteArray& bytes)
{
    return savedPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && bytes.startsWith("%PDF-");
}

QCoro::Task<void> openStudyPdf(StudyPdfSteps steps, QString path, QString displayName)
{
    auto downloading = steps.download(path, studyPdfLimit);
    const QByteArray bytes = co_await std::move(downloading);
    if (!steps.current || !steps.current())
        co_return;
    const QString title = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Enregistrer le PDF de la classe")));
    auto saving = steps.save(bytes, title, studyPdfFileName(displayName));
    const std::optional<QString> saved = co_await std::move(saving);
    // Anything else is only saved: a file named or shaped otherwise is never run by its default handler.
    if (saved && steps.launch && studyPdfMayOpen(*saved, bytes))
        steps.launch(QUrl::fromLocalFile(*saved));
}

} // namespace qv::shell
