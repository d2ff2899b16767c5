// The program: no options, no configuration. It starts the window on the scanned catalogue and
// ends when the window is closed.
#include <QApplication>
#include <QSurfaceFormat>

#include "macOS/authorization.hpp"
#include "main/application.hpp"
#include "main/boot.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/startup.hpp"

int main(int, char** argv) {
    using namespace tarvelle;
    install_start_failure_report();

    // Antialiased geometry and frames in step with the display, where Qt draws through OpenGL.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(4);
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);

    const Application application(argv[0]);

    enter_start_phase(StartPhase::Window);
    AppState state = boot();
    const auto removal = make_system_authorization_service();
    Images images;
    Runtime runtime(std::move(state), *removal, images);
    watch_first_frame(runtime.window());
    runtime.window().show();
    enter_start_phase(StartPhase::FirstFrame);

    QApplication::exec();
    return 0;
}
