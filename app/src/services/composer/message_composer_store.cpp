/*
 * Keeps one account's drafts and outbox in memory and in a JSON manifest, next to private copies
 * of the attached files. open builds the store, loads the manifest and, for a store with no
 * history, takes over texts from an older file. Changes wait their turn in serial, copy the
 * current tables, edit the copies and pass both to commit, which replaces the file before the
 * memory, so a failed write leaves the tables as they were. Media copies are written before the
 * commit that names them, and collectGarbage deletes those no longer named.
 */
#include "services/composer/message_composer_store.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include "core/atomic_file.h"
#include "core/owner_only_files.h"
#include "core/text_cut.h"
#include "services/desktop/bounded_clipboard_image.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <set>

using qv::Json;
namespace limits = composer_limits;

namespace {

// manifest.json is the live file, the backup repeats the last commit when it could be refreshed,
// and the two "next" names hold a full new text before it is renamed into place. loadNow tries the
// first three in this order.
const QString kManifest = QStringLiteral("manifest.json");
const QString kBackup = QStringLiteral("manifest.backup.json");
const QString kNext = QStringLiteral("manifest.next.json");
const QString kBackupNext = QStringLiteral("manifest.backup.next.json");
// A stem without its ending: commit adds ".json", or "-2.json", "-3.json" and so on when earlier
// damaged files already hold the names.
const QString kDamaged = QStringLiteral("manifest.damaged");

const QString kLimitReached =
    QStringLiteral(QV_TR_KEY("Limite de brouillons ou d’envois locaux atteinte. Supprimez un élément avant de continuer."));
const QString kInvalidDraft = QStringLiteral(QV_TR_KEY("Brouillon local invalide."));
const QString kInvalidFile = QStringLiteral(QV_TR_KEY("Fichier local invalide."));
const QString kTooManyOfKind = QStringLiteral(QV_TR_KEY("Maximum quatre images et cinq documents par message."));
const QString kSessionChanged = QStringLiteral(QV_TR_KEY("La session a changé. Les originaux sont conservés."));
const QString kMissingCopy = QStringLiteral(
    QV_TR_KEY("Une pièce jointe locale est manquante ou a changé. Retirez-la du brouillon avant de continuer."));
const QString kUnknownEntry = QStringLiteral(QV_TR_KEY("Envoi local introuvable."));

[[noreturn]] void fail(const QString& message)
{
    throw MessageStoreException(message);
}

qint64 capOf(ComposerMediaKind kind)
{
    return kind == ComposerMediaKind::image ? limits::imageBytes : limits::attachmentBytes;
}

// Has to hold before get<qint64>() is called on a value read from disk. 9223372036854775807
// passes; 9223372036854775808 is stored as unsigned and is refused, as it does not fit the signed
// type.
bool isInteger(const Json& value)
{
    return value.is_number_integer() &&
           !(value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()));
}

// A manifest's top level: an object of schema 1 with a "drafts" object and an "outbox" list.
std::optional<Json> manifestTopLevel(const QByteArray& bytes)
{
    std::optional<Json> json = qv::tryParseJson(bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto schema = json->find("schema");
    // A manifest of another schema is handled like an unreadable one: the caller gets nothing and
    // turns to its next candidate file.
    if (schema == json->end() || !schema->is_number_integer() || schema->get<qint64>() != 1)
        return std::nullopt;
    const auto drafts = json->find("drafts");
    const auto outbox = json->find("outbox");
    if (drafts == json->end() || !drafts->is_object() || outbox == json->end() || !outbox->is_array())
        return std::nullopt;
    return json;
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and says no when the target is gone. The second test makes a broken
    // link count as present, so its name is treated as taken.
    return info.exists() || info.isSymLink();
}

void removeIfPresent(const QString& path)
{
    // A file that is already absent is no failure; only a deletion that was tried and refused
    // throws.
    if (entryExists(path) && !QFile::remove(path))
        throw qv::FileError(path, QStringLiteral("cannot delete"));
}

void renameFile(const QString& from, const QString& to)
{
    // QFile::rename does not overwrite, so the target name must be free beforehand. That is why
    // commit deletes the old backup before each rename onto it.
    if (!QFile::rename(from, to))
        throw qv::FileError(from, QStringLiteral("cannot rename to ") + QFileInfo(to).fileName());
}

// Runs a change synchronously inside the turn the serial queue gave it.
template<class R, class Fn>
QCoro::Task<R> runNow(Fn fn)
{
    if constexpr (std::is_void_v<R>) {
        // The change runs from start to end without suspending, so no other coroutine on the same
        // thread can see it half done.
        fn();
        co_return;
    } else {
        co_return fn();
    }
}

void addMediaPaths(const ComposerDraft& draft, std::set<QString>& paths)
{
    for (const ComposerMedia& media : draft.media())
        paths.insert(media.path);
}

} // namespace

QString newClientMessageId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    unsigned char bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    // Bytes 6 and 8 carry the UUID version and variant, which isClientMessageId demands. A random
    // 0xAB in byte 6 becomes 0x0B | 0x40 = 0x4B, so its group starts with 4; 0xFF in byte 8
    // becomes 0x3F | 0x80 = 0xBF, so that group starts with b.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    // The 16 bytes give 32 hex digits, cut as 8-4-4-4-12. Byte 6 begins at digit 12, the start of
    // the third group, and byte 8 at digit 16, the start of the fourth.
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

