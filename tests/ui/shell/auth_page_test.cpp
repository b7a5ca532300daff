/*
 * Exercises the sign-in page's model against a fake session and a passkey service whose replies
 * the test releases. A submitted form passes the field rules and then reaches the session, which
 * logs the call and waits for `session.reply`; a passkey sign-in waits for `passkeyReply` first
 * and hands its JSON to the session only while it is still wanted. The tests start a task, look at
 * the model while it is suspended, then settle the reply and await the end. A settled reply stays
 * settled, so a fresh one has to be assigned before the next attempt.
 */
#include "fake_shell_session.h"
#include "support/await_task.h"

#include "ui/shell/auth_page_model.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv::shell;

namespace {

class AuthPage : public ::testing::Test {
public:
    qv::test::FakeShellSession session;
    std::unique_ptr<AuthPageModel> model;
    QStringList notices;
    // Passkey sign-in answered by the test.
    qv::SharedFuture<qv::Json> passkeyReply;
    // The question the model passes along with its request. It is kept so that a test can ask, at
    // any moment of a running sign-in, whether the reply would still be used.
    std::function<bool()> passkeyWanted;
    int passkeyCancels = 0;

    void SetUp() override
    {
        SignInServices services;
        services.passkeyLogin = [this](std::function<bool()> wanted, bool) -> QCoro::Task<qv::Json> {
            passkeyWanted = wanted;
            // A copy held by this coroutine, so a test can assign a new `passkeyReply` for the
            // next attempt without touching this one.
            const auto reply = passkeyReply;
            qv::Json json = co_await reply;
            co_return json;
        };
        services.cancelPasskey = [this] { ++passkeyCancels; };
        model = std::make_unique<AuthPageModel>(&session, services);
        QObject::connect(model.get(), &AuthPageModel::notice, [this](const QString& t) { notices << t; });
    }

