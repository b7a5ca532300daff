/*
 * Turns user actions in the study panel into dialogs and server requests, and mirrors the store's
 * classes and open class into the list models the view shows. An action checks the role and the
 * target, copies what it needs from the open class, builds a dialog state and waits in show()
 * until the dialog is gone. The copies and guarded pointers are needed because the store, the
 * panel and the open class can change while a coroutine is suspended; code that then goes on to
 * use the store through the panel asks mounted() again. Results of loads come back through
 * storeChanged().
 */
#include "ui/study/study_panel_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "state/invitation_links.h"
#include "state/study/study_rules.h"
#include "state/study/study_store.h"
#include "ui/foundation/qv_navigator.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace qv::study {

namespace {

// Converts without translating: the key itself goes into forms and errors, whereas the expired
// session message is looked up through AppLanguage where it is thrown.
QString studyKey(const char* key)
{
    return QString::fromUtf8(key);
}

} // namespace

StudyPanelModel::StudyPanelModel(QObject* parent) : StudyPanelModel(StudyAccess::current(), parent) {}

// The access object supplies the store, the file picker, the document opener and the clipboard.
// Without a store the panel stays inert: mounted() is false, so the getters backed by the store
// return empty values and their actions return early.
StudyPanelModel::StudyPanelModel(const StudyAccess& access, QObject* parent)
    : QObject(parent), _access(access), _classes(new StudyClassListModel(this)), _subjects(new StudySubjectListModel(this))
{
    _store = _access.store ? _access.store() : nullptr;
    if (!_store)
        return;
    // The mark has to be taken before storeChanged() and load() run, since both return at once
    // while mounted() is false.
    _mark = _store->begin();
    connect(_store, &StudyStore::changed, this, &StudyPanelModel::storeChanged);
    // Shows what the store already holds without waiting for the load started next.
    storeChanged();
    startQuietly(load(std::nullopt), "study classes", lcUi());
}

// The order matters. The alive flag is cleared first, so mounted() is false for whatever runs
// during the teardown; then the store is told, the routes are scheduled for removal, and the
// coroutines waiting for dialogs are released.
StudyPanelModel::~StudyPanelModel()
{
    *_alive = false;
    if (_store)
        _store->end(_mark);
    closeDialogs();
    // The work waiting for a dialog ends now, while its state is whole; it finds the panel gone.
    for (StudyDialogState* state : findChildren<StudyDialogState*>(Qt::FindDirectChildrenOnly)) {
        // Completing the future can resume a waiting coroutine. Guarded pointers to the panel are
        // still set at this moment, so it is the cleared alive flag, seen through mounted(), that
        // keeps such code from using the panel. States without a route remain children and are
        // deleted with it.
        state->markGone();
        // A shown dialog keeps its state until its route's items are gone.
        if (state->property("studyRoute").toBool())
            state->setParent(nullptr);
    }
}

// Takes the list out with std::exchange, so a second call finds nothing left to remove.
void StudyPanelModel::closeDialogs()
{
    // Removed from their navigators without a result; later replies for them are dropped.
    QList<QPointer<QvRoute>> routes = std::exchange(_routes, {});
    // Has no context object and captures only the guarded routes, not the panel, because the
    // destructor calls this and the panel no longer exists when the timer fires. The navigators
    // are thus changed in a later turn of the event loop, not in the middle of the teardown.
    QTimer::singleShot(0, [routes] {
        // Until the timer fires a route may have been deleted, have finished or have left its
        // navigator, so each of the three is tested before the removal.
        for (const QPointer<QvRoute>& route : routes)
            if (route && !route->finished() && route->navigator())
                route->navigator()->removeRoute(route);
    });
}

// Tells whether this panel may still act on the store. Besides being alive and having a store, it
// must hold the store's current mark; when the store carries another mark, this panel turns
// passive without being destroyed, and its getters return empty values.
bool StudyPanelModel::mounted() const
{
    return *_alive && _store && _store->panelMark() == _mark;
}

void StudyPanelModel::storeChanged()
{
    if (!mounted())
        return;
    _classes->setClasses(_store->classes());
    // The subjects are also emptied during a load, although the store may still hold the earlier
    // class, so the list offers no subject of a class that is being replaced.
    _subjects->setSubjects(_store->openClass() && !_store->loading()
                               ? studyMaps(_store->openClass()->value("subjects", Json()))
                               : std::vector<Json>());
    // Emitted last, so that whatever reacts to it finds both list models already up to date.
    emit changed();
}

