// The study area's files.

#include "action_fixture.h"

namespace qv::test {
namespace {

TEST_F(UploadTest, StudyUploadsSendTheirKindFieldsAndFile)
{
    const std::vector<UploadCase> cases = {
        {"uploadStudyPdf",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.study.uploadStudyPdf(f, 5); },
         "/api/study-upload.php", "csrf= | class_id=5 | file@icon.png", R"({"document":{"id":1}})",
         R"({"document":{"id":1}})"},
    };
    runUploads(cases, *api);
}

TEST_F(UploadTest, StudyUploadsOnABoundClientCarryTheMember)
{
    const std::vector<UploadCase> cases = {
        {"uploadStudyPdf on a bound client",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.study.uploadStudyPdf(f, 5); },
         "/api/study-upload.php", "csrf= | class_id=5 | expected_user_id=77 | file@icon.png", "{}", "{}"},
    };
    runUploads(cases, *bound);
}

} // namespace
} // namespace qv::test
