/*
 * Loads one conversation's media library page by page and turns the raw items into card data and
 * tap actions. setInputs stores the access functions and the session generation, then pages arrive
 * through load, which takes a serial so that the reply to an overtaken request is dropped. The
 * getters compute the cards from the stored items on each read, and changed tells QML to read
 * again. isCurrent guards loading and the item actions, and a timer repeats the check; when it
 * fails, invalidate empties the list and leaves an error.
 */
#include "ui/conversations/library/conversation_library_model.h"

#include "core/detached_task.h"
#include "core/time_limit.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/conversations/library/conversation_library_opening.h"
#include "ui/conversations/library/library_rules.h"

namespace qv::conversations::library {

namespace {

constexpr qint64 kLibraryPageSize = 30;
constexpr qint64 kLibraryTimeLimitMs = 30000;
// Interval at which tick asks isCurrent again, so an idle library also notices that its session or
// room is gone.
constexpr qint64 kLibraryCurrencyMs = 500;
const char* const kLibraryGone = QV_TR_KEY("Cette conversation n’est plus accessible.");
const char* const kLibraryLoadFailed = QV_TR_KEY("Impossible de charger la médiathèque. Réessayez.");

// Masked means the boolean true or a number equal to 1; the string "1", the number 2 and a missing
// field all count as not masked.
bool libraryMasked(const Json& item)
{
    const Json& spoiler = qv::models::field(item, "is_spoiler");
    return (spoiler.is_boolean() && spoiler.get<bool>()) || (spoiler.is_number() && spoiler.get<double>() == 1);
}

QString libraryIcon(const QString& kind, bool masked)
{
    // Masking wins over the kind, so a masked video shows "hidden" and not "video"; an unknown
    // kind falls through to "document".
    if (masked)
        return QStringLiteral("hidden");
    if (kind == u"image" || kind == u"video" || kind == u"audio" || kind == u"link")
        return kind;
    return QStringLiteral("document");
}

} // namespace

ConversationLibraryModel::ConversationLibraryModel(QObject* parent) : QObject(parent)
{
    // The dates follow the interface language, and an untitled item's name is a translated label.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ConversationLibraryModel::changed);
}

ConversationLibraryModel::~ConversationLibraryModel()
{
    // A reply still in flight belongs to no request any more.
    ++_serial;
    // There is no timer until setInputs has run with a clock.
    if (_timer)
        _timer->stop();
}

QObject* ConversationLibraryModel::opening() const
{
    return _opening.data();
}

void ConversationLibraryModel::setOpening(QObject* opening)
{
    auto* made = qobject_cast<ConversationLibraryOpening*>(opening);
    // Null, an object of another type and the opening already set are all ignored, so a QML
    // binding that writes the same value again does not reload.
    if (!made || made == _opening)
        return;
    _opening = made;
    setInputs(made->access(), made->roomType(), made->roomId(), made->roomName());
}

void ConversationLibraryModel::setInputs(ConversationLibraryAccess access, const QString& roomType, qint64 roomId,
                                         const QString& title)
{
    // Has to be read before _access is replaced below, because started() looks at the stored
    // functions.
    const bool first = !started();
    // With the same client, room and session generation the loaded pages stay and just the title
    // is refreshed. Comparing the client by address is enough, as it serves as an identity and is
    // not dereferenced.
    const bool same = !first && access.client == _access.client && roomType == _roomType && roomId == _roomId &&
                      access.sessionGeneration && access.sessionGeneration() == _accountRevision;
    _roomTitle = title;
    if (same) {
        emit changed();
        return;
    }
    _access = std::move(access);
    _roomType = roomType;
    _roomId = roomId;
    // The baseline that isCurrent compares with from now on; a later change of generation ends
    // this library.
    _accountRevision = _access.sessionGeneration ? _access.sessionGeneration() : 0;
    if (first && _access.clock) {
        _timer = _access.clock->createTimer();
        connect(_timer.get(), &qv::Timer::timeout, this, &ConversationLibraryModel::tick);
        _timer->start(kLibraryCurrencyMs, false);
    }
    qv::startDetached(load(true));
}

bool ConversationLibraryModel::isCurrent() const
{
    // started() comes first because calling an empty std::function throws.
    return started() && _access.sessionGeneration && _access.sessionGeneration() == _accountRevision &&
           _access.current();
}

QString ConversationLibraryModel::title() const
{
    return isCurrent() ? _roomTitle : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Conversation indisponible")));
}

QVariantList ConversationLibraryModel::filters() const
{
    QVariantList list;
    for (const LibraryFilter& filter : conversationLibraryFilters())
        list.append(QVariantMap{{QStringLiteral("key"), filter.key},
                                {QStringLiteral("label"), filter.label},
                                {QStringLiteral("selected"), filter.key == _filter}});
    return list;
}

QVariantList ConversationLibraryModel::items() const
{
    QVariantList list;
    const QLocale interfaceLocale = AppLanguage::current().locale();
    for (const Json& item : _items) {
        const QString kind = qv::models::textOf(item, "kind");
        const bool masked = libraryMasked(item);
        const QString address = conversationLibraryItemUrl(item);
        QString title = qv::models::textOf(item, "title");
        const QString name = title.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Média"))) : title;
        QStringList line;
        // Empty parts are left out so no stray separator appears: an author "Ana" without a date
        // and with size text "2 Mo" gives "Ana · 2 Mo".
        for (const QString& part : {qv::models::textOf(item, "author"),
                                    conversationLibraryDate(qv::models::field(item, "created_at"), interfaceLocale),
                                    conversationLibraryBytes(qv::models::field(item, "size"))})
            if (!part.isEmpty())
                line.append(part);
        const bool image = kind == u"image" && !address.isEmpty();
        // openLabel may still contain the {name} placeholder; the value to put there travels
        // beside it as name. Links can be opened but not downloaded.
        list.append(QVariantMap{
            {QStringLiteral("title"), name},
            {QStringLiteral("line"), line.join(QStringLiteral(" · "))},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("icon"), libraryIcon(kind, masked)},
            {QStringLiteral("masked"), masked},
            {QStringLiteral("address"), address},
            {QStringLiteral("image"), image && _access.imageSource ? _access.imageSource(address) : QUrl()},
            {QStringLiteral("canDownload"), !address.isEmpty() && kind != u"link"},
            {QStringLiteral("openLabel"), masked ? QStringLiteral(QV_TR_KEY("Voir le message contenant cette image masquée"))
                                                 : QStringLiteral(QV_TR_KEY("Ouvrir {name}"))},
            {QStringLiteral("name"), name},
        });
    }
    return list;
}