QString StudyPanelModel::title() const
{
    return mounted() && _store->openClass() ? studyText(_store->openClass()->value("name", Json())) : QString();
}

QString StudyPanelModel::subtitle() const
{
    return mounted() && _store->openClass() ? studyText(_store->openClass()->value("description", Json())) : QString();
}

bool StudyPanelModel::loading() const
{
    return mounted() && _store->loading();
}

QString StudyPanelModel::error() const
{
    return mounted() ? _store->error() : QString();
}

bool StudyPanelModel::classOpen() const
{
    return mounted() && _store->openClass().has_value();
}

// Compares JSON values directly: a missing role becomes null, which does not equal the string, so
// the answer is false and nothing is thrown.
bool StudyPanelModel::isOwner() const
{
    return classOpen() && _store->openClass()->value("my_role", Json()) == Json("owner");
}

// Guards changes to subjects and topics. Changing or deleting the class and managing invitations
// ask isOwner() instead.
bool StudyPanelModel::canWrite() const
{
    return classOpen() && studyCanWrite(studyText(_store->openClass()->value("my_role", Json())));
}

bool StudyPanelModel::canReorder() const
{
    if (!canWrite())
        return false;
    const Json available = _store->openClass()->value("subject_ordering_available", Json());
    // The type is tested before get<bool>(), which would throw on a null or a string; a missing
    // flag therefore means no ordering. Fewer than two subjects leave nothing to reorder.
    return available.is_boolean() && available.get<bool>() &&
           studyMaps(_store->openClass()->value("subjects", Json())).size() >= 2;
}

// Returns 0 when no class is open. Callers test the role or classOpen() first, so that 0 does not
// end up in a request.
qint64 StudyPanelModel::classId() const
{
    return classOpen() ? studyId(_store->openClass()->value("id", Json())) : 0;
}

// No id loads the list of classes, an id loads that class. No member is touched after the wait, so
// the panel may be destroyed while the store is still loading.
QCoro::Task<void> StudyPanelModel::load(std::optional<qint64> classId)
{
    if (!mounted())
        co_return;
    QCoro::Task<void> loading = _store->load(classId);
    co_await std::move(loading);
}

void StudyPanelModel::showClasses()
{
    startQuietly(load(std::nullopt), "study classes", lcUi());
}

void StudyPanelModel::openClass(qint64 id)
{
    startQuietly(load(id), "study class", lcUi());
}

// Reloads whatever is selected: the class, or the class list when no id is selected. It does
// nothing during a load, so repeated refreshes do not pile up.
void StudyPanelModel::refresh()
{
    if (!mounted() || _store->loading())
        return;
    startQuietly(load(_store->selectedClassId()), "study refresh", lcUi());
}

// Gives a dialog access to the store without tying it to the panel. The guarded pointer turns a
// deleted store into the expired session error.
StudyRequest StudyPanelModel::requester() const
{
    QPointer<StudyStore> store = _store;
    // Not a coroutine itself, since it only returns the store's task: the exception leaves at the
    // call and not at the later co_await, and the returned task does not depend on this lambda's
    // captures.
    return [store](QString action, Json fields) -> QCoro::Task<Json> {
        if (!store)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
        return store->request(std::move(action), std::move(fields));
    };
}

// Takes ownership of the state and finishes when its dialog is gone. The state may already be
// deleted when the task ends, for instance at once if the panel is not mounted, so callers that
// read it afterwards take a QPointer before calling.
QCoro::Task<void> StudyPanelModel::show(QString kind, StudyDialogState* state)
{
    if (!mounted()) {
        delete state;
        co_return;
    }
    state->setParent(this);
    // During the wait both the state and the panel can be destroyed. After it, only this pointer
    // is used and no member of the panel.
    QPointer<StudyDialogState> held(state);
    SharedFuture<void> gone = state->goneFuture();
    // The view answers by opening a route and passing it to track(). If no view does, the wait
    // lasts until something else marks the state gone, at the latest the panel's destructor.
    emit dialogRequested(kind, state);
    co_await gone;
    // A dialog's state goes with its route, or now when no view showed it.
    if (held && !held->property("studyRoute").toBool())
        held->deleteLater();
}

