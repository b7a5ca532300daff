// The message pickers and dialogs over the real controller and a scripted server: the emoji sheets' state,
// GIF search and send, poll creation, reaction details, message edit, the translation with consent and the
// member profile a reaction row opens.
#include "controller_fixture.h"

#include "ui/conversations/pickers/emoji_sheet_model.h"
#include "ui/conversations/pickers/gif_search_model.h"
#include "ui/conversations/pickers/message_dialog_models.h"
#include "ui/conversations/pickers/message_translation_model.h"
#include "ui/conversations/pickers/poll_dialog_model.h"
#include "ui/conversations/pickers/sticker_picker_model.h"

#include <QFile>
#include <QSignalSpy>
#include <QVariantMap>

namespace qv::test {
namespace {

using namespace qv::pickers;

// Drives each dialog model as the view would: attach the controller, script a reply, call the
// action, settle, then compare the model's properties, its signals and the last request sent.
// Signing in comes first and the call log is cleared after it, so the counts below cover only what
// a model asked for. The signed-in member has id 7 and the open room is public room 1, which is
// where those values in the expected requests come from. A reply is scripted before the action
// that needs it, and a held one keeps a request in flight until it is released.
class PickersTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        signIn();
        api->clearCalls();
    }

    // The fields of the last call of `action`, or null.
    Json lastFields(const char* action) const
    {
        const auto& calls = api->calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->action == QLatin1String(action))
                return it->fields;
        return Json();
    }
};

// Runs without a controller, since the sheet's state needs none. It goes through the library's
// chips and search, then the same model switched to a reaction picker, which has fewer groups, its
// own texts and no count.
TEST(EmojiSheet, ChipsSearchAndThePickersDifferences)
{
    EmojiSheetModel library;
    EXPECT_EQ(library.selectedGroup(), 0);
    EXPECT_EQ(library.count(), 47);
    EXPECT_EQ(library.title(), "Bibliothèque d’emoji");
    EXPECT_TRUE(library.showsCount());
    EXPECT_TRUE(library.groups()[0].toMap()["selected"].toBool());

    library.chooseGroup(3);
    library.setSearch("   ");
    // Blanks only: the chosen group is listed, but no chip is shown selected.
    EXPECT_EQ(library.emojis(), qvEmojiLibraryGroups()[3].emoji);
    // Any text in the search field, even blanks, takes the highlight off the chips, although
    // blanks do not filter the list.
    for (const QVariant& chip : library.groups())
        EXPECT_FALSE(chip.toMap()["selected"].toBool());

    library.setSearch("zzzxqw");
    EXPECT_EQ(library.count(), 0);
    EXPECT_EQ(library.emptyText(), "Aucun emoji trouvé.");
    // Choosing a chip empties the search field. Otherwise the search without matches would go on
    // hiding the group just chosen.
    library.chooseGroup(2);
    EXPECT_EQ(library.search(), "");
    EXPECT_EQ(library.emojis(), qvEmojiLibraryGroups()[2].emoji);
    EXPECT_TRUE(library.groups()[2].toMap()["selected"].toBool());
    // A width far beyond any screen shows the upper limit: 11 columns for the library, and 10 for
    // the reaction picker below.
    EXPECT_EQ(library.columns(10000), 11);

    EmojiSheetModel picker;
    picker.setReactionPicker(true);
    EXPECT_EQ(picker.groups().size(), 5);
    EXPECT_EQ(picker.count(), 24);
    EXPECT_EQ(picker.title(), "Choisir une réaction");
    EXPECT_EQ(picker.hint(), "Rechercher un emoji…");
    EXPECT_FALSE(picker.showsCount());
    EXPECT_EQ(picker.footer(), "Une réaction par personne et par message.");
    EXPECT_EQ(picker.columns(10000), 10);
    picker.setSearch("zzzxqw");
    EXPECT_EQ(picker.count(), 0);
    // The reaction picker says nothing when a search finds no emoji, unlike the library with its
    // line of text.
    EXPECT_EQ(picker.emptyText(), "");

    struct Case
    {
        double screen, inset, top, height;
    };
    // The cases fit a free height of screen minus inset minus top, held between 240 and 620: 900
    // is cut to 620, 700 - 200 - 30 gives 470, and 300 - 100 = 200 is raised to 240.
    for (const Case& c : {Case{900, 0, 0, 620}, Case{700, 200, 30, 470}, Case{300, 100, 0, 240}})
        EXPECT_EQ(EmojiSheetModel::sheetHeight(c.screen, c.inset, c.top), c.height) << c.screen;
}

