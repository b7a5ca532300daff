/*
 * Drives the composer of the open conversation: its text, draft files, voice notes and failed
 * sends. Calls from the view start coroutines that check the current state, note the room, member
 * or room revision, await the controller or the platform, and compare what they noted before they
 * touch the view again. The flags for sending, adding files, pasting and recording hold back
 * operations that would collide. Text and reply live in the conversation view model, drafts and
 * the outbox in the controller's composer; `changed` tells the view to read them again.
 */
#include "ui/conversations/composer/composer_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/desktop/windows_file_drop_service.h"
#include "services/native_channels/native_channel_error.h"
#include "state/app_controller.h"
#include "state/message_composer_controller.h"
#include "ui/conversations/composer/composer_rules.h"
#include "ui/conversations/conversation_view_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace qv::conversations {

namespace {

ComposerPlatform& defaultComposerPlatform()
{
    static ComposerPlatform platform;
    return platform;
}

const QString kComposerStoreFailure =
    QStringLiteral(QV_TR_KEY("Impossible de sauvegarder cet envoi. Votre brouillon est conservé."));
const QString kComposerDraftUpdateFailure = QStringLiteral(QV_TR_KEY("Impossible de mettre à jour le brouillon local."));
const QString kComposerCopyFailure =
    QStringLiteral(QV_TR_KEY("Impossible de conserver ces fichiers localement. Les originaux sont intacts."));
const QString kComposerClipboardFailure =
    QStringLiteral(QV_TR_KEY("Impossible de lire l’image du presse-papiers. Réessayez."));
constexpr qint64 kComposerTypingRepeatMs = 4000;

// The clipboard reader over the host's channel.
class HostComposerClipboard final : public ComposerClipboard {
public:
    explicit HostComposerClipboard(quorvane::engine::BinaryMessenger* messenger) : _service(messenger) {}
    ~HostComposerClipboard() override { startDetached(_service.dispose()); }
    QCoro::Task<ClipboardImages> readImages(int limit) override { return _service.readImages(limit); }
    void release(const QStringList& files) override { _service.release(files); }

private:
    WindowsClipboardService _service;
};

QString lastPathSegment(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A downloaded sticker goes with its own temporary folder.
void removeStickerDownload(const QString& file)
{
    if (file.isEmpty())
        return;
    QFile::remove(file);
    // rmdir removes an empty folder and nothing else, so the file has to go first, and a folder
    // that still holds something else stays.
    QDir folder = QFileInfo(file).dir();
    folder.rmdir(folder.absolutePath());
}

} // namespace

ComposerPlatform ComposerPlatform::over(quorvane::engine::BinaryMessenger* messenger, WindowsFileDropService* drops)
{
    ComposerPlatform platform;
    platform.pickFiles = [](bool images) -> QCoro::Task<QStringList> {
        // One await per statement: g++ 12 freed this list while it was read when both were in one `?:`.
        QList<qv::files::PlatformFile> picked;
        if (images)
            picked = co_await qv::files::FilePicker::pickFiles(qv::files::FileType::image);
        else
            picked = co_await qv::files::FilePicker::pickFiles(qv::files::FileType::custom, qv::composer::documentExtensions());
        QStringList paths;
        // A picked file without a local path is left out, so the result can be shorter than the
        // selection, or even empty.
        for (const qv::files::PlatformFile& file : picked)
            if (const auto path = file.path())
                paths << *path;
        co_return paths;
    };
    // Without a messenger `clipboard` stays empty, the model gets no reader, and pasteImageNow
    // hands the paste over to the text field.
    if (messenger)
        platform.clipboard = [messenger] { return std::make_unique<HostComposerClipboard>(messenger); };
    platform.drops = drops;
    platform.recorders = qv::media::systemAudioRecorders();
    return platform;
}

void ComposerModel::setDefaultPlatform(ComposerPlatform platform)
{
    defaultComposerPlatform() = std::move(platform);
}

// Starts with no conversation and no controller; bindConversation supplies both later. The default
// platform is copied here, so setDefaultPlatform has to run before a model is built: a later call
// does not reach models that already exist.
ComposerModel::ComposerModel(QObject* parent)
    : ComposerModel(nullptr, nullptr, qv::Clock::system(), defaultComposerPlatform(), parent)
{
}

ComposerModel::ComposerModel(ConversationViewModel* conversation, AppController* controller, qv::Clock& clock,
                             ComposerPlatform platform, QObject* parent)
    : QObject(parent), _controller(controller), _clock(&clock), _platform(std::move(platform))
{
    // The field's hint and the voice tooltip are translated here: the view shows them again on a change.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ComposerModel::changed);
    if (_platform.clipboard)
        _clipboard = _platform.clipboard();
    if (_platform.drops) {
        // The connection lasts as long as the model, so drops also arrive while it is covered,
        // busy or without a room; receiveDroppedFiles sorts these cases out.
        connect(&_platform.drops->drops(), &WindowsFileDropService::dropped, this,
                [this](const QStringList& files) { startQuietly(receiveDroppedFiles(files), "dropped files", lcUi()); });
    }
    bindConversation(conversation);
}

ComposerModel::~ComposerModel()
{
    dispose();
}

void ComposerModel::dispose()
{
    // Runs a second time from the destructor when the owner has already called it; the flag turns
    // that second run into nothing.
    if (_disposed)
        return;
    _disposed = true;
    // A live timer means that edited() has announced typing, so the end of it is announced too.
    // Without a timer there is nothing to take back.
    if (_typingTimer && _controller && _controller->session())
        startDetached(_controller->setTyping(false));
    _typingTimer.reset();
    _voiceTimer.reset();
    if (_recorder) {
        // Abandons a recording in progress; the recorder goes once it has let go of its pipeline.
        auto release = [](std::unique_ptr<qv::media::AudioRecorder> recorder) -> QCoro::Task<void> {
            co_await recorder->cancel();
            co_await recorder->dispose();
        };
        // The recorder is moved into the coroutine's own parameter, which keeps it alive until
        // cancel and dispose have finished, even though the model may be destroyed in the
        // meantime.
        startDetached(release(std::move(_recorder)));
    }
    // Every file a recording left goes with the folder.
    _voiceFolder.reset();
    _clipboard.reset();
}

void ComposerModel::bindConversation(ConversationViewModel* conversation)
{
    // Binding the same conversation again must not connect it twice, since every signal would then
    // be handled twice.
    if (_conversation == conversation)
        return;
    if (_conversation)
        disconnect(_conversation, nullptr, this, nullptr);
    _conversation = conversation;
    if (_conversation) {
        // A controller given to the constructor takes precedence. Otherwise the first conversation
        // supplies it, and it is kept when other conversations are bound later.
        if (!_controller)
            _controller = _conversation->controller();
        connect(_conversation, &ConversationViewModel::changed, this, &ComposerModel::onConversationChanged);
        // The starting point for onConversationChanged. Without it, the first change after binding
        // could look like a change of room and cancel the typing repeats.
        _lastRoomRevision = _conversation->roomRevision();
    }
    if (_controller) {
        // The controller usually stays the same when the conversation changes, so the earlier
        // connection is removed first; otherwise `changed` would be emitted once more per signal
        // after each binding.
        disconnect(_controller, &AppController::sendingChanged, this, nullptr);
        connect(_controller, &AppController::sendingChanged, this, &ComposerModel::changed);
    }
    emit changed();
}

QObject* ComposerModel::conversationObject() const
{
    return _conversation.data();
}

void ComposerModel::setConversationObject(QObject* conversation)
{
    // An object of another type casts to null, which unbinds the current conversation just as a
    // null argument does.
    bindConversation(qobject_cast<ConversationViewModel*>(conversation));
}

void ComposerModel::onConversationChanged()
{
    // Another room, member or session: the typing repeats of the old one stop without a word.
    if (_conversation && _conversation->roomRevision() != _lastRoomRevision) {
        _lastRoomRevision = _conversation->roomRevision();
        cancelTypingTimer();
    }
    emit changed();
}

void ComposerModel::notice(const QString& text)
{
    // The composer's own notices are keys; a server's message has no key and is shown as written.
    if (_conversation)
        emit _conversation->notice(AppLanguage::current().text(text));
}

void ComposerModel::setFlag(bool& flag, bool value)
{
    // An unchanged value emits nothing, so callers can set a flag without checking it first and
    // the bindings are not evaluated again for no reason.
    if (flag == value)
        return;
    flag = value;
    emit changed();
}

// --- what the row shows

bool ComposerModel::controllerSending() const
{
    return _controller && _controller->sending();
}

std::optional<QvRoom> ComposerModel::openRoom() const
{
    return _controller ? _controller->currentRoom() : std::nullopt;
}

bool ComposerModel::sameRoom(const std::optional<QvRoom>& a, const std::optional<QvRoom>& b) const
{
    // Ids are compared together with the type, so room 12 of one type is not room 12 of another.
    // Two absent rooms do not count as the same room.
    return a && b && a->id() == b->id() && a->type() == b->type();
}

bool ComposerModel::roomAllowsSending() const
{
    const auto room = openRoom();
    return room && room->canSend();
}

bool ComposerModel::memberSignedIn() const
{
    return _controller && _controller->user() && _controller->user()->id() > 0;
}

qint64 ComposerModel::memberId() const
{
    // 0 stands for nobody signed in. Methods that compare ids before and after an await therefore
    // also notice a member who has signed out meanwhile.
    return memberSignedIn() ? _controller->user()->id() : 0;
}

QString ComposerModel::recordingLabel() const
{
    return qv::composer::voiceNoteDurationLabel(_recordingSeconds);
}

bool ComposerModel::sendEnabled() const
{
    // Says nothing about the text, the room or the member: sendNow checks those itself, so an
    // enabled button may still send nothing.
    return !controllerSending() && !busyWithFiles();
}

bool ComposerModel::fieldEnabled() const
{
    if (!_controller)
        return false;
    MessageComposerController& composer = _controller->composer();
    // A storage error enables the field as well, so the member can still write when local storage
    // has failed. The field stays disabled while the composer is neither ready nor in error.
    return composer.isReady() || composer.storageError().has_value();
}

QString ComposerModel::fieldHint() const
{
    const auto room = openRoom();
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Écrire dans {name}…")),
                                        {{QStringLiteral("name"), room ? room->name() : QString()}});
}

