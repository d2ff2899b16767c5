// The toolkit's own floor beside the start-up benchmark's reference: an empty Qt window of the
// uninstaller's size, with nothing in it, started and shown the way the uninstaller is.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare window");
    window.setFixedSize(400, 640);
    window.show();
    return application.exec();
}
