#pragma once
// A transport whose replies the test drives by hand: nothing happens on the wire, so connection and
// receive silences can be played out on a fake clock.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

class ScriptedReply : public QNetworkReply
{
    Q_OBJECT
public:
    explicit ScriptedReply(const QNetworkRequest& request, QObject* parent = nullptr);

    void connected();                      // the request went out
    void headers(int status);              // status line and headers arrived
    void chunk(const QByteArray& bytes);   // a piece of the body arrived
    void finishWithoutStatus();            // ended with neither status nor error
    void finish();                         // the body is complete

    void abort() override;
    qint64 bytesAvailable() const override { return _data.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    int readsWithBytes = 0;  // how many times the client took bytes out of the reply

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    QByteArray _data;
};

class ScriptedTransport : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QList<QPointer<ScriptedReply>> replies;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* body) override;
};
