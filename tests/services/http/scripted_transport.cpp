#include "scripted_transport.h"

ScriptedReply::ScriptedReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    open(QIODevice::ReadOnly);
}

void ScriptedReply::connected()
{
    emit requestSent();
}

void ScriptedReply::headers(int status)
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    emit metaDataChanged();
}

void ScriptedReply::chunk(const QByteArray& bytes)
{
    _data += bytes;
    emit readyRead();
}

void ScriptedReply::finishWithoutStatus()
{
    setFinished(true);
    emit finished();
}

void ScriptedReply::finish()
{
    setFinished(true);
    emit finished();
}

void ScriptedReply::abort()
{
    if (isFinished())
        return;
    setError(OperationCanceledError, QStringLiteral("aborted"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

qint64 ScriptedReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, _data.size());
    memcpy(data, _data.constData(), size_t(n));
    _data.remove(0, n);
    if (n > 0)
        ++readsWithBytes;
    return n;
}

QNetworkReply* ScriptedTransport::createRequest(Operation, const QNetworkRequest& request, QIODevice*)
{
    auto* reply = new ScriptedReply(request, this);
    replies.append(reply);
    return reply;
}
