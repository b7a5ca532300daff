#include "services/api/study/study_api.h"

using qv::Json;

namespace {

constexpr qint64 kStudyPdfCap = 20'971'520;

} // namespace

QCoro::Task<Json> StudyApi::uploadStudyPdf(QString filePath, qint64 classId)
{
    Json fields = Json::object();
    fields["class_id"] = classId;
    QCoro::Task<Json> sent = _channel.featureUpload(QStringLiteral("study-upload.php"), filePath, std::move(fields), kStudyPdfCap);
    co_return co_await sent;
}
