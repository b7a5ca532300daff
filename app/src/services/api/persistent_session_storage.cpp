#include "services/api/persistent_session_storage.h"

#include "core/atomic_file.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/session_secret_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString invalidKeyMessage = QStringLiteral(QV_TR_KEY("Clé de session invalide."));

}  // namespace

SessionStorageError::SessionStorageError(const QString& message)
    : std::runtime_error(AppLanguage::current().text(message).toStdString()),
      _message(QString::fromStdString(std::runtime_error::what()))
{
}

PersistentSessionStorage::PersistentSessionStorage(QString root, std::shared_ptr<SessionSecretBox> box)
    : _root(std::move(root)), _box(std::move(box))
{
}

bool PersistentSessionStorage::isValidKey(const QString& key)
{
    const auto allowed = [](char16_t c) { return qv::isAsciiLetterOrDigit(c) || c == u'_' || c == u'.' || c == u'-'; };
    return key.size() <= 253 && key != QLatin1String(".") && key != QLatin1String("..") && qv::wholeOf(key, allowed);
}

void PersistentSessionStorage::init(bool persistSession, bool /*ignoreExpires*/)
{
    _directory = QDir(_root).filePath(QStringLiteral("ie0_ps") + (persistSession ? QLatin1Char('1') : QLatin1Char('0')));
    ensureDirectory();
}

void PersistentSessionStorage::ensureDirectory()
{
    if (!QDir().mkpath(_directory))
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Dossier de session indisponible.")));
    try {
        _box->restrictFolder(QFile::encodeName(_root).toStdString());
        _box->restrictFolder(QFile::encodeName(_directory).toStdString());
    } catch (const std::exception&) {
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Dossier de session indisponible.")));
    }
}

QString PersistentSessionStorage::_file(const QString& key) const
{
    if (!isValidKey(key))
        throw SessionStorageError(invalidKeyMessage);
    return QDir(_directory).filePath(key);
}

std::optional<QString> PersistentSessionStorage::read(const QString& key)
{
    const QString path = _file(key);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session illisible.")));
    const QByteArray stored = file.readAll();
    file.close();
    bool wasSealed = true;
    const auto plain = _box->open(stored.toStdString(), wasSealed);
    if (!plain)
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session illisible.")));
    const QString text = QString::fromUtf8(QByteArray::fromStdString(*plain));
    if (!wasSealed && _box->sealsContent()) {
        write(key, text);  // a store written before the protection existed is rewritten protected
    } else {
        try {
            _box->restrictFile(QFile::encodeName(path).toStdString());
        } catch (const std::exception&) {
            throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session illisible.")));
        }
    }
    return text;
}

void PersistentSessionStorage::write(const QString& key, const QString& text)
{
    const QString target = _file(key);
    ensureDirectory();
    ++_writeSequence;
    const QString suffix = QStringLiteral(".next-%1-%2").arg(QCoreApplication::applicationPid()).arg(_writeSequence);
    const QString temp = target + suffix;
    const QByteArray bytes = QByteArray::fromStdString(_box->seal(text.toUtf8().toStdString()));
    try {
        qv::writeFileAtomically(target, bytes, suffix);
        _box->restrictFile(QFile::encodeName(target).toStdString());
    } catch (...) {
        if (QFileInfo::exists(temp))
            QFile::remove(temp);
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session non enregistrée.")));
    }
    if (QFileInfo::exists(temp))
        QFile::remove(temp);
}

void PersistentSessionStorage::remove(const QString& key)
{
    const QString path = _file(key);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session non supprimée.")));
}

void PersistentSessionStorage::removeAll(const QStringList& keys)
{
    for (const QString& key : keys)
        remove(key);
}
