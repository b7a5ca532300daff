/*
 * Downloads a class PDF, offers it for saving and opens the saved file if its name and first bytes
 * allow it. openStudyPdf fixes the order of the steps and knows nothing of the application:
 * studyPdfOpener supplies the real download, save dialog, launcher and sign-in test as callbacks.
 */
#include "ui/shell/study_pdf.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/attachment_download.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "state/session/session.h"
#include "file_picker.h"

#include <QDesktopServices>
#include <QPointer>

namespace qv::shell {

QString studyPdfFileName(const QString& displayName)
{
    // Made safe first, then ".pdf" forced: making a name safe drops leading dots, so a name such as ".." or
    // blanks alone lost the ending added before it.
    const QString safe = AndroidDownloadService::sanitizeFileName(displayName);
    // The ending test is case-sensitive: "notes" and "notes.PDF" both get ".pdf" added, while
    // "notes.pdf" is kept. The second pass makes the lengthened name safe again.
    return safe.endsWith(QLatin1String(".pdf")) ? safe : AndroidDownloadService::sanitizeFileName(safe + QStringLiteral(".pdf"));
}

bool studyPdfMayOpen(const QString& savedPath, const QByteArray& bytes)
{
    // Case is ignored here because the path comes back from the save dialog and need not match the
    // proposed name. An empty download fails the second test.
    return savedPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && bytes.startsWith("%PDF-");
}

QCoro::Task<void> openStudyPdf(StudyPdfSteps steps, QString path, QString displayName)
{
    auto downloading = steps.download(path, studyPdfLimit);
    const QByteArray bytes = co_await std::move(downloading);
    // The member may sign out while the download is suspended, so this is tested before the dialog
    // appears. Without a current callback nothing is saved.
    if (!steps.current || !steps.current())
        co_return;
    const QString title = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Enregistrer le PDF de la classe")));
    auto saving = steps.save(bytes, title, studyPdfFileName(displayName));
    const std::optional<QString> saved = co_await std::move(saving);
    // Anything else is only saved: a file named or shaped otherwise is never run by its default handler.
    if (saved && steps.launch && studyPdfMayOpen(*saved, bytes))
        steps.launch(QUrl::fromLocalFile(*saved));
}

std::function<QCoro::Task<void>(QString, QString)> studyPdfOpener(AppController* owner)
{
    // The returned function can outlive the controller, so it holds a guarded pointer that becomes
    // null instead of dangling.
    QPointer<AppController> controller(owner);
    return [controller](QString path, QString displayName) -> QCoro::Task<void> {
        if (!controller || !controller->session())
            co_return;
        QPointer<qv::Session> session(controller->session());
        StudyPdfSteps steps;
        steps.download = [controller, session](QString address, qint64 limit) -> QCoro::Task<QByteArray> {
            if (!controller || !session)
                throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
            const QUrl url = controller->server().transport().baseUri().resolved(QUrl(address));
            QCoro::Task<QByteArray> reading = session->study().api().studyPdfBytes(url, limit);
            co_return co_await std::move(reading);
        };
        steps.save = [](QByteArray bytes, QString title, QString fileName) -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> saving = qv::files::FilePicker::saveFile(std::move(bytes), title, fileName);
            const std::optional<QString> uri = co_await std::move(saving);
            if (!uri)
                co_return std::nullopt;
            const QUrl url(*uri);
            co_return url.isLocalFile() ? url.toLocalFile() : *uri;
        };
        steps.launch = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        // Comparing with the session captured at the start makes a replaced session count as gone,
        // even when someone is signed in again.
        steps.current = [controller, session] { return controller && session && controller->session() == session; };
        // openStudyPdf takes the steps by value, so its coroutine frame keeps the closures alive
        // while the download or the save is suspended.
        QCoro::Task<void> opening = openStudyPdf(std::move(steps), std::move(path), std::move(displayName));
        co_await std::move(opening);
    };
}

} // namespace qv::shell