// Reads one draft from a manifest, for loadNow and for collectGarbage. Faults in the structure or
// in a file's id, path, kind, size or spoiler throw, since the record could not be matched to its
// copy or rules. Lesser faults are mended: long texts are cut, a missing name gets a default and
// an unusable reply is dropped.
ComposerDraft decodeComposerDraft(const Json& value)
{
    if (!value.is_object())
        fail(kInvalidDraft);
    const auto text = value.find("text");
    const auto mediaList = value.find("media");
    if (text == value.end() || !text->is_string() || mediaList == value.end() || !mediaList->is_array())
        fail(kInvalidDraft);
    // Nine is the sum of the two limits per kind, four images and five attachments. This bounds
    // the work before decoding; five images and four attachments still pass here and are refused
    // after the loop.
    if (mediaList->size() > size_t(limits::mediaReadPerDraft))
        fail(QStringLiteral(QV_TR_KEY("Trop de pièces jointes locales.")));
    std::vector<ComposerMedia> media;
    int images = 0;
    int attachments = 0;
    for (const Json& item : *mediaList) {
        if (!item.is_object())
            fail(QStringLiteral(QV_TR_KEY("Pièce jointe locale invalide.")));
        // A missing key becomes null, which fails the type tests below, so absent and mistyped
        // fields take the same path.
        const Json id = item.value("id", Json());
        const Json path = item.value("path", Json());
        const Json size = item.value("size", Json());
        const Json kind = item.value("kind", Json());
        if (!id.is_string() || !isClientMessageId(qv::toQString(id)) || !path.is_string() ||
            !isValidComposerMediaPath(qv::toQString(path)) || !isInteger(size) || size.get<qint64>() <= 0 ||
            !(kind == "image" || kind == "attachment"))
            fail(QStringLiteral(QV_TR_KEY("Pièce jointe locale invalide.")));
        ComposerMedia record;
        record.id = qv::toQString(id);
        record.kind = kind == "image" ? ComposerMediaKind::image : ComposerMediaKind::attachment;
        record.path = qv::toQString(path);
        record.size = size.get<qint64>();
        if (const auto spoiler = item.find("spoiler"); spoiler != item.end()) {
            // A spoiler on an attachment is refused here, whereas withSpoiler quietly ignores it:
            // the records' own methods cannot produce that state, so finding it means the manifest
            // is wrong.
            if (!spoiler->is_boolean() || (spoiler->get<bool>() && record.kind != ComposerMediaKind::image))
                fail(QStringLiteral(QV_TR_KEY("Le masquage de la pièce jointe locale est invalide.")));
            record.spoiler = spoiler->get<bool>();
        }
        if (record.size > capOf(record.kind))
            fail(QStringLiteral(QV_TR_KEY("Pièce jointe locale trop volumineuse.")));
        const Json name = item.value("name", Json());
        const QString shownName =
            name.is_string() ? qv::toQString(name) : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Fichier")));
        record.name = qv::cutCodePoints(shownName, limits::mediaName);
        const Json uploaded = item.value("uploaded_path", Json());
        // An unusable or over-long uploaded path is left out instead of failing the draft; the
        // file then counts as not uploaded yet.
        if (uploaded.is_string()) {
            const QString uploadedText = qv::toQString(uploaded);
            if (qv::codePointCount(uploadedText) <= limits::uploadedPath)
                record.uploadedPath = uploadedText;
        }
        (record.kind == ComposerMediaKind::image ? images : attachments) += 1;
        media.push_back(std::move(record));
    }
    if (images > limits::imagesPerDraft || attachments > limits::attachmentsPerDraft)
        fail(kTooManyOfKind);
    return ComposerDraft(qv::cutCodePoints(qv::toQString(*text), limits::text), std::move(media),
                         ComposerReply::fromJson(value.value("reply", Json())));
}

// Construction reads and writes nothing. The tables are filled by load, which open awaits before
// it hands the store out.
MessageComposerStore::MessageComposerStore(QString accountFolder, qv::Clock& clock)
    : _folder(std::move(accountFolder)), _clock(clock)
{
}

