// The main of the store benchmarks: the local zone pinned as the application pins it, an event loop for
// the store's tasks. Benchmarks of screens get a widget application, offscreen unless told otherwise.

#include "store/EntryPoint.h"

#ifdef VELMORA_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    pinLocalTimeZone();
#ifdef VELMORA_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
