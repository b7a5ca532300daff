/*
 * Holds the state behind the study dialogs: a generic form, the topic editor, card review,
 * invitations, members and subject order. Saves share one path: a void entry point starts a
 * coroutine, the busy flag shuts out a second save, and an injected callback does the work. After
 * a wait, the coroutine checks through a QPointer that the dialog still exists and is open before
 * it touches any member. Success ends in a closing result or a refreshed view; failure leaves an
 * error text and releases the busy flag so that the user can try again.
 */
#include "ui/study/study_dialogs.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "state/invitation_links.h"
#include "state/study/study_rules.h"
#include "state/study/study_store.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace qv::study {

namespace {

QString studyTr(const char* key)
{
    return AppLanguage::current().text(QString::fromUtf8(key));
}

// A failure of a dialog's save: a server or check message as written, else the dialog's own text.
QString studyDialogFailure(std::exception_ptr failure, const char* fallback)
{
    // A stored exception can only be examined by rethrowing it. StudyFormatError carries a
    // translation key, which is looked up here; unknown types pass through the empty handler to
    // the fallback.
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (const StudyFormatError& error) {
        return AppLanguage::current().text(error.key());
    } catch (...) {
    }
    return studyTr(fallback);
}

QString studyFileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Acts as the lock of a save: false means that one is already running and the caller must leave.
// After true, the caller has to reset _busy on each path where the dialog stays open.
bool StudyDialogState::startBusy()
{
    if (_busy)
        return false;
    _busy = true;
    _error.clear();
    emit changed();
    return true;
}

// The result is stored before the signal so that a handler can read it. _busy is not touched;
// callers release it first.
void StudyDialogState::finish(Json result)
{
    _result = std::move(result);
    emit closeRequested();
}

// Ends a failed operation in one step: error text, release of the lock, one signal. It must run
// only after the caller has checked that the dialog is still alive.
void StudyDialogState::setFailure(std::exception_ptr failure)
{
    _error = studyErrorText(failure);
    _busy = false;
    emit changed();
}

// --- form

StudyFormState::StudyFormState(QString title, QString intro, std::vector<Field> fields, Save save, QString buttonLabel,
                               QObject* parent)
    : StudyDialogState(parent), _title(std::move(title)), _intro(std::move(intro)), _fields(std::move(fields)),
      _save(std::move(save)), _buttonLabel(std::move(buttonLabel))
{
    // _values runs parallel to _fields from here on: setValue's index names the same field in
    // both, and _save receives the texts in field order.
    for (const Field& field : _fields)
        _values.append(field.initial);
}

QVariantList StudyFormState::fields() const
{
    QVariantList list;
    for (const Field& field : _fields)
        list.append(QVariantMap{{QStringLiteral("label"), field.label},
                                {QStringLiteral("lines"), field.lines},
                                {QStringLiteral("maxLength"), field.maxLength},
                                {QStringLiteral("initial"), field.initial}});
    return list;
}

void StudyFormState::setValue(int index, const QString& text)
{
    // An index outside the list is ignored, and no signal follows a change of text.
    if (index >= 0 && index < _values.size())
        _values[index] = text;
}

void StudyFormState::submit()
{
    startQuietly(submitting(), "study form", lcUi());
}

QCoro::Task<void> StudyFormState::submitting()
{
    // open() is tested first because startBusy() has side effects: a closed dialog must not be
    // locked or emit.
    if (!open() || !startBusy())
        co_return;
    // Taken before the wait, since the dialog can be destroyed during it. The guarded pointer then
    // becomes null, while `this` would dangle.
    QPointer<StudyFormState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> saving = _save(_values);
        co_await std::move(saving);
    } catch (...) {
        // Kept for later instead of handled here, so that success and failure both pass the same
        // liveness check below.
        failure = std::current_exception();
    }
    if (!self || !self->open())
        co_return;
    if (failure) {
        setFailure(failure);
        co_return;
    }
    _busy = false;
    emit changed();
    // A form has nothing to hand back, so an empty object merely marks success.
    finish(Json::object());
}

// --- topic editor

