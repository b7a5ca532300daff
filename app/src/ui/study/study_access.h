#pragma once
// What the study screens use of the application: the session's study store, the server's address, the
// class PDF's opening (the home window's download, save dialog and launcher), the PDF picker and the
// clipboard. Set once by the application's composition root; tests give their own.
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppController;

namespace qv {
class StudyStore;
}

namespace qv::study {

struct StudyAccess
{
    // The signed-in member's store, none while nobody is signed in.
    std::function<StudyStore*()> store;
    std::function<QUrl()> serverBase;
    // Downloads the checked address, offers to save it as `fileName` and opens a saved PDF.
    std::function<QCoro::Task<void>(QString address, QString fileName)> openPdf;
    // One local PDF file's path; none when the member cancels.
    std::function<QCoro::Task<std::optional<QString>>()> pickPdf;
    std::function<void(const QString&)> copyText;

    static StudyAccess over(AppController* controller);
    static void setDefault(StudyAccess access);
    static const StudyAccess& current();
};

} // namespace qv::study
