/*
 * Feeds the community page in QML: JSON listings, servers and counts come in through the callbacks
 * of a CommunityPageAccess and leave as list rows, tiles and rich text, while the member's actions
 * go out through the same callbacks. A reported change runs reload(), which refills the rows and
 * then emits changed, so QML reads the other properties again; those are computed at each read and
 * not cached. Scroll position and open sections sit in one memory shared by all page models and
 * tied to a member id. The models keep the access by reference, so it must outlive them.
 */
#include "ui/communities/listings/community_page_model.h"

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/communities/listings/server_post_rules.h"

#include <QColor>

namespace qv::communities {

using qv::models::field;
using qv::models::textOf;

namespace {

// The order is a contract with the values built in show(): they carry no names, so the 17 roles
// and the 17 values pair up by position. Add or move an entry in both places.
QList<QByteArray> postRoles()
{
    return {"postId", "entry", "title", "author", "description", "prerequisites", "address", "addressIsLink",
            "schedule", "whitelist", "statusLabel", "statusIcon", "statusLight", "statusDark", "logo", "banner",
            "canManage"};
}

struct Figure
{
    const char* key;
    const char* label;
};

// The table's order is the tiles' order, and each entry yields a tile even when no count arrives
// for it.
constexpr Figure figures[] = {
    {"servers", QV_AS_WRITTEN("mes serveurs")},
    {"text_channels", QV_AS_WRITTEN("salons textuels accessibles")},
    {"voice_channels", QV_AS_WRITTEN("salons vocaux accessibles")},
    {"voice_participants", QV_AS_WRITTEN("personnes en vocal")},
    {"private_conversations", QV_AS_WRITTEN("mes conversations privées")},
};

// Gives an empty string both when the entry has no path and when the access cannot turn paths into
// images.
QString imageOf(const CommunityPageAccess& access, const Json& entry, const char* key)
{
    const QString path = textOf(entry, key);
    return path.isEmpty() || !access.mediaImage ? QString() : access.mediaImage(path);
}

} // namespace

ServerPostListModel::ServerPostListModel(QObject* parent) : KeyedListModel(postRoles(), parent) {}

void ServerPostListModel::show(const std::vector<Json>& posts, const CommunityPageAccess& access)
{
    std::vector<Row> rows;
    // Counts the rows kept, not the posts read: two objects without ids around a non-object get
    // the keys "#0" and "#1".
    int index = 0;
    for (const Json& post : posts) {
        if (!post.is_object())
            continue;
        const Json& id = field(post, "id");
        // Trimmed once, so that the link test and the card work on the same text.
        const QString address = textOf(post, "connection_address").trimmed();
        QList<QVariant> values{
            id.is_null() ? QString() : qvTextForm(id),
            jsonToVariant(post),
            serverPostTitle(post),
            serverPostAuthor(post),
            textOf(post, "description"),
            textOf(post, "prerequisites"),
            address,
            isServerPostUrl(address),
            textOf(post, "restart_schedule"),
            qvBool(field(post, "whitelist_enabled")),
            serverPostStatusLabel(post),
            serverPostStatusIcon(post),
            serverPostStatusColor(post, true),
            serverPostStatusColor(post, false),
            imageOf(access, post, "logo_path"),
            imageOf(access, post, "banner_path"),
            exactlyTrue(post, "can_manage"),
        };
        // A listing without an id, or one repeated, still shows: the place makes the key unique.
        const QString key = id.is_null() ? QStringLiteral("#%1").arg(index) : qvTextForm(id);
        rows.push_back({key, std::move(values)});
        ++index;
    }
    applyRows(std::move(rows));
}

// Created on the first call and kept until the program ends, which lets a rebuilt page find what
// the previous one left.
CommunityPageMemory& CommunityPageMemory::shared()
{
    static CommunityPageMemory memory;
    return memory;
}

// --- page ------------------------------------------------------------------------------------------------

CommunityPageModel::CommunityPageModel(QObject* parent) : CommunityPageModel(CommunityPageAccess::defaultAccess(), parent) {}

// The row model must exist before reload() fills it; the closing reload() gives QML its rows
// without waiting for a first change.
CommunityPageModel::CommunityPageModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access), _posts(new ServerPostListModel(this))
{
    if (_access.watch)
        _access.watch(this, [this] { reload(); });
    reload();
}

void CommunityPageModel::reload()
{
    _posts->show(_access.serverPosts ? _access.serverPosts() : std::vector<Json>{}, _access);
    // Emitted after the rows are in place, since postCount is read from them.
    emit changed();
}

