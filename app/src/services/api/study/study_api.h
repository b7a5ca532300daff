#pragma once
// The study area's files.
#include "services/api/transport/api_channel.h"

class StudyApi
{
public:
    explicit StudyApi(ApiChannel& channel) : _channel(channel) {}

    // A class's PDF (1 byte to 20 MiB) to "api/study-upload.php"; the server's reply as it stands.
    QCoro::Task<qv::Json> uploadStudyPdf(QString filePath, qint64 classId);

private:
    ApiChannel& _channel;
};