QString ComposerModel::voiceTooltip() const
{
    return AppLanguage::current().text(_recording ? QStringLiteral(QV_TR_KEY("Arrêter et envoyer la note vocale"))
                                                   : QStringLiteral(QV_TR_KEY("Enregistrer une note vocale")));
}

QVariantList ComposerModel::narrowMenu()
{
    QVariantList entries;
    for (const auto& entry : qv::composer::narrowMenuEntries())
        entries.append(QVariantMap{{QStringLiteral("value"), entry.value}, {QStringLiteral("label"), entry.label}});
    return entries;
}

QVariantList ComposerModel::formatMenu()
{
    QVariantList entries;
    for (const auto& entry : qv::composer::formatMenuEntries())
        entries.append(QVariantMap{{QStringLiteral("value"), entry.value}, {QStringLiteral("label"), entry.label}});
    return entries;
}

void ComposerModel::setCovered(bool covered)
{
    setFlag(_covered, covered);
}

int ComposerModel::draftImageCount() const
{
    const auto room = openRoom();
    if (!room || !_controller)
        return 0;
    const ComposerDraft draft = _controller->composer().draftFor(*room);
    // Counts the draft's images even when their file cannot be found, unlike draftImages.
    // pasteImageNow derives from this number how many more images it may read.
    return int(std::count_if(draft.media().begin(), draft.media().end(),
                             [](const ComposerMedia& media) { return media.kind == ComposerMediaKind::image; }));
}