QString MessageComposerStore::accountFolderFor(const QString& supportFolder, const QString& baseAddress,
                                               qint64 accountId)
{
    // The server is named by its address without query or fragment, written so that it ends with "?#".
    QUrl address(baseAddress);
    address.setQuery(QStringLiteral(""));
    address.setFragment(QStringLiteral(""));
    // The first 20 of the 64 hex digits name the server's folder, so account 7 on two servers gets
    // two separate folders. The digest depends on the exact text hashed: writing the address
    // differently would lead to another folder and leave the existing drafts behind.
    const QByteArray digest =
        QCryptographicHash::hash(address.toString().toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QDir(supportFolder).filePath(QStringLiteral("message-composer-v1/") + QString::fromLatin1(digest) +
                                        QStringLiteral("/account-") + QString::number(accountId));
}

// Queues a change and returns its result to the awaiting caller. The self pointer lives in the
// coroutine frame and keeps the store alive until the change has run, even if the caller lets go
// of it. shared_from_this requires a store owned by a shared_ptr, as open creates it. The job
// holds its own copy of the change, so a change must capture what it needs by value.
template<class Fn>
auto MessageComposerStore::serial(Fn change) -> QCoro::Task<std::invoke_result_t<Fn&>>
{
    using R = std::invoke_result_t<Fn&>;
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto job = [change] { return runNow<R>(change); };
    if constexpr (std::is_void_v<R>) {
        co_await self->_serialQueue.run(job);
    } else {
        co_return co_await self->_serialQueue.run(job);
    }
}

QString MessageComposerStore::filePath(const QString& name) const
{
    return QDir(_folder).filePath(name);
}

QString MessageComposerStore::mediaFolder() const
{
    return filePath(QStringLiteral("media"));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

ComposerDraft MessageComposerStore::draftFor(const QvRoom& room) const
{
    // An unknown room gives an empty draft, so the changes below can build on the result with
    // copyWith without testing for it.
    const ComposerDraft* draft = _drafts.find(composerRoomKey(room));
    return draft ? *draft : ComposerDraft();
}

std::vector<OutboxMessage> MessageComposerStore::outbox() const
{
    std::vector<OutboxMessage> list;
    for (const auto& entry : _outbox)
        list.push_back(entry.second);
    return list;
}

std::optional<OutboxMessage> MessageComposerStore::message(const QString& clientMessageId) const
{
    const OutboxMessage* entry = _outbox.find(clientMessageId);
    return entry ? std::optional<OutboxMessage>(*entry) : std::nullopt;
}

QString MessageComposerStore::mediaFile(const ComposerMedia& media) const
{
    // QDir::filePath returns an absolute name unchanged and does not resolve "..", so the path
    // must have the media form before it is joined to the account folder.
    if (!isValidComposerMediaPath(media.path))
        fail(kInvalidFile);
    return QDir(_folder).filePath(media.path);
}

// ---------------------------------------------------------------------------------------------------------
// Load and commit

QCoro::Task<std::shared_ptr<MessageComposerStore>> MessageComposerStore::open(QString supportFolder,
                                                                               QString baseAddress,
                                                                               qint64 accountId, qv::Clock* clock)
{
    if (accountId < 1)
        fail(QStringLiteral(QV_TR_KEY("Compte local invalide.")));
    auto store = std::make_shared<MessageComposerStore>(accountFolderFor(supportFolder, baseAddress, accountId),
                                                        clock ? *clock : qv::Clock::system());
    // A failure here passes through to the caller, who then gets no store. A damaged manifest is
    // therefore never mistaken for an empty account and overwritten.
    co_await store->load();
    // Revision 0 with empty tables means no commit is on record. The first commit writes revision
    // 1, so the old file is not imported again, not even after the member has deleted the last
    // draft.
    if (store->_drafts.empty() && store->_outbox.empty() && store->_revision == 0) {
        const QString legacyPath =
            QDir(supportFolder).filePath(QStringLiteral("message-drafts-") + QString::number(accountId) +
                                         QStringLiteral(".json"));
        if (const std::optional<QByteArray> legacy = qv::readFileCapped(legacyPath, limits::legacyBytes)) {
            const QByteArray bytes = *legacy;
            auto migrate = [store, bytes] { store->migrateLegacy(bytes); };
            try {
                co_await store->serial(migrate);
            } catch (...) {
                // The old file stays where it is; the member keeps typing into an empty composer.
            }
        }
    }
    co_return store;
}

// Takes over an object that maps room keys to plain texts, which is why the new drafts have no
// media and no reply. Entries with a bad key or a value that is not text are skipped. The empty
// outbox passed to commit is right only because open calls this on a store without queued
// messages.
void MessageComposerStore::migrateLegacy(const QByteArray& legacy)
{
    const std::optional<Json> json = qv::tryParseJson(legacy);
    if (!json || !json->is_object())
        return;
    ComposerDrafts drafts;
    int taken = 0;
    for (const auto& [key, value] : json->items()) {
        // Counts the entries looked at, skipped ones included, so the loop ends before the 101st
        // and commit's limit on drafts cannot be exceeded.
        if (taken++ >= limits::drafts)
            break;
        const QString roomKey = QString::fromStdString(key);
        if (!isValidComposerRoomKey(roomKey) || !value.is_string())
            continue;
        drafts.set(roomKey, ComposerDraft(qv::cutCodePoints(qv::toQString(value), limits::text), {}, std::nullopt));
    }
    commit(std::move(drafts), ComposerOutbox());
}

QCoro::Task<void> MessageComposerStore::load()
{
    // Loading takes a turn in the queue like a change, so a second load waits for the first and
    // then finds _loaded set.
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self] { self->loadNow(); };
    co_await serial(change);
}

void MessageComposerStore::loadNow()
{
    // Set only once a load has succeeded, so after a failure another call starts again from the
    // files.
    if (_loaded)
        return;
    // Drafts and queued messages are the member's own: owner-only folders and files, as the session cookies.
    for (const QString& folder : {_folder, mediaFolder()}) {
        // The account folder comes first because the media folder lies inside it. The system error
        // is turned into the FileError that the other file steps here throw.
        try {
            qv::makeOwnerOnlyFolder(folder.toStdU16String());
        } catch (const std::system_error&) {
            throw qv::FileError(folder, QStringLiteral("cannot create the folder"));
        }
    }
    // Files an earlier version wrote open to everyone become owner-only too.
    for (const QString& folder : {_folder, mediaFolder()}) {
        // Links are left out, because changing permissions through a link would act on the file it
        // points to.
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            try {
                qv::restrictFileToOwner(entry.filePath().toStdU16String());
            } catch (const std::system_error&) {
                // Inside an owner-only folder already.
            }
        }
    }

    std::optional<Json> manifest;
    bool damaged = false;
    // The first readable candidate wins. The backup covers an interruption after commit has moved
    // the manifest away; the "next" file is the sole copy when the very first commit stopped
    // before its last rename.
    for (const QString& name : {kManifest, kBackup, kNext}) {
        const QString path = filePath(name);
        if (!entryExists(path))
            continue;
        const std::optional<QByteArray> bytes = qv::readFileCapped(path, limits::manifestBytes);
        std::optional<Json> accepted = bytes ? manifestTopLevel(*bytes) : std::nullopt;
        if (!accepted) {
            // Remembered rather than thrown, because a later candidate may still be good. It
            // matters only when none is accepted.
            damaged = true;
            continue;
        }
        manifest = std::move(accepted);
        // Remembered only when manifest.json itself was read. After a load from the backup this
        // stays unset, so the next commit puts an unreadable manifest.json aside instead of making
        // it the new backup.
        if (name == kManifest)
            _ownManifest = *bytes;
        break;
    }
    // No file at all means a new account and an empty store. Files that exist but cannot be read
    // stop the load before anything is written, so they stay in place for the member.
    if (!manifest) {
        if (damaged)
            fail(QStringLiteral(QV_TR_KEY("Les brouillons locaux sont endommagés. Aucun fichier n’a été supprimé.")));
        _loaded = true;
        collectGarbage();
        return;
    }

    const Json& revision = (*manifest)["revision"];
    // A missing or mistyped revision counts as 0, so it does not prevent the drafts from loading.
    const qint64 readRevision = isInteger(revision) ? revision.get<qint64>() : 0;
    const Json& draftsJson = (*manifest)["drafts"];
    const Json& outboxJson = (*manifest)["outbox"];
    if (draftsJson.size() > size_t(limits::drafts) || outboxJson.size() > size_t(limits::outbox))
        fail(QStringLiteral(QV_TR_KEY("Stockage local hors limites.")));

    // Everything is decoded into local tables first. One invalid entry fails the whole load and
    // leaves the members and the files as they were, rather than keeping a part and letting the
    // next commit erase the rest.
    ComposerDrafts drafts;
    for (const auto& [key, value] : draftsJson.items()) {
        const QString roomKey = QString::fromStdString(key);
        if (!isValidComposerRoomKey(roomKey))
            fail(kInvalidDraft);
        drafts.set(roomKey, decodeComposerDraft(value));
    }
    ComposerOutbox outbox;
    bool hadSending = false;
    for (const Json& item : outboxJson) {
        // An item that is not an object yields nulls, which the check below refuses along with
        // other bad fields.
        const Json id = item.is_object() ? item.value("client_message_id", Json()) : Json();
        const Json roomId = item.is_object() ? item.value("room_id", Json()) : Json();
        const Json roomType = item.is_object() ? item.value("room_type", Json()) : Json();
        // Building the room key checks type and id together: the type must be public or private
        // and the id at least 1, so private with id 0 gives private:0 and is refused. isInteger is
        // tested before the conversion it protects.
        if (!id.is_string() || !isClientMessageId(qv::toQString(id)) || !isInteger(roomId) || !roomType.is_string() ||
            !isValidComposerRoomKey(composerRoomKey(qv::toQString(roomType), roomId.get<qint64>())))
            fail(QStringLiteral(QV_TR_KEY("Envoi local invalide.")));
        OutboxMessage entry;
        entry.clientMessageId = qv::toQString(id);
        // The id is the table's key, so without this check the second of two equal ids would
        // silently replace the first message.
        if (outbox.find(entry.clientMessageId))
            fail(QStringLiteral(QV_TR_KEY("Identifiant d’envoi local dupliqué.")));
        entry.roomType = qv::toQString(roomType);
        entry.roomId = roomId.get<qint64>();
        const Json roomName = item.value("room_name", Json());
        const QString shownRoom = roomName.is_string()
                                      ? qv::toQString(roomName)
                                      : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Discussion")));
        entry.roomName = qv::cutCodePoints(shownRoom, limits::roomName);
        entry.draft = decodeComposerDraft(item.value("draft", Json()));
        const Json createdAt = item.value("created_at", Json());
        QDateTime created;
        if (createdAt.is_string())
            created = QDateTime::fromString(qv::toQString(createdAt), Qt::ISODateWithMs);
        // An unreadable time is no reason to lose the message; the moment of loading stands in for
        // it.
        entry.createdAt = created.isValid() ? created : _clock.nowUtc().toLocalTime();
        // A message found on disk is never in flight.
        entry.status = OutboxStatus::failed;
        const bool wasSending = item.value("status", Json()) == "sending";
        hadSending = hadSending || wasSending;
        const Json error = item.value("error", Json());
        // An interrupted send gets its own explanation whatever error was stored. Other messages
        // keep their error, cut to 400 code points, or receive a default text.
        entry.error = wasSending ? QStringLiteral(QV_TR_KEY("Envoi interrompu. Réessayez lorsque vous êtes prêt."))
                                 : qv::cutCodePoints(error.is_string() ? qv::toQString(error)
                                                                       : QStringLiteral(QV_TR_KEY("Envoi non terminé.")),
                                                     limits::error);
        const QString key = entry.clientMessageId;
        outbox.set(key, std::move(entry));
    }

    _revision = readRevision;
    // Copied, not moved, because the commit below consumes the local tables. Memory is therefore
    // complete even when that commit fails. The revision is set before it as well, since commit
    // writes _revision + 1.
    _drafts = drafts;
    _outbox = outbox;
    _loaded = true;
    // Writes the failed status and its explanation to disk at once. Without a message found as
    // "sending" nothing has changed that needs saving.
    if (hadSending) {
        try {
            commit(std::move(drafts), std::move(outbox));
        } catch (...) {
            // The file still says "sending"; the next load reads it the same way.
        }
    }
    collectGarbage();
}

