// Members' pictures on the stand-in: a picture is an upload of the member's own kept under uploads/chat/,
// so the client fetches it as protected media with its session; any signed-in member may see it.
#include "standin_server/standin_service.h"

#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace qv::standin {

void StandinService::setDemoAvatar(qint64 userId, const QByteArray& png)
{
    if (png.isEmpty() || _db->one(QStringLiteral("SELECT 1 FROM member_avatars WHERE user_id = ?"), {userId}))
        return;
    const QString fileName = randomHex(24) + QStringLiteral(".png");
    const QString path = QStringLiteral("uploads/chat/") + fileName;
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit())
        throw DatabaseError("cannot keep a demo avatar in " + path.toStdString());
    try {
        _db->transaction([&] {
            _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                                       "VALUES (?, ?, ?, 'avatar', 'avatar.png', 'image/png', ?, ?)"),
                        {path, fileName, userId, png.size(), nowText()});
            _db->exec(QStringLiteral("INSERT INTO member_avatars (user_id, path) VALUES (?, ?)"), {userId, path});
        });
    } catch (...) {
        QFile::remove(QDir(_options.dataDir).filePath(path));
        throw;
    }
}

Json StandinService::avatarPathOf(qint64 userId)
{
    const auto row = _db->one(QStringLiteral("SELECT path FROM member_avatars WHERE user_id = ?"), {userId});
    return row ? Json(row->value(0).toString().toStdString()) : Json(nullptr);
}

bool StandinService::isMemberAvatar(const QString& path)
{
    return _db->one(QStringLiteral("SELECT 1 FROM member_avatars WHERE path = ?"), {path}).has_value();
}

} // namespace qv::standin
