/*
 * Turns advertisement entries into display cards and drives two QML models, the page that lists
 * them and the editor that writes one, over the callbacks in CommunityAccess. The page reads the
 * list again for each request and keeps no copy; its actions run as coroutines that end in
 * signals. The editor holds working copies of the fields: setEntry fills them, the setters and
 * picture uploads change them, and saveNow sends them as a creation or an update. Once resumed,
 * the coroutines test a QPointer and _shown before they emit, so a destroyed or dismissed model
 * stays silent.
 */
#include "ui/communities/advertising_models.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/strict_url.h"
#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

#include <QPointer>
#include <QRegularExpression>

namespace qv::communities {

namespace {

// For paths and links, where a value of blanks must count as none. Anything but a JSON string
// gives an empty text.
QString trimmedText(const Json& entry, const char* key)
{
    const Json& value = qv::models::field(entry, key);
    return value.is_string() ? toQString(value).trimmed() : QString();
}

// Keeps the spacing, unlike trimmedText: the editor has to send back what it was given.
QString plainText(const Json& entry, const char* key)
{
    const Json& value = qv::models::field(entry, key);
    return value.is_string() ? toQString(value) : QString();
}

int codePointCount(const QString& text)
{
    // QString::size() counts UTF-16 units, so a character outside the basic plane would count as
    // two; in UCS-4 it counts as one.
    return int(text.toUcs4().size());
}

} // namespace

QString advertisementInitials(const QString& title)
{
    QString initials;
    // "grande vente été" gives "G", then "GV", and stops there. A blank title has no words and
    // gives an empty text.
    for (const QString& word : title.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QList<uint> points = word.toUcs4();
        // Takes the first whole code point; the first QChar could be half of a surrogate pair.
        initials += QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 1).toUpper();
        if (initials.toUcs4().size() == 2)
            break;
    }
    return initials;
}

QVariantMap advertisementCard(const Json& entry, const std::function<QString(QString)>& image)
{
    // The fallback replaces a title that is not a string. An empty string stays empty, and so do
    // its initials.
    const Json& titleValue = qv::models::field(entry, "title");
    // The fallback texts and the author line are shown as written.
    const QString title = titleValue.is_string() ? toQString(titleValue) : QStringLiteral(QV_AS_WRITTEN("Publicité"));
    const Json& authorValue = qv::models::field(entry, "author");
    // Only null gives "Membre"; any other JSON type goes through qvTextForm instead of being
    // refused.
    const QString author = authorValue.is_null() ? QStringLiteral(QV_AS_WRITTEN("Membre")) : qvTextForm(authorValue);
    const qint64 views = qvInt(qv::models::field(entry, "views"));
    const QString icon = trimmedText(entry, "icon_path");
    const QString banner = trimmedText(entry, "banner_path");
    // The image callback is called only when it is set and the trimmed path is not empty, so a
    // path of blanks gives an empty source.
    return {{QStringLiteral("id"), qvInt(qv::models::field(entry, "id"))},
            {QStringLiteral("title"), title},
            {QStringLiteral("initials"), advertisementInitials(title)},
            {QStringLiteral("meta"), QStringLiteral("Par ") + author + QStringLiteral(" · ") + QString::number(views) + QStringLiteral(" vue(s)")},
            {QStringLiteral("description"), plainText(entry, "description")},
            {QStringLiteral("body"), plainText(entry, "body")},
            {QStringLiteral("link"), trimmedText(entry, "link_url")},
            {QStringLiteral("iconSource"), icon.isEmpty() || !image ? QString() : image(icon)},
            {QStringLiteral("bannerSource"), banner.isEmpty() || !image ? QString() : image(banner)},
            {QStringLiteral("canManage"), qvBool(qv::models::field(entry, "can_manage"))}};
}

std::optional<QUrl> advertisementLinkAddress(const QString& link)
{
    const std::optional<QUrl> url = qv::parseStrictUrl(link.trimmed());
    // A web address only, with a host and without a user name or password a member could be misled by.
    if (!url || !(qv::isHttpsUrl(*url) || qv::isHttpUrl(*url)) || qv::hasUserInfo(*url))
        return std::nullopt;
    return url;
}

