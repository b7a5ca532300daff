#pragma once
// The study area's actions and files: classes, subjects, topics, invitations, members, card progress, the
// class PDFs uploaded to "api/study-upload.php" and read back from the protected download. Every reply is
// handed back as the server's object; the study screens read it leniently.
#include "services/api/transport/api_channel.h"

class StudyApi
{
public:
    explicit StudyApi(ApiChannel& channel) : _channel(channel) {}

    ApiChannel& channel() { return _channel; }

    QCoro::Task<qv::Json> classes();
    QCoro::Task<qv::Json> studyClass(qint64 classId);
    QCoro::Task<qv::Json> createClass(QString name, QString description);
    QCoro::Task<qv::Json> updateClass(qint64 classId, QString name, QString description);
    QCoro::Task<qv::Json> deleteClass(qint64 classId);
    QCoro::Task<qv::Json> leaveClass(qint64 classId);
    // Any study action by name with its fields (the screens send the actions their dialogs build).
    QCoro::Task<qv::Json> send(QString action, qv::Json fields);

    // A class's PDF (1 byte to 20 MiB) to "api/study-upload.php"; the server's reply as it stands.
    QCoro::Task<qv::Json> uploadStudyPdf(QString filePath, qint64 classId);
    // A class PDF's bytes from its checked address (the session's cookie, at most `limit` bytes).
    QCoro::Task<QByteArray> studyPdfBytes(QUrl address, qint64 limit);

private:
    ApiChannel& _channel;
};