TEST_F(PickersTest, GifSearchNeedsTwoUnitsAndKeepsResultsUnderAnError)
{
    GifSearchModel gifs;
    gifs.setControllerObject(controller.get());
    // The length is taken after trimming and in characters, not bytes: " é " leaves one character
    // that takes two bytes in UTF-8, and it is still refused. None of these queries may reach the
    // server.
    for (const char* query : {"a", "  a  ", "", " é "}) {
        gifs.search(QString::fromUtf8(query));
        settle();
        EXPECT_EQ(gifs.error(), "Saisissez au moins deux caractères.") << query;
    }
    EXPECT_EQ(api->count("giphy_search"), 0);

    // The server's own address is read at run time because a preview is accepted from that origin,
    // and the first GIF below has to pass that check.
    const QString base = controller->server().transport().baseUri().toString(QUrl::FullyEncoded);
    // Three entries give two results. The number 5 is dropped, while the entry with a plain http
    // address stays, with an empty id, the title "GIF" and no preview.
    api->queue("giphy_search",
               Reply::of(Json{{"gifs", Json::array({Json{{"id", "g1"}, {"title", "Chat"},
                                                         {"preview_url", (base + "uploads/gifs/chat.gif").toStdString()}},
                                                    Json{{"preview_url", "http://media.giphy.com/x.gif"}}, 5})}}));
    gifs.search(" ok ");
    EXPECT_TRUE(gifs.loading());
    settle();
    EXPECT_FALSE(gifs.loading());
    EXPECT_EQ(gifs.error(), "");
    EXPECT_EQ(lastFields("giphy_search"), (Json{{"query", "ok"}}));
    ASSERT_EQ(gifs.results().size(), 2);
    const QVariantMap first = gifs.results()[0].toMap(), second = gifs.results()[1].toMap();
    EXPECT_EQ(first["id"], "g1");
    EXPECT_TRUE(first["preview"].toUrl().toString().startsWith("image://qvmedia/"));
    EXPECT_EQ(second["id"], "");
    EXPECT_EQ(second["title"], "GIF");
    EXPECT_TRUE(second["preview"].toUrl().isEmpty());

    api->queue("giphy_search", Reply::fail(502, "Le service de GIF ne répond pas."));
    gifs.search("chien");
    settle();
    EXPECT_EQ(gifs.error(), "Le service de GIF ne répond pas.");
    // A failed search leaves the two earlier results in place beside the error. Only a successful
    // reply replaces them, as the empty one below does.
    EXPECT_EQ(gifs.results().size(), 2);

    api->queue("giphy_search", Reply::of(Json{{"gifs", Json::array()}}));
    gifs.search("rien");
    settle();
    EXPECT_TRUE(gifs.results().isEmpty());
}

