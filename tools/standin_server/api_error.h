#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace qv::standin {

using Json = nlohmann::ordered_json;

// A refusal of a request: the HTTP status and the French text the client shows as "error". `extra` holds
// further reply keys (the confirmation request of a flagged message carries a code and a token).
struct ApiError
{
    int status;
    QString message;
    Json extra = Json::object();
};

// Texts shared by the HTTP layer and the handlers.
inline const QString kInvalidRequest = QStringLiteral("Requête invalide.");
inline const QString kSignedOut = QStringLiteral("Session expirée. Reconnectez-vous.");
inline const QString kCsrfExpired = QStringLiteral("Jeton de sécurité expiré. Réessayez.");
inline const QString kOtherAccount = QStringLiteral("Cette action concerne un autre compte.");
inline const QString kUnknownAction = QStringLiteral("Action inconnue.");
inline const QString kFileTooLarge = QStringLiteral("Fichier trop volumineux.");
inline const QString kNotAllowed = QStringLiteral("Action non autorisée.");
inline const QString kMessageGone = QStringLiteral("Message introuvable.");

} // namespace qv::standin
