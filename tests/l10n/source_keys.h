#pragma once
// Finds the French keys that the client's sources hand to translation, so that a test can require their
// translations in the tables. What counts as a key:
// - QML and JavaScript: every string literal in the first argument of QvTr.tr(…), QvTr.key(…) and
//   AppLanguage.tr(…) (both branches of a condition), and in the `source` binding of a QvText.
// - C++: the literal (adjacent literals joined) inside QV_TR_KEY(…).
// Comments are skipped; a literal built at run time is not a key and must be marked where it is written.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv::test {

struct SourceKey
{
    QString key;
    QString file;
    int line = 0;
};

QList<SourceKey> qmlKeys(const QString& source, const QString& file = {});
QList<SourceKey> cppKeys(const QString& source, const QString& file = {});

// Every key of the .qml, .js, .cpp and .h files below the folders (paths in the result are relative to
// `root`); `scannedFiles` receives the number of files read.
QList<SourceKey> treeKeys(const QString& root, const QStringList& folders, int* scannedFiles = nullptr);

} // namespace qv::test

namespace qv::test {

// The literals that read as interface text but reach the screen without translation: in QML and JavaScript
// every such literal that is not a key above, not a code name (an object name, a comparison, a log line) and
// not marked QvTr.asWritten(…); in C++ every French literal of a view-model outside QV_TR_KEY(…),
// QV_AS_WRITTEN(…) and log lines.
// `frenchWords`: words only French texts hold (from the catalogues' keys); a C++ literal of plain words with
// one of them is text too ("Membre", "Connexion interrompue").
QList<SourceKey> qmlTexts(const QString& source, const QString& file = {});
QList<SourceKey> cppTexts(const QString& source, const QString& file = {}, const QSet<QString>& frenchWords = {});
// The views (.qml, .js) below the folders and the view-models (.cpp, .h below app/src/ui), without the
// preview tools' sample screens.
QList<SourceKey> treeTexts(const QString& root, const QStringList& folders, int* scannedFiles = nullptr,
                           const QSet<QString>& frenchWords = {});

} // namespace qv::test
