#pragma once
// A private application-support folder for one test, removed with everything in it at the end.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

class TempAppFolder {
public:
    TempAppFolder();

    QString path() const { return _dir.path(); }
    // The path of `relative` inside the folder (the file need not exist).
    QString filePath(const QString& relative) const { return _dir.filePath(relative); }

    // Creates the file (and its folders) with `data`; returns its path.
    QString write(const QString& relative, const QByteArray& data) const;
    // The file's content, or an empty array when it cannot be read.
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;
    // Names of the entries directly inside `relative` (hidden ones included), sorted.
    QStringList entries(const QString& relative = {}) const;

private:
    QTemporaryDir _dir;
};

} // namespace qv::test