// Replaces both tables, on disk first and then in memory. It expects complete tables, not
// differences, and must run inside a turn of the serial queue, because it relies on _revision and
// _ownManifest staying still. If it throws, _drafts and _outbox are unchanged.
void MessageComposerStore::commit(ComposerDrafts drafts, ComposerOutbox outbox)
{
    // Callers can clear a draft by storing an empty one. Dropping these before the size test keeps
    // them from counting against the limit of 100.
    drafts.removeIf([](const ComposerDraft& draft) { return draft.isEmpty(); });
    if (drafts.size() > limits::drafts || outbox.size() > limits::outbox)
        fail(kLimitReached);

    Json manifest = Json::object();
    manifest["schema"] = 1;
    manifest["revision"] = _revision + 1;
    Json draftsJson = Json::object();
    for (const auto& [key, draft] : drafts)
        draftsJson[qv::toStd(key)] = draft.toJson();
    manifest["drafts"] = std::move(draftsJson);
    Json outboxJson = Json::array();
    for (const auto& entry : outbox)
        outboxJson.push_back(entry.second.toJson());
    manifest["outbox"] = std::move(outboxJson);
    const QByteArray text = qv::dumpJson(manifest);

    const QString current = filePath(kManifest);
    const QString backup = filePath(kBackup);
    const QString next = filePath(kNext);
    try {
        // The whole new text is on disk under its own name before the current manifest is moved,
        // so an interruption between the renames leaves a readable file to load.
        qv::writeFileAtomically(next, text, QStringLiteral(".part"), qv::FileAccess::OwnerOnly);
        if (entryExists(current)) {
            const std::optional<QByteArray> found = qv::readFileCapped(current, limits::manifestBytes);
            // The current file becomes the backup only if it is byte for byte what this store last
            // read or wrote. The old backup must be deleted first, or the rename would fail.
            if (found && _ownManifest && *found == *_ownManifest) {
                removeIfPresent(backup);
                renameFile(current, backup);
            } else {
                // Not the manifest this store knows: the backup may be the only good copy, so it stays,
                // and the unknown file is kept aside rather than deleted.
                QString aside = filePath(kDamaged + QStringLiteral(".json"));
                // Looks for a free name: manifest.damaged.json first, then
                // manifest.damaged-2.json, manifest.damaged-3.json and onward, so files put aside
                // earlier are kept.
                for (int n = 2; entryExists(aside); ++n)
                    aside = filePath(kDamaged + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json"));
                renameFile(current, aside);
            }
        }
        // By now manifest.json has been moved away or never existed, which leaves the name free
        // for this rename.
        renameFile(next, current);
    } catch (...) {
        // If the manifest is gone from its place, the backup is put back there. The results of
        // these two steps are ignored so that the caller receives the failure that started the
        // rollback.
        if (!entryExists(current) && entryExists(backup))
            QFile::rename(backup, current);
        if (entryExists(next))
            QFile::remove(next);
        throw;
    }

    // From here the change counts as done: the new manifest is in place, and the backup step below
    // swallows its own failures. Throwing now would report a saved change as lost.
    _drafts = std::move(drafts);
    _outbox = std::move(outbox);
    ++_revision;
    _ownManifest = text;

    try {
        const QString backupNext = filePath(kBackupNext);
        // Until now the backup holds the previous state. It is brought level with the new manifest
        // through a staging file, so the old backup is deleted only once its replacement is fully
        // written.
        qv::writeFileAtomically(backupNext, text, QStringLiteral(".part"), qv::FileAccess::OwnerOnly);
        removeIfPresent(backup);
        renameFile(backupNext, backup);
    } catch (...) {
        // The commit has succeeded; the backup is refreshed at the next one.
    }
}

// ---------------------------------------------------------------------------------------------------------
// Media bookkeeping

qint64 MessageComposerStore::bytesUsed() const
{
    qint64 total = 0;
    // Measures the files really present, including copies that no draft names any more, which is
    // why addMediaNow sweeps before copyFiles calls this. The manifests do not count.
    const QFileInfoList entries =
        QDir(mediaFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        total += entry.size();
    return total;
}

// Deletes media copies that nothing names. It reads the member tables, so after a removal it must
// run after commit; before it, the old tables would still protect the files. Clean-up is best
// effort and never throws, so it cannot turn a finished change into a failure.
void MessageComposerStore::collectGarbage() noexcept
{
    try {
        std::set<QString> keep;
        // Retained paths stay even when their message has left the outbox, until release lowers
        // the count.
        for (const auto& [path, count] : _retained)
            keep.insert(path);
        for (const auto& entry : _drafts)
            addMediaPaths(entry.second, keep);
        for (const auto& entry : _outbox)
            addMediaPaths(entry.second.draft, keep);
        // A backup may become the manifest after a crash: its copies stay.
        for (const QString& name : {kBackup, kBackupNext}) {
            const std::optional<QByteArray> bytes = qv::readFileCapped(filePath(name), limits::manifestBytes);
            const std::optional<Json> manifest = bytes ? manifestTopLevel(*bytes) : std::nullopt;
            if (!manifest)
                continue;
            try {
                // Paths are gathered apart and merged only after the whole backup has decoded. A
                // backup with an invalid draft adds nothing, and loadNow would refuse it for the
                // same reason.
                std::set<QString> found;
                for (const auto& [key, value] : (*manifest)["drafts"].items())
                    addMediaPaths(decodeComposerDraft(value), found);
                for (const Json& item : (*manifest)["outbox"])
                    if (item.is_object())
                        addMediaPaths(decodeComposerDraft(item.value("draft", Json())), found);
                keep.insert(found.begin(), found.end());
            } catch (...) {
            }
        }
        const QFileInfoList entries =
            QDir(mediaFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            // Rebuilt in the form the records use, "media/" and the file name, so that it can be
            // compared with the paths in keep.
            const QString path = QStringLiteral("media/") + entry.fileName();
            // Only names this store makes are ever deleted.
            if (isValidComposerMediaPath(path) && !keep.count(path))
                QFile::remove(entry.filePath());
        }
    } catch (...) {
    }
}

// Protects a message's files from collectGarbage. The count is kept per path because the same
// entry can be retained more than once; each call needs a release with the same media. Unlike
// release, it acts at once and does not queue.
void MessageComposerStore::retain(const OutboxMessage& entry)
{
    for (const ComposerMedia& media : entry.draft.media())
        ++_retained[media.path];
}

QCoro::Task<void> MessageComposerStore::release(OutboxMessage entry)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    // Lowering the counts and sweeping take a turn in the queue, so the sweep cannot run while
    // addMediaNow has written copies that no committed draft names yet.
    auto change = [self, entry] {
        for (const ComposerMedia& media : entry.draft.media()) {
            const auto it = self->_retained.find(media.path);
            // A count of 2 becomes 1 and still protects the file; a count of 1 is erased, so the
            // path is left to the tables and the backup. A path that was never retained is
            // ignored.
            if (it != self->_retained.end() && it->second > 1)
                --it->second;
            else if (it != self->_retained.end())
                self->_retained.erase(it);
        }
        self->collectGarbage();
    };
    co_await serial(change);
}

void MessageComposerStore::validateMediaNow(const std::vector<ComposerMedia>& media) const
{
    for (const ComposerMedia& item : media) {
        const QFileInfo info(mediaFile(item));
        // Presence, plain file type and recorded size are compared; the content is not read. A
        // link is refused even when its target has the right size.
        if (!info.exists() || info.isSymLink() || !info.isFile() || info.size() != item.size)
            fail(kMissingCopy);
    }
}

QCoro::Task<void> MessageComposerStore::validateMedia(std::vector<ComposerMedia> media) const
{
    // Checks at once instead of waiting in the queue, as it changes nothing. A failure reaches the
    // caller when the task is awaited.
    validateMediaNow(media);
    co_return;
}

// ---------------------------------------------------------------------------------------------------------
// Changes

QCoro::Task<void> MessageComposerStore::setText(QvRoom room, QString text, bool replaceReply,
                                                std::optional<ComposerReply> reply)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, room, text, replaceReply, reply] {
        // The pattern of the changes below: copy the table, edit the copy, commit it. _drafts
        // itself is not touched, so a failed commit needs no undoing in memory.
        ComposerDrafts drafts = self->_drafts;
        // The draft is read inside the turn, so media added by a change queued earlier is kept.
        // Text beyond 2000 code points is cut, not refused, and a result without text, media or
        // reply is dropped by commit.
        drafts.set(composerRoomKey(room),
                   self->draftFor(room).copyWith(
                       {.text = qv::cutCodePoints(text, limits::text), .reply = reply, .replaceReply = replaceReply}));
        self->commit(std::move(drafts), self->_outbox);
    };
    co_await serial(change);
}

