// Start-up of the application as the velmora program runs it, against a bare Qt Widgets window of the
// same size started the same way: from the start of the process's work to the first frame of its main
// window, and the memory the process holds then and once the role gateway is shown. Each start is a
// process of its own (a module is loaded once per process), timed from inside: this program, started with
// --first-frame or --bare-window, starts one of them and prints its figures. The two alternate, so a
// machine busy with other work slows both alike.
//
// Offscreen by default; with QT_QPA_PLATFORM=xcb and a DISPLAY (Xvfb) the first frame is the mapped
// window of a real X server.

#include "host/ModuleLoader.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long after the first frame the gateway is shown and settled: the launch animation (1.9 s) and the
// cross-fade that follows it, with room to spare.
constexpr int gatewaySettledMilliseconds = 3000;

Clock::time_point started;
Clock::time_point loaded;
long long firstFrameMicros = -1;
long long firstFrameKilobytes = -1;

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 where it cannot be read.
long long statusKilobytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

long long microsSinceStart(Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::microseconds>(moment - started).count();
}

// Once a top-level window has been painted for the first time: notes the time and the memory, then
// waits for the gateway to settle and prints
//   <first frame µs> <module loaded µs> <RSS at first frame kB> <RSS settled kB> <peak RSS kB>
class FirstFrameWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->isWindow()) {
            painted_ = true;
            // Queued: runs once the paint and the flush of this frame are done.
            QTimer::singleShot(0, qApp, [] {
                firstFrameMicros = microsSinceStart(Clock::now());
                firstFrameKilobytes = statusKilobytes("VmRSS");
            });
            QTimer::singleShot(gatewaySettledMilliseconds, qApp, [] {
                std::printf("%lld %lld %lld %lld %lld\n", firstFrameMicros, microsSinceStart(loaded),
                            firstFrameKilobytes, statusKilobytes("VmRSS"), statusKilobytes("VmHWM"));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool painted_ = false;
};

// Runs inside each QApplication constructor.
void watchForTheFirstFrame() {
    qApp->installEventFilter(new FirstFrameWatch(qApp));
}

int startLikeTheProgram() {
    started = Clock::now();
    const std::string program = programFile();
    const LoadedModule module = loadModule(moduleFileBesideProgram(program));
    if (!module.entryPoint) {
        std::fprintf(stderr, "cannot load the module: %s\n", module.reason.c_str());
        return 1;
    }
    loaded = Clock::now();
    qAddPreRoutine(watchForTheFirstFrame);
    return module.entryPoint(program.c_str(), 0, nullptr);
}

// The least a Qt Widgets program does to show a window of the application's size.
int startBareWindow(int argc, char** argv) {
    started = Clock::now();
    loaded = started;
    qAddPreRoutine(watchForTheFirstFrame);
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 720);
    window.show();
    return application.exec();
}

struct Start {
    double firstFrameMs = 0;
    double moduleLoadMs = 0;
    double firstFrameMb = 0;
    double settledMb = 0;
    double peakMb = 0;
};

// One start in a child process, or false when it failed.
bool startOnce(const char* mode, Start& start) {
    const std::string command = "'" + programFile() + "' " + mode;
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return false;
    long long figures[5] = {-1, -1, -1, -1, -1};
    const int read = std::fscanf(child, "%lld %lld %lld %lld %lld", &figures[0], &figures[1], &figures[2],
                                 &figures[3], &figures[4]);
    const int status = pclose(child);
    if (read != 5 || status != 0)
        return false;
    start = {figures[0] / 1e3, figures[1] / 1e3, figures[2] / 1024.0, figures[3] / 1024.0,
             figures[4] / 1024.0};
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The application's start, each followed (or, every other round, preceded) by a bare window's. The time
// reported is the application's median; the counters hold both medians and their ratios.
void BM_StartupAgainstBareWindow(benchmark::State& state) {
    QTemporaryDir folder;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELMORA_DATA_DIR", folder.filePath("data").toUtf8().constData(), 1);
    setenv("VELMORA_CONFIG", folder.filePath("absent.ini").toUtf8().constData(), 1);
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", folder.path().toUtf8().constData(), 1);
    // A data folder made by an earlier start, as on every start but the first.
    Start app;
    Start bare;
    if (!startOnce("--first-frame", app) || !startOnce("--bare-window", bare)) {
        state.SkipWithError("a start failed");
        return;
    }
    std::vector<Start> apps;
    std::vector<Start> bares;
    for (auto _ : state) {
        const bool appFirst = apps.size() % 2 == 0;
        const bool started = appFirst ? startOnce("--first-frame", app) && startOnce("--bare-window", bare)
                                      : startOnce("--bare-window", bare) && startOnce("--first-frame", app);
        if (!started) {
            state.SkipWithError("a start failed");
            return;
        }
        state.SetIterationTime(app.firstFrameMs / 1000);
        apps.push_back(app);
        bares.push_back(bare);
    }
    const auto medianOf = [](const std::vector<Start>& starts, double Start::*figure) {
        std::vector<double> values;
        for (const Start& start : starts)
            values.push_back(start.*figure);
        return median(values);
    };
    const double appMs = medianOf(apps, &Start::firstFrameMs);
    const double bareMs = medianOf(bares, &Start::firstFrameMs);
    const double appSettledMb = medianOf(apps, &Start::settledMb);
    const double bareSettledMb = medianOf(bares, &Start::settledMb);
    state.counters["app_ms"] = appMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["time_ratio"] = appMs / bareMs;
    state.counters["module_load_ms"] = medianOf(apps, &Start::moduleLoadMs);
    state.counters["app_first_mb"] = medianOf(apps, &Start::firstFrameMb);
    state.counters["app_gateway_mb"] = appSettledMb;
    state.counters["app_peak_mb"] = medianOf(apps, &Start::peakMb);
    state.counters["bare_mb"] = bareSettledMb;
    state.counters["memory_ratio"] = appSettledMb / bareSettledMb;
}
BENCHMARK(BM_StartupAgainstBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--first-frame")
        return startLikeTheProgram();
    if (argc == 2 && std::string(argv[1]) == "--bare-window")
        return startBareWindow(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
