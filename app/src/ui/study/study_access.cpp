/*
 * Builds the bundle of callbacks the study screens use and keeps one process-wide instance of it.
 * over() wires the callbacks to a controller, setDefault() installs a bundle and current() hands
 * it out; before any setDefault() the callbacks are empty.
 */
#include "ui/study/study_access.h"

#include "file_picker.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "state/session/session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace qv::study {

namespace {

StudyAccess& studyDefaultAccess()
{
    static StudyAccess access;
    return access;
}

QCoro::Task<std::optional<QString>> studyPickPdf()
{
    std::vector<std::string> extensions{"pdf"};
    QCoro::Task<std::optional<qv::files::PlatformFile>> picking =
        qv::files::FilePicker::pickFile(qv::files::FileType::custom, std::move(extensions));
    const std::optional<qv::files::PlatformFile> picked = co_await std::move(picking);
    co_return picked ? picked->path() : std::nullopt;
}

} // namespace

StudyAccess StudyAccess::over(AppController* owner)
{
    // The closures may outlive the controller, so they hold a guarded pointer and answer null or
    // an empty URL once it is gone.
    QPointer<AppController> controller(owner);
    // openPdf is not filled here and tests false until it is assigned.
    StudyAccess access;
    access.store = [controller]() -> StudyStore* {
        return controller && controller->session() ? &controller->session()->study() : nullptr;
    };
    access.serverBase = [controller] { return controller ? controller->server().transport().baseUri() : QUrl(); };
    access.pickPdf = [] { return studyPickPdf(); };
    access.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return access;
}

void StudyAccess::setDefault(StudyAccess access)
{
    // Assigned in place, so references obtained from current() see the new callbacks.
    studyDefaultAccess() = std::move(access);
}

const StudyAccess& StudyAccess::current()
{
    return studyDefaultAccess();
}

} // namespace qv::study
