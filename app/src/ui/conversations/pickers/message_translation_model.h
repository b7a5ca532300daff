#pragma once
// The translation of one message card: asked on demand with the member's consent, then kept and shown or
// hidden without a new request. The card's menu reads its label and `actionEnabled`. Any change of the
// message (id, body), of the signed-in member or of the session forgets the translation and drops a reply
// still on its way.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class AppController;

namespace qv::pickers {

class MessageTranslationModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MessageTranslationState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(qint64 messageId READ messageId WRITE setMessageId NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    // The menu entry: "Traduction…", "Traduire", "Masquer la traduction" or "Afficher la traduction".
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString translation READ translation NOTIFY changed)
    // "Traduction automatique · " and the language's label.
    Q_PROPERTY(QString heading READ heading NOTIFY changed)

public:
    explicit MessageTranslationModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    qint64 messageId() const { return _messageId; }
    void setMessageId(qint64 messageId);
    const QString& body() const { return _body; }
    void setBody(const QString& body);
    bool loading() const { return _loading; }
    bool shown() const { return _shown && _translation.has_value(); }
    bool actionEnabled() const;
    QString label() const;
    QString translation() const { return _translation.value_or(QString()); }
    QString heading() const;

    // Shows or hides a held translation, or asks for one (service check, then the consent dialog).
    Q_INVOKABLE void translateOrToggle();
    // The consent dialog's answer: a language code, or an empty text when cancelled or dismissed.
    Q_INVOKABLE void answerConsent(const QString& language);

    // The languages offered, in order: maps of code and label.
    Q_INVOKABLE static QVariantList languages();
    static QString languageLabel(const QString& code);

signals:
    void changed();
    // Show the consent dialog for this provider, proposing this language.
    void consentRequested(const QString& provider, const QString& language);
    // A transient message.
    void notice(const QString& text);

private:
    struct Request
    {
        qint64 memberId = 0;
        QString body;
        qint64 messageId = 0;
        qint64 sessionGeneration = 0;
        int generation = 0;
    };
    qint64 memberId() const;
    qint64 sessionGeneration() const;
    Request capture() const;
    bool stillCurrent(const Request& request) const;
    void inputsChanged();
    QCoro::Task<void> askService(Request request);
    QCoro::Task<void> translate(Request request, QString provider, QString language);
    void failed(const Request& request, std::exception_ptr failure);

    QPointer<AppController> _controller;
    qint64 _messageId = 0;
    QString _body;
    bool _loading = false;
    bool _shown = false;
    std::optional<QString> _translation;
    QString _language = QStringLiteral("fr");
    int _generation = 0;
    qint64 _accountRevision = 0;
    qint64 _seenMember = 0;
    // Between the service's answer and the consent dialog's.
    std::optional<Request> _consentFor;
    QString _provider;
};

} // namespace qv::pickers
