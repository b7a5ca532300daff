/*
 * Turns the list of desktop windows into a bounded list of named applications, and serves their
 * icons from a small cache. Detector has no lock of its own: AsyncDetector's worker creates it and
 * is its sole user, one job at a time. A request becomes a job, the job yields a completion
 * holding the result, and DeliverResults runs that completion on its caller's thread. One mutex
 * guards the queues, the stop flag and the wake function, and is released before jobs, callbacks
 * or the wake function run. Icons can be read only for executables recorded by the latest scan.
 */
#include "game_activity.h"

#include "clipboard_formats.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <unordered_set>

namespace quorvane_game_activity {

// ---- Names -----------------------------------------------------------------------------------------------

bool IsExcludedExecutable(const std::string& executable)
{
    // The lookup is exact and the entries are lower case, so the name must be passed in lower
    // case. An empty name counts as excluded.
    static const std::unordered_set<std::string> excluded{
        "explorer.exe", "system.exe", "idle.exe", "dwm.exe", "winlogon.exe", "wininit.exe", "csrss.exe",
        "lsass.exe", "services.exe", "svchost.exe", "sihost.exe", "taskhostw.exe", "dllhost.exe", "rundll32.exe",
        "shellexperiencehost.exe", "startmenuexperiencehost.exe", "searchhost.exe", "searchapp.exe", "searchui.exe",
        "applicationframehost.exe", "textinputhost.exe", "lockapp.exe", "logonui.exe", "widgets.exe",
        "widgetservice.exe", "systemsettings.exe", "securityhealthsystray.exe", "taskmgr.exe", "conhost.exe",
        "cmd.exe", "powershell.exe", "pwsh.exe", "windowsterminal.exe", "chrome.exe", "msedge.exe",
        "msedgewebview2.exe", "firefox.exe", "brave.exe", "opera.exe", "opera_gx.exe", "vivaldi.exe",
        "iexplore.exe", "arc.exe", "waterfox.exe", "librewolf.exe", "floorp.exe", "discord.exe",
        "discordcanary.exe", "discordptb.exe", "spotify.exe", "spotifywebhelper.exe", "spotifylauncher.exe",
        "slack.exe", "teams.exe", "ms-teams.exe", "skype.exe", "telegram.exe", "signal.exe", "whatsapp.exe",
        "zoom.exe", "wechat.exe", "outlook.exe", "olk.exe", "thunderbird.exe", "element.exe", "stoat.exe",
        "revolt.exe", "quorvane_native.exe", "quorvane.exe"};
    return executable.empty() || excluded.count(executable) != 0;
}

std::string DisplayNameFromProduct(std::u16string_view productName)
{
    if (productName.empty() || productName.size() > 120)
        return {};
    for (const char16_t unit : productName)
        if (unit <= 0x1F || unit == u'/' || unit == u'\\' || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 ||
            unit == 0x2029)
            return {};
    // A colon in second place marks text that starts like a drive path, such as C:Game.
    if (productName.size() > 1 && productName[1] == u':')
        return {};
    constexpr std::u16string_view blanks = u" \t\r\n";
    const std::size_t first = productName.find_first_not_of(blanks);
    if (first == std::u16string_view::npos)
        return {};
    // With two blanks before Foo and one after, first is 2 and last is 4, so three units are kept.
    // The 120-unit limit was applied before this trimming.
    const std::size_t last = productName.find_last_not_of(blanks);
    return StrictUtf8(productName.substr(first, last - first + 1));
}

bool IsWellFormedPng(const std::vector<std::uint8_t>& bytes)
{
    // 45 bytes are the signature (8), the header chunk (25) and an empty end chunk (12). This
    // minimum also keeps the reads at offsets 16 to 23 inside the buffer.
    if (bytes.size() < 45 || bytes.size() > maxIconPngBytes)
        return false;
    // The chunk walk up to the first end chunk, with the signature and header checks, is the clipboard's.
    const auto end = quorvane::host::EncodedPngLength(bytes.data(), bytes.size());
    // The end chunk must finish on the last byte, so an image with trailing data is refused.
    if (!end || *end != bytes.size())
        return false;
    const auto side = [&](std::size_t at) {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
    };
    // Width and height are big-endian and follow the signature (8 bytes), chunk length (4) and
    // chunk type (4), hence offset 16. Bytes 00 00 01 00 give 256, the largest side accepted.
    const std::uint32_t width = side(16), height = side(20);
    return width >= 1 && width <= maxIconSide && height >= 1 && height <= maxIconSide;
}

// ---- Detector --------------------------------------------------------------------------------------------

Detector::Detector(std::unique_ptr<SystemAccess> access) : _access(std::move(access)) {}

bool Detector::Scan(Snapshot& out)
{
    out.foregroundProcessId = 0;
    out.applications.clear();
    // Emptied before any system call, so if the scan fails or throws, ReadIcon finds no record and
    // returns nothing until a later scan succeeds.
    _executables.clear();
    WindowList list;
    if (!_access || !_access->EnumerateWindows(list)) {
        _productNames.clear();
        _icons.clear();
        return false;
    }
    out.foregroundProcessId = list.foregroundProcessId;
    _access->BeginScan();
    // Moves the foreground process to the front before the limits below apply, so they can't cut
    // it off in favour of background ones. The others keep their order.
    std::stable_partition(list.windows.begin(), list.windows.end(), [&](const WindowInfo& window) {
        return list.foregroundProcessId != 0 && window.processId == list.foregroundProcessId;
    });

    std::unordered_set<std::uint32_t> seen;
    // The new tables are built aside while the previous product names are still consulted.
    // Replacing the old tables at the end drops the entries of programs that are no longer listed.
    std::unordered_map<std::string, ExecutableRecord> executables;
    std::unordered_map<std::u16string, std::string> productNames;
    std::size_t examined = 0;
    for (const WindowInfo& window : list.windows) {
        if (!window.visible || !window.topLevel || window.cloaked)
            continue;
        const std::uint32_t pid = window.processId;
        // The insert comes last in the condition, so a process is marked as seen only once it has
        // passed the other tests.
        if (pid == 0 || pid == list.ownProcessId || pid == list.shellProcessId || !seen.insert(pid).second)
            continue;
        // Excluded processes and those without a readable path count here too. This bounds the
        // system calls of a scan, while the limit at the end of the loop bounds the reported list.
        if (examined >= maxExaminedProcesses)
            break;
        ++examined;
        const auto path = _access->ProcessImagePath(pid);
        if (!path)
            continue;
        const std::string executable = ExecutableNameOf(*path);
        if (IsExcludedExecutable(executable))
            continue;
        std::string name;
        if (const auto known = _productNames.find(*path); known != _productNames.end())
            name = known->second;
        else
            name = DisplayNameFromProduct(_access->ProductName(*path));
        if (name.empty())
            name = executable;
        // The executable name used as a fallback is remembered as well, so a program without a
        // usable product name isn't queried again on the next scan.
        productNames.emplace(*path, name);
        out.applications.push_back(RunningApplication{pid, executable, name, _access->SteamAppIdFor(*path)});
        // emplace keeps the first record when several processes share an executable name, so the
        // foreground one wins.
        executables.emplace(executable, ExecutableRecord{pid, *path});
        if (out.applications.size() >= maxReportedApplications)
            break;
    }
    _executables = std::move(executables);
    _productNames = std::move(productNames);
    // An icon survives only while its executable name still leads to the same image path; a
    // program of the same name in another folder must not inherit it.
    for (auto it = _icons.begin(); it != _icons.end();) {
        const auto record = _executables.find(it->first);
        if (record == _executables.end() || record->second.imagePath != it->second.imagePath)
            it = _icons.erase(it);
        else
            ++it;
    }
    return true;
}

std::vector<std::uint8_t> Detector::ReadIcon(const std::string& executable)
{
    const auto record = _executables.find(executable);
    if (record == _executables.end() || !_access)
        return {};
    // The process may have ended since the scan and its id been reused, so the path is asked for
    // again and must match the record before even a cached icon is returned.
    const auto current = _access->ProcessImagePath(record->second.processId);
    if (!current || *current != record->second.imagePath || ExecutableNameOf(*current) != executable)
        return {};
    if (const auto cached = _icons.find(executable); cached != _icons.end()) {
        cached->second.lastUse = ++_useCounter;
        return cached->second.png;
    }
    std::vector<std::uint8_t> png = _access->IconPng(*current);
    if (!IsWellFormedPng(png))
        png.clear();
    // The name isn't cached at this point, so removing the entry with the lowest use number keeps
    // the cache at 16 after the insertion.
    if (_icons.size() >= maxCachedIcons) {
        const auto oldest = std::min_element(_icons.begin(), _icons.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        _icons.erase(oldest);
    }
    // An empty result is stored too, so a program without a usable icon isn't extracted again
    // while its entry lasts.
    _icons[executable] = IconCacheEntry{*current, png, ++_useCounter};
    return png;
}

// ---- AsyncDetector ---------------------------------------------------------------------------------------

AsyncDetector::AsyncDetector(SystemFactory factory, std::function<void()> wake, ThreadStarter start)
    : _window(std::move(wake)), _factory(std::move(factory))
{
    // The thread starts in the constructor's body, once every member is initialised, because run
    // uses them at once.
    std::function<void()> body = [this] { run(); };
    _worker = start ? start(std::move(body)) : std::thread(std::move(body));
}

AsyncDetector::~AsyncDetector()
{
    Stop();
}

bool AsyncDetector::queue(Job job)
{
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        // Undelivered results take up places too: 5 jobs and 3 results refuse the next request.
        // The job being run is in neither queue and isn't counted.
        if (_stopping || _jobs.size() + _results.size() >= maxQueuedRequests)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

bool AsyncDetector::RequestSnapshot(std::function<void(bool ok, Snapshot)> callback)
{
    return queue([callback = std::move(callback)](Detector& detector) mutable -> Completion {
        Snapshot snapshot;
        bool ok = false;
        // An exception leaving the worker's thread function would end the program, so it becomes a
        // failed result with an empty snapshot, and the callback still runs.
        try {
            ok = detector.Scan(snapshot);
        } catch (...) {
            ok = false;
            snapshot = Snapshot{};
        }
        return [callback = std::move(callback), ok, snapshot = std::move(snapshot)]() mutable {
            callback(ok, std::move(snapshot));
        };
    });
}

bool AsyncDetector::RequestIcon(std::string executable,
                                std::function<void(bool ok, std::vector<std::uint8_t>)> callback)
{
    return queue([executable = std::move(executable), callback = std::move(callback)](Detector& detector) mutable
                 -> Completion {
        std::vector<std::uint8_t> png;
        bool ok = true;
        try {
            png = detector.ReadIcon(executable);
        } catch (...) {
            ok = false;
            png.clear();
        }
        return [callback = std::move(callback), ok, png = std::move(png)]() mutable { callback(ok, std::move(png)); };
    });
}

void AsyncDetector::DeliverResults()
{
    std::deque<Completion> ready;
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        // The callbacks run after the lock is released, so they may queue new requests without
        // deadlock. Results finished meanwhile wait for the next call.
        ready.swap(_results);
    }
    for (Completion& completion : ready)
        if (completion)
            completion();
}

// The queues are swapped into locals that are destroyed on return, on the calling thread and after
// the lock is released. The worker is joined before _dropped is collected, since it may still add
// its last result there. A second call finds nothing to join and is harmless.
void AsyncDetector::Stop()
{
    std::deque<Job> jobs;
    std::deque<Completion> results;
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
        _window = nullptr;
        jobs.swap(_jobs);
        results.swap(_results);
    }
    _wake.notify_all();
    if (_worker.joinable())
        _worker.join();
    const std::lock_guard<std::mutex> guard(_mutex);
    std::move(_dropped.begin(), _dropped.end(), std::back_inserter(results));
    _dropped.clear();
}

bool AsyncDetector::stopping()
{
    const std::lock_guard<std::mutex> guard(_mutex);
    return _stopping;
}

void AsyncDetector::run()
{
    std::unique_ptr<SystemAccess> access;
    // The factory runs on the worker thread. If it throws or yields nothing, the loop still runs
    // and Scan reports failure, so requests are answered all the same.
    try {
        if (_factory)
            access = _factory();
    } catch (...) {
        access.reset();
    }
    Detector detector(std::move(access));
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping)
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        Completion completion = job(detector);
        std::function<void()> window;
        {
            const std::lock_guard<std::mutex> guard(_mutex);
            // Stop may have come while the job ran unlocked. It has already emptied _results, so
            // the completion goes to _dropped instead of being destroyed on this thread.
            if (_stopping) {
                _dropped.push_back(std::move(completion));
                break;
            }
            _results.push_back(std::move(completion));
            // Copied under the lock because Stop clears the member. A copy taken just before Stop
            // can still be called while Stop waits in join, so the wake function must not wait for
            // the stopping thread.
            window = _window;
        }
        if (window)
            window();
    }
}

std::unique_ptr<AsyncDetector> StartDetector(AsyncDetector::SystemFactory factory, std::function<void()> wake,
                                             AsyncDetector::ThreadStarter start)
{
    try {
        // Only std::system_error, thrown when the thread can't start, becomes null; other
        // exceptions reach the caller.
        return std::make_unique<AsyncDetector>(std::move(factory), std::move(wake), std::move(start));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace quorvane_game_activity