// Ties a route and a state together in both directions: the ended route completes the state's
// future, and a state asking to close closes its route. Objects that are not dialog states are
// ignored.
void StudyPanelModel::track(QvRoute* route, QObject* object)
{
    auto* state = qobject_cast<StudyDialogState*>(object);
    if (!route || !state)
        return;
    _routes.append(route);
    QPointer<QvRoute> guardedRoute(route);
    // Marks that the route now decides when the state is deleted. show() and the destructor read
    // it; without it they would delete the state while the dialog's items are still bound to it.
    state->setProperty("studyRoute", true);
    // Only reports the end. Deletion waits for the route's destruction, connected below, which
    // leaves the resumed coroutine time to read the result.
    connect(route, &QvRoute::ended, state, [state] { state->markGone(); });
    // Released once the route and its items are gone.
    connect(route, &QObject::destroyed, state, &QObject::deleteLater);
    // The route is the context object, so the connection ends with it. Closing passes true as the
    // result, unlike the removal in closeDialogs(), which gives none.
    connect(state, &StudyDialogState::closeRequested, route, [guardedRoute] {
        if (guardedRoute)
            guardedRoute->close(QVariant(true));
    });
}

void StudyPanelModel::showForm(QString title, QString intro, std::vector<StudyFormState::Field> fields,
                               StudyFormState::Save save, QString button)
{
    // Created without a parent; show() either makes it a child of the panel or deletes it.
    auto* form = new StudyFormState(std::move(title), std::move(intro), std::move(fields), std::move(save), std::move(button));
    startQuietly(show(QStringLiteral("form"), form), "study form", lcUi());
}

void StudyPanelModel::confirm(QString title, QString message, std::function<QCoro::Task<void>()> action)
{
    // A confirmation is a form without fields: the message becomes the intro, and pressing the
    // button runs the action as the form's save.
    showForm(std::move(title), std::move(message), {},
             [action](QStringList) -> QCoro::Task<void> { return action(); }, studyKey(QV_TR_KEY("Confirmer")));
}

// One form serves both creating and changing a class. Creating needs only a mounted panel,
// changing needs the owner.
void StudyPanelModel::editClass(bool editing)
{
    if (!mounted() || (editing && !isOwner()))
        return;
    // Fixed when the form opens, so the save still targets this class if another one is opened
    // meanwhile. Empty means create.
    std::optional<qint64> id = editing ? std::optional<qint64>(classId()) : std::nullopt;
    const Json klass = editing ? *_store->openClass() : Json::object();
    // The order sets the indices that the save callback reads: 0 is the name, 1 the description.
    std::vector<StudyFormState::Field> fields{
        {studyKey(QV_TR_KEY("Nom de la classe")), editing ? studyText(klass.value("name", Json())) : QString(), 1, 100},
        {studyKey(QV_TR_KEY("Description (facultative)")), editing ? studyText(klass.value("description", Json())) : QString(), 3, 1000}};
    QPointer<StudyStore> store = _store;
    // Holds the store and not the panel, so the save does not depend on the panel's life. A name
    // of spaces only is empty after trimming and is refused before any request is built; if the
    // store is gone, the save ends without an error.
    auto save = [store, id](QStringList values) -> QCoro::Task<void> {
        const QString name = values.value(0).trimmed();
        if (name.isEmpty())
            throw StudyFormatError(studyKey(QV_TR_KEY("Indiquez le nom de la classe.")));
        if (!store)
            co_return;
        Json request = Json::object();
        // A creation carries no class_id at all, just name and description; the choice of action
        // further down follows the same test.
        if (id)
            request["class_id"] = *id;
        request["name"] = toStd(name);
        request["description"] = toStd(values.value(1).trimmed());
        QCoro::Task<void> saving =
            store->save(id ? QStringLiteral("study_class_update") : QStringLiteral("study_class_create"), std::move(request), id);
        co_await std::move(saving);
    };
    showForm(editing ? studyKey(QV_TR_KEY("Modifier la classe")) : studyKey(QV_TR_KEY("Créer une classe privée")),
             studyKey(QV_TR_KEY("Les membres invités peuvent lire. Vous choisissez qui peut gérer les matières et les sujets.")),
             std::move(fields), std::move(save), studyKey(QV_TR_KEY("Enregistrer")));
}