// Each read or write of the kept values passes here, so a change of member is noticed without a
// sign-out step. If member 7 left the page at 340 and member 9 reads it, the values are cleared
// and the position is 0; member 7 later starts afresh too. No known member counts as 0.
CommunityPageMemory& CommunityPageModel::memory() const
{
    CommunityPageMemory& memory = CommunityPageMemory::shared();
    const qint64 member = _access.memberId ? _access.memberId().value_or(0) : 0;
    // Another member starts from the page as it first shows.
    if (memory.member != member) {
        memory.member = member;
        memory.values.clear();
    }
    return memory;
}

QVariantList CommunityPageModel::statistics() const
{
    std::vector<std::pair<QString, qint64>> counts;
    if (_access.statistics)
        counts = _access.statistics();
    QVariantList tiles;
    for (const Figure& figure : figures) {
        const QString key = QString::fromLatin1(figure.key);
        std::optional<qint64> value;
        // The scan runs to the end, so the last count wins if a name comes twice.
        for (const auto& [name, count] : counts) {
            if (name == key)
                value = count;
        }
        // Only a missing count is replaced, a reported 0 stays. Private conversations then use
        // their own callback if there is one; the other figures become 0.
        if (!value)
            value = key == u"private_conversations" && _access.privateConversationCount ? _access.privateConversationCount() : 0;
        tiles.append(QVariantMap{{QStringLiteral("key"), key},
                                 {QStringLiteral("value"), *value},
                                 {QStringLiteral("label"), QString::fromUtf8(figure.label)}});
    }
    return tiles;
}

bool CommunityPageModel::listingManager() const
{
    return isListingManager(_access.servers ? _access.servers() : std::vector<Json>{},
                            _access.serverPosts ? _access.serverPosts() : std::vector<Json>{});
}

QVariantList CommunityPageModel::managedPosts() const
{
    QVariantList managed;
    if (!_access.serverPosts)
        return managed;
    for (const Json& post : _access.serverPosts()) {
        if (!exactlyTrue(post, "can_manage"))
            continue;
        const Json& id = field(post, "id");
        managed.append(QVariantMap{{QStringLiteral("id"), id.is_null() ? QString() : qvTextForm(id)},
                                   {QStringLiteral("title"), serverPostTitle(post)},
                                   {QStringLiteral("entry"), jsonToVariant(post)}});
    }
    return managed;
}

// A server whose id cannot be read as a number is left out, so the result can be shorter than the
// server list.
QVariantList CommunityPageModel::serverIds() const
{
    QVariantList ids;
    if (!_access.servers)
        return ids;
    for (const Json& server : _access.servers()) {
        if (const std::optional<qint64> id = qvNullableInt(field(server, "id")))
            ids.append(*id);
    }
    return ids;
}

double CommunityPageModel::scrollY() const
{
    return memory().values.value(QStringLiteral("community-page"), 0.0).toDouble();
}

void CommunityPageModel::setScrollY(double y)
{
    // qFuzzyCompare is relative and of little use near 0, hence the shift by 1: 0 and 1e-15 would
    // differ unshifted, but 1 and 1 + 1e-15 count as equal and no signal is sent.
    if (qFuzzyCompare(scrollY() + 1, y + 1))
        return;
    memory().values.insert(QStringLiteral("community-page"), y);
    emit scrollYChanged();
}

bool CommunityPageModel::expanded(const QString& sectionId) const
{
    // The prefix keeps section keys apart from the scroll position's key in the same map. An
    // invalid value means the section was never set, which differs from a kept false.
    const QVariant kept = memory().values.value(QStringLiteral("servers-") + sectionId);
    return kept.isValid() ? kept.toBool() : sectionId != u"administration";
}

// No signal follows, so a binding that calls expanded() is not evaluated again by this write.
void CommunityPageModel::setExpanded(const QString& sectionId, bool expanded)
{
    memory().values.insert(QStringLiteral("servers-") + sectionId, expanded);
}

// Nothing waits for the result here; the rows change when the access next reports a change and
// reload() runs.
void CommunityPageModel::refresh()
{
    if (_access.refreshAll)
        startDetached(_access.refreshAll());
}

void CommunityPageModel::useAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const QUrl url = serverPostUrl(trimmed);
    if (url.isValid()) {
        if (_access.openUrl)
            _access.openUrl(url);
        // A web address ends here even when there is no way to open it, so it never falls through
        // to the copy and its notice.
        return;
    }
    if (_access.copyText)
        _access.copyText(trimmed);
    emit notice(QStringLiteral(QV_AS_WRITTEN("Adresse copiée.")));
}

void CommunityPageModel::copyAddress(const QString& address)
{
    if (_access.copyText)
        _access.copyText(address);
}

void CommunityPageModel::openPublicLink(const QVariantMap& entry)
{
    if (!_access.openUrl || !_access.serverBase)
        return;
    // QML hands back the map from the row's "entry" role; it becomes JSON again for the same
    // listing helpers the rows use.
    _access.openUrl(serverPostPublicUri(_access.serverBase(), variantToJson(entry)));
}

