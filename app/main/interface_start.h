/*
 * Lets a caller launch the framework with an engine known only as an opaque pointer.
 */
#pragma once
// Starts the multi-window interface.
#include "paneweave/window_options.h"

typedef struct QvEngineState* QvEngineRef;

void startMultiWindowInterface(QvEngineRef engine, qv::paneweave::MultiAppConfig config,
                               qv::paneweave::WindowBuilder builder);
