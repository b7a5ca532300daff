// Start-up harness: runs the floor (a bare Qt Quick window) and the client in turns on a private Xvfb
// display, each with a fresh profile and pinned to one core, and measures from the start of the process:
//   mapped    its first top-level window is mapped (an X MapNotify event),
//   painted   that window first shows more than one flat colour,
//   complete  that window first matches the reference screenshot (recorded by a warm-up run of the same
//             program, left to settle; a few pixels may differ, a text caret blinks),
// with the CPU time it had used by then (user + system, all its threads: a loaded machine stretches the
// times far more than this), then, once it has rested a second, its PSS (/proc/PID/smaps_rollup) and the CPU time it uses at rest
// over the following seconds (/proc/PID/stat). Prints each run and the medians, with the client's times as
// ratios of the floor's and its memory as the difference. With --baseline, a second build of the client (the
// same program from another commit) runs in the same turns and gets a row of its own, so that a change is
// judged against its base in one sitting. With --kept-cache, each program keeps one cache folder
// (XDG_CACHE_HOME) over its warm-up and measured runs: a member's second start, the shader caches (Qt's and
// Mesa's) already written; the files each folder holds after the warm-up and after the runs are printed, so that a
// measured run that compiled (and so wrote) something shows. Run by hand (docs/architecture.md); never a test.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    QString client;
    QString floor;
    QString baseline; // optional: the client built from another commit
    QString out = QStringLiteral("bench-out");
    int runs = 5;
    int programCore = 3;
    // The programs run on this many cores from programCore on: one by default, so that the figures do not
    // depend on what else the machine runs; more to see what the programs' own threads gain.
    int programCores = 1;
    int harnessCore = 4;
    int restSeconds = 3;
    int display = 0; // 0: the first free from :90
    // "software": Qt Quick's software scene graph; "gl": OpenGL through Mesa's llvmpipe, what a member without
    // a GPU gets by default.
    QByteArray renderer = "software";
    bool keptCache = false;
    QStringList clientArgs;
};

struct Run {
    std::optional<double> mapped;
    std::optional<double> painted;
    std::optional<double> complete;
    std::optional<double> completeCpuMs;
    std::optional<double> pssMiB;
    // Resident and private (unshared) memory: unlike PSS, they do not shrink when other programs on the machine
    // map the same libraries; on a quiet machine PSS comes close to the resident size.
    std::optional<double> rssMiB;
    std::optional<double> privateMiB;
    std::optional<double> restCpuPercent;
    // The machine's one-minute load average as the run began: the times stretch with it.
    std::optional<double> load;
};

std::optional<double> loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double value = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void pinTo(int core, int count = 1)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < count; ++i)
        CPU_SET(core + i, &set);
    sched_setaffinity(0, sizeof set, &set);
}

pid_t spawn(const QString& program, const QStringList& args, const QByteArrayList& env, int core, int cores = 1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    pinTo(core, cores);
    for (const QByteArray& assignment : env)
        putenv(strdup(assignment.constData()));
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        QThread::msleep(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The sum of the named fields of /proc/PID/smaps_rollup, in MiB.
std::optional<double> rollupMiB(pid_t pid, std::initializer_list<const char*> fields)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<double> total;
    for (const QByteArray& line : file.readAll().split('\n')) {
        for (const char* field : fields) {
            const QByteArray name = QByteArray(field) + ':';
            if (line.startsWith(name))
                total = total.value_or(0) + line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return total;
}

// utime + stime in clock ticks.
std::optional<long long> cpuTicks(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

class Display {
public:
    explicit Display(const QByteArray& name) : _connection(xcb_connect(name.constData(), nullptr))
    {
        if (xcb_connection_has_error(_connection))
            return;
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_connection);
    }
    ~Display() { xcb_disconnect(_connection); }
    bool ok() const { return !xcb_connection_has_error(_connection); }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection))
            free(event);
    }

    // The first top-level window (not a pop-up) mapped since the last drain, if any.
    std::optional<xcb_window_t> mappedWindow()
    {
        std::optional<xcb_window_t> mapped;
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && map->event == _root && !mapped)
                    mapped = map->window;
            }
            free(event);
        }
        return mapped;
    }

    QImage grab(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* geometry
            = xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
        if (!geometry)
            return {};
        const int width = geometry->width;
        const int height = geometry->height;
        free(geometry);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            _connection,
            xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), ~0u),
            nullptr);
        if (!image)
            return {};
        QImage out;
        if (image->depth == 24 && xcb_get_image_data_length(image) >= width * height * 4) {
            out = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
        }
        free(image);
        return out;
    }

