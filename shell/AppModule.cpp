#include "shell/VelmoraApp.h"
#include "store/EntryPoint.h"
#include "store/VelmoraScope.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// The main window: the host's title and size, the root view filling it.
class MainWindow : public QWidget {
public:
    static inline const QString title = QStringLiteral("Velmora");
    static constexpr int width = 1280;
    static constexpr int height = 720;

    MainWindow() {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VelmoraApp);
        move(10, 10);
        resize(width, height);
    }
};

} // namespace

// The module's one entry point, called by the velmora program with its command line.
extern "C" __attribute__((visibility("default"))) int velmora_run(int argc, char** argv) {
    VelmoraApplication application(argc, argv);
    ui::applyTheme(application);

    VelmoraStartup startup = startVelmora(cloud::Settings::load());
    // Local files may be opened only from the data folder's stored files.
    if (startup.backend)
        ui::Services::current().storageRoot = startup.backend->storage().root();

    int code = 0;
    {
        VelmoraScope scope(*startup.store);
        MainWindow window;
        window.show();
        code = application.exec();
        // The window goes before the scope (declared after it), the scope before the store.
    }
    startup.store.reset();
    startup.backend.reset();
    return code;
}
