/*
 * Runs a search through the AppController, holds the parsed answer and turns it into translated
 * rows grouped by kind for QML. A call to search starts searchTask, which fills _results and sets
 * _held; sections, noResults and the open methods read those results through shown, so the kind
 * and age filters apply without a new request. Indices handed to the open methods count within
 * that filtered view, not within _results. State changes are announced through the single changed
 * signal, while closeRequested tells the dialog that a conversation is being opened.
 */
#include "ui/conversations/room/global_search_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"
#include "ui/profile/member_profile_opener.h"
#include "ui/conversations/room/room_tools_context.h"

namespace qv::conversations {

namespace {

// The fallback replaces an empty text, so a member with an empty username is still titled "Membre"
// in the current language.
QString globalSearchText(const Json& row, const char* key, const QString& fallback)
{
    const QString text = qv::models::textOf(row, key);
    return text.isEmpty() ? fallback : text;
}

// A section's title is its translated label in capitals ("MEMBRES", "MEMBERS").
QVariantMap globalSearchSection(const QString& key, const QString& labelKey, QVariantList rows)
{
    // The key is the same in every language, so a section can be recognised by it while the label
    // changes.
    return {{QStringLiteral("key"), key},
            {QStringLiteral("label"), AppLanguage::current().text(labelKey).toUpper()},
            {QStringLiteral("rows"), rows}};
}

} // namespace

GlobalSearchModel::GlobalSearchModel(QObject* parent) : QObject(parent)
{
    // Labels and fallbacks are translated when sections is read, so a language change has to make
    // QML read them again; without this connection the old texts would stay on screen.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &GlobalSearchModel::changed);
}

void GlobalSearchModel::setKind(const QString& kind)
{
    if (_kind != kind) {
        _kind = kind;
        emit changed();
    }
}

void GlobalSearchModel::setAgeDays(int days)
{
    // The value is normalised before the comparison: 14 becomes 0, so setting 14 while 0 is in
    // force emits nothing, and setting it while 30 is in force switches to 0.
    const int next = days == 7 || days == 30 ? days : 0;
    if (_ageDays != next) {
        _ageDays = next;
        emit changed();
    }
}

SearchResults GlobalSearchModel::shown() const
{
    // The filter runs afresh on each call with the clock's present time, so no filtered copy can
    // go out of date when the results, the kind or the age change.
    return filterSearchResults(_results, _kind, _ageDays, roomToolsClock().nowUtc());
}

QVariantList GlobalSearchModel::sections() const
{
    QVariantList list;
    if (!_held)
        return list;
    const SearchResults results = shown();
    const AppLanguage& language = AppLanguage::current();
    if (!results.members.empty()) {
        QVariantList rows;
        for (const Json& member : results.members) {
            // The line under the name is the first non-empty text of custom status, bio and the
            // invitation to open a private conversation.
            QString line = qv::models::textOf(member, "custom_status");
            if (line.isEmpty())
                line = qv::models::textOf(member, "bio");
            if (line.isEmpty())
                line = language.text(QStringLiteral(QV_TR_KEY("Ouvrir la discussion privée")));
            const QString name = globalSearchText(member, "username", language.text(QStringLiteral(QV_TR_KEY("Membre"))));
            // An empty path is passed to roomToolsPicture as nullopt, so a member without a
            // picture is not given one with an empty path.
            const QString avatar = qv::models::textOf(member, "avatar_path");
            rows.append(QVariantMap{
                {QStringLiteral("title"), name},
                {QStringLiteral("line"), line},
                {QStringLiteral("color"), globalSearchText(member, "profile_color", QStringLiteral("#94a5ff"))},
                {QStringLiteral("avatar"), roomToolsPicture(avatar.isEmpty() ? std::nullopt : std::optional(avatar))}});
        }
        list.append(globalSearchSection(QStringLiteral("members"), QStringLiteral(QV_TR_KEY("Membres")), rows));
    }
    if (!results.messages.empty()) {
        // The line joins author and room, as in "camille · Entraide". Each part has its own
        // fallback, so the separator has text on both sides.
        QVariantList rows;
        for (const Json& message : results.messages)
            rows.append(QVariantMap{
                {QStringLiteral("title"), qv::models::textOf(message, "body")},
                {QStringLiteral("line"),
                 globalSearchText(message, "author", language.text(QStringLiteral(QV_TR_KEY("Membre")))) +
                     QStringLiteral(" · ") +
                     globalSearchText(message, "room_name", language.text(QStringLiteral(QV_TR_KEY("Discussion"))))},
                {QStringLiteral("attachment"), qvBool(qv::models::field(message, "has_attachment"))}});
        list.append(globalSearchSection(QStringLiteral("messages"), QStringLiteral(QV_TR_KEY("Messages")), rows));
    }
    if (!results.posts.empty()) {
        QVariantList rows;
        for (const Json& post : results.posts)
            rows.append(QVariantMap{
                {QStringLiteral("title"), globalSearchText(post, "title", language.text(QStringLiteral(QV_TR_KEY("Serveur"))))},
                {QStringLiteral("line"), qv::models::textOf(post, "description")}});
        list.append(globalSearchSection(QStringLiteral("posts"), QStringLiteral(QV_TR_KEY("Serveurs")), rows));
    }
    if (!results.gallery.empty()) {
        QVariantList rows;
        for (const Json& image : results.gallery)
            rows.append(QVariantMap{
                {QStringLiteral("title"), globalSearchText(image, "caption", language.text(QStringLiteral(QV_TR_KEY("Image"))))},
                {QStringLiteral("line"),
                 globalSearchText(image, "author", language.text(QStringLiteral(QV_TR_KEY("Publication"))))}});
        list.append(globalSearchSection(QStringLiteral("gallery"), QStringLiteral(QV_TR_KEY("Galerie")), rows));
    }
    return list;
}

bool GlobalSearchModel::noResults() const
{
    // _held keeps this false before the first answer, so an empty result is not announced for a
    // search that has not been made.
    return _held && shown().empty();
}

void GlobalSearchModel::search(const QString& text)
{
    qv::startDetached(searchTask(text));
}

QCoro::Task<void> GlobalSearchModel::searchTask(QString text)
{
    const SearchQuery query = searchQueryOf(text);
    // A refused query ends here: its error is shown, no request is sent and the results already
    // held stay.
    if (query.error) {
        _error = query.error;
        emit changed();
        co_return;
    }
    AppController* app = roomTools().controller.data();
    if (!app)
        co_return;
    const qint64 sequence = ++_sequence;
    _loading = true;
    _error.reset();
    emit changed();
    qv::StaleGuard mounted(this);
    // The guard is keyed on the running number, so an overtaken answer is dropped. If search 1 is
    // still waiting when search 2 raises _sequence to 2, the return of search 1 leaves the results
    // and _loading to search 2.
    mounted.key([this] { return _sequence; });
    try {
        const Json reply = co_await app->globalSearch(query.query);
        if (!mounted.stillCurrent())
            co_return;
        _results = searchResultsFromReply(reply);
        // Nothing clears _held again, so a later search that fails keeps the last good results
        // beside its error.
        _held = true;
    } catch (const QvApiException& failure) {
        if (!mounted.stillCurrent())
            co_return;
        _error = failure.message();
    }
    if (sequence == _sequence)
        _loading = false;
    emit changed();
}

void GlobalSearchModel::openMessage(int index)
{
    AppController* app = roomTools().controller.data();
    const SearchResults results = shown();
    // The index comes from QML and the filtered list is computed again here, so it is checked
    // against the present size before use.
    if (!app || index < 0 || index >= static_cast<int>(results.messages.size()))
        return;
    const QvRoom room = searchResultRoom(results.messages[static_cast<std::size_t>(index)], app->privateRooms(),
                                         app->publicRooms(),
                                         AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Discussion"))));
    qv::startDetached(app->selectRoom(room));
    // The dialog is asked to close as soon as the room selection is started, whereas openMember
    // waits for its conversation to succeed.
    emit closeRequested();
}

void GlobalSearchModel::openMemberProfile(int index, QObject* context)
{
    const SearchResults results = shown();
    if (index < 0 || index >= static_cast<int>(results.members.size()))
        return;
    qv::profile::showMemberProfile(context, roomTools().controller.data(),
                      qvInt(qv::models::field(results.members[static_cast<std::size_t>(index)], "id")));
}

void GlobalSearchModel::openMember(int index)
{
    AppController* app = roomTools().controller.data();
    const SearchResults results = shown();
    if (!app || index < 0 || index >= static_cast<int>(results.members.size()))
        return;
    const qint64 id = qvInt(qv::models::field(results.members[static_cast<std::size_t>(index)], "id"));
    // An id of zero or below names no member, so no conversation is started and the dialog stays
    // open.
    if (id <= 0)
        return;
    // The coroutine takes its data as parameters because these are copied into its frame; captures
    // would belong to the lambda object, which is gone once openMember returns. The QPointer
    // covers a model destroyed during the await.
    auto opening = [](QPointer<GlobalSearchModel> self, AppController* owner, qint64 member) -> QCoro::Task<void> {
        // A failure leaves the dialog open without a message; the controller reports it.
        try {
            co_await owner->startPrivateConversation(member);
        } catch (const QvApiException&) {
            co_return;
        }
        if (self)
            emit self->closeRequested();
    };
    qv::startDetached(opening(QPointer<GlobalSearchModel>(this), app, id));
}

} // namespace qv::conversations
