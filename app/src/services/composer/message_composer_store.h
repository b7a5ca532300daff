#pragma once
// One account's drafts and outbox on disk: the folder "message-composer-v1/<server>/account-<id>" of the
// application-support folder holds `manifest.json` (replaced whole at every change, with a backup) and the
// folder `media` with the private copies of the files attached to drafts and queued messages. Every change
// passes through one serial queue, so that two changes never interleave their writes; reads see the last
// completed load or commit.
#include "core/clock.h"
#include "core/serial_queue.h"
#include "services/composer/composer_records.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A fresh version-4 UUID from the system's secure random source.
QString newClientMessageId();

// A map that keeps its keys in insertion order; a key set again keeps its place.
template<class V>
class InsertionMap
{
public:
    const V* find(const QString& key) const
    {
        for (const auto& entry : _entries)
            if (entry.first == key)
                return &entry.second;
        return nullptr;
    }
    void set(const QString& key, V value)
    {
        for (auto& entry : _entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        _entries.emplace_back(key, std::move(value));
    }
    void remove(const QString& key)
    {
        std::erase_if(_entries, [&key](const auto& entry) { return entry.first == key; });
    }
    template<class Pred>
    void removeIf(Pred pred)
    {
        std::erase_if(_entries, [&pred](const auto& entry) { return pred(entry.second); });
    }
    int size() const { return int(_entries.size()); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    std::vector<std::pair<QString, V>> _entries;
};

using ComposerDrafts = InsertionMap<ComposerDraft>;
using ComposerOutbox = InsertionMap<OutboxMessage>;

class MessageComposerStore : public std::enable_shared_from_this<MessageComposerStore>
{
public:
    explicit MessageComposerStore(QString accountFolder, qv::Clock& clock = qv::Clock::system());

    // The account folder of a server and an account under the application-support folder.
    static QString accountFolderFor(const QString& supportFolder, const QString& baseAddress, qint64 accountId);
    // Builds the folder path, loads the store and, once, takes the drafts of the old single drafts file.
    static QCoro::Task<std::shared_ptr<MessageComposerStore>> open(QString supportFolder, QString baseAddress,
                                                                    qint64 accountId,
                                                                    qv::Clock* clock = nullptr);

    const QString& accountFolder() const { return _folder; }
    bool isLoaded() const { return _loaded; }
    qint64 revision() const { return _revision; }

    // --- reads (the last completed load or commit)
    ComposerDraft draftFor(const QvRoom& room) const;
    std::vector<OutboxMessage> outbox() const;
    std::optional<OutboxMessage> message(const QString& clientMessageId) const;
    const ComposerDrafts& drafts() const { return _drafts; }
    // The copy's file; throws "Fichier local invalide." for a path this store would not have written.
    QString mediaFile(const ComposerMedia& media) const;

    // --- changes, each one action of the serial queue ending with a commit
    QCoro::Task<void> load();
    QCoro::Task<void> setText(QvRoom room, QString text, bool replaceReply, std::optional<ComposerReply> reply);
    QCoro::Task<std::vector<ComposerMedia>> addMedia(QvRoom room, QStringList files, ComposerMediaKind kind,
                                                     std::optional<QString> appendText,
                                                     std::function<bool()> sessionIsCurrent);
    QCoro::Task<void> removeMedia(QvRoom room, QString mediaId);
    QCoro::Task<void> setMediaSpoiler(QvRoom room, QString mediaId, bool spoiler);
    QCoro::Task<OutboxMessage> enqueue(QvRoom room, std::optional<ComposerReply> reply, QString text);
    QCoro::Task<void> setStatus(QString clientMessageId, OutboxStatus status, std::optional<QString> error = std::nullopt);
    QCoro::Task<void> checkpointUpload(QString clientMessageId, QString mediaId, QString uploadedPath);
    QCoro::Task<void> removeOutbox(QString clientMessageId);
    // Protects the entry's copies from the clean-up at once; `release` ends that (queued).
    void retain(const OutboxMessage& entry);
    QCoro::Task<void> release(OutboxMessage entry);
    // Fails unless every copy is on disk with its recorded size.
    QCoro::Task<void> validateMedia(std::vector<ComposerMedia> media) const;

    // Tests replace the id generator (malformed or colliding ids).
    void setIdGenerator(std::function<QString()> generator) { _newId = std::move(generator); }

private:
    QString filePath(const QString& name) const;
    QString mediaFolder() const;
    void loadNow();
    void commit(ComposerDrafts drafts, ComposerOutbox outbox);
    void collectGarbage() noexcept;
    qint64 bytesUsed() const;
    void validateMediaNow(const std::vector<ComposerMedia>& media) const;
    std::vector<ComposerMedia> addMediaNow(const QvRoom& room, const QStringList& files, ComposerMediaKind kind,
                                           const std::optional<QString>& appendText,
                                           const std::function<bool()>& sessionIsCurrent);
    std::vector<ComposerMedia> copyFiles(const QStringList& files, ComposerMediaKind kind,
                                         const std::function<bool()>& sessionIsCurrent);
    void migrateLegacy(const QByteArray& legacy);
    // Runs `change` as one action of the queue, the store kept alive until it ends.
    template<class Fn>
    auto serial(Fn change) -> QCoro::Task<std::invoke_result_t<Fn&>>;

    QString _folder;
    qv::Clock& _clock;
    std::function<QString()> _newId = newClientMessageId;
    ComposerDrafts _drafts;
    ComposerOutbox _outbox;
    std::map<QString, int> _retained;
    qv::SerialQueue _serialQueue;
    bool _loaded = false;
    qint64 _revision = 0;
    // The text of `manifest.json` as this store loaded or last wrote it: only that file may become the
    // backup; another one found there is moved aside instead.
    std::optional<QByteArray> _ownManifest;
};

// Reads one draft object of a manifest; throws MessageStoreException.
ComposerDraft decodeComposerDraft(const qv::Json& value);