private:
    xcb_connection_t* _connection;
    xcb_window_t _root = 0;
};

bool flat(const QImage& image)
{
    // The X server leaves the unused top byte of each pixel as it likes: colours only.
    const QRgb first = image.pixel(0, 0) & 0xffffff;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            if ((line[x] & 0xffffff) != first)
                return false;
        }
    }
    return true;
}

// At most one pixel in 500 differs noticeably: a blinking caret or a cursor, not a missing part.
bool matches(const QImage& image, const QImage& reference)
{
    if (image.size() != reference.size())
        return false;
    qint64 differing = 0;
    const qint64 allowed = qint64(image.width()) * image.height() / 500;
    for (int y = 0; y < image.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (a[x] != b[x]
                && (std::abs(qRed(a[x]) - qRed(b[x])) > 8 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 8
                    || std::abs(qBlue(a[x]) - qBlue(b[x])) > 8)
                && ++differing > allowed)
                return false;
        }
    }
    return true;
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One start of a program. With no reference, waits for it to settle and records the reference instead.
Run measure(const Options& options, Display& display, const QByteArray& displayName, const QString& program,
            const QStringList& args, QImage& reference, const QString& referencePath,
            const QString& paintedPath = QString(), const QString& keptCache = QString())
{
    Run run;
    QTemporaryDir profile;
    const QByteArray home = profile.path().toLocal8Bit();
    QDir(profile.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(profile.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner
                                                                          | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
    QByteArrayList env{
        "DISPLAY=" + displayName,
        "QT_QPA_PLATFORM=xcb",
        "QT_MEDIA_BACKEND=gstreamer",
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_DATA_HOME=" + home + "/data",
        "XDG_CACHE_HOME=" + (keptCache.isEmpty() ? home + "/cache" : keptCache.toLocal8Bit()),
        "XDG_RUNTIME_DIR=" + home + "/runtime",
    };
    if (options.renderer == "gl")
        env << "QSG_RHI_BACKEND=opengl" << "LIBGL_ALWAYS_SOFTWARE=1" << "GALLIUM_DRIVER=llvmpipe";
    else
        env << "QT_QUICK_BACKEND=software";
    run.load = loadAverage();
    display.drain();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(program, args, env, options.programCore, options.programCores);
    std::optional<xcb_window_t> window;
    while (msSince(timer) < 20000) {
        if (!window) {
            window = display.mappedWindow();
            if (window)
                run.mapped = msSince(timer);
            else
                QThread::usleep(500);
            continue;
        }
        const double at = msSince(timer);
        const QImage shown = display.grab(*window);
        if (shown.isNull())
            break;
        if (!run.painted && !flat(shown)) {
            run.painted = at;
            if (!paintedPath.isEmpty())
                shown.save(paintedPath);
        }
        if (reference.isNull()) {
            if (at > 6000) {
                reference = shown;
                reference.save(referencePath);
                break;
            }
        } else if (run.painted && matches(shown, reference)) {
            run.complete = at;
            if (const auto ticks = cpuTicks(pid))
                run.completeCpuMs = 1000.0 * static_cast<double>(*ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
            break;
        }
        QThread::msleep(5);
    }
    if (run.complete) {
        QThread::msleep(1000);
        run.pssMiB = rollupMiB(pid, {"Pss"});
        run.rssMiB = rollupMiB(pid, {"Rss"});
        run.privateMiB = rollupMiB(pid, {"Private_Clean", "Private_Dirty"});
        const auto before = cpuTicks(pid);
        QThread::sleep(static_cast<unsigned long>(options.restSeconds));
        const auto after = cpuTicks(pid);
        if (before && after) {
            run.restCpuPercent = 100.0 * static_cast<double>(*after - *before)
                                 / static_cast<double>(sysconf(_SC_CLK_TCK) * options.restSeconds);
        }
    }
    stop(pid);
    return run;
}

std::optional<double> median(const std::vector<Run>& runs, std::optional<double> Run::*field)
{
    std::vector<double> values;
    for (const Run& run : runs) {
        if (run.*field)
            values.push_back(*(run.*field));
    }
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray show(std::optional<double> value, int decimals = 0)
{
    return value ? QByteArray::number(*value, 'f', decimals) : QByteArray("n/a");
}

void printRun(const char* name, int index, const Run& run)
{
    std::printf("  %-6s %d: mapped %s ms, painted %s ms, complete %s ms (CPU %s ms), PSS %s MiB (resident %s, "
                "private %s), CPU at rest %s %%, load %s\n",
                name, index, show(run.mapped).constData(), show(run.painted).constData(), show(run.complete).constData(),
                show(run.completeCpuMs).constData(), show(run.pssMiB, 1).constData(), show(run.rssMiB, 1).constData(),
                show(run.privateMiB, 1).constData(), show(run.restCpuPercent, 1).constData(),
                show(run.load, 1).constData());
    std::fflush(stdout);
}

// The files under a cache folder: a measured run that compiled a program or a shader the warm-up did not adds one.
int filesUnder(const QString& folder)
{
    int files = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    return files;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: quorvane_startup_bench --client PATH --floor PATH [--baseline PATH] [--out DIR] [--runs N]\n"
                 "         [--program-core N] [--program-cores N] [--harness-core N] [--rest-seconds N] [--display N]\n"
                 "         [--renderer software|gl] [--kept-cache]\n"
                 "         [-- client arguments]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const auto next = [&]() -> QString { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (arg == "--client")
            options.client = next();
        else if (arg == "--floor")
            options.floor = next();
        else if (arg == "--baseline")
            options.baseline = next();
        else if (arg == "--out")
            options.out = next();
        else if (arg == "--runs")
            options.runs = std::max(1, next().toInt());
        else if (arg == "--program-core")
            options.programCore = next().toInt();
        else if (arg == "--program-cores")
            options.programCores = std::max(1, next().toInt());
        else if (arg == "--harness-core")
            options.harnessCore = next().toInt();
        else if (arg == "--display")
            options.display = next().toInt();
        else if (arg == "--renderer") {
            options.renderer = next().toLatin1();
            if (options.renderer != "software" && options.renderer != "gl")
                return usage();
        } else if (arg == "--kept-cache")
            options.keptCache = true;
        else if (arg == "--rest-seconds")
            options.restSeconds = std::max(1, next().toInt());
        else if (arg == "--") {
            while (++i < argc)
                options.clientArgs << QString::fromLocal8Bit(argv[i]);
        } else
            return usage();
    }
    if (options.client.isEmpty() || options.floor.isEmpty())
        return usage();
    pinTo(options.harnessCore);
    QDir().mkpath(options.out);

    // A private X server with no window manager, on the harness's core.
    int number = options.display > 0 ? options.display : 90;
    while (options.display <= 0 && QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QByteArray displayName = ":" + QByteArray::number(number);
    const pid_t xvfb = spawn(QStringLiteral("/usr/bin/Xvfb"),
                             {QString::fromLatin1(displayName), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x800x24"), QStringLiteral("-br"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")},
                             {}, options.harnessCore);
    std::optional<Display> display;
    for (int i = 0; i < 100 && !(display && display->ok()); ++i) {
        QThread::msleep(50);
        display.emplace(displayName);
    }
    if (!display || !display->ok()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start on %s\n", displayName.constData());
        stop(xvfb);
        return 1;
    }

    struct Program {
        const char* name;
        QString path;
        QStringList args;
        QImage reference;
        std::vector<Run> runs;
        std::shared_ptr<QTemporaryDir> cache = std::make_shared<QTemporaryDir>();
        QString keptCache() const { return cache->path(); }
        int warmedFiles = 0;
    };
    std::vector<Program> programs{{"floor", options.floor, {}, {}, {}}};
    if (!options.baseline.isEmpty())
        programs.push_back({"base", options.baseline, options.clientArgs, {}, {}});
    programs.push_back({"client", options.client, options.clientArgs, {}, {}});
    std::printf("startup_bench: %d runs each, interleaved; programs on %d core(s) from core %d, Xvfb and harness on core %d; "
                "renderer %s%s; load %s\n",
                options.runs, options.programCores, options.programCore, options.harnessCore, options.renderer.constData(),
                options.keptCache ? ", cache folder kept (second starts)" : "",
                show(loadAverage(), 1).constData());
    for (Program& program : programs) {
        // The warm-up run records what the settled window looks like (and warms the disk caches).
        const QString referencePath = options.out + QStringLiteral("/reference-%1.png").arg(QString::fromLatin1(program.name));
        measure(options, *display, displayName, program.path, program.args, program.reference, referencePath, QString(),
                options.keptCache ? program.keptCache() : QString());
        if (program.reference.isNull()) {
            std::fprintf(stderr, "startup_bench: %s showed no window\n", program.name);
            stop(xvfb);
            return 1;
        }
        std::printf("  reference of %s: %s\n", program.name, qPrintable(referencePath));
        if (options.keptCache)
            program.warmedFiles = filesUnder(program.keptCache());
    }
    for (int i = 0; i < options.runs; ++i) {
        for (Program& program : programs) {
            // The first painted frame of the first run is kept, to see what "painted" was.
            const QString paintedPath
                = i == 0 ? options.out + QStringLiteral("/painted-%1.png").arg(QString::fromLatin1(program.name))
                         : QString();
            program.runs.push_back(measure(options, *display, displayName, program.path, program.args,
                                           program.reference, QString(), paintedPath,
                                           options.keptCache ? program.keptCache() : QString()));
            printRun(program.name, i + 1, program.runs.back());
        }
    }
    stop(xvfb);
    if (options.keptCache) {
        for (const Program& program : programs)
            std::printf("  cache folder of %s: %d files after the warm-up, %d after the runs\n", program.name,
                        program.warmedFiles, filesUnder(program.keptCache()));
    }

    Program& floor = programs.front();
    const auto ratio = [&](const Program& client, std::optional<double> Run::*field) -> QByteArray {
        const auto f = median(floor.runs, field);
        const auto c = median(client.runs, field);
        return f && c && *f > 0 ? QByteArray::number(*c / *f, 'f', 2) + "×" : QByteArray("n/a");
    };
    const auto difference = [&](const Program& client, std::optional<double> Run::*field) -> QByteArray {
        const auto f = median(floor.runs, field);
        const auto c = median(client.runs, field);
        return f && c ? "+" + QByteArray::number(*c - *f, 'f', 1) : QByteArray("n/a");
    };
    std::optional<double> lowLoad;
    std::optional<double> highLoad;
    for (const Program& program : programs) {
        for (const Run& run : program.runs) {
            if (!run.load)
                continue;
            lowLoad = lowLoad ? std::min(*lowLoad, *run.load) : *run.load;
            highLoad = highLoad ? std::max(*highLoad, *run.load) : *run.load;
        }
    }
    std::printf("\nrenderer %s, load average %s to %s over the runs\n", options.renderer.constData(),
                show(lowLoad, 1).constData(), show(highLoad, 1).constData());
    std::printf("\n| medians of %d    | mapped ms | painted ms | complete ms | CPU ms to complete | PSS MiB | resident MiB "
                "| private MiB | CPU at rest %% |\n",
                options.runs);
    std::printf("|------------------|-----------|------------|-------------|--------------------|---------|--------------"
                "|-------------|---------------|\n");
    for (Program* program = programs.data(); program != programs.data() + programs.size(); ++program) {
        std::printf("| %-16s | %9s | %10s | %11s | %18s | %7s | %12s | %11s | %13s |\n", program->name,
                    show(median(program->runs, &Run::mapped)).constData(),
                    show(median(program->runs, &Run::painted)).constData(),
                    show(median(program->runs, &Run::complete)).constData(),
                    show(median(program->runs, &Run::completeCpuMs)).constData(),
                    show(median(program->runs, &Run::pssMiB), 1).constData(),
                    show(median(program->runs, &Run::rssMiB), 1).constData(),
                    show(median(program->runs, &Run::privateMiB), 1).constData(),
                    show(median(program->runs, &Run::restCpuPercent), 1).constData());
    }
    for (const Program& client : programs) {
        if (&client == &floor)
            continue;
        std::printf("| %-6s / floor   | %9s | %10s | %11s | %18s | %7s | %12s | %11s | %13s |\n", client.name,
                    ratio(client, &Run::mapped).constData(), ratio(client, &Run::painted).constData(),
                    ratio(client, &Run::complete).constData(), ratio(client, &Run::completeCpuMs).constData(),
                    difference(client, &Run::pssMiB).constData(), difference(client, &Run::rssMiB).constData(),
                    difference(client, &Run::privateMiB).constData(), "");
    }
    for (const Program& client : programs) {
        if (&client == &floor)
            continue;
        std::printf("%s: complete / floor's first painted frame: %s\n", client.name,
                    [&] {
                        const auto f = median(floor.runs, &Run::painted);
                        const auto c = median(client.runs, &Run::complete);
                        return f && c ? QByteArray::number(*c / *f, 'f', 2) + "×" : QByteArray("n/a");
                    }()
                        .constData());
    }
    return 0;
}
