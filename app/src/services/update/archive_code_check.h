#pragma once
// Before the installation helpers receive an archive, the application looks at the Windows program files
// inside it (by their extension, or by their first bytes "MZ" whatever their name): each must carry a code
// signature. Whose signature it is, and whether it is valid, the elevated helper checks on Windows against
// the running build's publisher; here the archive is refused early, and the same way on every platform, when
// code without any signature would reach it.
#include <QString>
#include <QStringList>

#include <optional>

struct ArchiveCodeReport
{
    // The names of the code files without a signature, in archive order.
    QStringList unsignedCode;
};

// None when the file is not a ZIP archive this check can read (ZIP64, an encryption, a method other than
// stored or deflated, a truncated entry).
std::optional<ArchiveCodeReport> inspectArchiveCode(const QString& archivePath);

// A development build accepts unsigned code: a build made without signing ships the marker file
// "data/development-build" beside its executable (the build setting QUORVANE_DEVELOPMENT_BUILD), which a
// release is built without.
bool isDevelopmentBuild(const QString& executablePath);
