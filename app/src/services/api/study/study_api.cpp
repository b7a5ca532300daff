/*
 * Turns study calls into requests on the channel given at construction. The class methods pack
 * their arguments into a JSON object and go through send, which forwards the action name and
 * fields; the PDF methods call the channel's upload and download directly. Nothing is kept between
 * calls, and the channel's failures reach the awaiting caller unchanged.
 */
#include "services/api/study/study_api.h"

using qv::Json;

namespace {

// 20 x 1024 x 1024 bytes. A file of exactly 20,971,520 bytes passes the size test in
// featureUpload, and one byte more is refused before anything is sent.
constexpr qint64 kStudyPdfCap = 20'971'520;

Json studyClassFields(qint64 classId)
{
    Json fields = Json::object();
    fields["class_id"] = classId;
    return fields;
}

} // namespace

QCoro::Task<Json> StudyApi::send(QString action, Json fields)
{
    QCoro::Task<Json> sent = _channel.action(std::move(action), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<Json> StudyApi::classes()
{
    return send(QStringLiteral("study_classes"), Json::object());
}

QCoro::Task<Json> StudyApi::studyClass(qint64 classId)
{
    return send(QStringLiteral("study_class"), studyClassFields(classId));
}

QCoro::Task<Json> StudyApi::createClass(QString name, QString description)
{
    Json fields = Json::object();
    fields["name"] = name.toStdString();
    fields["description"] = description.toStdString();
    return send(QStringLiteral("study_class_create"), std::move(fields));
}

QCoro::Task<Json> StudyApi::updateClass(qint64 classId, QString name, QString description)
{
    Json fields = studyClassFields(classId);
    fields["name"] = name.toStdString();
    fields["description"] = description.toStdString();
    return send(QStringLiteral("study_class_update"), std::move(fields));
}

QCoro::Task<Json> StudyApi::deleteClass(qint64 classId)
{
    return send(QStringLiteral("study_class_delete"), studyClassFields(classId));
}

QCoro::Task<Json> StudyApi::leaveClass(qint64 classId)
{
    return send(QStringLiteral("study_class_leave"), studyClassFields(classId));
}

QCoro::Task<Json> StudyApi::uploadStudyPdf(QString filePath, qint64 classId)
{
    Json fields = Json::object();
    fields["class_id"] = classId;
    QCoro::Task<Json> sent = _channel.featureUpload(QStringLiteral("study-upload.php"), filePath, std::move(fields), kStudyPdfCap);
    co_return co_await sent;
}

QCoro::Task<QByteArray> StudyApi::studyPdfBytes(QUrl address, qint64 limit)
{
    // The limit here is the caller's; kStudyPdfCap bounds uploads alone.
    QCoro::Task<QByteArray> reading = _channel.featureBytes(std::move(address), limit);
    co_return co_await reading;
}
