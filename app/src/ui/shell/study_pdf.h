#pragma once
// A class PDF of the study section: downloaded with the account's client (at most 20 MiB), saved where the
// member chooses, and opened with the default application only when the saved file is really a PDF.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

namespace qv::shell {

struct StudyPdfSteps {
    // The protected media's bytes, at most `limit` of them.
    std::function<QCoro::Task<QByteArray>(QString path, qint64 limit)> download;
    // The save dialog: the saved file's path, or none when the member cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString title, QString fileName)> save;
    // Hands a local file to its default application.
    std::function<void(const QUrl&)> launch;
    // The home is still shown and the member still signed in.
    std::function<bool()> current;
};

inline constexpr qint64 studyPdfLimit = 20 * 1024 * 1024;

// The proposed file name: ".pdf" appended unless the name already ends with it (case-sensitive), made safe.
QString studyPdfFileName(const QString& displayName);
// Only a file saved with a ".pdf" ending (any case) whose bytes start with "%PDF-" reaches the launcher.
bool studyPdfMayOpen(const QString& savedPath, const QByteArray& bytes);
// Downloads, saves and opens; failures are thrown to the study page.
QCoro::Task<void> openStudyPdf(StudyPdfSteps steps, QString path, QString displayName);
// The home window's opening of a class PDF for the study panel: the signed-in member's study client downloads
// the address (resolved against the server's), the save dialog proposes the name, the desktop opens it.
std::function<QCoro::Task<void>(QString path, QString displayName)> studyPdfOpener(AppController* controller);

} // namespace qv::shell