// ---------------------------------------------------------------------------------------------------------

AdvertisingPageModel::AdvertisingPageModel(QObject* parent) : AdvertisingPageModel(CommunityAccess::defaultAccess(), parent) {}

AdvertisingPageModel::AdvertisingPageModel(CommunityAccess access, QObject* parent) : QObject(parent), _access(std::move(access))
{
    // The model caches no cards, so the signal alone is enough for bound views to read cards() and
    // count() afresh.
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

QVariantList AdvertisingPageModel::cards() const
{
    QVariantList list;
    if (!_access.advertisements)
        return list;
    for (const Json& entry : _access.advertisements())
        if (entry.is_object())
            list.append(advertisementCard(entry, _access.mediaImage));
    return list;
}

int AdvertisingPageModel::count() const
{
    // Counts the built cards and not the raw list, so entries that are not objects are left out
    // here too. Each call builds every card again.
    return int(cards().size());
}

void AdvertisingPageModel::refresh()
{
    if (_access.refreshAll)
        qv::startQuietly(_access.refreshAll(), "advertising refresh", lcUi());
}

// Returns a copy of the first match, because the list it was found in is a temporary that ends
// with the loop.
std::optional<Json> AdvertisingPageModel::find(qint64 id) const
{
    if (!_access.advertisements)
        return std::nullopt;
    for (const Json& entry : _access.advertisements())
        if (entry.is_object() && qvInt(qv::models::field(entry, "id")) == id)
            return entry;
    return std::nullopt;
}

QVariantMap AdvertisingPageModel::entry(qint64 id) const
{
    // An id that is no longer listed gives an empty map, which the editor's setEntry reads as
    // "create".
    const std::optional<Json> found = find(id);
    return found ? qv::jsonToVariant(*found).toMap() : QVariantMap();
}

void AdvertisingPageModel::open(qint64 id)
{
    qv::startQuietly(openNow(id), "advertisement opening", lcUi());
}

QCoro::Task<void> AdvertisingPageModel::openNow(qint64 id)
{
    // The card as listed: the details show it, not a copy read again after the view.
    const std::optional<Json> listed = find(id);
    if (!listed)
        co_return;
    // Built before the await, while the model surely exists; the signal below then needs nothing
    // more from the list.
    const QVariantMap card = advertisementCard(*listed, _access.mediaImage);
    const QPointer<AdvertisingPageModel> self(this);
    if (_access.recordAdvertisementView) {
        try {
            co_await _access.recordAdvertisementView(id);
        } catch (const QvApiException&) {
            // Not counted: the details open all the same.
        }
    }
    if (self && self->_shown)
        emit self->detailsReady(card);
}

void AdvertisingPageModel::remove(qint64 id)
{
    qv::startQuietly(removeNow(id), "advertisement deletion", lcUi());
}

QCoro::Task<void> AdvertisingPageModel::removeNow(qint64 id)
{
    // One deletion at a time for the whole page, whatever the id: a second request is dropped, not
    // queued.
    if (_removing || !_access.deleteAdvertisement)
        co_return;
    const QPointer<AdvertisingPageModel> self(this);
    _removing = true;
    try {
        co_await _access.deleteAdvertisement(id);
        // Cleared before `removed` is emitted, so a handler may start the next deletion at once.
        // It is cleared on a dismissed page as well; only the signals depend on _shown.
        if (self)
            self->_removing = false;
        if (self && self->_shown)
            emit self->removed(id);
    } catch (const QvApiException& error) {
        if (self) {
            self->_removing = false;
            if (self->_shown)
                emit self->notice(error.message());
        }
    }
}

bool AdvertisingPageModel::openLink(const QString& link)
{
    const std::optional<QUrl> address = advertisementLinkAddress(link);
    // Also false when no openExternal is set; otherwise the result is the callback's own.
    return address && _access.openExternal && _access.openExternal(*address);
}

// ---------------------------------------------------------------------------------------------------------

AdvertisementEditorModel::AdvertisementEditorModel(QObject* parent)
    : AdvertisementEditorModel(CommunityAccess::defaultAccess(), parent)
{
}

AdvertisementEditorModel::AdvertisementEditorModel(CommunityAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
    // The audience editor reads the capability and the member's servers through the same application.
    _audienceAccess.contentAudiences = _access.contentAudiences;
    _audienceAccess.servers = _access.servers;
    _audienceAccess.watch = _access.watch;
    // Owned by this object through its Qt parent, so the raw pointer stays good for the model's
    // lifetime. _audienceAccess is filled beforehand because the constructor receives it.
    _audienceEditor = new conversations::stories::ContentAudienceEditorModel(_audienceAccess, this);
    // confirmEnabled depends on the audience value, so a change in the audience editor has to make
    // the views read this model again.
    connect(_audienceEditor, &conversations::stories::ContentAudienceEditorModel::changed, this, &AdvertisementEditorModel::changed);
}

void AdvertisementEditorModel::setEntry(const QVariantMap& entry)
{
    _entryMap = entry;
    // An empty map leaves a null Json, and editing() is then false; this one value decides between
    // creation and update everywhere below.
    _entry = entry.isEmpty() ? Json() : qv::variantToJson(entry);
    // The fields are assigned directly and not through the setters: one signal covers them all,
    // and a stored text above the limits is not cut here.
    _title = plainText(_entry, "title");
    _description = plainText(_entry, "description");
    _body = plainText(_entry, "body");
    _link = plainText(_entry, "link_url");
    // As the server sent them, untrimmed: saving without a new pick sends them back unchanged.
    _iconPath = plainText(_entry, "icon_path");
    _bannerPath = plainText(_entry, "banner_path");
    _audienceEditor->reset(QvContentAudience::fromJson(_entry));
    emit changed();
}

QString AdvertisementEditorModel::dialogTitle() const
{
    return editing() ? QStringLiteral(QV_AS_WRITTEN("Modifier la publicité")) : QStringLiteral(QV_AS_WRITTEN("Créer une publicité"));
}

QString AdvertisementEditorModel::confirmText() const
{
    return editing() ? QStringLiteral(QV_AS_WRITTEN("Enregistrer")) : QStringLiteral(QV_AS_WRITTEN("Publier"));
}

QString AdvertisementEditorModel::iconButtonText() const
{
    return _iconPath.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("Icône")) : QStringLiteral(QV_AS_WRITTEN("Icône ajoutée"));
}

