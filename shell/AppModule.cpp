#include "shell/VelmoraApp.h"
#include "store/EntryPoint.h"
#include "store/VelmoraScope.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// The main window: the host's title and size, the root view filling it.
class MainWindow : public QWidget {
public:
    static inline const QString title = QStringLiteral("Velmora");
    static constexpr QPoint origin{10, 10};
    static constexpr int width = 1280;
    static constexpr int height = 720;

    MainWindow() {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VelmoraApp);
        placeOnScreen();
    }

    void showFirst() {
        show();
        // The frame is known once the window is shown; it must fit on the screen too.
        QTimer::singleShot(0, this, [this] { placeOnScreen(); });
    }

private:
    // The first place and size, kept inside the screen's available area.
    void placeOnScreen() {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QRect placed =
            ui::placeWindowFrame(origin, QSize(width, height), screen()->availableGeometry(), frame);
        resize(placed.size().shrunkBy(frame));
        move(placed.topLeft());
    }
};

// One line on standard error when the data folder could not be opened; the app then runs offline.
void reportOfflineStart(const VelmoraStartup& startup, const cloud::Settings& settings) {
    if (startup.backendFailure.isEmpty())
        return;
    const QString line = QStringLiteral("velmora: cannot open the data folder %1: %2 Running offline.")
                             .arg(QDir(settings.dataDir()).absolutePath(), startup.backendFailure);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

// The module's one entry point, called by the velmora program with its command line.
extern "C" __attribute__((visibility("default"))) int velmora_run(int argc, char** argv) {
    VelmoraApplication application(argc, argv);
    ui::applyTheme(application);

    const cloud::Settings settings = cloud::Settings::load();
    VelmoraStartup startup = startVelmora(settings);
    reportOfflineStart(startup, settings);
    // Local files may be opened only from the data folder's stored files.
    if (startup.backend)
        ui::Services::current().storageRoot = startup.backend->storage().root();

    int code = 0;
    {
        VelmoraScope scope(*startup.store);
        MainWindow window;
        window.showFirst();
        code = application.exec();
        // The window goes before the scope (declared after it), the scope before the store.
    }
    startup.store.reset();
    startup.backend.reset();
    return code;
}