// Asks first, then deletes. The id and the request function are captured now, so the confirmed
// action concerns the class that was open when the question appeared.
void StudyPanelModel::deleteClass()
{
    if (!isOwner())
        return;
    const qint64 id = classId();
    QPointer<StudyPanelModel> self(this);
    StudyRequest request = requester();
    confirm(studyKey(QV_TR_KEY("Supprimer cette classe ?")),
            studyKey(QV_TR_KEY("Les matières, sujets et documents seront définitivement supprimés pour tous les membres.")),
            [self, request, id]() -> QCoro::Task<void> {
                Json fields = Json::object();
                fields["class_id"] = id;
                QCoro::Task<Json> sent = request(QStringLiteral("study_class_delete"), std::move(fields));
                // A failed request throws here, so the panel stays on the class and the return to
                // the list is skipped.
                co_await std::move(sent);
                // The deleted class is still the open one in the store, so the list is loaded in
                // its place, unless the panel has gone or lost its mark during the request.
                if (self && self->mounted())
                    self->showClasses();
            });
}

// For members other than the owner, whose way out is deleteClass(). It then follows the same
// steps: confirm, send, go back to the class list.
void StudyPanelModel::leaveClass()
{
    if (!classOpen() || isOwner())
        return;
    const qint64 id = classId();
    QPointer<StudyPanelModel> self(this);
    StudyRequest request = requester();
    confirm(studyKey(QV_TR_KEY("Quitter cette classe ?")), studyKey(QV_TR_KEY("Vous pourrez revenir avec une nouvelle invitation.")),
            [self, request, id]() -> QCoro::Task<void> {
                Json fields = Json::object();
                fields["class_id"] = id;
                QCoro::Task<Json> sent = request(QStringLiteral("study_class_leave"), std::move(fields));
                co_await std::move(sent);
                if (self && self->mounted())
                    self->showClasses();
            });
}

// Searches the open class and returns a copy, which stays valid when a load replaces the class. An
// unknown id, such as one from an outdated list row, gives nothing, and callers then stop.
std::optional<Json> StudyPanelModel::subjectOf(qint64 subjectId) const
{
    if (!classOpen())
        return std::nullopt;
    for (const Json& subject : studyMaps(_store->openClass()->value("subjects", Json())))
        if (studyId(subject.value("id", Json())) == subjectId)
            return subject;
    return std::nullopt;
}

// Looks through the topics of all subjects and returns a copy of the first match. The id of the
// subject it was found under is written only on success, so callers initialise it; a null pointer
// means they do not need it.
std::optional<Json> StudyPanelModel::topicOf(qint64 topicId, qint64* subjectId) const
{
    if (!classOpen())
        return std::nullopt;
    for (const Json& subject : studyMaps(_store->openClass()->value("subjects", Json())))
        for (const Json& topic : studyMaps(subject.value("topics", Json())))
            if (studyId(topic.value("id", Json())) == topicId) {
                if (subjectId)
                    *subjectId = studyId(subject.value("id", Json()));
                return topic;
            }
    return std::nullopt;
}