    void fill(const QString& name, const QString& code, const QString& email, const QString& password)
    {
        model->setUserName(name);
        model->setInvitationCode(code);
        model->setEmail(email);
        model->setPassword(password);
    }
};

TEST_F(AuthPage, FieldRulesOnSubmit)
{
    struct Case {
        bool registering;
        QString name, code, email, password;
        QStringList errors; // user name, code, e-mail, password
    };
    // The user name and code are measured after trimming: " a " has three characters but counts as
    // one and is refused, and " 12345 " counts as five, where the six of "123456" are enough. For
    // the e-mail, a lone "@" already passes.
    const std::vector<Case> cases{
        {false, "", "", "a@b", "12345678", {"", "", "", ""}},
        {false, "", "", "ab", "1234567", {"", "", "Adresse e-mail invalide.", "Huit caractères minimum."}},
        // Eight spaces pass: the password is not trimmed. Eight characters, not eight UTF-16 units.
        {false, "", "", "@", "        ", {"", "", "", ""}},
        {false, "", "", "@", "😀😀😀😀", {"", "", "", "Huit caractères minimum."}},
        {true, " a ", " 12345 ", "a@b", "12345678",
         {"Deux caractères minimum.", "Un code d’invitation est requis.", "", ""}},
        {true, " ab ", "123456", "a@b", "12345678", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        if (model->registerMode() != c.registering) {
            model->toggleMode();
        }
        fill(c.name, c.code, c.email, c.password);
        session.calls.clear();
        // Runs up to the session's reply, or to the end when a field is refused, so the errors can
        // be read before anything is answered.
        auto task = model->submit();
        const QStringList errors{model->userNameError(), model->invitationCodeError(), model->emailError(),
                                 model->passwordError()};
        EXPECT_EQ(errors, c.errors) << qPrintable(c.email + "/" + c.password);
        // Refused submits send nothing.
        EXPECT_EQ(session.calls.isEmpty(), !c.errors.filter(QRegularExpression(".+")).isEmpty());
        session.reply.setValue();
        awaitTask(std::move(task));
        // Without a new reply, the next accepted case would find its answer already there.
        session.reply = {};
    }
}

TEST_F(AuthPage, SwitchingModesKeepsWhatWasTyped)
{
    fill("Camille", "INVITE1", "camille@example.test", "secret-pass");
    // Toggled both ways with the same model: the code belongs to registration only, yet it must
    // survive the return to sign-in.
    model->toggleMode();
    EXPECT_TRUE(model->registerMode());
    model->toggleMode();
    EXPECT_FALSE(model->registerMode());
    EXPECT_EQ(model->userName(), "Camille");
    EXPECT_EQ(model->invitationCode(), "INVITE1");
    EXPECT_EQ(model->email(), "camille@example.test");
    EXPECT_EQ(model->password(), "secret-pass");
}

TEST_F(AuthPage, SubmitSendsTheTypedValuesAndShowsServerErrors)
{
    // The spaces around each value show that it is sent as typed. Trimming serves the checks only,
    // hence the double and triple spaces in the expected calls.
    fill(" Cam ", " INVITE1 ", " cam@example.test ", " secret-pass ");
    auto login = model->submit();
    EXPECT_TRUE(model->busy());
    // A second start while busy is refused.
    awaitTask(model->submit());
    awaitTask(model->loginWithDiscord());
    // A single entry shows that neither the second submit nor the Discord sign-in reached the
    // session while the first was waiting.
    EXPECT_EQ(session.calls, QStringList{"login  cam@example.test   secret-pass  true"});
    session.reply.setException(std::make_exception_ptr(QvApiException("Identifiants invalides.", 401)));
    awaitTask(std::move(login));
    EXPECT_EQ(notices, QStringList{"Identifiants invalides."});
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->password(), " secret-pass ");

    session.reply = {};
    session.calls.clear();
    model->toggleMode();
    auto reg = model->submit();
    EXPECT_EQ(session.calls, QStringList{"register  Cam   cam@example.test   secret-pass   INVITE1 "});
    // Only a server error becomes a notice here. Any other exception leaves through the task,
    // still clears `busy`, and the one notice counted is that of the earlier login.
    session.reply.setException(std::make_exception_ptr(std::runtime_error("not a server error")));
    EXPECT_THROW(awaitTask(std::move(reg)), std::runtime_error);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(AuthPage, PasskeyReplyIsHandedOnWhileStillWanted)
{
    auto task = model->loginWithPasskey();
    EXPECT_TRUE(model->passkeyInProgress());
    EXPECT_TRUE(passkeyWanted());
    passkeyReply.setValue(qv::Json{{"user", {{"id", 7}}}});
    awaitTask(std::move(task));
    EXPECT_EQ(session.calls, QStringList{R"(passkey {"user":{"id":7}})"});
    EXPECT_FALSE(model->busy());
}

TEST_F(AuthPage, CancelledPasskeyNeverSignsInAndShowsNothing)
{
    auto task = model->loginWithPasskey();
    model->cancelPasskeyLogin();
    EXPECT_EQ(passkeyCancels, 1);
    EXPECT_FALSE(model->passkeyInProgress());
    EXPECT_TRUE(model->busy()); // until the running sign-in returns
    EXPECT_FALSE(passkeyWanted());
    // The service answers with success in spite of the cancellation, as when the cancel comes too
    // late; the model must drop the reply by itself.
    passkeyReply.setValue(qv::Json{{"user", {{"id", 7}}}});
    awaitTask(std::move(task));
    EXPECT_TRUE(session.calls.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(model->busy());
}

TEST_F(AuthPage, PasskeyFailuresShowTheirNotice)
{
    auto apiFailure = model->loginWithPasskey();
    passkeyReply.setException(std::make_exception_ptr(QvApiException("Passkey refusée.")));
    awaitTask(std::move(apiFailure));
    passkeyReply = {};
    auto other = model->loginWithPasskey();
    // Unlike the form, a passkey sign-in does not let an unexpected exception through: it shows a
    // fixed message, and the task ends normally.
    passkeyReply.setException(std::make_exception_ptr(std::runtime_error("boom")));
    awaitTask(std::move(other));
    EXPECT_EQ(notices, (QStringList{"Passkey refusée.", AuthPageModel::passkeyFailedMessage}));
    // Signed in elsewhere meanwhile: the reply is no longer wanted.
    passkeyReply = {};
    auto late = model->loginWithPasskey();
    // Being signed in by another way makes the pending request unwanted, with no cancel from the
    // user. The calls are not cleared in this test, so the final check covers the two failures as
    // well.
    session.signIn(3, "Autre");
    EXPECT_FALSE(passkeyWanted());
    passkeyReply.setValue(qv::Json{{"user", {{"id", 7}}}});
    awaitTask(std::move(late));
    EXPECT_TRUE(session.calls.isEmpty());
}

} // namespace