QCoro::Task<std::vector<ComposerMedia>> MessageComposerStore::addMedia(QvRoom room, QStringList files,
                                                                       ComposerMediaKind kind,
                                                                       std::optional<QString> appendText,
                                                                       std::function<bool()> sessionIsCurrent)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, room, files, kind, appendText, sessionIsCurrent] {
        return self->addMediaNow(room, files, kind, appendText, sessionIsCurrent);
    };
    co_return co_await serial(change);
}

// Adds files, and a shared text if given, to a room's draft as one step. Limits are checked first,
// then the files are copied, then the draft naming them is committed. If one file fails, none is
// added and the draft stays as it was.
std::vector<ComposerMedia> MessageComposerStore::addMediaNow(const QvRoom& room, const QStringList& files,
                                                             ComposerMediaKind kind,
                                                             const std::optional<QString>& appendText,
                                                             const std::function<bool()>& sessionIsCurrent)
{
    // The session may have changed while this call waited in the queue. It is asked again around
    // each copy and before the commit, because copying takes time.
    if (!sessionIsCurrent())
        fail(kSessionChanged);
    const ComposerDraft draft = draftFor(room);
    QString text = draft.text();
    // The separating line break counts towards the limit: a draft of 1990 code points with 10
    // added makes 2001 and is refused below. Refusing keeps the draft whole, where cutting would
    // lose part of the shared text.
    if (appendText && !appendText->isEmpty())
        text = text.isEmpty() ? *appendText : text + QLatin1Char('\n') + *appendText;
    if (qv::codePointCount(text) > limits::text)
        fail(QStringLiteral(QV_TR_KEY("Le partage dépasserait 2 000 caractères. Le brouillon existant est conservé.")));
    const auto sameKind = std::count_if(draft.media().begin(), draft.media().end(),
                                        [kind](const ComposerMedia& media) { return media.kind == kind; });
    const int cap = kind == ComposerMediaKind::image ? limits::imagesPerDraft : limits::attachmentsPerDraft;
    // Files are counted per kind and per call: three images in the draft plus two new ones make
    // five, above the limit of four, and neither is added.
    if (sameKind + files.size() > cap)
        fail(kTooManyOfKind);

    // Removes copies that nothing names before copyFiles adds up the space used, so leftovers do
    // not make the account look full.
    collectGarbage();
    try {
        std::vector<ComposerMedia> added = copyFiles(files, kind, sessionIsCurrent);
        if (!sessionIsCurrent())
            fail(kSessionChanged);
        std::vector<ComposerMedia> media = draft.media();
        media.insert(media.end(), added.begin(), added.end());
        ComposerDrafts drafts = _drafts;
        drafts.set(composerRoomKey(room), draft.copyWith({.text = text, .media = media}));
        commit(std::move(drafts), _outbox);
        return added;
    } catch (...) {
        // The copies this call wrote belong to nothing: the clean-up takes them away.
        collectGarbage();
        throw;
    }
}

