/*
 * Holds the live side of the media views: a helper that hands the layout rules to QML, and one
 * state object each for a spoiler tile, a link preview and the viewer. MessageMedia looks up the
 * current MessageMediaAccess on each call, while the states keep the copy they were built with;
 * each callable in it may be unset and is tested before use. Server work runs in detached
 * coroutines that can outlive the object that started them, so after a wait they go through a
 * QPointer instead of this. Setters store the new values first and signal afterwards, so handlers
 * read a consistent state.
 */
#include "ui/conversations/media/message_media_states.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlEngine>

namespace qv::conversations::media {

MessageMedia* MessageMedia::create(QQmlEngine*, QJSEngine*)
{
    static MessageMedia* media = new MessageMedia;
    // Each call returns the same object. C++ ownership keeps a QML engine from deleting it, which
    // would leave the static pointer dangling.
    QQmlEngine::setObjectOwnership(media, QQmlEngine::CppOwnership);
    return media;
}

qint64 MessageMedia::memberId() const
{
    const auto& access = MessageMediaAccess::current();
    return access.memberId ? access.memberId() : 0;
}

QUrl MessageMedia::imageSource(const QString& address) const
{
    const auto& access = MessageMediaAccess::current();
    return access.imageSource && !address.isEmpty() ? access.imageSource(address) : QUrl();
}

QStringList MessageMedia::addresses(const QVariantList& paths) const
{
    const auto& access = MessageMediaAccess::current();
    QStringList list;
    for (const QVariant& path : paths) {
        const QString text = path.toString();
        // Dropped entries shift the later ones: if the second of three paths is empty, the third
        // ends up at index 1.
        const QString address = text.isEmpty() || !access.address ? QString() : access.address(text);
        if (!address.isEmpty())
            list.append(address);
    }
    return list;
}

QVariantMap MessageMedia::imageGrid(int count, double width) const
{
    const ImageGridLayout layout = imageGridLayout(count, width);
    // The key names are what QML reads, so renaming one here breaks its bindings without a compile
    // error.
    return {{QStringLiteral("shown"), layout.shown},         {QStringLiteral("columns"), layout.columns},
            {QStringLiteral("tileWidth"), layout.tileWidth}, {QStringLiteral("tileHeight"), layout.tileHeight},
            {QStringLiteral("height"), layout.height},       {QStringLiteral("hidden"), layout.hidden}};
}

QVariantMap MessageMedia::spoilerGrid(double available, int count) const
{
    const SpoilerGridLayout layout = spoilerGridLayout(available, count);
    return {{QStringLiteral("width"), layout.width},         {QStringLiteral("shown"), layout.shown},
            {QStringLiteral("columns"), layout.columns},     {QStringLiteral("tileWidth"), layout.tileWidth},
            {QStringLiteral("tileHeight"), layout.tileHeight}, {QStringLiteral("height"), layout.height}};
}

QVariantMap MessageMedia::attachment(const QString& name, double size) const
{
    // One label serves both entries: "notes.Pdf" gives the kind "PDF" and the icon "pdf". A name
    // without a full stop gets the translated word, which matches no known extension and so takes
    // the plain file icon.
    const QString kind = attachmentKindLabel(name);
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("icon"), documentIconName(kind)},
            {QStringLiteral("sizeLabel"), formatBytes(qint64(size))}};
}

void MessageMedia::download(QObject* context, const QString& address, const QString& fileName)
{
    // The download may finish after the view or this object is gone. Both are held weakly, and the
    // signal and the navigator are served independently, so losing one does not silence the other.
    QPointer<QObject> where(context);
    QPointer<MessageMedia> self(this);
    auto notify = [self, where](const QString& text) {
        if (self)
            emit self->notice(text);
        if (QvNavigator* navigator = QvNavigator::of(where))
            navigator->showNotice(text);
    };
    startDetached(downloadRemoteFile(MessageMediaAccess::current(), where, address, fileName, notify));
}

// --- Spoiler tile ---------------------------------------------------------------------------------------

SpoilerTileState::SpoilerTileState(QObject* parent) : SpoilerTileState(MessageMediaAccess::current(), parent) {}