StudyTopicEditorState::StudyTopicEditorState(qint64 classId, qint64 subjectId, std::optional<Json> topic, Upload upload,
                                             Pick pick, StudyRequest request, QObject* parent)
    : StudyDialogState(parent), _classId(classId), _subjectId(subjectId), _topic(std::move(topic)),
      _upload(std::move(upload)), _pick(std::move(pick)), _request(std::move(request))
{
    // Only an existing topic of kind "pdf" opens as a PDF; a new topic and any other kind open as
    // cards.
    _kind = _topic && _topic->value("kind", Json()) == Json("pdf") ? QStringLiteral("pdf") : QStringLiteral("cards");
    if (_topic) {
        _topicTitle = studyText(_topic->value("title", Json()));
        for (const Json& card : studyMaps(_topic->value("cards", Json())))
            _cards.emplace_back(studyText(card.value("question", Json())), studyText(card.value("answer", Json())));
    }
    // A new topic, or a PDF topic without cards, starts with two blank cards to fill in. A topic
    // stored with one card keeps just that one.
    if (_cards.empty())
        _cards.assign(2, {});
}

QString StudyTopicEditorState::title() const
{
    return _topic ? QStringLiteral(QV_TR_KEY("Modifier le sujet")) : QStringLiteral(QV_TR_KEY("Ajouter un sujet"));
}

QVariantList StudyTopicEditorState::cards() const
{
    QVariantList list;
    for (const auto& [question, answer] : _cards)
        list.append(QVariantMap{{QStringLiteral("question"), question}, {QStringLiteral("answer"), answer}});
    return list;
}

QString StudyTopicEditorState::documentName() const
{
    // A file picked in this dialog takes precedence over the name of the stored document.
    if (!_pickedName.isEmpty())
        return _pickedName;
    return _topic ? studyText(_topic->value("pdf_name", Json())) : QString();
}

void StudyTopicEditorState::setKind(const QString& kind)
{
    if (_busy)
        return;
    // Any unknown text becomes "cards", so _kind has only two values and submitting() can treat
    // "not cards" as PDF. Cards and picked file both survive the switch, so going back and forth
    // loses nothing.
    _kind = kind == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("cards");
    emit changed();
}

void StudyTopicEditorState::setQuestion(int index, const QString& text)
{
    if (index >= 0 && index < static_cast<int>(_cards.size()))
        _cards[static_cast<std::size_t>(index)].first = text;
}

void StudyTopicEditorState::setAnswer(int index, const QString& text)
{
    if (index >= 0 && index < static_cast<int>(_cards.size()))
        _cards[static_cast<std::size_t>(index)].second = text;
}

void StudyTopicEditorState::addCard()
{
    if (_busy || !canAddCard())
        return;
    _cards.emplace_back();
    // Sent when rows are added or removed; setQuestion and setAnswer change text without it.
    emit cardsChanged();
}

void StudyTopicEditorState::removeCard(int index)
{
    // The index is checked as well as the card count, because erasing outside the vector is
    // undefined behaviour.
    if (_busy || !canRemoveCard() || index < 0 || index >= static_cast<int>(_cards.size()))
        return;
    _cards.erase(_cards.begin() + index);
    emit cardsChanged();
}

void StudyTopicEditorState::pick()
{
    startQuietly(picking(), "study pdf choice", lcUi());
}

QCoro::Task<void> StudyTopicEditorState::picking()
{
    if (_busy || !_pick)
        co_return;
    QPointer<StudyTopicEditorState> self(this);
    try {
        QCoro::Task<std::optional<QString>> choosing = _pick();
        const std::optional<QString> path = co_await std::move(choosing);
        // A cancelled choice leaves the earlier file and error as they were, and no signal is
        // sent.
        if (!self || !self->open() || !path || path->isEmpty())
            co_return;
        const QFileInfo file(*path);
        // -1 stands for a missing file and keeps it apart from an empty one: -1 throws and ends in
        // the permissions message, while 0 bytes gets the size message below.
        const qint64 length = file.exists() ? file.size() : -1;
        if (length < 0)
            throw std::runtime_error("unreadable");
        if (length < 1 || length > kStudyPdfMaxBytes) {
            // A refused file does not replace an earlier choice; only the error text changes.
            _error = studyTr(QV_TR_KEY("Choisissez un PDF de 20 Mio maximum."));
        } else {
            _pickedFile = *path;
            _pickedName = studyFileName(*path);
            _error.clear();
        }
    } catch (...) {
        // The picker may have failed after the dialog was closed or destroyed, so the guard is
        // needed here too.
        if (!self || !self->open())
            co_return;
        _error = studyTr(QV_TR_KEY("Sélection du PDF impossible. Vérifiez les autorisations puis réessayez."));
    }
    emit changed();
}