QString AdvertisementEditorModel::bannerButtonText() const
{
    return _bannerPath.isEmpty() ? QStringLiteral(QV_AS_WRITTEN("Bannière")) : QStringLiteral(QV_AS_WRITTEN("Bannière ajoutée"));
}

void AdvertisementEditorModel::setText(QString& field, const QString& text, int limit)
{
    // A limit of 0 means no cut, as for the link. With maxTitle, a title of 130 code points is cut
    // to 120 before the comparison, so extra text that changes nothing after the cut gives no
    // signal.
    const QString cut = limit > 0 ? qv::cutCodePoints(text, limit) : text;
    if (cut == field)
        return;
    field = cut;
    emit changed();
}

void AdvertisementEditorModel::setTitle(const QString& text)
{
    setText(_title, text, maxTitle);
}

void AdvertisementEditorModel::setDescription(const QString& text)
{
    setText(_description, text, maxDescription);
}

void AdvertisementEditorModel::setBody(const QString& text)
{
    setText(_body, text, maxBody);
}

void AdvertisementEditorModel::setLink(const QString& text)
{
    setText(_link, text, 0);
}

// Anyone creating an entry is its author. For an existing one the member id must be known and
// equal to author_id; with no memberId callback, or no id from it, the answer is false.
bool AdvertisementEditorModel::canEditAudience() const
{
    if (!editing())
        return true;
    const std::optional<qint64> member = _access.memberId ? _access.memberId() : std::nullopt;
    return member && *member == qvInt(qv::models::field(_entry, "author_id"));
}

// Title and description lengths are not part of this: saveNow tests them itself and returns
// without a notice. A manager who is not the author is not held back by the audience, which is not
// sent for them.
bool AdvertisementEditorModel::confirmEnabled() const
{
    // Whether or not the audience editor is shown: without the capability an author's invalid audience
    // cannot be mended, so it cannot be saved either.
    return !_busy && (!canEditAudience() || _audienceEditor->value().isValid());
}

