#pragma once

#include "core/json.h"

// A JSON document written inline in a test (the model tests read server replies from literals).
inline qv::Json j(const char* text) { return qv::Json::parse(text); }