TEST(GifPreview, OnlyTheGifServiceOrTheServersOwnOrigin)
{
    const QUrl server("https://chat.example/");
    // The host must match as a whole and the scheme must be https: a name that merely begins with
    // giphy.com is refused, and so is an address carrying a user name. Relative and empty
    // addresses have no origin to compare, so they are refused too.
    const std::pair<const char*, bool> cases[] = {
        {"https://media.giphy.com/media/a/200.gif", true},
        {"https://i.giphy.com/a.webp", true},
        {"https://chat.example/uploads/gifs/a.gif", true},
        {"http://media.giphy.com/a.gif", false},
        {"https://giphy.com.evil.example/a.gif", false},
        {"https://user@media.giphy.com/a.gif", false},
        {"https://elsewhere.example/a.gif", false},
        {"file:///etc/passwd", false},
        {"uploads/gifs/a.gif", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(GifSearchModel::previewAllowed(server, QString::fromUtf8(address)), allowed) << address;
}

TEST_F(PickersTest, GifSendGoesOutOnceAndStaysOpenWhenNothingWasSent)
{
    GifSearchModel gifs;
    gifs.setControllerObject(controller.get());
    QSignalSpy sent(&gifs, &GifSearchModel::sent);
    // Holding the reply keeps the first send in flight while the second one is tried.
    api->queue("send_message", Reply::held());
    gifs.send("g1");
    settle();
    EXPECT_TRUE(gifs.sending());
    // A send during another is ignored, not queued for later: after the release there is still one
    // request, and it carries g1.
    gifs.send("g2");
    api->release("send_message");
    settle();
    EXPECT_FALSE(gifs.sending());
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(api->count("send_message"), 1);
    EXPECT_EQ(lastFields("send_message"), (Json{{"type", "public"}, {"room_id", 1}, {"body", ""}, {"giphy_id", "g1"}}));

    api->queue("send_message", Reply::fail(422, "Ce GIF est indisponible."));
    // An empty id is not stopped locally. The request goes out, and the server's refusal becomes
    // the error without a second sent signal, so the dialog has no cue to close.
    gifs.send("");
    settle();
    EXPECT_EQ(gifs.error(), "Ce GIF est indisponible.");
    EXPECT_EQ(sent.count(), 1);
}

// Without an open room nothing is sent: the dialogs stay open with a line saying so.
TEST_F(ControllerFixture, GifAndPollStayOpenWithoutAnOpenRoom)
{
    // Set before signing in, because the open room follows from the lists received then. With both
    // lists empty no room is selected, which the assertion below confirms.
    api->setDefault("rooms", Reply::of(Json{{"public", Json::array()}, {"private", Json::array()}}));
    signIn();
    ASSERT_FALSE(controller->currentRoom());
    GifSearchModel gifs;
    gifs.setControllerObject(controller.get());
    QSignalSpy sent(&gifs, &GifSearchModel::sent);
    gifs.send("g3");
    settle();
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(gifs.error(), "Aucune discussion ouverte : rien n’a été envoyé.");

    PollDialogModel poll;
    poll.setControllerObject(controller.get());
    QSignalSpy published(&poll, &PollDialogModel::published);
    // The poll is valid in itself, with a long enough question and two choices, so the missing
    // room is the only reason left for refusing it.
    poll.setQuestion("Quel soir ?");
    poll.setChoice(0, "Mardi");
    poll.setChoice(1, "Jeudi");
    poll.publish();
    settle();
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(poll.error(), "Aucune discussion ouverte : rien n’a été envoyé.");
    EXPECT_EQ(api->count("send_message") + api->count("create_poll"), 0);
}

// Covers the bounds on the number of choices, from 2 to 12, then the local checks made by
// publish(), and last a refusal by the server, which must lose nothing the member typed.
TEST_F(PickersTest, PollChoicesLimitsAndPublishing)
{
    PollDialogModel poll;
    poll.setControllerObject(controller.get());
    QSignalSpy notices(&poll, &PollDialogModel::notice);
    QSignalSpy published(&poll, &PollDialogModel::published);
    // A new poll starts at the minimum of two choices, so none can be removed until one is added.
    EXPECT_EQ(poll.choices().size(), 2);
    EXPECT_FALSE(poll.removable());
    EXPECT_EQ(poll.addLabel(), "Ajouter un choix (2/12)");
    poll.addChoice();
    EXPECT_TRUE(poll.removable());
    poll.setChoice(0, "Mardi");
    poll.setChoice(1, "Mercredi");
    poll.setChoice(2, "Jeudi");
    poll.removeChoice(1);
    EXPECT_EQ(poll.choices(), QStringList({"Mardi", "Jeudi"}));
    EXPECT_FALSE(poll.removable());
    // At the minimum the removal is ignored, even when called directly and not through the hidden
    // button.
    poll.removeChoice(0);
    EXPECT_EQ(poll.choices().size(), 2);
    // Of the twenty calls only ten take effect, going from 2 to 12. The others are ignored without
    // an error.
    for (int i = 0; i < 20; ++i)
        poll.addChoice();
    EXPECT_EQ(poll.choices().size(), 12);
    EXPECT_EQ(poll.addLabel(), "Ajouter un choix (12/12)");
    EXPECT_FALSE(poll.canAdd());
    // Comes back down to three choices, because each case below fills exactly the positions 0 to
    // 2.
    while (poll.choices().size() > 3)
        poll.removeChoice(3);

    // Refused locally: a question under four characters once trimmed, or fewer than two non-blank choices.
    struct Case
    {
        const char* question;
        QStringList choices;
        bool sent;
    };
    // "  Qui  " trims to three characters, one too few. "Quoi" has the four needed but only one
    // choice that is not blank. The last case passes: the blank choice is dropped, the others are
    // trimmed, and the two equal "A" are both kept.
    const Case cases[] = {
        {"  Qui  ", {"A", "B", ""}, false},
        {"Quoi", {"A", "  ", ""}, false},
        {"  Quoi ?  ", {" A ", "   ", "A"}, true},
    };
    for (const Case& c : cases) {
        poll.setQuestion(QString::fromUtf8(c.question));
        for (int i = 0; i < 3; ++i)
            poll.setChoice(i, c.choices[i]);
        // Clears the spy so that each case counts only its own notices.
        notices.clear();
        poll.publish();
        settle();
        EXPECT_EQ(notices.count(), c.sent ? 0 : 1) << c.question;
        if (!c.sent) {
            EXPECT_EQ(notices.at(0).at(0).toString(), "Ajoutez une question et au moins deux choix.");
        }
    }
    EXPECT_EQ(api->count("create_poll"), 1);
    EXPECT_EQ(lastFields("create_poll"),
              (Json{{"type", "public"}, {"room_id", 1}, {"question", "Quoi ?"}, {"options", Json::array({"A", "A"})}}));
    EXPECT_EQ(published.count(), 1);

    // Unlike the GIF dialog's error line, a refused poll is reported through the notice signal.
    // The question keeps even its outer blanks, because trimming applies to what is sent and not
    // to what is stored.
    api->queue("create_poll", Reply::fail(409, "Envoi annulé : votre message est conservé."));
    poll.publish();
    settle();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(notices.last().at(0).toString(), "Envoi annulé : votre message est conservé.");
    EXPECT_EQ(poll.question(), "  Quoi ?  ");
    EXPECT_FALSE(poll.publishing());
}

// Checks how raw rows become groups: they are gathered by emoji in order of first appearance, and
// each missing value gets a fallback.
TEST_F(PickersTest, ReactionDetailsGroupedByEmojiWithFallbacks)
{
    // Five entries make three groups. The two 👍 rows join although ❤️ stands between them, the row
    // without an emoji falls under 🙂, and the plain text is skipped.
    api->queue("message_reactions",
               Reply::of(Json{{"reactions", Json::array({Json{{"emoji", "👍"}, {"username", "bob"}, {"user_id", "8"},
                                                               {"profile_color", "#ff0000"}, {"avatar_path", "uploads/avatars/b.png"}},
                                                          Json{{"emoji", "❤️"}, {"username", "carla"}, {"user_id", 9}},
                                                          Json{{"emoji", "👍"}, {"user_id", "x"}}, Json{{"username", "dan"}},
                                                          "pas une ligne"})}}));
    ReactionDetailsModel details;
    details.setControllerObject(controller.get());
    QSignalSpy profiles(&details, &ReactionDetailsModel::profileRequested);
    details.load(42);
    EXPECT_TRUE(details.loading());
    settle();
    EXPECT_FALSE(details.loading());
    EXPECT_EQ(lastFields("message_reactions"), (Json{{"message_id", 42}}));
    ASSERT_EQ(details.groups().size(), 3);
    const QVariantMap thumbs = details.groups()[0].toMap();
    EXPECT_EQ(thumbs["header"], "👍  2");
    const QVariantList rows = thumbs["rows"].toList();
    // The id came as the text "8" and is still read as a number.
    EXPECT_EQ(rows[0].toMap()["userId"].toLongLong(), 8);
    EXPECT_TRUE(rows[0].toMap()["avatar"].toUrl().toString().startsWith("image://qvmedia/"));
    EXPECT_EQ(rows[1].toMap()["name"], "Membre");
    EXPECT_EQ(rows[1].toMap()["color"], "#94a5ff");
    EXPECT_EQ(rows[1].toMap()["subtitle"], "a réagi 👍");
    EXPECT_EQ(details.groups()[1].toMap()["header"], "❤️  1");
    EXPECT_EQ(details.groups()[2].toMap()["emoji"], "🙂");

    // This row's user_id was "x", which gives no usable member id, so asking for its profile emits
    // nothing. The row with id 8 does emit the signal.
    details.openProfile(rows[1].toMap()["userId"].toLongLong());
    EXPECT_EQ(profiles.count(), 0);
    details.openProfile(8);
    EXPECT_EQ(profiles.count(), 1);

    api->queue("message_reactions", Reply::fail(403, "Accès refusé."));
    details.load(42);
    settle();
    EXPECT_EQ(details.error(), "Accès refusé.");
}

// An edit reports its end by one of two signals: saved, on which the dialog can close, or notice,
// which leaves it open with the server's message.
TEST_F(PickersTest, EditSendsTheTrimmedBodyAndKeepsTheDialogOnARefusal)
{
    EditMessageModel edit;
    edit.setControllerObject(controller.get());
    QSignalSpy saved(&edit, &EditMessageModel::saved);
    QSignalSpy notices(&edit, &EditMessageModel::notice);
    edit.save(12, "  Nouveau texte \n");
    EXPECT_TRUE(edit.saving());
    settle();
    EXPECT_FALSE(edit.saving());
    EXPECT_EQ(lastFields("update_message"), (Json{{"message_id", 12}, {"body", "Nouveau texte"}}));
    EXPECT_EQ(saved.count(), 1);
    // A saved edit also fetches the messages again, so the conversation shows the new text. The
    // log was cleared after signing in, so this fetch cannot be the initial one.
    EXPECT_GE(api->count("messages"), 1);

    api->queue("update_message", Reply::fail(422, "Le message ne peut pas être vide."));
    // An empty body is sent as it is, since the model leaves that decision to the server.
    edit.save(12, "");
    settle();
    EXPECT_EQ(lastFields("update_message"), (Json{{"message_id", 12}, {"body", ""}}));
    EXPECT_EQ(saved.count(), 1);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), "Le message ne peut pas être vide.");
}