// Copies the files into the media folder and describes them, without touching the draft. If a
// later file fails, earlier copies remain on disk, so the caller must either commit the result or
// run collectGarbage, as addMediaNow does.
std::vector<ComposerMedia> MessageComposerStore::copyFiles(const QStringList& files, ComposerMediaKind kind,
                                                           const std::function<bool()>& sessionIsCurrent)
{
    const qint64 cap = capOf(kind);
    qint64 used = bytesUsed();
    std::vector<ComposerMedia> added;
    for (const QString& file : files) {
        if (!sessionIsCurrent())
            fail(kSessionChanged);
        const QFileInfo info(file);
        // Judged from the file's details before opening, so an oversized file is refused without
        // reading it. The size is tested again on the open file and on the bytes read, because the
        // file may change in between.
        if (!info.isFile() || info.size() < 1 || info.size() > cap)
            fail(QStringLiteral(QV_TR_KEY("Fichier vide ou trop volumineux : image 8 Mo, document 15 Mo maximum.")));
        if (info.size() + used > limits::accountBytes)
            fail(QStringLiteral(QV_TR_KEY("Stockage local plein (256 Mo par compte). Supprimez un brouillon ou un envoi en échec.")));
        QByteArray bytes;
        {
            QFile source(file);
            if (!source.open(QIODevice::ReadOnly))
                throw qv::FileError(file, source.errorString());
            if (source.size() > cap)
                fail(QStringLiteral(QV_TR_KEY("Fichier trop volumineux.")));
            // One byte beyond the limit is enough to tell that the file is too large: for an image
            // at most 8388609 bytes are read, however much the file has grown.
            bytes = source.read(cap + 1);
        }
        if (bytes.size() < 1 || bytes.size() > cap)
            fail(QStringLiteral(QV_TR_KEY("Fichier vide ou trop volumineux.")));
        const QString name = info.fileName();
        std::optional<QString> extension;
        if (kind == ComposerMediaKind::image) {
            // An image's extension is worked out from its bytes, so its file name does not matter.
            // A document is judged by its name: Report.PDF gives pdf, and README, having no point,
            // gives readme, which the list refuses.
            extension = boundedClipboardImageExtension(bytes);
        } else {
            const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
            extension = (point < 0 ? name : name.mid(point + 1)).toLower();
        }
        // Repeats the space test with the number of bytes actually read, which may differ from the
        // size reported earlier.
        if (bytes.size() + used > limits::accountBytes)
            fail(QStringLiteral(QV_TR_KEY("Stockage local plein. Supprimez un brouillon ou un envoi en échec.")));
        if (!extension || (kind == ComposerMediaKind::attachment && !isComposerAttachmentExtension(*extension)))
            fail(QStringLiteral(QV_TR_KEY("Format de fichier non pris en charge.")));
        const QString id = _newId();
        if (!isClientMessageId(id))
            fail(QStringLiteral(QV_TR_KEY("Identifiant local invalide.")));
        ComposerMedia media;
        media.id = id;
        media.kind = kind;
        // Without its dashes the id leaves 8 + 4 + 4 + 4 + 12 = 32 hex digits, the name form that
        // isValidComposerMediaPath expects. The original file name never becomes part of the path.
        media.path = QStringLiteral("media/") + QString(id).remove(QLatin1Char('-')) + QLatin1Char('.') + *extension;
        // Control characters such as tabs and line breaks become spaces, so the displayed name
        // stays on one line. It is cleaned before it is cut to 120 code points.
        QString shown = name;
        for (QChar& c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char(' ');
        media.name = qv::cutCodePoints(shown, limits::mediaName);
        media.size = bytes.size();
        // Also catches an image extension that the store does not keep, since only documents were
        // compared with a list above.
        if (!isValidComposerMediaPath(media.path))
            fail(kInvalidFile);
        if (!sessionIsCurrent())
            fail(kSessionChanged);
        const QString copy = mediaFile(media);
        // An existing copy may belong to another draft, so it is never overwritten; the call fails
        // instead.
        if (entryExists(copy))
            fail(QStringLiteral(QV_TR_KEY("Collision de fichier local. Réessayez.")));
        qv::writeFileAtomically(copy, bytes, QStringLiteral(".part"), qv::FileAccess::OwnerOnly);
        // Later files in the same call must fit beside the earlier ones. With 250000000 bytes
        // used, a first file of 10000000 fits under 268435456, but a second would make 270000000
        // and fails the call.
        used += bytes.size();
        added.push_back(std::move(media));
    }
    return added;
}

QCoro::Task<void> MessageComposerStore::removeMedia(QvRoom room, QString mediaId)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, room, mediaId] {
        const ComposerDraft draft = self->draftFor(room);
        std::vector<ComposerMedia> media = draft.media();
        // An id that is no longer in the draft removes nothing and is not an error, so removing
        // twice is harmless.
        std::erase_if(media, [&mediaId](const ComposerMedia& item) { return item.id == mediaId; });
        ComposerDrafts drafts = self->_drafts;
        drafts.set(composerRoomKey(room), draft.copyWith({.media = media}));
        self->commit(std::move(drafts), self->_outbox);
        // Must follow the commit, which drops the file from the tables and normally from the
        // backup too. If the backup could not be refreshed it still names the file, which then
        // stays until a later sweep.
        self->collectGarbage();
    };
    co_await serial(change);
}

