#pragma once
// Small ZIP archives for the update tests, stored or deflated, and the start of a Windows program file with or
// without a certificate table.
#include <QByteArray>
#include <QString>

#include <vector>

struct ZipFixtureEntry
{
    QString name;
    QByteArray data;
    bool deflated = false;
};

QByteArray zipArchive(const std::vector<ZipFixtureEntry>& entries);

// A 64-bit program file's headers (then `padding` zero bytes) whose certificate table is `certificateSize`
// bytes long (0: unsigned).
QByteArray programFile(quint32 certificateSize, int padding = 0);