QVariantList ComposerModel::draftImages() const
{
    QVariantList chips;
    const auto room = openRoom();
    if (!room || !_controller)
        return chips;
    MessageComposerController& composer = _controller->composer();
    const ComposerDraft draft = composer.draftFor(*room);
    for (const ComposerMedia& media : draft.media()) {
        const auto file = composer.fileFor(media);
        if (media.kind != ComposerMediaKind::image || !file)
            continue;
        // `file` also identifies the chip: removeDraftFile and toggleDraftImageSpoiler expect this
        // exact path and look the media up by it.
        chips.append(QVariantMap{
            {QStringLiteral("file"), *file},
            {QStringLiteral("name"), media.name.isEmpty() ? lastPathSegment(*file) : media.name},
            {QStringLiteral("spoiler"), media.spoiler},
            {QStringLiteral("thumbnail"), QUrl::fromLocalFile(*file)},
            {QStringLiteral("tooltip"),
             AppLanguage::current().text(
                 media.spoiler ? QStringLiteral(QV_TR_KEY("Image masquée — cliquer pour afficher normalement"))
                               : QStringLiteral(QV_TR_KEY("Cliquer pour masquer cette image avant ouverture")))}});
    }
    return chips;
}

QVariantList ComposerModel::draftAttachments() const
{
    QVariantList chips;
    const auto room = openRoom();
    if (!room || !_controller)
        return chips;
    MessageComposerController& composer = _controller->composer();
    const ComposerDraft draft = composer.draftFor(*room);
    for (const ComposerMedia& media : draft.media()) {
        const auto file = composer.fileFor(media);
        // The counterpart of the filter in draftImages: both walk the same draft, and media whose
        // file the composer cannot give appear in neither list.
        if (media.kind != ComposerMediaKind::attachment || !file)
            continue;
        chips.append(QVariantMap{{QStringLiteral("file"), *file},
                                 {QStringLiteral("name"), media.name.isEmpty() ? lastPathSegment(*file) : media.name},
                                 {QStringLiteral("audio"), qv::composer::isAudioFileName(*file)}});
    }
    return chips;
}

QVariantList ComposerModel::outboxEntries() const
{
    QVariantList rows;
    const auto room = openRoom();
    if (!room || !_controller)
        return rows;
    for (const OutboxMessage& entry : _controller->composer().outboxFor(*room)) {
        // Entries in another state are skipped, so a message that is still on its way does not
        // show up as a row to retry or discard.
        if (entry.status != OutboxStatus::failed)
            continue;
        int images = 0;
        QVariantList media;
        for (const ComposerMedia& item : entry.draft.media()) {
            images += item.kind == ComposerMediaKind::image ? 1 : 0;
            media.append(QVariantMap{{QStringLiteral("image"), item.kind == ComposerMediaKind::image},
                                     {QStringLiteral("name"), item.name}});
        }
        // Whatever is not an image counts as a document: 3 media with 2 images leave 1 document
        // for the summary.
        const int documents = int(entry.draft.media().size()) - images;
        rows.append(QVariantMap{
            {QStringLiteral("id"), entry.clientMessageId},
            {QStringLiteral("text"), entry.draft.text()},
            {QStringLiteral("summary"), qv::composer::outboxMediaSummary(images, documents)},
            {QStringLiteral("error"), AppLanguage::current().text(entry.error.value_or(QString()))},
            {QStringLiteral("replyAuthor"), entry.draft.reply() ? entry.draft.reply()->author : QString()},
            {QStringLiteral("hasReply"), entry.draft.reply().has_value()},
            {QStringLiteral("media"), media}});
    }
    return rows;
}

// --- sending

void ComposerModel::send()
{
    startQuietly(sendNow(), "send", lcUi());
}

