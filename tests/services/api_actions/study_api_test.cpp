// The study area's actions and files.

#include "action_fixture.h"

namespace qv::test {
namespace {

// The table for both study runs. Unlike the server actions, these calls return the reply
// unchanged, so the expected result repeats the reply, down to "{}" for an empty one.
std::vector<ActionCase> studyCases()
{
    return {
        {"classes", [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.classes(); },
         R"({"action":"study_classes"})", R"({"classes":[]})", R"({"classes":[]})"},
        {"studyClass", [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.studyClass(4); },
         R"({"action":"study_class","class_id":4})", R"({"class":{"id":4}})", R"({"class":{"id":4}})"},
        {"createClass",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.createClass(QStringLiteral("Maths"), QString()); },
         R"({"action":"study_class_create","name":"Maths","description":""})", R"({"class_id":9})", R"({"class_id":9})"},
        {"updateClass",
         [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.updateClass(4, QStringLiteral("M"), QStringLiteral("d")); },
         R"({"action":"study_class_update","class_id":4,"name":"M","description":"d"})", "{}", "{}"},
        {"deleteClass", [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.deleteClass(4); },
         R"({"action":"study_class_delete","class_id":4})", "{}", "{}"},
        {"leaveClass", [](Units& a) -> QCoro::Task<Json> { co_return co_await a.study.leaveClass(4); },
         R"({"action":"study_class_leave","class_id":4})", "{}", "{}"},
        {"send", [](Units& a) -> QCoro::Task<Json> {
             // The general entry point: the caller names the action and supplies the fields, which
             // land directly beside `action` in the request.
             Json fields = Json::object();
             fields["invite_code"] = "ab";
             co_return co_await a.study.send(QStringLiteral("study_invite_join"), std::move(fields));
         },
         R"({"action":"study_invite_join","invite_code":"ab"})", R"({"class_id":3})", R"({"class_id":3})"},
    };
}

TEST_F(ActionTest, StudyActionsSendTheirFields)
{
    // Unbound run: no member is expected in the requests.
    runCases(studyCases(), *api, std::nullopt);
}

TEST_F(ActionTest, StudyActionsOnABoundClientCarryTheMember)
{
    // The same cases on the bound client, where the fixture looks for kBoundUser.
    runCases(studyCases(), *bound, kBoundUser);
}

TEST_F(UploadTest, StudyUploadsSendTheirKindFieldsAndFile)
{
    // Study files have their own endpoint, and the form differs too: there is no `kind` part, and
    // the file is sent under `file` instead of `image`.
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
    // The same upload on the bound client gains expected_user_id between class_id and the file.
    // The empty reply shows that a missing `document` is not treated as an error.
    const std::vector<UploadCase> cases = {
        {"uploadStudyPdf on a bound client",
         [](Units& a, const QString& f) -> QCoro::Task<Json> { co_return co_await a.study.uploadStudyPdf(f, 5); },
         "/api/study-upload.php", "csrf= | class_id=5 | expected_user_id=77 | file@icon.png", "{}", "{}"},
    };
    runUploads(cases, *bound);
}

} // namespace
} // namespace qv::test