void AdvertisementEditorModel::pick(bool banner)
{
    if (_busy)
        return;
    qv::startQuietly(pickNow(banner), "advertisement picture", lcUi());
}

QCoro::Task<void> AdvertisementEditorModel::pickNow(bool banner)
{
    if (!_access.pickImage || !_access.uploadAdvertisementMedia)
        co_return;
    const QPointer<AdvertisementEditorModel> self(this);
    QCoro::Task<std::optional<QString>> picking = _access.pickImage();
    // The model is not marked busy while the picker is open, so a cancelled choice leaves nothing
    // to undo. For the same reason _busy is tested again below: a save or another upload may have
    // started meanwhile.
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !self->_shown || !picked || picked->isEmpty() || self->_busy)
        co_return;
    self->_busy = true;
    emit self->changed();
    try {
        QCoro::Task<QString> uploading = self->_access.uploadAdvertisementMedia(*picked, banner);
        const QString address = co_await std::move(uploading);
        // Only the address is kept here; it reaches the advertisement when saveNow sends the
        // fields.
        if (self && self->_shown)
            (banner ? self->_bannerPath : self->_iconPath) = address;
    } catch (...) {
        // The previous picture stays.
        if (self && self->_shown)
            emit self->notice(communityFailureText(std::current_exception()));
    }
    // Runs after success and failure alike. A dismissed model stays busy, which also stops later
    // picks and saves; nothing sets _shown back to true.
    if (self && self->_shown) {
        self->_busy = false;
        emit self->changed();
    }
}

void AdvertisementEditorModel::save()
{
    if (_busy)
        return;
    qv::startQuietly(saveNow(), "advertisement save", lcUi());
}

// Lengths are counted in code points after trimming, so " a " counts as 1 and is refused, while
// the text itself is sent with its spacing.
QCoro::Task<void> AdvertisementEditorModel::saveNow()
{
    // Too short a title or description: nothing happens.
    if (codePointCount(_title.trimmed()) < 2 || codePointCount(_description.trimmed()) < 2 || !confirmEnabled())
        co_return;
    const QPointer<AdvertisementEditorModel> self(this);
    _busy = true;
    emit changed();
    // All fields are gathered before the first suspension, so edits made during the request do not
    // change what is sent.
    Json fields = Json::object();
    // Only the author chooses the audience; a manager's update leaves it to the server.
    if (canEditAudience() && _access.contentAudiences && _access.contentAudiences()) {
        // Without the capability the two audience keys are left out for the author too, instead of
        // being sent empty.
        const Json audience = _audienceEditor->value().toJson();
        fields["visibility"] = audience["visibility"];
        fields["audience_server_ids"] = audience["audience_server_ids"];
    }
    // These six are sent on every save, even when empty, so a link cleared in the editor goes out
    // as an empty string.
    fields["title"] = toStd(_title);
    fields["description"] = toStd(_description);
    fields["body"] = toStd(_body);
    fields["link_url"] = toStd(_link);
    fields["icon_path"] = toStd(_iconPath);
    fields["banner_path"] = toStd(_bannerPath);
    bool done = false;
    try {
        // Neither callback is tested first: calling an unset std::function throws
        // std::bad_function_call, which the catch below turns into a notice like any other
        // failure.
        if (editing()) {
            QCoro::Task<void> updating = _access.updateAdvertisement(qvInt(qv::models::field(_entry, "id")), std::move(fields));
            co_await std::move(updating);
        } else {
            QCoro::Task<void> creating = _access.createAdvertisement(std::move(fields));
            co_await std::move(creating);
        }
        done = true;
    } catch (...) {
        // Everything entered stays.
        if (self && self->_shown)
            emit self->notice(communityFailureText(std::current_exception()));
    }
    // From here on members are reached through `self`, as the model may have been destroyed during
    // the request.
    if (!self || !self->_shown)
        co_return;
    self->_busy = false;
    emit self->changed();
    // Emitted last, with _busy already cleared, and only when the server call ended without an
    // exception; after a failure the dialog stays open for another try.
    if (done)
        emit self->saved();
}

} // namespace qv::communities