SpoilerTileState::SpoilerTileState(MessageMediaAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

void SpoilerTileState::setMessageId(qint64 id)
{
    // Setting the same value again must not reach inputsMoved, which would mask a revealed image
    // once more.
    if (id == _messageId)
        return;
    _messageId = id;
    inputsMoved();
}

void SpoilerTileState::setMemberId(qint64 id)
{
    if (id == _memberId)
        return;
    _memberId = id;
    inputsMoved();
}

void SpoilerTileState::setImage(const QVariantMap& image)
{
    if (image == _image)
        return;
    // Taken before the assignment because identityKey is computed from _image.
    const QString before = identityKey();
    _image = image;
    // A refreshed map of the same image keeps what the member revealed; another image starts over.
    if (identityKey() != before)
        inputsMoved();
    else
        emit changed();
}

void SpoilerTileState::inputsMoved()
{
    // The revision moves before the signals, so a reveal started by a handler already belongs to
    // the new inputs. Loading is reset here because the older runReveal finds its revision
    // outdated and leaves the flag alone.
    ++_inputsRevision;
    _revealedPath.clear();
    _loading = false;
    emit inputsChanged();
    emit changed();
}

QString SpoilerTileState::identityKey() const
{
    return spoilerTileKey(_memberId, _messageId, variantToJson(QVariant(_image)));
}

bool SpoilerTileState::masked() const
{
    return spoilerMasked(variantToJson(QVariant(_image)));
}

QString SpoilerTileState::address() const
{
    // While the mask shows, the address is empty, and source(), built on it, is empty too; a view
    // bound to either gets nothing to load before the reveal.
    if (showMask() || !_access.address)
        return {};
    // The path returned by the reveal takes precedence over the map's own "url", which serves
    // images that are not spoilers.
    const QString path = _revealedPath.isEmpty() ? _image.value(QStringLiteral("url")).toString() : _revealedPath;
    return path.isEmpty() ? QString() : _access.address(path);
}

QUrl SpoilerTileState::source() const
{
    const QString shown = address();
    return shown.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(shown);
}

void SpoilerTileState::reveal()
{
    // Stops a second request while one is under way, and any request for an image that is unmasked
    // or already revealed.
    if (_loading || !showMask() || !_access.revealMessageImage)
        return;
    startDetached(runReveal());
}

void SpoilerTileState::hide()
{
    // While a reveal waits for its answer the path is still empty, so hiding returns here and does
    // not cancel it.
    if (_revealedPath.isEmpty())
        return;
    // The mask depends on this path alone, so clearing it is enough; revealing again makes a new
    // request.
    _revealedPath.clear();
    emit changed();
}

QCoro::Task<void> SpoilerTileState::runReveal()
{
    // Everything needed after the wait is copied now, since the tile may be destroyed or given
    // other inputs meanwhile. If the image changes during the request, the revision goes from,
    // say, 3 to 4, valid() turns false and the old path is dropped.
    const MessageMediaAccess access = _access;
    const quint64 revision = _inputsRevision;
    const qint64 member = _memberId;
    const qint64 message = _messageId;
    const qint64 imageId = spoilerImageId(variantToJson(QVariant(_image)));
    const qint64 generation = access.sessionGeneration ? access.sessionGeneration() : 0;
    const void* client = access.client ? access.client() : nullptr;
    QPointer<SpoilerTileState> self(this);
    // Mounted, the same member, message, image and client, and the session has not moved.
    const std::function<bool()> valid = [self, revision, generation, client, access] {
        // The pointer is tested first, as the revision can only be read from a living tile. The
        // client and session are asked again through the copied access, not through the tile.
        return self && self->_inputsRevision == revision
            && (access.client ? access.client() : nullptr) == client
            && (access.sessionGeneration ? access.sessionGeneration() : 0) == generation;
    };
    // A QCoro task runs at once up to its first suspension, so this flag is set before reveal()
    // returns and stops a quick second tap.
    _loading = true;
    emit changed();
    try {
        // The same check goes along with the request, so the callee can also test whether the
        // answer is still wanted.
        QCoro::Task<QString> revealing = access.revealMessageImage(member, valid, message, imageId);
        const QString path = co_await revealing;
        if (valid()) {
            // An empty path leaves the mask in place, because showMask tests the path and not the
            // outcome of the request.
            self->_revealedPath = path;
            emit self->changed();
        }
    } catch (const QvApiException& failure) {
        if (valid())
            emit self->notice(failure.message());
    } catch (...) {
        // Failures other than an API exception carry no message for the member, so a general
        // translated text is shown.
        if (valid())
            emit self->notice(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cette image est indisponible."))));
    }
    // Checked again because a handler of the signals above may have destroyed the tile or changed
    // its inputs; an outdated run must not clear the loading flag of a newer one.
    if (valid()) {
        self->_loading = false;
        emit self->changed();
    }
}

// --- Link preview ---------------------------------------------------------------------------------------

LinkPreviewState::LinkPreviewState(QObject* parent) : LinkPreviewState(MessageMediaAccess::current(), parent) {}

LinkPreviewState::LinkPreviewState(MessageMediaAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

void LinkPreviewState::setAddress(const QString& address)
{
    if (address == _address)
        return;
    _address = address;
    // A blank address, or an access without linkPreview, does not use up the single request, so a
    // later address can still start it.
    const bool start = !_requested && !address.trimmed().isEmpty() && _access.linkPreview;
    if (start) {
        // Both flags are set before the signal, so a handler that sets another address cannot
        // start a second request and already sees the loading state.
        _requested = true;
        _loading = true;
    }
    emit changed();
    if (start)
        startDetached(load(address));
}

LinkPreviewTexts LinkPreviewState::texts() const
{
    // Built anew on each property read. Until the answer arrives _preview is empty, so the card
    // already shows the texts taken from the address.
    return linkPreviewTexts(_address, _preview, _access.serverBase ? _access.serverBase() : QUrl());
}

QUrl LinkPreviewState::imageSource() const
{
    const QString image = texts().imageAddress;
    return image.isEmpty() || !_access.imageSource ? QUrl() : _access.imageSource(image);
}

// The address is taken by value because the coroutine goes on after the caller's string may be
// gone.
QCoro::Task<void> LinkPreviewState::load(QString address)
{
    QPointer<LinkPreviewState> self(this);
    const MessageMediaAccess access = _access;
    std::optional<qv::Json> preview;
    try {
        QCoro::Task<qv::Json> asking = access.linkPreview(address);
        preview = co_await asking;
    } catch (...) {
        // A failed preview still shows the card with the address's own texts.
    }
    // The card may have been destroyed during the request, and no member can be touched before
    // this test.
    if (!self)
        co_return;
    // After a failure the optional is empty, and linkPreviewTexts then gives the same fallbacks as
    // before the request.
    self->_preview = preview;
    self->_loading = false;
    emit self->changed();
}

// --- Media viewer ---------------------------------------------------------------------------------------

MediaViewerState::MediaViewerState(QObject* parent) : MediaViewerState(MessageMediaAccess::current(), parent) {}

MediaViewerState::MediaViewerState(MessageMediaAccess access, QObject* parent)
    : QObject(parent), _access(std::move(access))
{
}

void MediaViewerState::setAddresses(const QStringList& addresses)
{
    if (addresses == _addresses)
        return;
    _addresses = addresses;
    // Keeps the index inside the new list: at index 4 of five images, a new list of two moves it
    // to 1. The inner max gives an empty list the range 0 to 0, as std::clamp requires an upper
    // bound no lower than the lower one.
    _index = std::clamp(_index, 0, std::max(int(_addresses.size()) - 1, 0));
    emit changed();
}

void MediaViewerState::setIndex(int index)
{
    // The range comes from the present list, so the addresses must be set before the index: an
    // index of 3 set on an empty list becomes 0 and is not remembered.
    const int clamped = std::clamp(index, 0, std::max(int(_addresses.size()) - 1, 0));
    if (clamped == _index)
        return;
    _index = clamped;
    emit changed();
}

void MediaViewerState::setPrivateConversation(bool value)
{
    if (value == _private)
        return;
    _private = value;
    emit changed();
}

QString MediaViewerState::counter() const
{
    return viewerCounter(_index, int(_addresses.size()));
}

bool MediaViewerState::hasPrevious() const
{
    return viewerHasPrevious(_index, int(_addresses.size()));
}

bool MediaViewerState::hasNext() const
{
    return viewerHasNext(_index, int(_addresses.size()));
}

QString MediaViewerState::fileName() const
{
    // The index is 0 even for an empty list, so the list must be tested before at().
    return _addresses.isEmpty() ? QString() : viewerFileName(_addresses.at(_index));
}

QUrl MediaViewerState::sourceAt(int index) const
{
    // Accepts any index, not just the current one, so a page outside the list gets an empty URL
    // instead of an invalid access.
    if (index < 0 || index >= _addresses.size() || !_access.imageSource)
        return {};
    return _access.imageSource(_addresses.at(index));
}

void MediaViewerState::download()
{
    // Asked at each attempt, so a change of the masking applies at once. It comes before the busy
    // test, so the member is told the reason even while another download runs.
    if (_private && _access.privateMasked && _access.privateMasked()) {
        emit notice(AppLanguage::current().text(
            QStringLiteral(QV_TR_KEY("Désactivez le masquage des discussions privées pour télécharger cette image."))));
        return;
    }
    if (_downloading || _addresses.isEmpty())
        return;
    _downloading = true;
    emit changed();
    // Address and name are fixed here, so moving to another image during the download does not
    // change what is saved. One flag covers the whole viewer, which allows one download at a time.
    startDetached(runDownload(_addresses.at(_index), fileName()));
}

QCoro::Task<void> MediaViewerState::runDownload(QString address, QString name)
{
    QPointer<MediaViewerState> self(this);
    auto notify = [self](const QString& text) {
        if (self)
            emit self->notice(text);
    };
    QCoro::Task<void> saving = downloadRemoteFile(_access, QPointer<QObject>(this), address, name, notify);
    co_await saving;
    // The viewer may have been closed during the wait, so the flag is reset only if it still
    // exists.
    if (self) {
        self->_downloading = false;
        emit self->changed();
    }
}

} // namespace qv::conversations::media