// Adds a translation model attached to the signed-in controller and set on message 10, with spies
// on its two signals. Translating takes two steps: translateOrToggle() asks the server what is
// available and then requests consent, and answerConsent() sends the text off or cancels.
class TranslationTest : public PickersTest
{
protected:
    void SetUp() override
    {
        PickersTest::SetUp();
        translation.setControllerObject(controller.get());
        translation.setMessageId(10);
        translation.setBody("Hallo zusammen");
    }
    MessageTranslationModel translation;
    // The spies must stay declared after the model: members are built in declaration order and
    // destroyed in reverse, so the model exists for the whole life of both spies.
    QSignalSpy consents{&translation, &MessageTranslationModel::consentRequested};
    QSignalSpy notices{&translation, &MessageTranslationModel::notice};
};

TEST_F(TranslationTest, ConsentThenTranslationShownAndToggled)
{
    // A default answers any number of requests, so asking for the tools again would go unnoticed
    // here. The count of 1 near the end is what shows that toggling asks nothing new.
    api->setDefault("message_tools", Reply::of(Json{{"translation", {{"available", true}, {"provider", "Lingua"}}}}));
    api->queue("message_translate", Reply::of(Json{{"translation", "Bonjour à tous"}}));
    EXPECT_EQ(translation.label(), "Traduire");
    EXPECT_TRUE(translation.actionEnabled());
    translation.translateOrToggle();
    // The label changes and the action is disabled at once, before any reply, which keeps a second
    // click from starting another request.
    EXPECT_EQ(translation.label(), "Traduction…");
    EXPECT_FALSE(translation.actionEnabled());
    settle();
    ASSERT_EQ(consents.count(), 1);
    EXPECT_EQ(consents.at(0).at(0).toString(), "Lingua");
    EXPECT_EQ(consents.at(0).at(1).toString(), "fr");
    // Nothing has been sent for translation yet: the consent signal offers the provider's name and
    // French as the language, and the model then waits for the answer.
    EXPECT_EQ(api->count("message_translate"), 0);
    EXPECT_EQ(lastFields("message_tools"), (Json{{"expected_user_id", 7}}));

    // The language in the answer replaces the suggested "fr", both in the request and in the
    // heading, which reads "Deutsch".
    translation.answerConsent("de");
    settle();
    // The provider named in the consent is sent back with it, so the request states whom the
    // member agreed to.
    EXPECT_EQ(lastFields("message_translate"), (Json{{"message_id", 10}, {"target_language", "de"}, {"consent", true},
                                                     {"expected_provider", "Lingua"}, {"expected_user_id", 7}}));
    EXPECT_TRUE(translation.shown());
    EXPECT_EQ(translation.translation(), "Bonjour à tous");
    EXPECT_EQ(translation.heading(), "Traduction automatique · Deutsch");
    EXPECT_EQ(translation.label(), "Masquer la traduction");
    translation.translateOrToggle();
    EXPECT_FALSE(translation.shown());
    EXPECT_EQ(translation.label(), "Afficher la traduction");
    translation.translateOrToggle();
    EXPECT_TRUE(translation.shown());
    EXPECT_EQ(api->count("message_tools"), 1);

    // An edited body forgets the translation.
    translation.setBody("Hallo alle");
    EXPECT_FALSE(translation.shown());
    EXPECT_EQ(translation.label(), "Traduire");
}

