#pragma once
// The three phases the root view shows: index 0 the start-up page, 1 the sign-in page, 2 the home window.
#include <QString>

enum class AppPhase { starting, signedOut, signedIn };

// "AppPhase." followed by the value's name.
QString toString(AppPhase phase);