QCoro::Task<void> ComposerModel::sendNow()
{
    // Checked here whatever sendEnabled says, because send() can be called without the button.
    // Past this point the controller, the conversation and the open room are known to exist.
    if (!_controller || !_conversation || controllerSending() || busyWithFiles() || !roomAllowsSending()
        || !memberSignedIn())
        co_return;
    const QvRoom room = *openRoom();
    MessageComposerController& composer = _controller->composer();
    const QString text = _conversation->composerText();
    // Blank text counts as empty, yet a draft that holds media may go without text. The trimmed
    // copy serves this test alone; the text is stored as it was typed.
    if (text.trimmed().isEmpty() && composer.draftFor(room).media().empty())
        co_return;
    struct Snapshot
    {
        QString text;
        int revision;
        QvRoom room;
        std::optional<ComposerReply> reply;
    };
    // Taken before the field and the reply are cleared below; this is what a failed store puts
    // back. The revision tells later whether the same room is still shown.
    const Snapshot snapshot{text, _conversation->roomRevision(), room, _conversation->draftReply()};
    QPointer<ComposerModel> self(this);
    // The lambda refers to the snapshot in this coroutine's frame, so it must not be kept or
    // called after the coroutine has ended.
    const auto restoreSnapshot = [self, &snapshot] {
        // Once the room has changed, the old text stays out of the field, where it would mix with
        // another room's draft.
        if (!self || !self->_conversation || self->_conversation->roomRevision() != snapshot.revision)
            return;
        // The member may have typed again during the await, so the field's present text goes into
        // the restored one together with the text that failed.
        const QString restored = qv::composer::restoredText(snapshot.text, self->_conversation->composerText());
        self->_conversation->setComposerTextQuietly(restored);
        self->_conversation->setReply(snapshot.reply);
        emit self->selectionRequested(int(restored.size()), int(restored.size()));
        // Saved under the room of the snapshot, so that the stored draft matches what the field
        // shows again.
        startQuietly(self->_controller->saveDraft(snapshot.room, restored, snapshot.reply), "draft", lcUi());
    };

    emit focusRequested();
    // While this is set, scheduling a message and changing the draft's files are refused. It is
    // set before the await and cleared at the end, whether storing succeeded or failed.
    _sending = true;
    // The field is emptied before the store is awaited, so the next message can be started at
    // once; restoreSnapshot puts the text back if storing fails.
    _conversation->setComposerTextQuietly(QString());
    _suggestions.clear();
    _conversation->setReply(std::nullopt);
    emit changed();
    stopTyping();
    try {
        // An empty result is a refusal without an exception: the text comes back but no notice is
        // shown.
        const std::optional<OutboxMessage> entry = co_await composer.enqueueDraft(room, text, snapshot.reply);
        if (!entry)
            restoreSnapshot();
        else if (self && self->_conversation && self->_conversation->roomRevision() == snapshot.revision)
            self->_conversation->followOwnSend();
    } catch (const MessageStoreException& error) {
        restoreSnapshot();
        if (self)
            self->notice(error.message());
    } catch (...) {
        restoreSnapshot();
        if (self)
            self->notice(kComposerStoreFailure);
    }
    if (self)
        self->setFlag(self->_sending, false);
}

void ComposerModel::stopTyping()
{
    // The repeats stop first; a tick after the call below would announce typing again.
    cancelTypingTimer();
    if (_controller && _controller->session())
        startQuietly(_controller->setTyping(false), "typing", lcUi());
}

void ComposerModel::cancelTypingTimer()
{
    _typingTimer.reset();
}

void ComposerModel::edited(const QString& text)
{
    // Comes before the test for blank text, which returns early, so that suggestions are also
    // refreshed when the field has just been emptied.
    findMentions(text);
    if (text.trimmed().isEmpty()) {
        stopTyping();
        return;
    }
    // A live timer means typing is already announced, so further keystrokes make no call. Someone
    // who types for 10 seconds causes calls at 0, 4 and 8 seconds instead of one per key.
    if (_typingTimer || !_controller)
        return;
    startQuietly(_controller->setTyping(true), "typing", lcUi());
    _typingTimer = _clock->createTimer();
    connect(_typingTimer.get(), &qv::Timer::timeout, this, [this] {
        if (_controller && _controller->session())
            startQuietly(_controller->setTyping(true), "typing", lcUi());
    });
    _typingTimer->start(kComposerTypingRepeatMs, false);
}

void ComposerModel::findMentions(const QString& text)
{
    const std::optional<QString> query = qv::composer::mentionQuery(text);
    if (!query) {
        // This runs on every edit, so `changed` is emitted when there was a list to clear and not
        // for ordinary typing.
        if (!_suggestions.isEmpty()) {
            _suggestions.clear();
            emit changed();
        }
        return;
    }
    if (!_controller)
        return;
    // The lambda captures nothing on purpose: its coroutine outlives the lambda object, and
    // captures would go with that object. What it needs is passed by value and lives in the
    // coroutine's frame.
    auto lookup = [](QPointer<ComposerModel> self, QString searched, QString name) -> QCoro::Task<void> {
        std::vector<qv::Json> members;
        try {
            members = co_await self->_controller->loadMentionSuggestions(name);
        } catch (...) {
            // A failed lookup shows no notice and leaves the present suggestions in place, as the
            // member did not ask for it explicitly.
            co_return;
        }
        // Answers may arrive late or out of order, so one counts while the field still holds the
        // exact text it was asked for. If \"@an\" was searched and the field now reads \"@ann\",
        // the first answer is dropped.
        if (!self || !self->_conversation || self->_conversation->composerText() != searched)
            co_return;
        QVariantList suggestions;
        for (const qv::Json& member : members) {
            const QString username = qv::models::textOf(member, "username");
            const QString colour = qv::models::textOf(member, "profile_color");
            suggestions.append(QVariantMap{
                {QStringLiteral("username"), username.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))) : username},
                {QStringLiteral("profileColor"), colour.isEmpty() ? QStringLiteral("#94a5ff") : colour}});
        }
        self->_suggestions = suggestions;
        emit self->changed();
    };
    startQuietly(lookup(QPointer<ComposerModel>(this), text, *query), "mentions", lcUi());
}

void ComposerModel::insertMention(const QString& name)
{
    if (!_conversation)
        return;
    const std::optional<QString> text = qv::composer::insertMention(_conversation->composerText(), name);
    if (!text)
        return;
    _conversation->setComposerText(*text);
    // Requested after the text is set, since the position is the end of the new text and may lie
    // beyond the old one.
    emit selectionRequested(int(text->size()), int(text->size()));
    _suggestions.clear();
    emit changed();
}

void ComposerModel::wrapSelection(const QString& value, int start, int end)
{
    // A format value without markers is ignored, and the text and selection stay as they were.
    const auto markers = qv::composer::markupMarkers(value);
    if (!markers || !_conversation)
        return;
    const qv::composer::WrappedText wrapped =
        qv::composer::wrapSelection(_conversation->composerText(), start, end, markers->first, markers->second);
    _conversation->setComposerText(wrapped.text);
    // These positions count in the wrapped text, markers included, so the text has to be set
    // before they are applied.
    emit selectionRequested(wrapped.selectionStart, wrapped.selectionEnd);
    findMentions(wrapped.text);
}

