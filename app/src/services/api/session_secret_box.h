#pragma once

#include <memory>
#include <optional>
#include <string>

// Protection at rest of the session store, bound to the signed-in user of the machine. Qt-free so that
// each platform's unit stays thin: on Linux the files are owner-only (0600 in a 0700 folder) and their
// content is unchanged; on Windows the content is sealed for the current user.
class SessionSecretBox
{
public:
    virtual ~SessionSecretBox() = default;

    // The bytes to put on disk for a plain text.
    virtual std::string seal(const std::string& plain) = 0;
    // The plain text of stored bytes. wasSealed tells whether they were sealed (false for a store written
    // before the protection existed, which the caller rewrites sealed). None when they cannot be opened.
    virtual std::optional<std::string> open(const std::string& stored, bool& wasSealed) = 0;
    // Whether seal changes the content (a plain file then needs rewriting).
    virtual bool sealsContent() const = 0;

    // Owner-only access to a folder (created by the caller) and to a file.
    virtual void restrictFolder(const std::string& path) = 0;
    virtual void restrictFile(const std::string& path) = 0;
};

// The protection of the platform the program runs on.
std::unique_ptr<SessionSecretBox> makePlatformSecretBox();