// An id of 0 means a new subject. Any other id must exist in the open class, so an outdated id
// does not turn into a creation by accident.
void StudyPanelModel::editSubject(qint64 subjectId)
{
    if (!canWrite())
        return;
    const std::optional<Json> subject = subjectId ? subjectOf(subjectId) : std::nullopt;
    if (subjectId && !subject)
        return;
    const qint64 id = classId();
    // Null for a new subject as well as for one without an icon, and both show the default emoji
    // in the form. A stored icon is shown as it is.
    const Json icon = subject ? subject->value("icon", Json()) : Json();
    std::vector<StudyFormState::Field> fields{
        {studyKey(QV_TR_KEY("Nom de la matière")), subject ? studyText(subject->value("name", Json())) : QString(), 1, 100},
        {studyKey(QV_TR_KEY("Icône (emoji ou symbole)")), icon.is_null() ? QStringLiteral("📚") : studyText(icon), 1, 16}};
    QPointer<StudyStore> store = _store;
    // The id as the server sent it, returned unchanged in the request. Null doubles as the sign
    // that the subject is to be created.
    const Json subjectValue = subject ? subject->value("id", Json()) : Json();
    auto save = [store, id, subjectValue](QStringList values) -> QCoro::Task<void> {
        const QString name = values.value(0).trimmed();
        if (name.isEmpty())
            throw StudyFormatError(studyKey(QV_TR_KEY("Indiquez le nom de la matière.")));
        if (!store)
            co_return;
        QString icon = values.value(1).trimmed();
        // Unlike the name, a blank icon is not refused: clearing the field brings the default
        // emoji back.
        if (icon.isEmpty())
            icon = QStringLiteral("📚");
        Json request = Json::object();
        request["class_id"] = id;
        if (!subjectValue.is_null())
            request["subject_id"] = subjectValue;
        request["name"] = toStd(name);
        request["icon"] = toStd(icon);
        QCoro::Task<void> saving = store->save(
            subjectValue.is_null() ? QStringLiteral("study_subject_create") : QStringLiteral("study_subject_update"),
            std::move(request), id);
        co_await std::move(saving);
    };
    showForm(subject ? studyKey(QV_TR_KEY("Modifier la matière")) : studyKey(QV_TR_KEY("Ajouter une matière")), QString(),
             std::move(fields), std::move(save), studyKey(QV_TR_KEY("Enregistrer")));
}

// The subject is looked up before the confirmation and its JSON id captured, so a reload behind
// the dialog does not change what is deleted.
void StudyPanelModel::deleteSubject(qint64 subjectId)
{
    const std::optional<Json> subject = subjectOf(subjectId);
    if (!canWrite() || !subject)
        return;
    const qint64 id = classId();
    QPointer<StudyStore> store = _store;
    const Json subjectValue = subject->value("id", Json());
    confirm(studyKey(QV_TR_KEY("Supprimer cette matière ?")), studyKey(QV_TR_KEY("Tous ses sujets et documents seront supprimés.")),
            [store, id, subjectValue]() -> QCoro::Task<void> {
                if (!store)
                    co_return;
                Json fields = Json::object();
                fields["class_id"] = id;
                fields["subject_id"] = subjectValue;
                QCoro::Task<void> saving = store->save(QStringLiteral("study_subject_delete"), std::move(fields), id);
                co_await std::move(saving);
            });
}

void StudyPanelModel::deleteTopic(qint64 subjectId, qint64 topicId)
{
    qint64 owner = 0;
    const std::optional<Json> topic = topicOf(topicId, &owner);
    const std::optional<Json> subject = subjectOf(subjectId);
    // The topic is found by its id alone, so the subject holding it has to be compared with the
    // one given. If topic 7 lies in subject 3, a call with subject 4 finds owner 3 and stops, and
    // no request with mismatched ids is sent.
    if (!canWrite() || !topic || !subject || owner != subjectId)
        return;
    const qint64 id = classId();
    QPointer<StudyStore> store = _store;
    const Json subjectValue = subject->value("id", Json());
    const Json topicValue = topic->value("id", Json());
    confirm(studyKey(QV_TR_KEY("Supprimer le sujet ?")), studyKey(QV_TR_KEY("Cette suppression est définitive.")),
            [store, id, subjectValue, topicValue]() -> QCoro::Task<void> {
                if (!store)
                    co_return;
                Json fields = Json::object();
                fields["class_id"] = id;
                fields["subject_id"] = subjectValue;
                fields["topic_id"] = topicValue;
                QCoro::Task<void> saving = store->save(QStringLiteral("study_topic_delete"), std::move(fields), id);
                co_await std::move(saving);
            });
}

void StudyPanelModel::editTopic(qint64 subjectId, qint64 topicId)
{
    startQuietly(editingTopic(subjectId, topicId), "study topic editor", lcUi());
}

