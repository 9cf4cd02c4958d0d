// Start-up of the application as the velmora program runs it: from loading data/app.so to the first
// frame of the main window with the root view, offscreen. Each start is a process of its own (a module
// is loaded once per process), timed from inside: this program, started with --first-frame, does what
// the velmora program does and prints the time when the first frame is drawn.

#include "host/ModuleLoader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point loadStarted;
Clock::time_point loaded;

// Ends the application once a top-level window has been painted for the first time.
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
                const auto micros = [](Clock::duration duration) {
                    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
                };
                std::printf("%lld %lld\n", static_cast<long long>(micros(Clock::now() - loadStarted)),
                            static_cast<long long>(micros(loaded - loadStarted)));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool painted_ = false;
};

// Runs inside the module's QApplication constructor.
void watchForTheFirstFrame() {
    qApp->installEventFilter(new FirstFrameWatch(qApp));
}

int startLikeTheProgram() {
    loadStarted = Clock::now();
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

// One start in a child process; answers its times in seconds, or false when it failed.
bool startOnce(double& toFirstFrame, double& toLoaded) {
    const std::string command = "'" + programFile() + "' --first-frame";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return false;
    long long total = -1;
    long long load = -1;
    const int read = std::fscanf(child, "%lld %lld", &total, &load);
    const int status = pclose(child);
    if (read != 2 || status != 0)
        return false;
    toFirstFrame = total / 1e6;
    toLoaded = load / 1e6;
    return true;
}

void BM_ModuleLoadToFirstFrame(benchmark::State& state) {
    QTemporaryDir folder;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELMORA_DATA_DIR", folder.filePath("data").toUtf8().constData(), 1);
    setenv("VELMORA_CONFIG", folder.filePath("absent.ini").toUtf8().constData(), 1);
    setenv("XDG_RUNTIME_DIR", folder.path().toUtf8().constData(), 1);
    // A data folder made by an earlier start, as on every start but the first.
    double toFirstFrame = 0;
    double toLoaded = 0;
    if (!startOnce(toFirstFrame, toLoaded)) {
        state.SkipWithError("the application did not start");
        return;
    }
    double loading = 0;
    for (auto _ : state) {
        if (!startOnce(toFirstFrame, toLoaded)) {
            state.SkipWithError("the application did not start");
            return;
        }
        state.SetIterationTime(toFirstFrame);
        loading += toLoaded;
    }
    state.counters["module_load_ms"] = benchmark::Counter(loading * 1000 / double(state.iterations()));
}
BENCHMARK(BM_ModuleLoadToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--first-frame")
        return startLikeTheProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