// Runs each kind of reply through a fresh model, so that no state passes from one case to the
// next. A null provider means the case ends before consent, and a null notice means it ends with a
// translation shown.
TEST_F(TranslationTest, ServiceAnswersAndFailures)
{
    struct Case
    {
        const char* name;
        Reply tools;
        Reply translate;
        const char* notice;      // none: a consent is asked and a translation held
        const char* provider;
        const char* translated;
    };
    // Only a true boolean makes the service available, so the number 1 counts as not configured. A
    // missing or non-text provider becomes "le service de traduction". A translation that is a
    // number is an error, while a reply without one shows an empty text.
    const Case cases[] = {
        {"not configured", Reply::of(Json{{"translation", {{"available", 1}}}}), Reply::of({}),
         "La traduction doit être configurée par l’administrateur (service et migration SQL 064).", nullptr, nullptr},
        {"no map", Reply::of(Json{{"image_spoilers", true}}), Reply::of({}),
         "La traduction doit être configurée par l’administrateur (service et migration SQL 064).", nullptr, nullptr},
        {"refused", Reply::of(Json{{"translation", {{"available", true}}}}), Reply::fail(429, "Trop de demandes."),
         "Trop de demandes.", "le service de traduction", nullptr},
        {"malformed", Reply::of(Json{{"translation", {{"available", true}, {"provider", 5}}}}),
         Reply::of(Json{{"translation", 12}}), "La traduction est momentanément indisponible.", "le service de traduction",
         nullptr},
        {"no text", Reply::of(Json{{"translation", {{"available", true}, {"provider", "Lingua"}}}}), Reply::of(Json::object()),
         nullptr, "Lingua", ""},
    };
    for (const Case& c : cases) {
        MessageTranslationModel model;
        model.setControllerObject(controller.get());
        model.setMessageId(10);
        model.setBody("Hallo");
        QSignalSpy asked(&model, &MessageTranslationModel::consentRequested);
        QSignalSpy told(&model, &MessageTranslationModel::notice);
        api->queue("message_tools", c.tools);
        // Queued only when the case gets as far as consent. Otherwise the reply would stay in the
        // queue and answer the next case's request.
        if (c.provider)
            api->queue("message_translate", c.translate);
        model.translateOrToggle();
        settle();
        if (c.provider) {
            ASSERT_EQ(asked.count(), 1) << c.name;
            EXPECT_EQ(asked.at(0).at(0).toString(), QString::fromUtf8(c.provider)) << c.name;
            model.answerConsent("fr");
            settle();
            // The fallback name is also what is sent as the expected provider, exactly as it was
            // shown to the member.
            EXPECT_EQ(lastFields("message_translate")["expected_provider"], c.provider) << c.name;
        }
        if (c.notice) {
            ASSERT_EQ(told.count(), 1) << c.name;
            EXPECT_EQ(told.at(0).at(0).toString(), QString::fromUtf8(c.notice)) << c.name;
            EXPECT_FALSE(model.shown()) << c.name;
            // After any failure the label is back to "Traduire", so the member can try again.
            EXPECT_EQ(model.label(), "Traduire") << c.name;
        } else {
            EXPECT_TRUE(model.shown()) << c.name;
            EXPECT_EQ(model.translation(), QString::fromUtf8(c.translated)) << c.name;
        }
        EXPECT_FALSE(model.loading()) << c.name;
    }
}

