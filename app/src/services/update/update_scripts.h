#pragma once
// The three installation scripts shipped inside the application, byte for byte as in the source tree.
#include "services/update/native_update_service.h"

#include <QByteArray>

// The script's bytes ("launcher.ps1", "worker.ps1" or "broker.ps1"); empty when it is not embedded.
QByteArray embeddedUpdateScript(const QString& name);
// The three texts for the update service.
UpdateScriptTexts embeddedUpdateScripts();
