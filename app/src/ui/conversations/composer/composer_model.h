#pragma once
// The composer row's state (QML `ComposerState`): hands the text and the draft's files to the outbox, tells
// the room the member is typing, proposes members to mention, wraps the selection in markup, adds files from
// the pickers, a sticker, a drop or the clipboard, marks images as spoilers, records and sends voice notes,
// and lists the room's failed sends for retry or discard. The text and the reply live in the conversation
// view's state; what the platform lends (dialogs, clipboard, drops, microphone) comes in `ComposerPlatform`.
#include "core/clock.h"
#include "models/qv_room.h"
#include "services/desktop/windows_clipboard_service.h"
#include "services/media/audio_recorder.h"
#include "state/app_controller.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class WindowsFileDropService;
struct ComposerMedia;

namespace qv::conversations {

class ConversationViewModel;

// The clipboard's images as the composer reads them: one per view, owning the files it wrote.
class ComposerClipboard {
public:
    virtual ~ComposerClipboard() = default;
    // Channel errors reach the caller (NativeChannelError).
    virtual QCoro::Task<ClipboardImages> readImages(int limit) = 0;
    virtual void release(const QStringList& files) = 0;
};

struct ComposerPlatform {
    // The chosen files' paths (images only, or the documents' extensions); empty when cancelled.
    std::function<QCoro::Task<QStringList>(bool images)> pickFiles;
    // One clipboard reader per view; none without a host.
    std::function<std::unique_ptr<ComposerClipboard>()> clipboard;
    WindowsFileDropService* drops = nullptr;
    qv::media::AudioRecorderFactory recorders;
    // The scheduled-message editor, opened on the navigator of `context`: true when a message was scheduled.
    std::function<QCoro::Task<bool>(QObject* context, QvRoom room, QString body)> scheduledEditor;

    // The host's services: Qt's file dialogs, the clipboard channel of `messenger`, its drops, the
    // microphone through GStreamer; start-up adds the scheduled-message editor.
    static ComposerPlatform over(quorvane::engine::BinaryMessenger* messenger, WindowsFileDropService* drops);
};

class ComposerModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerState)
    Q_PROPERTY(QObject* conversation READ conversationObject WRITE setConversationObject NOTIFY changed)
    Q_PROPERTY(bool controllerSending READ controllerSending NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool pasting READ pasting NOTIFY changed)
    Q_PROPERTY(bool addingFiles READ addingFiles NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString recordingLabel READ recordingLabel NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool scheduleEnabled READ scheduleEnabled NOTIFY changed)
    Q_PROPERTY(bool fieldEnabled READ fieldEnabled NOTIFY changed)
    Q_PROPERTY(QString fieldHint READ fieldHint NOTIFY changed)
    Q_PROPERTY(QString voiceTooltip READ voiceTooltip NOTIFY changed)
    Q_PROPERTY(QVariantList mentionSuggestions READ mentionSuggestions NOTIFY changed)
    Q_PROPERTY(QVariantList draftImages READ draftImages NOTIFY changed)
    Q_PROPERTY(QVariantList draftAttachments READ draftAttachments NOTIFY changed)
    Q_PROPERTY(QVariantList outboxEntries READ outboxEntries NOTIFY changed)
    Q_PROPERTY(bool outboxBusy READ outboxBusy NOTIFY changed)
    Q_PROPERTY(QVariantList narrowMenu READ narrowMenu CONSTANT)
    Q_PROPERTY(QVariantList formatMenu READ formatMenu CONSTANT)
    // A dialog or another page covers the view: drops are ignored.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY changed)