QString ConversationLibraryModel::bodyText() const
{
    if (!isCurrent())
        return QString::fromUtf8(kLibraryGone);
    // While loading, or with items present, there is no text; an empty page with hasMore set
    // invites the member to continue.
    if (!_items.empty() || _loading)
        return QString();
    return _hasMore ? QStringLiteral(QV_TR_KEY("Aucun résultat sur cette page. Vous pouvez poursuivre la recherche."))
                    : QStringLiteral(QV_TR_KEY("Aucun média partagé dans cette catégorie."));
}

// _seen has to be emptied together with _items, otherwise a reload would skip every known id as a
// duplicate and show nothing. Without a cursor the next request starts at the first page.
void ConversationLibraryModel::clearItems()
{
    _items.clear();
    _seen.clear();
    _cursor.reset();
    _hasMore = false;
}

void ConversationLibraryModel::invalidate()
{
    clearItems();
    _loading = false;
    _error = QString::fromUtf8(kLibraryGone);
    emit changed();
}

void ConversationLibraryModel::tick()
{
    if (isCurrent())
        return;
    // Once gone, gone for good: the timer is not started again.
    _timer->stop();
    invalidate();
}

void ConversationLibraryModel::selectFilter(const QString& key)
{
    // A key outside the known filters is ignored; choosing the filter already selected reloads it.
    for (const LibraryFilter& filter : conversationLibraryFilters()) {
        if (filter.key == key) {
            _filter = key;
            qv::startDetached(load(true));
            return;
        }
    }
}

void ConversationLibraryModel::refresh()
{
    qv::startDetached(load(true));
}

void ConversationLibraryModel::loadMore()
{
    qv::startDetached(load(false));
}