void ComposerModel::insertText(const QString& text, int start, int end)
{
    if (!_conversation)
        return;
    const QString current = _conversation->composerText();
    // If either position lies outside the text, both move to its end, so the insertion becomes an
    // append and replaces nothing.
    if (start < 0 || end < 0 || start > current.size() || end > current.size())
        start = end = int(current.size());
    if (end < start)
        std::swap(start, end);
    // The selected range is replaced: \"X\" put into \"abcdef\" from 2 to 4 gives \"abXef\", and
    // the cursor goes to 2 + 1 = 3.
    const QString next = current.left(start) + text + current.mid(end);
    _conversation->setComposerText(next);
    emit selectionRequested(start + int(text.size()), start + int(text.size()));
    findMentions(next);
}

void ComposerModel::scheduleMessage(QObject* context)
{
    startQuietly(scheduleMessageNow(context), "schedule", lcUi());
}

QCoro::Task<void> ComposerModel::scheduleMessageNow(QPointer<QObject> context)
{
    if (!_conversation || !roomAllowsSending() || _sending || _recording)
        co_return;
    const QvRoom room = *openRoom();
    if (!_controller->composer().draftFor(room).media().empty() || _conversation->replyTargetId()) {
        notice(QStringLiteral(QV_TR_KEY("La programmation prend en charge le texte, les liens et les mentions. "
                                        "Envoyez les pièces jointes et réponses séparément.")));
        co_return;
    }
    const QString text = _conversation->composerText();
    // The member id and the session generation are both noted; if either differs once the editor
    // has closed, the result is ignored without a notice.
    const qint64 member = memberId();
    const qint64 generation = _controller->server().transport().sessionGeneration();
    QPointer<ComposerModel> self(this);
    bool scheduled = false;
    // A platform without an editor leaves `scheduled` false, and the method ends without changing
    // the field.
    if (_platform.scheduledEditor)
        scheduled = co_await _platform.scheduledEditor(context.data(), room, text);
    if (!scheduled || !self || !self->_conversation || self->memberId() != member
        || self->_controller->server().transport().sessionGeneration() != generation)
        co_return;
    // The field is cleared only if the same room is open and the text is still the one given to
    // the editor. Whatever was typed since then stays, and the notice below appears in both cases.
    if (self->sameRoom(self->openRoom(), room) && self->_conversation->composerText() == text) {
        self->_conversation->setComposerText(QString());
        // Goes through the same path as emptying the field by hand: the suggestions are refreshed
        // and typing is announced as ended.
        self->edited(QString());
        emit self->focusRequested();
    }
    self->notice(QStringLiteral(QV_TR_KEY("Message programmé. Gérez les envois dans les paramètres.")));
}

// --- attachments

void ComposerModel::pickImages()
{
    startQuietly(pickFilesNow(true), "image picker", lcUi());
}

void ComposerModel::pickAttachments()
{
    startQuietly(pickFilesNow(false), "document picker", lcUi());
}

QCoro::Task<void> ComposerModel::pickFilesNow(bool images)
{
    if (busyWithFiles() || controllerSending() || !openRoom() || !memberSignedIn() || !_platform.pickFiles)
        co_return;
    // The room is fixed before the picker opens. The files go into this room's draft even if
    // another room is open by the time they are chosen, whereas a change of member drops them.
    const QvRoom room = *openRoom();
    const qint64 member = memberId();
    QPointer<ComposerModel> self(this);
    const QStringList files = co_await _platform.pickFiles(images);
    if (files.isEmpty() || !self || self->memberId() != member)
        co_return;
    co_await self->addDraftMedia(room, files, images);
}

// The room and the files are taken by value because they have to outlast the await, when the
// caller's own copies may be gone.
QCoro::Task<void> ComposerModel::addDraftMedia(QvRoom room, QStringList files, bool images)
{
    QPointer<ComposerModel> self(this);
    // -1 stands for no conversation; errors are then not shown, as the handlers below also ask for
    // a conversation.
    const int revision = _conversation ? _conversation->roomRevision() : -1;
    // Stays set until the files have been added; removeDraftFileNow and toggleDraftImageSpoilerNow
    // refuse to touch the draft meanwhile.
    setFlag(_addingFiles, true);
    try {
        co_await _controller->composer().addMedia(room, files,
                                                  images ? ComposerMediaKind::image : ComposerMediaKind::attachment);
    } catch (const MessageStoreException& error) {
        // An error about the room that was left would confuse in the room now open, so it is shown
        // only while the revision is unchanged.
        if (self && self->_conversation && self->_conversation->roomRevision() == revision)
            self->notice(error.message());
    } catch (...) {
        if (self && self->_conversation && self->_conversation->roomRevision() == revision)
            self->notice(kComposerCopyFailure);
    }
    if (self)
        self->setFlag(self->_addingFiles, false);
}

void ComposerModel::pickSticker()
{
    if (busyWithFiles() || controllerSending() || !openRoom() || !memberSignedIn())
        return;
    emit stickerRequested();
}

void ComposerModel::attachSticker(const QVariant& sticker)
{
    // Takes either a plain path or a map. In a map, `file_path` is preferred and `path` is used
    // when that key is absent.
    QString path = sticker.toString();
    if (sticker.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = sticker.toMap();
        path = map.value(QStringLiteral("file_path"), map.value(QStringLiteral("path"))).toString();
    }
    startQuietly(attachStickerNow(path), "sticker", lcUi());
}

