/*
 * Gives the composer tests a message store that lives in a temporary folder, plus small inputs to
 * feed it. Each store opened through the fixture uses the same account folder, so opening a second
 * one within a test reads back what the first wrote. Manifests planted for a load must be written
 * before the store is opened.
 */
#pragma once
// A composer store in a private folder, with small files to attach.
#include "services/composer/message_composer_store.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <gtest/gtest.h>

namespace qv::composer_test {

inline QvRoom room(qint64 id, const QString& type = QStringLiteral("public"), const QString& name = QStringLiteral("Général"))
{
    Json map = Json::object();
    map["id"] = id;
    map["name"] = toStd(name);
    return QvRoom::fromJson(map, type);
}

// A PNG header of 2×2 pixels: enough for the image sniffer.
inline QByteArray pngBytes(int padding = 0)
{
    // The explicit length of 33 is needed because the header holds zero bytes, at which a plain C
    // string would stop.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\0\0\0\0", 33);
    return bytes + QByteArray(padding, 'p');
}

class ComposerStoreTest : public ::testing::Test
{
protected:
    QString account() const { return temp.filePath(QStringLiteral("account")); }
    std::shared_ptr<MessageComposerStore> openStore()
    {
        auto store = std::make_shared<MessageComposerStore>(account());
        awaitTask(store->load());
        return store;
    }
    QString file(const QString& name, const QByteArray& bytes) { return temp.write(QStringLiteral("picked/") + name, bytes); }
    QByteArray manifest(const QString& name = QStringLiteral("manifest.json")) const
    {
        return temp.read(QStringLiteral("account/") + name);
    }
    void writeManifest(const QString& name, const QByteArray& bytes) { temp.write(QStringLiteral("account/") + name, bytes); }
    QStringList mediaFiles() const { return QDir(account() + QStringLiteral("/media")).entryList(QDir::Files); }

    template<class Fn>
    static QString errorOf(Fn&& fn)
    {
        // Only store exceptions are turned into text; others still fail the test. An empty result
        // means that nothing was thrown.
        try {
            fn();
        } catch (const MessageStoreException& error) {
            return error.message();
        }
        return QString();
    }

    test::TempAppFolder temp;
};

} // namespace qv::composer_test