// A topic id of 0 means a new topic; any other id must be found. The coroutine lives as long as
// the editor is open and then reloads the class if something was saved.
QCoro::Task<void> StudyPanelModel::editingTopic(qint64 subjectId, qint64 topicId)
{
    const std::optional<Json> subject = subjectOf(subjectId);
    const std::optional<Json> topic = topicId ? topicOf(topicId) : std::nullopt;
    if (!canWrite() || !subject || (topicId && !topic))
        co_return;
    const qint64 id = classId();
    QPointer<StudyStore> store = _store;
    // Captures the guarded store and not the panel. A store deleted before the upload starts
    // raises the expired session error.
    auto upload = [store](qint64 classId, QString path) -> QCoro::Task<Json> {
        if (!store)
            throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
        return store->api().uploadStudyPdf(std::move(path), classId);
    };
    auto* editor = new StudyTopicEditorState(id, studyId(subject->value("id", Json())), topic, std::move(upload),
                                             _access.pickPdf, requester());
    // Both pointers are taken before show(), which may delete the editor at once; testing a plain
    // pointer afterwards could not reveal that.
    QPointer<StudyTopicEditorState> held(editor);
    QPointer<StudyPanelModel> self(this);
    QCoro::Task<void> showing = show(QStringLiteral("topic"), editor);
    co_await std::move(showing);
    // The state is released after the frame: its reply is still there.
    const std::optional<Json> result = held ? held->result() : std::nullopt;
    // Without a reply the editor was closed unsaved and no reload is needed. The panel is tested
    // through self before load() is called on it, since it may have been destroyed during the
    // wait.
    if (result && self && self->mounted())
        co_await self->load(id);
}

void StudyPanelModel::openPdf(qint64 topicId)
{
    startQuietly(openingPdf(topicId), "study pdf", lcUi());
}

// Opens a topic's document. Failures do not leave the coroutine; they become the error text of the
// store, which the panel shows.
QCoro::Task<void> StudyPanelModel::openingPdf(qint64 topicId)
{
    const std::optional<Json> topic = topicOf(topicId);
    if (!topic || !mounted())
        co_return;
    QPointer<StudyPanelModel> self(this);
    QPointer<StudyStore> store = _store;
    try {
        const QString address = studyText(topic->value("pdf_url", Json()));
        const QUrl base = _access.serverBase ? _access.serverBase() : QUrl();
        // Checked before the address is handed to the opener, against the server's base address.
        // If no base is available, the check receives an empty URL.
        if (!studyPdfAddressAccepted(address, base))
            throw StudyFormatError(studyKey(QV_TR_KEY("Ce document privé est indisponible.")));
        const Json name = topic->value("pdf_name", Json());
        // An access object without an opener is reported as an unavailable document, because
        // calling an empty std::function would throw std::bad_function_call.
        if (!_access.openPdf)
            throw StudyFormatError(studyKey(QV_TR_KEY("Ce document privé est indisponible.")));
        QCoro::Task<void> opening = _access.openPdf(address, name.is_null() ? QStringLiteral("document.pdf") : studyText(name));
        co_await std::move(opening);
    } catch (...) {
        // The wait may have outlived the panel, so the error is set only while this panel is still
        // mounted; otherwise it would appear in a panel that did not ask for the document.
        if (self && self->mounted() && store)
            store->setError(studyErrorText(std::current_exception()));
    }
}

