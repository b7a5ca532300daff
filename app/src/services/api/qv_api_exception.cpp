#include "services/api/qv_api_exception.h"

#include "l10n/app_language.h"

QvApiException::QvApiException(const QString& message, std::optional<int> statusCode)
    : _message(AppLanguage::current().text(message)), _statusCode(statusCode), _what(_message.toStdString())
{
}
