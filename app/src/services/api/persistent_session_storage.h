#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class SessionSecretBox;

// A failure of the session store on disk, with the text shown when it surfaces: a French key translated
// into the interface language when the error is made.
class SessionStorageError : public std::runtime_error
{
public:
    explicit SessionStorageError(const QString& message);
    QString message() const { return _message; }

private:
    QString _message;
};

// The key-value storage under a cookie jar: one file per key in a store folder, written atomically and
// readable by the owner only.
class PersistentSessionStorage
{
public:
    PersistentSessionStorage(QString root, std::shared_ptr<SessionSecretBox> box);

    // Chooses and creates the store folder: "ie0_ps1" when session cookies go to disk, else "ie0_ps0".
    // The jars never ignore expiry, so the second argument has no effect.
    void init(bool persistSession, bool ignoreExpires);
    std::optional<QString> read(const QString& key);
    void write(const QString& key, const QString& text);
    void remove(const QString& key);
    void removeAll(const QStringList& keys);

    QString directory() const { return _directory; }
    static bool isValidKey(const QString& key);

private:
    QString _file(const QString& key) const;
    void ensureDirectory();

    QString _root;
    QString _directory;
    qint64 _writeSequence = 0;
    std::shared_ptr<SessionSecretBox> _box;
};