TEST_F(TranslationTest, CancelledConsentAndLateRepliesChangeNothing)
{
    api->setDefault("message_tools", Reply::of(Json{{"translation", {{"available", true}, {"provider", "Lingua"}}}}));
    translation.translateOrToggle();
    settle();
    // An empty language means the consent was declined: loading ends and no text leaves for the
    // service.
    translation.answerConsent("");
    EXPECT_FALSE(translation.loading());
    EXPECT_EQ(api->count("message_translate"), 0);

    // The body changes while the reply is on its way: it is dropped without a word.
    api->queue("message_translate", Reply::held());
    // Declining is not remembered, so the action starts over and goes through consent again.
    translation.translateOrToggle();
    settle();
    translation.answerConsent("en");
    settle();
    // The reply still in flight belongs to the old text, so showing it would put a wrong
    // translation under the new one. Loading must end as well, or the action would stay disabled.
    translation.setBody("Servus");
    api->release("message_translate", Json{{"translation", "Hello"}});
    settle();
    EXPECT_FALSE(translation.shown());
    EXPECT_FALSE(translation.loading());
    EXPECT_EQ(notices.count(), 0);

    // Blank bodies and signed-out members cannot translate.
    translation.setBody("   ");
    EXPECT_FALSE(translation.actionEnabled());
    // This model never gets a controller, so it stays disabled even though its body can be
    // translated.
    MessageTranslationModel alone;
    alone.setBody("Hallo");
    EXPECT_FALSE(alone.actionEnabled());
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

using qv::pickers::StickerPickerModel;

// Builds a reply whose packs have the ids "1", "2" and so on, as text, so the pack at index i has
// id i + 1. Only the first pack can hold stickers: stickerPacksReply(10, 20) gives ten packs, with
// twenty stickers in the first and none in the others.
Json stickerPacksReply(int packs, int stickersInFirst = 0)
{
    Json list = Json::array();
    for (int p = 0; p < packs; ++p) {
        Json stickers = Json::array();
        for (int s = 0; p == 0 && s < stickersInFirst; ++s)
            stickers.push_back(Json{{"id", 100 + s}, {"name", "s"}, {"file_path", "uploads/stickers/" + std::string(48, 'a') + ".png"}});
        list.push_back(Json{{"id", std::to_string(p + 1)}, {"name", "Pack " + std::to_string(p + 1)}, {"stickers", stickers}});
    }
    return Json{{"packs", list}};
}

TEST(StickerRules, MediaPathsAndNames)
{
    const std::string hex(48, 'b');
    // A valid path has exactly 48 lowercase hexadecimal digits in the stickers folder and ends in
    // png, webp or gif in lowercase. The case with a trailing line break matters because a pattern
    // ending in "$" can match just before it. The last case has 47 digits.
    const std::pair<std::string, bool> paths[] = {
        {"uploads/stickers/" + hex + ".png", true},   {"uploads/stickers/" + hex + ".webp", true},
        {"uploads/stickers/" + hex + ".gif", true},   {"uploads/stickers/" + std::string(48, 'B') + ".png", false},
        {"uploads/stickers/" + hex + ".PNG", false},  {"uploads/stickers/" + hex + ".jpg", false},
        {"uploads/chat/" + hex + ".png", false},      {"uploads/stickers/" + hex + ".png\n", false},
        {"uploads/stickers/" + hex.substr(1) + ".png", false},
    };
    for (const auto& [path, valid] : paths)
        EXPECT_EQ(StickerPickerModel::isStickerMediaPath(QString::fromStdString(path)), valid) << path;
    const QString refused = "Choisissez un nom sans caractère de contrôle.";
    // Outer blanks are accepted but a name of blanks alone is not. Control characters are refused,
    // including 0x7f, which lies above the usual range below 0x20, while accented letters pass.
    const std::pair<const char*, bool> names[] = {{"  Chats  ", true}, {"", false}, {"   ", false}, {"a\tb", false},
                                                  {"a\x7f", false},    {"Été", true}};
    for (const auto& [name, accepted] : names)
        EXPECT_EQ(StickerPickerModel::nameError(QString::fromUtf8(name)), accepted ? QString() : refused) << name;
    EXPECT_EQ(StickerPickerModel::idOf(Json("12")), 12);
    // Text that is no number and a null both give 0, which serves as the value for no id.
    EXPECT_EQ(StickerPickerModel::idOf(Json("douze")), 0);
    EXPECT_EQ(StickerPickerModel::idOf(Json()), 0);
}

TEST_F(PickersTest, StickerPacksLoadChangeAndKeepTheSelection)
{
    // Ten packs and twenty stickers reach both limits at once, so neither a pack nor a sticker can
    // be added.
    api->queue("sticker_packs", Reply::of(stickerPacksReply(10, 20)));
    StickerPickerModel stickers;
    stickers.setControllerObject(controller.get());
    stickers.load();
    settle();
    EXPECT_FALSE(stickers.loading());
    EXPECT_EQ(lastFields("sticker_packs"), (Json{{"expected_user_id", 7}}));
    EXPECT_EQ(stickers.packList().size(), 10);
    EXPECT_EQ(stickers.selectedIndex(), 0);
    EXPECT_EQ(stickers.createLabel(), "Créer un pack (10 / 10)");
    EXPECT_FALSE(stickers.canCreate());
    EXPECT_FALSE(stickers.canAddSticker());
    EXPECT_TRUE(stickers.managingMode()); // no pick action
    EXPECT_EQ(stickers.packLine(), "20 / 20 stickers · Pack personnel");

    // The selected pack survives a reply that keeps it; deleting it selects the first one left.
    stickers.selectIndex(2);
    // Index 2 is the pack with id 3. The shorter reply still holds that id at the same place, so
    // the selection stays.
    api->queue("rename_sticker_pack", Reply::of(stickerPacksReply(4)));
    stickers.renamePack("  Nouveau  ");
    settle();
    EXPECT_EQ(lastFields("rename_sticker_pack"), (Json{{"pack_id", 3}, {"name", "Nouveau"}, {"expected_user_id", 7}}));
    EXPECT_EQ(stickers.selectedIndex(), 2);
    EXPECT_EQ(stickers.notice(), "Modification enregistrée.");
    Json left = stickerPacksReply(4);
    // Takes out id 3 and leaves 1, 2 and 4. Index 2 still exists but is now another pack, so the
    // selection has to go back to the first one.
    left["packs"].erase(2);
    api->queue("delete_sticker_pack", Reply::of(left));
    stickers.deletePack();
    settle();
    EXPECT_EQ(stickers.selectedIndex(), 0);

    api->queue("create_sticker_pack", Reply::fail(422, "Nom déjà pris."));
    stickers.createPack("Chats");
    settle();
    EXPECT_EQ(stickers.error(), "Nom déjà pris.");
    // The refused creation leaves the three packs from the last good reply untouched.
    EXPECT_EQ(stickers.packList().size(), 3);
    // A tab fails the name check before any request, so the count stays at the one call made for
    // "Chats".
    stickers.createPack("\t");
    settle();
    EXPECT_EQ(api->count("create_sticker_pack"), 1);

    // A failed first load offers the retry with no pack shown.
    StickerPickerModel failing;
    failing.setControllerObject(controller.get());
    api->queue("sticker_packs", Reply::fail(503, "Stickers indisponibles."));
    failing.load();
    settle();
    EXPECT_EQ(failing.error(), "Stickers indisponibles.");
    EXPECT_TRUE(failing.packList().isEmpty());
    EXPECT_FALSE(failing.hasSelection());
}

TEST_F(PickersTest, StickerFilesOverOneMebibyteAskNoNameAndPicksGoToTheOpener)
{
    api->setDefault("sticker_packs", Reply::of(stickerPacksReply(1, 1)));
    StickerPickerModel stickers;
    stickers.setControllerObject(controller.get());
    QString chosen;
    // The picker holds a reference to chosen, so each step below selects a file by assigning it
    // before calling addSticker(). The variable is declared in this scope and has to outlive the
    // calls that read it.
    stickers.setFilePicker([&chosen](QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(extensions, QStringList({"png", "webp", "gif"}));
        co_return chosen;
    });
    QSignalSpy names(&stickers, &StickerPickerModel::nameRequested);
    stickers.load();
    settle();

    // Creates a file of the given size without writing any image data, so its length is all that
    // these steps can depend on.
    const auto file = [this](const char* name, qint64 size) {
        const QString path = temp.path() + QLatin1Char('/') + QLatin1String(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.resize(size);
        return path;
    };
    // One byte over the limit is refused before the name is asked for, and the model is free again
    // at once.
    chosen = file("big.png", StickerPickerModel::maxFileBytes + 1);
    stickers.addSticker();
    settle();
    EXPECT_EQ(stickers.error(), "Un sticker doit peser au maximum 1 Mio.");
    EXPECT_EQ(names.count(), 0);
    EXPECT_FALSE(stickers.busy());

    // Exactly the limit is still allowed. The model then stays busy while it waits for the name,
    // until stickerNameCancelled() ends the wait.
    chosen = file("exact.png", StickerPickerModel::maxFileBytes);
    stickers.addSticker();
    settle();
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toString(), "Nom du sticker");
    EXPECT_TRUE(stickers.busy());
    stickers.stickerNameCancelled();
    EXPECT_FALSE(stickers.busy());

    // Picking: only with a pick action and a valid path; a refusal keeps the picker open.
    QSignalSpy picks(&stickers, &StickerPickerModel::pickRequested);
    QSignalSpy closes(&stickers, &StickerPickerModel::closeRequested);
    const QString path = stickers.stickers()[0].toMap()["path"].toString();
    // Without a pick action even a valid path is ignored, since the picker is then in managing
    // mode.
    stickers.pick(path);
    EXPECT_EQ(picks.count(), 0);
    stickers.setCanPick(true);
    EXPECT_FALSE(stickers.managingMode());
    // With picking allowed, a path that breaks the media path rule is still dropped, so only the
    // next call counts.
    stickers.pick("uploads/stickers/nope.png");
    stickers.pick(path);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(stickers.notice(), "Ajout au brouillon…");
    // A text given to pickFinished() is a refusal: it becomes the error, and the picker stays open
    // and ready for another pick. An empty text means success and asks for the close.
    stickers.pickFinished("La discussion a changé. Choisissez à nouveau le sticker.");
    EXPECT_EQ(stickers.error(), "La discussion a changé. Choisissez à nouveau le sticker.");
    EXPECT_EQ(closes.count(), 0);
    stickers.pick(path);
    stickers.pickFinished("");
    EXPECT_EQ(closes.count(), 1);
}

} // namespace
} // namespace qv::test