QCoro::Task<void> ConversationLibraryModel::load(bool reset)
{
    if (!isCurrent()) {
        invalidate();
        co_return;
    }
    // A further page waits its turn, but a reset goes ahead during a running load and overtakes
    // it.
    if (_loading && !reset)
        co_return;
    // If a filter change arrives while request 4 runs, the new load takes 5; reply 4 then finds 4
    // != 5 and is dropped.
    const qint64 serial = ++_serial;
    _loading = true;
    _error.reset();
    if (reset)
        clearItems();
    emit changed();

    Json request = Json::object();
    request["type"] = _roomType.toStdString();
    request["room_id"] = _roomId;
    request["filter"] = _filter.toStdString();
    request["limit"] = kLibraryPageSize;
    if (_cursor)
        request["cursor"] = _cursor->toStdString();
    // The model can be destroyed during the co_await, so self is tested afterwards before any
    // member is touched.
    QPointer<ConversationLibraryModel> self(this);
    std::optional<QString> failure;
    bool emptied = false;
    try {
        QCoro::Task<Json> page = _access.loadPage(std::move(request));
        QCoro::Task<Json> limited = qv::withTimeout(*_access.clock, kLibraryTimeLimitMs, std::move(page));
        const Json reply = co_await limited;
        if (!self)
            co_return;
        if (!isCurrent()) {
            invalidate();
            co_return;
        }
        if (serial != _serial)
            co_return;
        for (const Json& item : qv::models::mapList(qv::models::field(reply, "items"))) {
            if (!conversationLibraryAccepts(item))
                continue;
            const QString id = QString::fromStdString(item.at("id").get<std::string>());
            // Pages may overlap when items are added between requests: [a, b] followed by [b, c]
            // leaves a, b, c.
            if (_seen.contains(id))
                continue;
            _seen.insert(id);
            _items.push_back(item);
        }
        const Json& next = qv::models::field(reply, "next_cursor");
        _cursor = next.is_string() ? std::optional<QString>(QString::fromStdString(next.get<std::string>())) : std::nullopt;
        const Json& more = qv::models::field(reply, "has_more");
        // has_more has to be the boolean true and come with a string cursor; without a cursor
        // there is no position to continue from.
        _hasMore = more.is_boolean() && more.get<bool>() && _cursor.has_value();
    } catch (const QvApiException& error) {
        const int status = error.statusCode().value_or(0);
        // These statuses also remove the items already shown. Another failure, such as 500 on a
        // further page, keeps items and cursor, so loadMore asks for the same page again.
        emptied = status == 401 || status == 403 || status == 404;
        failure = error.message().isEmpty() ? QString::fromUtf8(kLibraryLoadFailed) : error.message();
    } catch (...) {
        failure = QString::fromUtf8(kLibraryLoadFailed);
    }
    // Repeated here because an exception skips the check inside the try block.
    if (!self)
        co_return;
    if (failure) {
        if (!isCurrent()) {
            invalidate();
            co_return;
        }
        // The failure of an overtaken request must not put its error over the newer one.
        if (serial != _serial)
            co_return;
        if (emptied)
            clearItems();
        _error = failure;
    }
    // Only the newest request ends the loading state; an older one would hide that a load is still
    // running.
    if (isCurrent() && serial == _serial)
        _loading = false;
    emit changed();
}

std::optional<Json> ConversationLibraryModel::actionItem(int index)
{
    // Every action of a library that is no longer current only empties it.
    if (!isCurrent()) {
        invalidate();
        return std::nullopt;
    }
    // The index comes from QML and may belong to a list that has since been emptied or reloaded.
    if (index < 0 || index >= static_cast<int>(_items.size()))
        return std::nullopt;
    // Returns a copy, so callers can set its url and move it away without changing the stored
    // item.
    return _items[static_cast<std::size_t>(index)];
}

void ConversationLibraryModel::openItem(int index)
{
    std::optional<Json> item = actionItem(index);
    if (!item)
        return;
    const QString address = conversationLibraryItemUrl(*item);
    if (address.isEmpty()) {
        // A masked image or a refused address leads to its message.
        openItemMessage(index);
        return;
    }
    (*item)["url"] = address.toStdString();
    _access.open(std::move(*item));
}

void ConversationLibraryModel::openItemMessage(int index)
{
    const std::optional<Json> item = actionItem(index);
    if (!item)
        return;
    const qint64 messageId = qvInt(qv::models::field(*item, "message_id"));
    emit closeRequested();
    _access.openMessage(messageId);
}

void ConversationLibraryModel::downloadItem(int index)
{
    std::optional<Json> item = actionItem(index);
    const QString address = item ? conversationLibraryItemUrl(*item) : QString();
    // The empty address test comes first: it also covers a missing item, which must not be
    // dereferenced on the right-hand side.
    if (address.isEmpty() || qv::models::textOf(*item, "kind") == u"link")
        return;
    (*item)["url"] = address.toStdString();
    _access.download(std::move(*item));
}

} // namespace qv::conversations::library
