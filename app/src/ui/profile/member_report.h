/*
 * Holds the form behind a QML dialog: the inputs are writable properties, the outcome is
 * read-only, and one shared changed() signal makes QML read them again. The controller, the
 * account and the member must be set before send() can start anything. An instance serves for one
 * successful report, since nothing sets _sent back to false.
 */
#pragma once
// Reporting a member to the platform's administrators: a reason (required) and optional details, sent once
// through a client bound to the account that opened the member's profile.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class AppController;

namespace qv::profile {

class MemberReportDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(qint64 accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY changed)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY changed)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // Handed to cutCodePoints() by setReason(), so a longer text is shortened, not refused.
    static constexpr int reasonLimit = 120;
    static constexpr int detailsLimit = 1500;
    static const QString blankReasonMessage;
    static const QString sentMessage;
    static const QString failureMessage;

    explicit MemberReportDialogState(QObject* parent = nullptr);
    ~MemberReportDialogState() override;

    // Defined in the source file because turning an AppController pointer into a QObject one needs
    // the complete class, which is only declared here.
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    qint64 accountId() const { return _accountId; }
    void setAccountId(qint64 id);
    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    const QString& reason() const { return _reason; }
    void setReason(const QString& text);
    const QString& details() const { return _details; }
    void setDetails(const QString& text);
    bool busy() const { return _busy; }
    bool sent() const { return _sent; }
    const QString& error() const { return _error; }

    // "Envoyer le signalement".
    Q_INVOKABLE void send();

signals:
    void changed();

private:
    // Takes its strings by value: the coroutine can outlive the call in send(), so its frame must
    // own them.
    QCoro::Task<void> sendReport(QString reason, QString details);

    QPointer<AppController> _controller;
    // 0 means not set yet; send() refuses anything below 1, here and for _memberId.
    qint64 _accountId = 0;
    qint64 _memberId = 0;
    QString _reason;
    QString _details;
    bool _busy = false;
    bool _sent = false;
    // True until the destructor runs; the guard in sendReport() depends on it.
    bool _open = true;
    QString _error;
};

} // namespace qv::profile