// Checks the cards and progress before a dialog exists, so malformed data shows as an error in the
// panel and no review opens.
void StudyPanelModel::review(qint64 topicId)
{
    qint64 subjectId = 0;
    const std::optional<Json> topic = topicOf(topicId, &subjectId);
    if (!topic || !mounted())
        return;
    std::vector<Json> cards;
    try {
        cards = studyCards(topic->value("cards", Json()));
        const Json progress = topic->value("progress", Json());
        // Null is accepted and means no progress yet. Any other value that is not an object, such
        // as a list, is refused.
        if (!progress.is_null() && !progress.is_object())
            throw StudyFormatError(studyKey(QV_TR_KEY("Action impossible. Réessayez sans quitter votre classe.")));
    } catch (...) {
        _store->setError(studyErrorText(std::current_exception()));
        return;
    }
    // A missing key gives an empty object here, but an explicit null stays null; the test at the
    // construction of the state below turns that into an empty object as well.
    const Json progress = topic->value("progress", Json::object());
    const qint64 classIdOfRequest = _store->selectedClassId().value_or(0);
    const Json topicValue = topic->value("id", Json());
    QPointer<StudyStore> store = _store;
    StudyRequest request = requester();
    // Sends one card's mark and returns the new progress to the review. The ids are captured, so
    // marks keep going to the class and topic the review was opened for, even after the panel has
    // moved on.
    auto mark = [store, request, classIdOfRequest, topicValue, topicId](QString key, bool known) -> QCoro::Task<Json> {
        Json fields = Json::object();
        fields["class_id"] = classIdOfRequest;
        fields["topic_id"] = topicValue;
        fields["card_key"] = toStd(key);
        fields["known"] = known;
        QCoro::Task<Json> sent = request(QStringLiteral("study_card_progress"), std::move(fields));
        const Json reply = co_await std::move(sent);
        // A reply that is not an object, or has no progress, becomes null and fails the next test,
        // so the review never receives a progress that is not an object.
        const Json progress = reply.is_object() ? reply.value("progress", Json()) : Json();
        if (!progress.is_object())
            throw StudyFormatError(studyKey(QV_TR_KEY("Action impossible. Réessayez sans quitter votre classe.")));
        // Kept in the topic only while the open class is still the one the marking was for.
        if (store)
            store->replaceTopicProgress(classIdOfRequest, topicId, progress);
        // Returned even when the store is gone, since the open review shows the progress itself.
        co_return progress;
    };
    auto* state = new StudyReviewState(studyText(topic->value("title", Json())), std::move(cards),
                                       progress.is_object() ? progress : Json::object(), std::move(mark));
    startQuietly(show(QStringLiteral("review"), state), "study review", lcUi());
}

void StudyPanelModel::join()
{
    startQuietly(joining(QString()), "study join", lcUi());
}

// Shows the join form, prefilled with the given text, and finishes when the form is gone, whether
// or not a class was joined.
QCoro::Task<void> StudyPanelModel::joining(QString initial)
{
    if (!mounted())
        co_return;
    QPointer<StudyPanelModel> self(this);
    StudyRequest request = requester();
    auto save = [self, request](QStringList values) -> QCoro::Task<void> {
        // Accepts a bare code or a whole invitation link and gets the code from it. Other text
        // gives no value, and the form refuses it before any request is sent.
        const std::optional<QString> code = parseStudyInvite(values.value(0), true);
        if (!code)
            throw StudyFormatError(studyKey(QV_TR_KEY("Indiquez un code ou un lien d’invitation valide.")));
        Json fields = Json::object();
        fields["invite_code"] = toStd(*code);
        QCoro::Task<Json> sent = request(QStringLiteral("study_invite_join"), std::move(fields));
        const Json reply = co_await std::move(sent);
        // The class is loaded inside the save, so the form's operation lasts until the joined
        // class has been loaded. If the panel has gone, the joining still stands and only the load
        // is skipped.
        if (self && self->mounted()) {
            QCoro::Task<void> loading = self->load(studyId(reply.is_object() ? reply.value("class_id", Json()) : Json()));
            co_await std::move(loading);
        }
    };
    auto* form = new StudyFormState(studyKey(QV_TR_KEY("Rejoindre une classe")), QString(),
                                    {{studyKey(QV_TR_KEY("Code ou lien d’invitation")), initial, 1, 2000}}, std::move(save),
                                    studyKey(QV_TR_KEY("Rejoindre")));
    QCoro::Task<void> showing = show(QStringLiteral("form"), form);
    co_await std::move(showing);
}

// Setting the same text again does nothing, so a repeated assignment does not open a second form.
// Setting an empty text first allows the same invitation to be opened once more.
void StudyPanelModel::setInitialInvite(const QString& text)
{
    if (text == _initialInvite)
        return;
    _initialInvite = text;
    emit initialInviteChanged();
    startQuietly(openingInitialInvite(), "study invitation", lcUi());
}