void StudyTopicEditorState::submit()
{
    startQuietly(submitting(), "study topic", lcUi());
}

// Collects and checks the fields, uploads a newly picked PDF if there is one, then creates or
// updates the topic. Local checks throw just as a failed request does, so the single failure block
// at the end sets the error and releases the lock for all of them.
QCoro::Task<void> StudyTopicEditorState::submitting()
{
    if (!open() || !startBusy())
        co_return;
    QPointer<StudyTopicEditorState> self(this);
    std::exception_ptr failure;
    Json reply;
    try {
        const QString title = _topicTitle.trimmed();
        if (title.isEmpty())
            throw StudyFormatError(QStringLiteral(QV_TR_KEY("Indiquez le titre du sujet.")));
        Json fields = Json::object();
        fields["class_id"] = _classId;
        fields["subject_id"] = _subjectId;
        // topic_id is sent only for an edit, in step with the action name chosen further down.
        if (_topic)
            fields["topic_id"] = _topic->value("id", Json());
        fields["title"] = toStd(title);
        fields["kind"] = toStd(_kind);
        if (_kind == QLatin1String("cards")) {
            Json cards = Json::array();
            for (const auto& [question, answer] : _cards) {
                Json card = Json::object();
                card["question"] = toStd(question.trimmed());
                card["answer"] = toStd(answer.trimmed());
                cards.push_back(std::move(card));
            }
            // The trimmed cards go through studyCards, and its returned list is what gets sent,
            // not the raw rows of the editor.
            Json checked = Json::array();
            for (Json& card : studyCards(cards))
                checked.push_back(std::move(card));
            fields["cards"] = std::move(checked);
        } else if (_pickedFile.isEmpty()) {
            // With no new file, only a topic already stored as PDF can be saved: its token is sent
            // back and nothing is uploaded again. A card topic switched to PDF has no such
            // document and needs a file.
            if (!_topic || _topic->value("kind", Json()) != Json("pdf"))
                throw StudyFormatError(QStringLiteral(QV_TR_KEY("Choisissez un fichier PDF.")));
            fields["pdf_token"] = _topic->value("pdf_token", Json());
        } else {
            // The upload has to come first because its token is a field of the topic request.
            QCoro::Task<Json> uploading = _upload(_classId, _pickedFile);
            const Json uploaded = co_await std::move(uploading);
            // Closing the dialog during the upload stops here, before any topic is created or
            // changed.
            if (!self || !self->open())
                co_return;
            const QString token = uploaded.is_object() ? studyText(uploaded.value("pdf_token", Json())) : QString();
            // The token's form is checked before it is attached, so a malformed upload reply fails
            // here and not in the topic request.
            if (!studyPdfToken(token))
                throw StudyFormatError(QStringLiteral(QV_TR_KEY("Le document n’a pas pu être préparé.")));
            fields["pdf_token"] = toStd(token);
        }
        const QString action = _topic ? QStringLiteral("study_topic_update") : QStringLiteral("study_topic_create");
        QCoro::Task<Json> sent = _request(action, std::move(fields));
        reply = co_await std::move(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->open())
        co_return;
    if (failure) {
        _error = studyDialogFailure(failure, QV_TR_KEY("Enregistrement impossible. Vos cartes sont conservées ; réessayez."));
        _busy = false;
        emit changed();
        co_return;
    }
    _busy = false;
    emit changed();
    // The result is an object in any case, so its reader can look up fields without testing the
    // type first.
    finish(reply.is_object() ? reply : Json::object());
}

// --- review

StudyReviewState::StudyReviewState(QString title, std::vector<Json> cards, Json progress, Mark mark, QObject* parent)
    : StudyDialogState(parent), _title(std::move(title)), _cards(std::move(cards)),
      _progress(progress.is_object() ? std::move(progress) : Json::object()), _mark(std::move(mark))
{
    // _session holds positions in _cards, not the cards themselves, and _position is an index into
    // _session. With a session of {1, 2, 4}, _position 1 shows card 2.
    _session = studyRemainingCards(cardCount(), _progress, _includeKnown);
    // Fixed when a round starts. Marking a card can shorten _session later, but this total stays.
    _sessionTotal = static_cast<int>(_session.size());
}

bool StudyReviewState::progressAvailable() const
{
    // Only a real boolean true counts; a missing, null or numeric value means that progress is not
    // available.
    const Json available = _progress.value("available", Json());
    return available.is_boolean() && available.get<bool>();
}

int StudyReviewState::knownCount() const
{
    return static_cast<int>(studyId(_progress.value("known_count", Json())));
}

double StudyReviewState::progressValue() const
{
    // Avoids a division by zero for an empty deck. The clamp below covers a known count that does
    // not fit the deck: 7 known of 5 cards gives 1.0, not 1.4.
    if (_cards.empty())
        return 0;
    return std::clamp(static_cast<double>(knownCount()) / static_cast<double>(_cards.size()), 0.0, 1.0);
}

QString StudyReviewState::phase() const
{
    // Tested before "finished", because a session emptied by known cards has no current card
    // either and would be reported as finished. It reads _progress afresh, so marking the last
    // open card changes the phase at once. An empty deck skips this test.
    if (!_includeKnown && !_cards.empty() && studyRemainingCards(cardCount(), _progress, false).empty())
        return QStringLiteral("allKnown");
    if (!cardIsCurrent())
        return QStringLiteral("finished");
    return QStringLiteral("card");
}

QString StudyReviewState::question() const
{
    if (!cardIsCurrent())
        return QString();
    return studyText(_cards[static_cast<std::size_t>(_session[static_cast<std::size_t>(_position)])].value("question", Json()));
}

QString StudyReviewState::answer() const
{
    if (!cardIsCurrent())
        return QString();
    return studyText(_cards[static_cast<std::size_t>(_session[static_cast<std::size_t>(_position)])].value("answer", Json()));
}

bool StudyReviewState::correct() const
{
    return cardIsCurrent() && studyCheckAnswer(_typed, answer());
}

void StudyReviewState::setTyped(const QString& text)
{
    // The text is frozen once checked; otherwise correct(), which compares it anew on each call,
    // could contradict the score already given.
    if (_checked || _typed == text)
        return;
    _typed = text;
    emit changed();
}

void StudyReviewState::toggleAnswer()
{
    _answerShown = !_answerShown;
    emit changed();
}

// Emits nothing itself; callers finish their other changes and then send one changed().
void StudyReviewState::clearAnswer()
{
    _checked = false;
    _answerShown = false;
    _typed.clear();
}

void StudyReviewState::next()
{
    // No moving on while a mark is being saved, because marking() corrects _position when the
    // reply arrives.
    if (_busy)
        return;
    // Sent before anything changes, so a directly connected handler still sees the old card and
    // typed text.
    emit focusReleased();
    ++_position;
    clearAnswer();
    emit changed();
}

void StudyReviewState::check()
{
    // The _checked test keeps a repeated call from scoring the same answer twice.
    if (_checked || _busy || !cardIsCurrent())
        return;
    emit focusReleased();
    _checked = true;
    if (studyCheckAnswer(_typed, answer()))
        ++_score;
    emit changed();
}

void StudyReviewState::restart(bool quiz, bool includeKnown)
{
    if (_busy)
        return;
    emit focusReleased();
    _quiz = quiz;
    _includeKnown = includeKnown;
    _score = 0;
    _position = 0;
    // Rebuilt from the latest _progress, so marks made in the previous round count. _includeKnown
    // must already hold its new value here.
    _session = studyRemainingCards(cardCount(), _progress, _includeKnown);
    _sessionTotal = static_cast<int>(_session.size());
    clearAnswer();
    emit changed();
}

void StudyReviewState::markKnown(bool known)
{
    startQuietly(marking(known), "study card progress", lcUi());
}

// Saves whether the current card is known and then fits the running session to the returned
// progress. The early exits all come before _busy is set, so they have nothing to release.
QCoro::Task<void> StudyReviewState::marking(bool known)
{
    if (_busy)
        co_return;
    // card_keys runs parallel to the deck: the key at position i belongs to card i. The callback
    // identifies the card by this key and not by its position.
    std::vector<QString> keys;
    for (const Json& key : _progress.value("card_keys", Json::array()))
        keys.push_back(studyText(key));
    if (!cardIsCurrent())
        co_return;
    const int card = _session[static_cast<std::size_t>(_position)];
    // A card beyond the end of the key list cannot be reported, so nothing is sent.
    if (card >= static_cast<int>(keys.size()))
        co_return;
    _busy = true;
    _error.clear();
    emit changed();
    QPointer<StudyReviewState> self(this);
    // Stays empty when the call throws, so an exception and a reply that is not an object share
    // one error branch.
    std::optional<Json> progress;
    try {
        QCoro::Task<Json> sending = _mark(keys[static_cast<std::size_t>(card)], known);
        progress = co_await std::move(sending);
    } catch (...) {
    }
    if (!self || !self->open())
        co_return;
    if (!progress || !progress->is_object()) {
        _error = studyTr(QV_TR_KEY("Progression non enregistrée. Réessayez."));
    } else {
        _progress = std::move(*progress);
        // Known cards leave a session that excludes them. Take session {0, 1, 2, 3} at _position
        // 2: marking card 2 leaves {0, 1, 3}, and the unchanged _position now shows card 3. If the
        // reply also lists card 0 as known, {1, 3} remains, before is 1 and _position becomes 1,
        // which is card 3 again. With _includeKnown the session is untouched and the same card
        // stays.
        if (!_includeKnown) {
            const std::vector<int> remaining = studyRemainingCards(cardCount(), _progress, false);
            const auto stays = [&remaining](int position) {
                return std::find(remaining.begin(), remaining.end(), position) != remaining.end();
            };
            int before = 0;
            // Counted before the erase, because these indices refer to the old session. The
            // current card is left out: when it goes, its successor slides into its place.
            for (int i = 0; i < _position && i < static_cast<int>(_session.size()); ++i)
                if (!stays(_session[static_cast<std::size_t>(i)]))
                    ++before;
            // Erasing keeps the order of the round and adds nothing, so a card that became unknown
            // returns only after restart().
            std::erase_if(_session, [&stays](int position) { return !stays(position); });
            _position -= before;
        }
        // Another card may now stand at _position, and the old typed text and verdict must not
        // carry over to it.
        clearAnswer();
    }
    _busy = false;
    emit changed();
}

// --- invitations

StudyInviteState::StudyInviteState(qint64 classId, const Json& klass, QUrl serverBase, StudyRequest request,
                                   std::function<void(const QString&)> copy, QObject* parent)
    : StudyDialogState(parent), _classId(classId), _serverBase(std::move(serverBase)), _request(std::move(request)),
      _copy(std::move(copy))
{
    for (const Json& invite : studyMaps(klass.value("invites", Json())))
        if (!invite.contains("revoked_at"))
            _invites.push_back(invite);
}

QVariantList StudyInviteState::invites() const
{
    QVariantList list;
    for (const Json& invite : _invites)
        list.append(QVariantMap{{QStringLiteral("id"), studyId(invite.value("id", Json()))},
                                {QStringLiteral("uses"), studyId(invite.value("uses_count", Json()))},
                                {QStringLiteral("expires"), studyText(invite.value("expires_at", Json()))}});
    return list;
}

void StudyInviteState::create()
{
    startQuietly(creating(), "study invitation", lcUi());
}

QCoro::Task<void> StudyInviteState::creating()
{
    if (!startBusy())
        co_return;
    QPointer<StudyInviteState> self(this);
    try {
        Json fields = Json::object();
        fields["class_id"] = _classId;
        // 168 hours are 7 days of 24 hours.
        fields["expires_hours"] = 168;
        QCoro::Task<Json> sent = _request(QStringLiteral("study_invite_create"), std::move(fields));
        const Json reply = co_await std::move(sent);
        if (!self || !self->open())
            co_return;
        const Json object = reply.is_object() ? reply : Json::object();
        const Json url = object.value("invite_url", Json());
        // The full link is preferred; without one the code serves as a relative reference.
        // resolved() below completes a relative text from the server's address and leaves an
        // absolute link as it is.
        const QString linkText = studyText(url.is_null() ? object.value("invite_code", Json()) : url);
        _code = studyText(object.value("invite_code", Json()));
        // Remembers which invitation _link and _code belong to, so that revoking() knows when to
        // drop them.
        _lastCreated = studyId(object.value("invite_id", Json()));
        const QString resolved = _serverBase.resolved(QUrl(linkText)).toString();
        // A link is offered only when it is one the application itself would open; else the code alone.
        _link = parseStudyInvite(resolved, false) ? resolved : QString();
        // Built with the field names that invites() reads, so the new invitation appears without
        // reloading the class. Its use count starts at 0.
        Json row = Json::object();
        row["id"] = _lastCreated;
        row["expires_at"] = object.value("expires_at", Json());
        row["uses_count"] = 0;
        _invites.push_back(std::move(row));
        _changed = true;
        _busy = false;
    } catch (...) {
        // setFailure() already releases the lock and emits, so the coroutine returns without
        // reaching the changed() below.
        if (self && self->open())
            setFailure(std::current_exception());
        co_return;
    }
    emit changed();
}

void StudyInviteState::copy()
{
    if (_busy || !_copy)
        return;
    // The link wins over the bare code; with neither, nothing is copied.
    if (!_link.isEmpty())
        _copy(_link);
    else if (!_code.isEmpty())
        _copy(_code);
}

void StudyInviteState::revoke(qint64 inviteId)
{
    startQuietly(revoking(inviteId), "study invitation", lcUi());
}

QCoro::Task<void> StudyInviteState::revoking(qint64 inviteId)
{
    if (!startBusy())
        co_return;
    QPointer<StudyInviteState> self(this);
    try {
        Json fields = Json::object();
        fields["class_id"] = _classId;
        fields["invite_id"] = inviteId;
        QCoro::Task<Json> sent = _request(QStringLiteral("study_invite_revoke"), std::move(fields));
        co_await std::move(sent);
        if (!self || !self->open())
            co_return;
        // The row goes only after the request has succeeded, so a failed revocation leaves it in
        // the list.
        std::erase_if(_invites, [inviteId](const Json& invite) { return studyId(invite.value("id", Json())) == inviteId; });
        // _link and _code describe only the latest invitation. Once that one is revoked they are
        // cleared, so copy() cannot hand out a dead link; revoking an older one leaves them alone.
        if (inviteId == _lastCreated) {
            _link.clear();
            _code.clear();
            _lastCreated = 0;
        }
        _changed = true;
        _busy = false;
    } catch (...) {
        if (self && self->open())
            setFailure(std::current_exception());
        co_return;
    }
    emit changed();
}

// --- members

StudyMembersState::StudyMembersState(qint64 classId, const Json& klass, StudyRequest request,
                                     std::function<void()> reload, QObject* parent)
    : StudyDialogState(parent), _classId(classId),
      _owner(klass.value("my_role", Json()) == Json("owner")), _members(studyMaps(klass.value("members", Json()))),
      _request(std::move(request)), _reload(std::move(reload))
{
}

QVariantList StudyMembersState::members() const
{
    QVariantList list;
    for (const Json& member : _members) {
        const QString role = studyText(member.value("role", Json()));
        const Json name = member.value("username", Json());
        // Rows are editable only for the class owner, and never the owner's own row. "role" is
        // narrowed to write or read, with anything else shown as read, while "label" is made from
        // the unaltered role.
        list.append(QVariantMap{
            {QStringLiteral("userId"), studyId(member.value("user_id", Json()))},
            {QStringLiteral("name"), name.is_null() ? QString() : studyText(name)},
            {QStringLiteral("editable"), _owner && role != QLatin1String("owner")},
            {QStringLiteral("role"), role == QLatin1String("write") ? QStringLiteral("write") : QStringLiteral("read")},
            {QStringLiteral("label"), studyRoleLabel(role)}});
    }
    return list;
}

void StudyMembersState::setRole(qint64 userId, const QString& role)
{
    startQuietly(changingRole(userId, role), "study member role", lcUi());
}

// The role is taken by value so that the coroutine frame owns it; a reference would last only as
// long as the caller's string.
QCoro::Task<void> StudyMembersState::changingRole(qint64 userId, QString role)
{
    // _owner comes first, so a call by someone else neither locks the dialog nor clears its error.
    if (!_owner || !startBusy())
        co_return;
    QPointer<StudyMembersState> self(this);
    try {
        Json fields = Json::object();
        fields["class_id"] = _classId;
        fields["target_user_id"] = userId;
        fields["role"] = toStd(role);
        QCoro::Task<Json> sent = _request(QStringLiteral("study_members_update"), std::move(fields));
        const Json reply = co_await std::move(sent);
        if (!self || !self->open())
            co_return;
        const Json klass = reply.is_object() ? reply.value("class", Json()) : Json();
        // The whole list is replaced by the one in the reply, so the view shows what the server
        // holds and not the role that was asked for.
        _members = klass.is_object() ? studyMaps(klass.value("members", Json())) : std::vector<Json>();
        // The lock is released and the view refreshed before the optional reload callback runs.
        _busy = false;
        emit changed();
        if (_reload)
            _reload();
    } catch (...) {
        if (self && self->open())
            setFailure(std::current_exception());
    }
}

// --- subject order

StudySubjectOrderState::StudySubjectOrderState(qint64 classId, std::vector<Json> subjects, StudyRequest request,
                                               QObject* parent)
    : StudyDialogState(parent), _classId(classId), _subjects(std::move(subjects)), _request(std::move(request))
{
    // A snapshot of the starting order, which orderChanged() compares against.
    for (const Json& subject : _subjects)
        _initialIds.push_back(studyId(subject.value("id", Json())));
}

QVariantList StudySubjectOrderState::subjects() const
{
    QVariantList list;
    for (const Json& subject : _subjects) {
        const qint64 id = studyId(subject.value("id", Json()));
        const Json icon = subject.value("icon", Json());
        // "key" is derived from the id and not from the row, so it follows a subject when it
        // moves: id 7 gives "study-subject-order-7" at any position.
        list.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("key"), QStringLiteral("study-subject-order-%1").arg(id)},
                                {QStringLiteral("name"), studyText(subject.value("name", Json()))},
                                {QStringLiteral("label"), (icon.is_null() ? QStringLiteral("📚") : studyText(icon)) +
                                                              QLatin1Char(' ') + studyText(subject.value("name", Json()))}});
    }
    return list;
}

