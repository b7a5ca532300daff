// The composer's manifest as it lies on the member's disk, where anything may have written it (another
// version, a full disk, a hand): a load either gives the drafts and the outbox or fails with
// MessageStoreException, leaving the file as it was; what one load accepted, the next load reads the same
// (a manifest that still said "sending" is rewritten by the first). The same bytes as the old single
// drafts file are taken once by the first open of an account, and what that wrote loads again.
#include "fuzz_check.h"
#include "fuzz_qt.h"

#include "services/composer/message_composer_store.h"
#include "support/await_task.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace {

const QTemporaryDir& scratch()
{
    static const QTemporaryDir folder;
    return folder;
}

QString freshFolder(const QString& name)
{
    const QString path = scratch().filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a loaded store holds that a second load must find again: the drafts by room and the queued
// messages by id with their drafts (the rest of an entry, its time or its error, may be filled in).
struct Contents
{
    std::vector<std::pair<QString, QByteArray>> drafts;
    std::vector<std::pair<QString, QByteArray>> outbox;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(const MessageComposerStore& store)
{
    Contents contents;
    for (const auto& [room, draft] : store.drafts())
        contents.drafts.emplace_back(room, qv::dumpJson(draft.toJson()));
    for (const OutboxMessage& message : store.outbox())
        contents.outbox.emplace_back(message.clientMessageId, qv::dumpJson(message.draft.toJson()));
    return contents;
}

std::optional<Contents> load(const QString& folder)
{
    const auto store = std::make_shared<MessageComposerStore>(folder);
    try {
        awaitTask(store->load());
    } catch (const MessageStoreException&) {
        return std::nullopt;
    }
    check(store->isLoaded());
    return contentsOf(*store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureCoreApplication();
    check(scratch().isValid());
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString account = freshFolder(QStringLiteral("account"));
    const QString manifest = QDir(account).filePath(QStringLiteral("manifest.json"));
    writeFile(manifest, bytes);
    if (const std::optional<Contents> first = load(account)) {
        const std::optional<Contents> second = load(account);
        check(second.has_value() && *second == *first);
    } else {
        check(readFile(manifest) == bytes);
    }

    // The old drafts file of account 1 beside an account folder that holds nothing yet.
    const QString support = freshFolder(QStringLiteral("support"));
    const QString legacy = QDir(support).filePath(QStringLiteral("message-drafts-1.json"));
    writeFile(legacy, bytes);
    const QString base = QStringLiteral("https://quorvane.example/");
    const auto opened = awaitTask(MessageComposerStore::open(support, base, 1));
    check(opened->isLoaded() && readFile(legacy) == bytes);
    const std::optional<Contents> again = load(MessageComposerStore::accountFolderFor(support, base, 1));
    check(again.has_value() && *again == contentsOf(*opened));
    return 0;
}
