// The game-activity detector: which applications run on the desktop (the foreground one first), under which
// executable and display name, with which Steam app id, and their icons as PNG bytes. `Detector` does the work
// over the operating system's SystemAccess on one worker thread; `AsyncDetector` queues the channel's requests
// for that worker (at most 8 waiting) and hands the results back to the UI thread in request order.
#pragma once

#include "steam_library.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quorvane_game_activity {

inline constexpr std::size_t maxWindowRecords = 256;
inline constexpr std::size_t maxExaminedProcesses = 128;
inline constexpr std::size_t maxReportedApplications = 64;
inline constexpr std::size_t maxCachedIcons = 16;
inline constexpr std::size_t maxIconPngBytes = 262144;
inline constexpr std::uint32_t maxIconSide = 256;
inline constexpr std::size_t maxQueuedRequests = 8;

struct WindowInfo {
    std::uint32_t processId = 0;
    bool visible = true;
    bool topLevel = true;
    bool cloaked = false;
};

struct WindowList {
    std::uint32_t foregroundProcessId = 0;
    std::uint32_t ownProcessId = 0;
    std::uint32_t shellProcessId = 0;
    std::vector<WindowInfo> windows;  // at most 256, one per process
};

struct RunningApplication {
    std::uint32_t processId = 0;
    std::string executable;
    std::string name;
    std::optional<std::uint32_t> steamAppId;
    bool operator==(const RunningApplication&) const = default;
};

struct Snapshot {
    std::uint32_t foregroundProcessId = 0;
    std::vector<RunningApplication> applications;  // at most 64
};

// How the detector reaches the operating system.
class SystemAccess {
public:
    virtual ~SystemAccess() = default;
    // The candidate top-level windows, one per process; false when they cannot be enumerated.
    virtual bool EnumerateWindows(WindowList& out) = 0;
    // Called once at the start of every successful scan (resets the Steam lookup's budgets).
    virtual void BeginScan() = 0;
    virtual std::optional<std::u16string> ProcessImagePath(std::uint32_t processId) = 0;
    // The product name of the executable's version information; empty when there is none.
    virtual std::u16string ProductName(const std::u16string& imagePath) = 0;
    // The executable's first icon as PNG bytes; empty when there is none.
    virtual std::vector<std::uint8_t> IconPng(const std::u16string& imagePath) = 0;
    virtual std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& imagePath) = 0;
};

// System processes, shells, terminals, browsers, chat, music and mail programs, and this product's own.
bool IsExcludedExecutable(const std::string& executable);
// The trimmed product name (1..120 units, no control, slash, backslash or line separator, no colon at index 1)
// in UTF-8; empty when it is unusable.
std::string DisplayNameFromProduct(std::u16string_view productName);
// A PNG of 45..262,144 bytes whose header chunk comes first with sides of 1..256 and whose end chunk ends the
// bytes exactly.
bool IsWellFormedPng(const std::vector<std::uint8_t>& bytes);

class Detector {
public:
    explicit Detector(std::unique_ptr<SystemAccess> access);
    // The applications of the desktop; false (and every cache emptied) when the windows cannot be enumerated.
    bool Scan(Snapshot& out);
    // The icon of an executable of the latest scan, still running under the same image; empty when none.
    std::vector<std::uint8_t> ReadIcon(const std::string& executable);

private:
    struct ExecutableRecord {
        std::uint32_t processId = 0;
        std::u16string imagePath;
    };
    struct IconCacheEntry {
        std::u16string imagePath;
        std::vector<std::uint8_t> png;
        std::uint64_t lastUse = 0;
    };

    std::unique_ptr<SystemAccess> _access;
    std::unordered_map<std::string, ExecutableRecord> _executables;
    std::unordered_map<std::u16string, std::string> _productNames;
    std::unordered_map<std::string, IconCacheEntry> _icons;
    std::uint64_t _useCounter = 0;
};

// The detector's worker thread and its queues. The wake function (called on the worker thread, never under
// the lock) asks the UI thread to call DeliverResults soon; on Windows it posts WM_APP + 3 to the main window.
class AsyncDetector {
public:
    using SystemFactory = std::function<std::unique_ptr<SystemAccess>()>;
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Starts the worker, which builds its SystemAccess from `factory`; throws std::system_error when the
    // thread cannot be started. `start` replaces the thread's creation (tests).
    AsyncDetector(SystemFactory factory, std::function<void()> wake, ThreadStarter start = {});
    ~AsyncDetector();
    AsyncDetector(const AsyncDetector&) = delete;
    AsyncDetector& operator=(const AsyncDetector&) = delete;

    // False when 8 requests already wait (queued jobs and undelivered results) or the detector stopped.
    bool RequestSnapshot(std::function<void(bool ok, Snapshot)> callback);
    bool RequestIcon(std::string executable, std::function<void(bool ok, std::vector<std::uint8_t>)> callback);
    // Runs the finished results' callbacks in request order (UI thread).
    void DeliverResults();
    // Drops every waiting job and undelivered result (their callbacks never run), lets a running job finish
    // without delivering it, and joins the worker.
    void Stop();
    bool stopping();

private:
    using Completion = std::function<void()>;
    using Job = std::function<Completion(Detector&)>;

    bool queue(Job job);
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::deque<Completion> _results;
    // A result finished after Stop: destroyed by Stop on the UI thread (its reply object belongs there).
    std::deque<Completion> _dropped;
    std::function<void()> _window;
    SystemFactory _factory;
    bool _stopping = false;
    std::thread _worker;
};

// Starts a detector, or none when its worker thread cannot be started (the host then runs without one).
std::unique_ptr<AsyncDetector> StartDetector(AsyncDetector::SystemFactory factory, std::function<void()> wake,
                                             AsyncDetector::ThreadStarter start = {});

} // namespace quorvane_game_activity
