#include "app/VelmoraApp.h"
#include "host/ModuleEntryPoint.h"
#include "shell/AppLaunchExperience.h"
#include "store/EntryPoint.h"
#include "store/VelmoraScope.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include "host/Win32Host.h"

#include <QAbstractNativeEventFilter>
#endif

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

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (iconSet_)
            return;
        iconSet_ = true;
        // Decoding the icon's picture would hold up the first frame: the window gets it once that is
        // on screen.
        QTimer::singleShot(0, this, [] { QApplication::setWindowIcon(QIcon(brandingImageSmallResource)); });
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

    bool iconSet_ = false;
};

#ifdef _WIN32

// Qt would follow the system theme on the title bar too; darkmode=0 leaves it to ApplySystemTheme alone.
void addWindowsPlatformOptions(std::vector<std::string>& qtArguments) {
    qtArguments.insert(qtArguments.end(), {"-platform", "windows:darkmode=0"});
}

// Applies the title bar theme again whenever the system's colours change.
class SystemThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit SystemThemeFilter(HWND window)
        : window_(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG")
            win32::followSystemTheme(window_, *static_cast<const MSG*>(message));
        return false;
    }

private:
    HWND window_;
};

// Before the window is first shown: the frame the Windows host always opened (scaled for the nearest
// monitor's DPI) and the title bar in the user's theme, kept in it while the filter is installed.
// None when the window has no native handle.
std::unique_ptr<SystemThemeFilter> prepareNativeWindow(QWidget& window) {
    const auto handle = reinterpret_cast<HWND>(window.winId());
    if (!handle)
        return nullptr;
    win32::placeOnNearestMonitor(handle, {window.x(), window.y(), window.width(), window.height()});
    win32::ApplySystemTheme(handle);
    auto filter = std::make_unique<SystemThemeFilter>(handle);
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
    return filter;
}

#endif

// One line on standard error when the backend could not be opened; the app then runs offline.
void reportOfflineStart(const VelmoraStore& store) {
    const auto& failure = store.backendFailure();
    if (!failure)
        return;
    const QString line = failure->server.isEmpty()
                             ? QStringLiteral("velmora: cannot open the data folder %1: %2 Running offline.")
                                   .arg(failure->folder, failure->reason)
                             : QStringLiteral("velmora: cannot reach the server %1: %2 Running offline.")
                                   .arg(failure->server, failure->reason);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

// The module's one entry point, called by the velmora program. The user's arguments are not read; Qt
// gets the program's path alone.
VELMORA_MODULE_EXPORT int velmora_run(const char* programFile, int, const char* const*) {
#ifdef __GLIBC__
    // Blocks of 256 KiB and more (the pictures page transitions draw at every frame) go back to the
    // system when freed. Left to itself, glibc raises this threshold after the first such block is freed
    // and keeps every later one in the heap: 10 MB more once the gateway is shown.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    std::vector<std::string> qtArguments{programFile};
#ifdef _WIN32
    addWindowsPlatformOptions(qtArguments);
#endif
    std::vector<char*> argv;
    for (std::string& argument : qtArguments)
        argv.push_back(argument.data());
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    VelmoraApplication application(argc, argv.data());
    ui::applyTheme(application);

    const cloud::Settings settings = cloud::Settings::load();
    VelmoraStartup startup = startVelmora(settings);
    reportOfflineStart(*startup.store);
    // Local files may be opened only from the data folder's stored files.
    if (startup.backend)
        ui::Services::current().storageRoot = startup.backend->storage().localRoot().value_or(QString());

    int code = 0;
    {
        VelmoraScope scope(*startup.store);
        std::unique_ptr<MainWindow> window;
        try {
            window = std::make_unique<MainWindow>();
        } catch (...) {
            return moduleCouldNotOpenWindow;
        }
#ifdef _WIN32
        const std::unique_ptr<SystemThemeFilter> themeFilter = prepareNativeWindow(*window);
        if (!themeFilter)
            return moduleCouldNotOpenWindow;
#endif
        // Shown as soon as the root view is built: a window that never shows would leave a process the
        // user cannot close.
        window->showFirst();
        code = application.exec();
        // The window goes before the scope (declared after it), the scope before the store.
    }
    startup.store.reset();
    startup.backend.reset();
    return code;
}