QCoro::Task<void> MessageComposerStore::setMediaSpoiler(QvRoom room, QString mediaId, bool spoiler)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, room, mediaId, spoiler] {
        const ComposerDraft draft = self->draftFor(room);
        std::vector<ComposerMedia> media = draft.media();
        const auto image = std::find_if(media.begin(), media.end(), [&mediaId](const ComposerMedia& item) {
            return item.id == mediaId && item.kind == ComposerMediaKind::image;
        });
        // Unlike removal, a missing image is reported, because the member's choice could not be
        // applied. The id of an attachment ends here too.
        if (image == media.end())
            fail(QStringLiteral(QV_TR_KEY("Cette image ne fait plus partie du brouillon.")));
        *image = image->withSpoiler(spoiler);
        ComposerDrafts drafts = self->_drafts;
        drafts.set(composerRoomKey(room), draft.copyWith({.media = media}));
        self->commit(std::move(drafts), self->_outbox);
    };
    co_await serial(change);
}

// Turns a room's draft into a queued message. The draft's removal and the new entry go into one
// commit, so the saved manifest shows the message in one place or the other. If a check or the
// commit fails, the draft is left as it was.
QCoro::Task<OutboxMessage> MessageComposerStore::enqueue(QvRoom room, std::optional<ComposerReply> reply, QString text)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, room, reply, text] {
        const ComposerDraft stored = self->draftFor(room);
        // With replaceReply set, a missing reply means the message answers nothing, even if the
        // stored draft had one.
        const ComposerDraft message = stored.copyWith({.text = text, .reply = reply, .replaceReply = true});
        if (message.text().trimmed().isEmpty() && message.media().empty())
            fail(QStringLiteral(QV_TR_KEY("Le message est vide.")));
        // Done before the entry exists, so a missing or changed copy is reported while the media
        // still belong to the draft the member can edit.
        self->validateMediaNow(message.media());
        const QString id = self->_newId();
        // The id becomes the key in the outbox, so one already in use would replace a waiting
        // message.
        if (!isClientMessageId(id) || self->_outbox.find(id))
            fail(QStringLiteral(QV_TR_KEY("Identifiant d’envoi local invalide.")));
        OutboxMessage entry;
        entry.clientMessageId = id;
        entry.roomType = room.type();
        entry.roomId = room.id();
        entry.roomName = room.name();
        entry.draft = message;
        entry.status = OutboxStatus::sending;
        entry.createdAt = self->_clock.nowUtc().toLocalTime();
        ComposerDrafts drafts = self->_drafts;
        // If the draft holds "Bonjour" and two images and "OK" is sent, the entry takes "OK" with
        // the images and "Bonjour" remains, along with any stored reply. The empty list is passed
        // explicitly, because leaving media unset would keep the images in both places.
        const QString key = composerRoomKey(room);
        // The media now belong to the entry; a different text stays the room's draft.
        if (stored.text() == text)
            drafts.remove(key);
        else
            drafts.set(key, stored.copyWith({.media = std::vector<ComposerMedia>()}));
        ComposerOutbox outbox = self->_outbox;
        outbox.set(id, entry);
        self->commit(std::move(drafts), std::move(outbox));
        return entry;
    };
    co_return co_await serial(change);
}

