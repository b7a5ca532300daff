#pragma once
// The version of this build: the updater compares the server's newest build with it, the release notes and
// the branding file names carry it. The host executable's product version is the same number followed by
// "+" and a build number.
namespace qv {
inline constexpr const char* kInstalledVersion = "1.0.99";
} // namespace qv