public:
    explicit ComposerModel(QObject* parent = nullptr);
    ComposerModel(ConversationViewModel* conversation, AppController* controller, qv::Clock& clock,
                  ComposerPlatform platform, QObject* parent = nullptr);
    ~ComposerModel() override;
    // What the composers made by QML use; start-up hands it once.
    static void setDefaultPlatform(ComposerPlatform platform);

    QObject* conversationObject() const;
    void setConversationObject(QObject* conversation);
    bool controllerSending() const;
    bool sending() const { return _sending; }
    bool pasting() const { return _pasting; }
    bool addingFiles() const { return _addingFiles; }
    bool recording() const { return _recording; }
    QString recordingLabel() const;
    bool sendEnabled() const;
    bool scheduleEnabled() const { return !_sending && !_recording; }
    bool fieldEnabled() const;
    QString fieldHint() const;
    QString voiceTooltip() const;
    const QVariantList& mentionSuggestions() const { return _suggestions; }
    QVariantList draftImages() const;
    QVariantList draftAttachments() const;
    QVariantList outboxEntries() const;
    bool outboxBusy() const { return controllerSending() || _sending; }
    static QVariantList narrowMenu();
    static QVariantList formatMenu();
    bool covered() const { return _covered; }
    void setCovered(bool covered);

    // The row's actions.
    Q_INVOKABLE void send();
    // An edit the member made in the field (not text the program put there).
    Q_INVOKABLE void edited(const QString& text);
    Q_INVOKABLE void insertMention(const QString& name);
    // A format menu value around the field's selection (negative ends: no selection).
    Q_INVOKABLE void wrapSelection(const QString& value, int start, int end);
    // Text in place of the selection (at the end without one), the caret after it: emoji and the pickers.
    Q_INVOKABLE void insertText(const QString& text, int start, int end);
    // Opens the scheduled-message editor over `context` (the composer's view).
    Q_INVOKABLE void scheduleMessage(QObject* context = nullptr);
    Q_INVOKABLE void pickImages();
    Q_INVOKABLE void pickAttachments();
    // The sticker picker may open: emits stickerRequested.
    Q_INVOKABLE void pickSticker();
    // A sticker chosen in the picker (its server path, or a map with "file_path" or "path").
    Q_INVOKABLE void attachSticker(const QVariant& sticker);
    // The field's paste: images from the clipboard, or pasteText() when it holds none.
    Q_INVOKABLE void pasteImage();
    Q_INVOKABLE void removeDraftFile(const QString& file);
    Q_INVOKABLE void toggleDraftImageSpoiler(const QString& file);
    Q_INVOKABLE void toggleVoiceNote();
    Q_INVOKABLE void retryOutbox(const QString& clientMessageId);
    // The member who asks for a discard; the confirmed discard acts only for that same member.
    Q_INVOKABLE qint64 memberId() const;
    Q_INVOKABLE void discardOutbox(const QString& clientMessageId, qint64 askedBy);

    // For tests: the operations awaited.
    QCoro::Task<void> sendNow();
    QCoro::Task<bool> pasteImageNow();
    QCoro::Task<void> receiveDroppedFiles(QStringList files);
    QCoro::Task<void> pickFilesNow(bool images);
    QCoro::Task<void> attachStickerNow(QString path);
    QCoro::Task<void> toggleDraftImageSpoilerNow(QString file);
    QCoro::Task<void> startVoiceNote();
    QCoro::Task<void> stopVoiceNote();
    QCoro::Task<void> scheduleMessageNow(QPointer<QObject> context);
    QCoro::Task<void> discardOutboxNow(QString clientMessageId, qint64 askedBy);
    void dispose();

signals:
    void changed();
    // Put this text in the field and select start … end (the text came from the program).
    void selectionRequested(int start, int end);
    void focusRequested();
    void pasteText();
    void stickerRequested();
    void stickerFailed(const QString& message);

private:
    void bindConversation(ConversationViewModel* conversation);
    void onConversationChanged();
    void notice(const QString& text);
    std::optional<QvRoom> openRoom() const;
    bool sameRoom(const std::optional<QvRoom>& a, const std::optional<QvRoom>& b) const;
    bool roomAllowsSending() const;
    bool memberSignedIn() const;
    bool busyWithFiles() const { return _pasting || _sending || _addingFiles; }
    void findMentions(const QString& text);
    void stopTyping();
    void cancelTypingTimer();
    int draftImageCount() const;
    std::optional<ComposerMedia> draftMediaForFile(const QString& file) const;
    QCoro::Task<void> addDraftMedia(QvRoom room, QStringList files, bool images);
    QCoro::Task<void> removeDraftFileNow(QString file);
    QCoro::Task<void> retryNow(QString clientMessageId);
    QString voiceNoteFolder();
    void setFlag(bool& flag, bool value);

    QPointer<ConversationViewModel> _conversation;
    QPointer<AppController> _controller;
    qv::Clock* _clock;
    ComposerPlatform _platform;
    std::unique_ptr<ComposerClipboard> _clipboard;
    bool _sending = false;
    bool _pasting = false;
    bool _addingFiles = false;
    bool _recording = false;
    bool _covered = false;
    int _lastRoomRevision = -1;
    QVariantList _suggestions;
    std::unique_ptr<qv::Timer> _typingTimer;
    // Voice notes.
    std::unique_ptr<qv::media::AudioRecorder> _recorder;
    std::unique_ptr<qv::Timer> _voiceTimer;
    qint64 _recordingSeconds = 0;
    std::optional<QvRoom> _voiceRoom;
    std::optional<qint64> _voiceReplyId;
    std::unique_ptr<QTemporaryDir> _voiceFolder;
    bool _disposed = false;
};

} // namespace qv::conversations