bool StudySubjectOrderState::orderChanged() const
{
    std::vector<qint64> ids;
    for (const Json& subject : _subjects)
        ids.push_back(studyId(subject.value("id", Json())));
    // Compares ids in sequence, so moving a subject away and back counts as unchanged and leaves
    // nothing to save.
    return ids != _initialIds;
}

void StudySubjectOrderState::move(int from, int to)
{
    const int count = static_cast<int>(_subjects.size());
    if (_busy || from == to || from < 0 || from >= count || to < 0 || to >= count)
        return;
    // `to` is the final position, counted after the removal. For A, B, C, D, move(0, 2) leaves B,
    // C, D and inserts at 2, giving B, C, A, D; move(3, 1) gives A, D, B, C. The last index stays
    // valid, because it equals the end of the shortened list.
    Json subject = std::move(_subjects[static_cast<std::size_t>(from)]);
    _subjects.erase(_subjects.begin() + from);
    _subjects.insert(_subjects.begin() + to, std::move(subject));
    emit changed();
}

void StudySubjectOrderState::save()
{
    startQuietly(saving(), "study subject order", lcUi());
}

QCoro::Task<void> StudySubjectOrderState::saving()
{
    // An unchanged order leaves before the lock is taken, so no request is sent for it.
    if (!orderChanged() || !startBusy())
        co_return;
    QPointer<StudySubjectOrderState> self(this);
    std::exception_ptr failure;
    Json confirmed;
    try {
        Json fields = Json::object();
        fields["class_id"] = _classId;
        Json ids = Json::array();
        for (const Json& subject : _subjects)
            ids.push_back(studyId(subject.value("id", Json())));
        fields["subject_ids"] = std::move(ids);
        QCoro::Task<Json> sent = _request(QStringLiteral("study_subject_reorder"), std::move(fields));
        const Json reply = co_await std::move(sent);
        if (!self || !self->open())
            co_return;
        const Json klass = reply.is_object() ? reply.value("class", Json()) : Json();
        // Success needs proof: the reply must hold a class with this dialog's id. Anything else is
        // thrown and takes the same path as a failed request, with the dialog open and the order
        // kept.
        if (!klass.is_object() || studyId(klass.value("id", Json())) != _classId)
            throw StudyFormatError(QStringLiteral(QV_TR_KEY("Le nouvel ordre n’a pas pu être confirmé. Réessayez.")));
        confirmed = klass;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->open())
        co_return;
    if (failure) {
        _error = studyDialogFailure(failure, QV_TR_KEY("Enregistrement impossible. L’ordre actuel est conservé ; réessayez."));
        _busy = false;
        emit changed();
        // Sent after changed(), when the error text is already in place.
        emit scrollToTop();
        co_return;
    }
    _busy = false;
    emit changed();
    // Hands over the class as the server returned it, not the local list of subjects.
    finish(std::move(confirmed));
}

} // namespace qv::study