QCoro::Task<void> MessageComposerStore::setStatus(QString clientMessageId, OutboxStatus status,
                                                  std::optional<QString> error)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, clientMessageId, status, error] {
        const OutboxMessage* entry = self->_outbox.find(clientMessageId);
        if (!entry)
            fail(kUnknownEntry);
        ComposerOutbox outbox = self->_outbox;
        // Passing no error clears the previous one, so a retry does not keep showing the old
        // failure. The draft is left out of the call and therefore stays as it is.
        outbox.set(clientMessageId,
                   entry->copyWith(error ? std::optional<QString>(qv::cutCodePoints(*error, limits::error))
                                         : std::nullopt,
                                   status));
        self->commit(self->_drafts, std::move(outbox));
    };
    co_await serial(change);
}

// Records what the server answered for one uploaded file while the message is still queued. As
// this goes to disk at once, a later attempt can use the stored answer even after a restart.
QCoro::Task<void> MessageComposerStore::checkpointUpload(QString clientMessageId, QString mediaId,
                                                         QString uploadedPath)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, clientMessageId, mediaId, uploadedPath] {
        const OutboxMessage* entry = self->_outbox.find(clientMessageId);
        if (!entry)
            fail(kUnknownEntry);
        const qsizetype length = qv::codePointCount(uploadedPath);
        // The upper bound of 2048 code points matches the one in decodeComposerDraft, which would
        // drop a longer path at the next load.
        if (length < 1 || length > limits::uploadedPath)
            fail(QStringLiteral(QV_TR_KEY("Réponse de téléversement invalide.")));
        std::vector<ComposerMedia> media = entry->draft.media();
        // An id that matches no file leaves the list unchanged, and the commit still runs.
        for (ComposerMedia& item : media)
            if (item.id == mediaId)
                item = item.withUploadedPath(uploadedPath);
        ComposerOutbox outbox = self->_outbox;
        // copyWith replaces error and status with whatever it is given, so the current ones are
        // passed back to keep them.
        outbox.set(clientMessageId, entry->copyWith(entry->error, entry->status, entry->draft.copyWith({.media = media})));
        self->commit(self->_drafts, std::move(outbox));
    };
    co_await serial(change);
}

QCoro::Task<void> MessageComposerStore::removeOutbox(QString clientMessageId)
{
    const std::shared_ptr<MessageComposerStore> self = shared_from_this();
    auto change = [self, clientMessageId] {
        ComposerOutbox outbox = self->_outbox;
        // An id not in the outbox is not treated as an error here, unlike in setStatus and
        // checkpointUpload.
        outbox.remove(clientMessageId);
        self->commit(self->_drafts, std::move(outbox));
        // Frees the message's files once the commit no longer names them. Files still retained for
        // a send are spared, and the sweep in release takes them later.
        self->collectGarbage();
    };
    co_await serial(change);
}