// The title comes from serverPostTitle, as in the rows, so the question names the listing as its
// card does.
QString CommunityPageModel::deleteQuestion(const QVariantMap& entry) const
{
    return QStringLiteral(QV_AS_WRITTEN("La publication « ")) + serverPostTitle(variantToJson(entry)) +
           QStringLiteral(QV_AS_WRITTEN(" » sera supprimée pour tous les membres."));
}

void CommunityPageModel::deletePost(const QVariantMap& entry)
{
    // The id is read before the task starts, so the coroutine holds a plain number and not a
    // reference to QML's map.
    startDetached(deleting(qvInt(field(variantToJson(entry), "id"))));
}

QCoro::Task<void> CommunityPageModel::deleting(qint64 postId)
{
    if (!_access.deleteServerPost)
        co_return;
    // The model may go away during the wait, so the guard is taken before it and asked before the
    // notice is emitted. The row is not removed here: it stays until a reload.
    StaleGuard guard(this);
    try {
        co_await _access.deleteServerPost(postId);
    } catch (const QvApiException& error) {
        if (guard.stillCurrent())
            emit notice(error.message());
    }
}

// --- countdown -------------------------------------------------------------------------------------------

RestartCountdownModel::RestartCountdownModel(QObject* parent) : RestartCountdownModel(CommunityPageAccess::defaultAccess(), parent) {}

// The zone is settled once, from the access or else the system, and stays the same for the model's
// life.
RestartCountdownModel::RestartCountdownModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access), _zone(access.zone ? *access.zone : QTimeZone::systemTimeZone())
{
    Clock& clock = _access.clock ? *_access.clock : Clock::system();
    _timer = clock.createTimer();
    connect(_timer.get(), &Timer::timeout, this, &RestartCountdownModel::update);
    _timer->start(30 * 1000, false);
}

// Defined here because the header only declares Timer, and destroying the unique_ptr needs the
// full type.
RestartCountdownModel::~RestartCountdownModel() = default;

void RestartCountdownModel::setSchedule(const QString& schedule)
{
    if (_schedule == schedule)
        return;
    _schedule = schedule;
    update();
}

void RestartCountdownModel::update()
{
    const Clock& clock = _access.clock ? *_access.clock : Clock::system();
    // The current time is moved to the model's zone first, so the next restart is worked out from
    // that zone's local time.
    const QDateTime now = clock.nowUtc().toTimeZone(_zone);
    const std::optional<QDateTime> next = nextServerRestart(_schedule, now);
    // No next restart gives an empty text, which turns shown() off.
    const QString text = next ? formatServerRestart(*next, now) : QString();
    if (text == _text)
        return;
    _text = text;
    emit changed();
}

// --- prerequisites ---------------------------------------------------------------------------------------

ServerPostPrerequisitesModel::ServerPostPrerequisitesModel(QObject* parent)
    : ServerPostPrerequisitesModel(CommunityPageAccess::defaultAccess(), parent)
{
}

ServerPostPrerequisitesModel::ServerPostPrerequisitesModel(const CommunityPageAccess& access, QObject* parent)
    : QObject(parent), _access(access)
{
}

void ServerPostPrerequisitesModel::setText(const QString& text)
{
    // Equal text is skipped only once it has segments: on a first call with "" both members are
    // still empty, and the split runs.
    if (_text == text && !_segments.isEmpty())
        return;
    _text = text;
    // A segment's position in this list is the N of "segment:N", so activate() depends on the list
    // the markup was built from.
    _segments = serverPostPrerequisiteSegments(text);
    emit changed();
}

void ServerPostPrerequisitesModel::setLinkColor(const QString& color)
{
    // Only a colour name the markup can hold as it is.
    const QString name = QColor(color).name();
    // name() has the form #rrggbb, so "red" after "#ff0000" is no change.
    if (_linkColor == name)
        return;
    _linkColor = name;
    emit changed();
}

QString ServerPostPrerequisitesModel::markup() const
{
    return serverPostPrerequisitesMarkup(_segments, _linkColor);
}

void ServerPostPrerequisitesModel::activate(const QString& link)
{
    if (!link.startsWith(u"segment:"))
        return;
    bool ok = false;
    // The prefix has 8 characters, so "segment:2" gives 2. A bad number, a place outside the list
    // or a segment that is not a link is ignored without a notice.
    const qsizetype index = link.mid(8).toLongLong(&ok);
    if (!ok || index < 0 || index >= _segments.size() || !_segments[index].isLink())
        return;
    bool opened = false;
    // A missing callback, a false result and an exception all end in the same notice, and no
    // exception reaches the QML caller.
    try {
        opened = _access.openUrl && _access.openUrl(_segments[index].uri);
    } catch (...) {
        opened = false;
    }
    if (!opened)
        emit notice(QStringLiteral(QV_AS_WRITTEN("Impossible d’ouvrir ce lien.")));
}

} // namespace qv::communities
