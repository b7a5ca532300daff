#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qv::standin {

struct FormPart
{
    QString name;
    std::optional<QString> filename; // set for file parts
    QByteArray contentType;
    QByteArray data;
};

// Parses a multipart/form-data body. `contentType` is the request's Content-Type header; none when it is
// not multipart/form-data with a boundary or when the body is not well formed.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body);

} // namespace qv::standin