// Opens the join form for an invitation that came from outside the panel, one at a time. The text
// is copied at the start, because the property may change during the waits.
QCoro::Task<void> StudyPanelModel::openingInitialInvite()
{
    const QString text = _initialInvite;
    // While a form is open, a new text is only stored by the setter; the running call looks for it
    // when it ends.
    if (_initialBusy || text.isEmpty())
        co_return;
    _initialBusy = true;
    QPointer<StudyPanelModel> self(this);
    // After the current frame: the panel is laid out before its first dialog.
    QCoro::Task<void> waiting = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(waiting);
    // Errors are swallowed so that control reaches the reset of the busy flag below; otherwise no
    // later invitation could open.
    try {
        if (self && self->mounted() && self->_initialInvite == text) {
            QCoro::Task<void> joiningTask = self->joining(text);
            co_await std::move(joiningTask);
            // Reached when the form is gone, after a joining and after a cancel alike. If the text
            // was replaced meanwhile, the old one is not reported.
            if (self && self->mounted() && self->_initialInvite == text)
                emit self->inviteHandled(text);
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // Has to come before the call below, which would otherwise return at its busy test.
    self->_initialBusy = false;
    // Picks up a text that arrived meanwhile. If A's form is open when B is set, B's own call
    // stops at the busy test; once A's form is gone, B differs from A and is opened here. An empty
    // or unchanged text ends the chain.
    if (self->mounted() && !self->_initialInvite.isEmpty() && self->_initialInvite != text)
        co_await self->openingInitialInvite();
}

void StudyPanelModel::invite()
{
    startQuietly(inviting(), "study invitations", lcUi());
}

// Only for the owner. The class is reloaded after the dialog and not after each operation, and
// only if an invitation was changed.
QCoro::Task<void> StudyPanelModel::inviting()
{
    if (!isOwner())
        co_return;
    const qint64 id = classId();
    auto* state = new StudyInviteState(id, *_store->openClass(), _access.serverBase ? _access.serverBase() : QUrl(),
                                       requester(), _access.copyText);
    QPointer<StudyInviteState> held(state);
    QPointer<StudyPanelModel> self(this);
    QCoro::Task<void> showing = show(QStringLiteral("invite"), state);
    co_await std::move(showing);
    // A null pointer here means the state was already deleted, which counts as no change.
    const bool changed = held && held->changedSomething();
    if (changed && self && self->mounted())
        co_await self->load(id);
}

void StudyPanelModel::members()
{
    if (!classOpen())
        return;
    const qint64 id = classId();
    QPointer<StudyPanelModel> self(this);
    // Handed to the dialog, which may call it while it is still open. It starts the load in the
    // background and returns at once, without waiting for the class.
    auto reload = [self, id] {
        if (self && self->mounted())
            self->openClass(id);
    };
    auto* state = new StudyMembersState(id, *_store->openClass(), requester(), std::move(reload));
    startQuietly(show(QStringLiteral("members"), state), "study members", lcUi());
}

void StudyPanelModel::reorder()
{
    startQuietly(reordering(), "study subject order", lcUi());
}

// Lets the user sort the subjects. It does not open during a load, when the order to start from
// may be about to be replaced.
QCoro::Task<void> StudyPanelModel::reordering()
{
    if (!mounted() || _store->loading() || !canReorder())
        co_return;
    // Read before the dialog opens and passed back with the reply, so the store knows which load
    // the new order was based on.
    const qint64 generation = _store->loadGeneration();
    const qint64 id = classId();
    auto* state = new StudySubjectOrderState(id, studyMaps(_store->openClass()->value("subjects", Json())), requester());
    QPointer<StudySubjectOrderState> held(state);
    QPointer<StudyPanelModel> self(this);
    QCoro::Task<void> showing = show(QStringLiteral("order"), state);
    co_await std::move(showing);
    const std::optional<Json> result = held ? held->result() : std::nullopt;
    // The reply contains the reordered class and is applied directly, so unlike the topic editor
    // no new load is started. The store is reached through self, tested first, because the panel
    // may be gone.
    if (result && self && self->mounted())
        self->_store->applyReorderedClass(*result, generation, id);
}

// Remembered by key in the panel and not in the list rows, because storeChanged() empties the
// subject list during every load and the rows are built again afterwards.
void StudyPanelModel::setTopicExpanded(const QString& key, bool expanded)
{
    if (expanded)
        _expanded.insert(key);
    else
        _expanded.remove(key);
}

// Counts code points and not UTF-16 units, so an emoji stored as a surrogate pair counts once and
// is not cut in half. With a limit of 3, two letters and one such emoji take 4 units but 3 code
// points, and the text is returned unchanged.
QString StudyPanelModel::limited(const QString& text, int max) const
{
    return codePointCount(text) > max ? cutCodePoints(text, max) : text;
}

} // namespace qv::study