QCoro::Task<void> ComposerModel::attachStickerNow(QString path)
{
    if (!_controller)
        co_return;
    QPointer<ComposerModel> self(this);
    // Noted before the download, which can take a while; the sticker is added only if the same
    // member still has the same room open afterwards.
    const qint64 member = memberId();
    const std::optional<QvRoom> room = openRoom();
    QString file;
    try {
        file = co_await _controller->server().media.downloadStickerImage(path);
    } catch (const QvApiException& error) {
        if (self)
            emit self->stickerFailed(error.message());
        co_return;
    }
    try {
        // Thrown rather than returned so that control still reaches the removal of the download at
        // the end. The handlers test `self`, so a destroyed model emits nothing.
        if (!self || !room || self->memberId() != member || !self->sameRoom(self->openRoom(), room))
            throw QvApiException(AppLanguage::current().text(
                QStringLiteral(QV_TR_KEY("La discussion a changé. Choisissez à nouveau le sticker."))));
        self->setFlag(self->_addingFiles, true);
        const QStringList files{file};
        co_await self->_controller->composer().addMedia(*room, files, ComposerMediaKind::image);
    } catch (const QvApiException& error) {
        if (self)
            emit self->stickerFailed(error.message());
    } catch (const MessageStoreException& error) {
        if (self)
            emit self->stickerFailed(error.message());
    } catch (...) {
        // Translated here because this signal does not pass through notice(), which looks keys up
        // itself.
        if (self)
            emit self->stickerFailed(AppLanguage::current().text(kComposerCopyFailure));
    }
    if (self)
        self->setFlag(self->_addingFiles, false);
    // Reached after success and after the failures handled above. By then addMedia has finished
    // with the file, so the download can go.
    removeStickerDownload(file);
}

QCoro::Task<void> ComposerModel::receiveDroppedFiles(QStringList files)
{
    // A covered or unbound composer ignores the drop without a word; the notice further down is
    // for a visible one that has no room to write in.
    if (_disposed || _covered || !_conversation)
        co_return;
    if (busyWithFiles() || _recording || controllerSending())
        co_return;
    if (!roomAllowsSending() || !memberSignedIn()) {
        notice(QStringLiteral(QV_TR_KEY("Ouvrez une discussion avant de déposer des fichiers.")));
        co_return;
    }
    const QvRoom room = *openRoom();
    const int revision = _conversation->roomRevision();
    QPointer<ComposerModel> self(this);
    // Files are added one at a time because addDraftMedia takes a single kind for its whole list
    // and a drop can mix images with documents. The room is checked before each file: after a
    // change the rest is dropped, while files already added stay in the old room's draft.
    for (const QString& file : files) {
        if (!self || !self->_conversation || self->_conversation->roomRevision() != revision)
            co_return;
        const QStringList one{file};
        co_await self->addDraftMedia(room, one, qv::composer::isDroppedImage(file));
    }
    if (self && self->_conversation && self->_conversation->roomRevision() == revision)
        emit self->focusRequested();
}

void ComposerModel::pasteImage()
{
    auto paste = [](QPointer<ComposerModel> self) -> QCoro::Task<void> {
        const bool handled = co_await self->pasteImageNow();
        // `false` from pasteImageNow means that the clipboard is left to the text field, and this
        // signal asks for that ordinary paste.
        if (!handled && self)
            emit self->pasteText();
    };
    startQuietly(paste(QPointer<ComposerModel>(this)), "paste", lcUi());
}

QCoro::Task<bool> ComposerModel::pasteImageNow()
{
    // `true` means handled: a paste made while the composer is busy or may not send is swallowed
    // whole, so its text is not inserted either.
    if (busyWithFiles() || _recording || controllerSending() || !roomAllowsSending() || !memberSignedIn())
        co_return true;
    if (!_clipboard)
        co_return false;
    QPointer<ComposerModel> self(this);
    const int revision = _conversation ? _conversation->roomRevision() : -1;
    // Also true when there was no conversation from the start. It refers to `self` in this
    // coroutine's frame and is called again after each await, as its answer may have changed.
    const auto moved = [&self, revision] {
        return !self || !self->_conversation || self->_conversation->roomRevision() != revision;
    };
    setFlag(_pasting, true);
    ClipboardImages images;
    std::optional<QString> failure;
    try {
        // The limit depends on the images already in the draft, so the reader does not fetch more
        // than the message can still take.
        images = co_await _clipboard->readImages(qv::composer::clipboardImageAllowance(draftImageCount()));
    } catch (const NativeChannelError& error) {
        failure = error.notImplemented()
                      ? QStringLiteral(QV_TR_KEY("Le collage d’images nécessite une version Windows compatible."))
                                         : kComposerClipboardFailure;
    } catch (...) {
        failure = kComposerClipboardFailure;
    }
    if (failure) {
        if (moved())
            co_return true;
        self->notice(*failure);
        self->setFlag(self->_pasting, false);
        // After a failed read the text paste still gets its chance, unless a send or a recording
        // began during the wait.
        co_return self->controllerSending() || self->_recording;
    }
    if (moved() || self->controllerSending() || self->_recording) {
        if (self) {
            // Images that arrive too late are handed back to the reader unused rather than added
            // to a draft that has moved on.
            self->_clipboard->release(images.files);
            self->setFlag(self->_pasting, false);
        }
        co_return true;
    }
    // `hasImage` can be set while `files` is empty, for instance when the images were refused.
    // That case goes on to the notices below and counts as handled, so no text paste follows.
    if (!images.hasImage) {
        self->setFlag(self->_pasting, false);
        co_return false;
    }
    if (!images.files.isEmpty()) {
        try {
            co_await self->_controller->composer().addMedia(*self->openRoom(), images.files, ComposerMediaKind::image);
        } catch (const MessageStoreException& error) {
            if (self) {
                self->_clipboard->release(images.files);
                if (!moved())
                    self->notice(error.message());
                self->setFlag(self->_pasting, false);
            }
            co_return true;
        } catch (...) {
            if (!self)
                co_return true;
            self->_clipboard->release(images.files);
            if (moved())
                co_return true;
            self->notice(kComposerClipboardFailure);
            self->setFlag(self->_pasting, false);
            co_return self->controllerSending() || self->_recording;
        }
        if (!self)
            co_return true;
        // The files are given back after addMedia has completed, because it needs them until then.
        self->_clipboard->release(images.files);
    }
    if (!moved()) {
        // At most one notice is shown; when images were both cut off and refused, the limit on
        // their number is the one reported.
        if (images.truncated)
            self->notice(QStringLiteral(QV_TR_KEY("Un message peut contenir au maximum quatre images.")));
        else if (images.rejected)
            self->notice(
                QStringLiteral(QV_TR_KEY("Image refusée : JPEG, PNG, GIF ou WebP, 8 Mo maximum et dimensions limitées.")));
    }
    if (self)
        self->setFlag(self->_pasting, false);
    co_return true;
}

