#pragma once
// Starts the multi-window interface. Kept apart from the engine's C header, whose message struct shares its
// name with the message record of the models.
#include "paneweave/window_options.h"

typedef struct QvEngineState* QvEngineRef;

void startMultiWindowInterface(QvEngineRef engine, qv::paneweave::MultiAppConfig config,
                               qv::paneweave::WindowBuilder builder);
