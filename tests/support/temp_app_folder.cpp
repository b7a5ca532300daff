#include "support/temp_app_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::test {

TempAppFolder::TempAppFolder() : _dir(QDir::tempPath() + QStringLiteral("/quorvane-test-XXXXXX"))
{
    if (!_dir.isValid()) {
        qFatal("temporary application folder: %s", qPrintable(_dir.errorString()));
    }
}

QString TempAppFolder::write(const QString& relative, const QByteArray& data) const
{
    const QString target = filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        qFatal("temporary application folder: cannot write %s", qPrintable(target));
    }
    return target;
}

QByteArray TempAppFolder::read(const QString& relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempAppFolder::exists(const QString& relative) const
{
    return QFileInfo::exists(filePath(relative));
}

QStringList TempAppFolder::entries(const QString& relative) const
{
    return QDir(filePath(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name);
}

} // namespace qv::test