std::optional<ComposerMedia> ComposerModel::draftMediaForFile(const QString& file) const
{
    const auto room = openRoom();
    if (!room || !_controller)
        return std::nullopt;
    MessageComposerController& composer = _controller->composer();
    const ComposerDraft draft = composer.draftFor(*room);
    // The entry is returned as a copy, so callers can go on using its id and spoiler state after
    // an await, when the draft may already be different.
    for (const ComposerMedia& media : draft.media())
        if (composer.fileFor(media) == file)
            return media;
    return std::nullopt;
}

void ComposerModel::removeDraftFile(const QString& file)
{
    startQuietly(removeDraftFileNow(file), "draft file", lcUi());
}

QCoro::Task<void> ComposerModel::removeDraftFileNow(QString file)
{
    // While a send or a copy is running the draft stays as it is; the request is dropped without a
    // notice and has to be made again.
    if (_sending || _addingFiles)
        co_return;
    const auto room = openRoom();
    const auto media = draftMediaForFile(file);
    if (!room || !media)
        co_return;
    QPointer<ComposerModel> self(this);
    try {
        co_await _controller->composer().removeMedia(*room, media->id);
    } catch (...) {
        if (self)
            self->notice(kComposerDraftUpdateFailure);
    }
}

void ComposerModel::toggleDraftImageSpoiler(const QString& file)
{
    startQuietly(toggleDraftImageSpoilerNow(file), "spoiler", lcUi());
}

QCoro::Task<void> ComposerModel::toggleDraftImageSpoilerNow(QString file)
{
    if (_sending || _addingFiles)
        co_return;
    const auto room = openRoom();
    const auto media = draftMediaForFile(file);
    if (!room || !media)
        co_return;
    const qint64 member = memberId();
    QPointer<ComposerModel> self(this);
    try {
        // Hiding an image needs the server's support, so the server is asked first. Showing it
        // again skips the request and takes effect locally.
        if (!media->spoiler) {
            const qv::Json tools = co_await _controller->server().messages.messageTools();
            if (!self || self->memberId() != member || !self->sameRoom(self->openRoom(), room))
                co_return;
            // An answer that is not an object, lacks the key or holds something other than a
            // boolean counts as unsupported. The exception thrown for it is caught below and shown
            // as a notice.
            const auto spoilers = tools.is_object() ? tools.find("image_spoilers") : tools.end();
            if (spoilers == tools.end() || !spoilers->is_boolean() || !spoilers->get<bool>())
                throw QvApiException(
                    QStringLiteral(QV_TR_KEY("Les images masquées nécessitent la migration SQL 064 sur le serveur.")),
                                     503);
        }
        // The new state is the opposite of the entry read at the start, not of what the draft
        // holds after the request.
        co_await self->_controller->composer().setMediaSpoiler(*room, media->id, !media->spoiler);
    } catch (const QvApiException& error) {
        if (self)
            self->notice(error.message());
    } catch (...) {
        if (self)
            self->notice(kComposerDraftUpdateFailure);
    }
}

// --- voice notes

void ComposerModel::toggleVoiceNote()
{
    // The choice rests on `_recording` at the moment of the call; each of the two coroutines
    // checks the flag again before it acts.
    startQuietly(_recording ? stopVoiceNote() : startVoiceNote(), "voice note", lcUi());
}

QString ComposerModel::voiceNoteFolder()
{
    // One folder serves all recordings of this model. If it could not be created, the next
    // recording tries again instead of keeping the invalid one.
    if (!_voiceFolder || !_voiceFolder->isValid())
        _voiceFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quorvane-voice-XXXXXX")));
    // startVoiceNote catches this with everything else, so the member sees the notice about an
    // unavailable microphone.
    if (!_voiceFolder->isValid())
        throw qv::media::RecorderUnavailable("no temporary folder");
    return _voiceFolder->path();
}

QCoro::Task<void> ComposerModel::startVoiceNote()
{
    if (!openRoom() || controllerSending() || busyWithFiles() || _recording || !_platform.recorders)
        co_return;
    QPointer<ComposerModel> self(this);
    try {
        // Created for the first recording and kept for the following ones, until dispose()
        // releases it.
        if (!_recorder)
            _recorder = _platform.recorders();
        if (!co_await _recorder->hasPermission()) {
            if (self)
                self->notice(QStringLiteral(QV_TR_KEY("Autorisez le microphone pour enregistrer une note vocale.")));
            co_return;
        }
        if (!self)
            co_return;
        const QString path = QDir(voiceNoteFolder())
                                 .filePath(qv::composer::voiceNoteFileName(_clock->nowUtc().toMSecsSinceEpoch()));
        // The recording state below is set once this has succeeded: if start throws, `_recording`
        // is still false and no timer runs.
        co_await _recorder->start(path);
        if (!self)
            co_return;
        _voiceTimer.reset();
        // Room and reply are fixed now. The note goes out as an answer to this message even if
        // another reply is chosen while recording.
        _voiceRoom = openRoom();
        _voiceReplyId = _conversation ? _conversation->replyTargetId() : std::nullopt;
        _recording = true;
        _recordingSeconds = 0;
        _voiceTimer = _clock->createTimer();
        connect(_voiceTimer.get(), &qv::Timer::timeout, this, [this] {
            if (!_recording)
                return;
            // The duration counts full ticks rather than reading the file: a note stopped after
            // 3.7 seconds has 3. The same number goes into the decision in stopVoiceNote.
            ++_recordingSeconds;
            emit changed();
        });
        _voiceTimer->start(1000, false);
        emit changed();
    } catch (...) {
        if (self)
            self->notice(QStringLiteral(QV_TR_KEY("Le microphone est indisponible pour le moment.")));
    }
}

QCoro::Task<void> ComposerModel::stopVoiceNote()
{
    if (!_recording || !_recorder)
        co_return;
    // Stopped in another room: the note keeps recording, so that stopping back in its room sends it.
    if (_voiceRoom && !sameRoom(openRoom(), _voiceRoom)) {
        notice(qv::composer::voiceNoteStopNotice(qv::composer::VoiceNoteStop::otherRoom));
        co_return;
    }
    // The timer, the seconds, the room and the reply are taken out of the model before the await,
    // so another call to stopVoiceNote in the meantime returns at its first check.
    _voiceTimer.reset();
    const qint64 seconds = _recordingSeconds;
    const std::optional<QvRoom> room = std::exchange(_voiceRoom, std::nullopt);
    const std::optional<qint64> replyTo = std::exchange(_voiceReplyId, std::nullopt);
    setFlag(_recording, false);
    QPointer<ComposerModel> self(this);
    // Declared outside the `try` so that the handlers can delete the recording whether stopping or
    // sending failed.
    std::optional<QString> path;
    try {
        path = co_await _recorder->stop();
        if (!self) {
            if (path)
                QFile::remove(*path);
            co_return;
        }
        // Without a path this describes an empty name, and the facts below then give no file and a
        // size of 0. The rule in composer_rules decides from these facts alone.
        const QFileInfo info(path.value_or(QString()));
        qv::composer::VoiceNoteStopFacts facts;
        facts.hasPath = path.has_value();
        facts.seconds = seconds;
        facts.fileExists = path && info.isFile();
        facts.fileSize = facts.fileExists ? info.size() : 0;
        facts.hasRoom = room.has_value();
        // Compared again because the member may have moved to another room while the recorder was
        // stopping.
        facts.sameRoomOpen = sameRoom(openRoom(), room);
        const qv::composer::VoiceNoteStop outcome = qv::composer::voiceNoteStopOutcome(facts);
        if (outcome != qv::composer::VoiceNoteStop::send) {
            // No recording is kept: the member cannot reach the private folder anyway.
            if (path)
                QFile::remove(*path);
            notice(qv::composer::voiceNoteStopNotice(outcome));
            co_return;
        }
        const QStringList files{*path};
        const bool sent = co_await _controller->sendMessageWithMedia(files, replyTo);
        // Deleted whether or not it was sent, and before `self` is tested, so the recording does
        // not stay behind when the model is gone.
        QFile::remove(*path);
        if (!self)
            co_return;
        if (!sent) {
            self->notice(QStringLiteral(QV_TR_KEY("La note vocale n’a pas pu être envoyée.")));
            co_return;
        }
        // A note sent without a reply leaves alone a reply that was chosen during the recording.
        if (self->_conversation && replyTo)
            self->_conversation->cancelReply();
    } catch (const QvApiException& error) {
        if (path)
            QFile::remove(*path);
        if (self)
            self->notice(error.message());
    } catch (...) {
        if (path)
            QFile::remove(*path);
        if (self)
            self->notice(QStringLiteral(QV_TR_KEY("La note vocale n’a pas pu être envoyée.")));
    }
}

// --- the outbox

void ComposerModel::retryOutbox(const QString& clientMessageId)
{
    // A retry asked for while the outbox is busy is dropped, not queued.
    if (!_controller || outboxBusy())
        return;
    startQuietly(_controller->composer().retry(clientMessageId), "retry", lcUi());
}

void ComposerModel::discardOutbox(const QString& clientMessageId, qint64 askedBy)
{
    startQuietly(discardOutboxNow(clientMessageId, askedBy), "discard", lcUi());
}

QCoro::Task<void> ComposerModel::discardOutboxNow(QString clientMessageId, qint64 askedBy)
{
    // `askedBy` is the member for whom the discard was requested; if somebody else is signed in by
    // now, nothing is removed. 0 is refused separately, because it is what memberId() gives for
    // nobody and the two would otherwise match.
    if (!_controller || memberId() != askedBy || askedBy == 0)
        co_return;
    QPointer<ComposerModel> self(this);
    try {
        co_await _controller->composer().discard(clientMessageId);
    } catch (...) {
        if (self)
            self->notice(QStringLiteral(QV_TR_KEY("Impossible de retirer cet envoi local.")));
    }
}

} // namespace qv::conversations
