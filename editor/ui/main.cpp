// TarvoUI: the Tarvo message editor.
#include "editor/ui/QtDialogs.h"
#include "editor/ui/frmMain.h"

#include <QApplication>

// The application object must exist before any widget; declared first, it is also destroyed after
// the window.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarvo Message Editor");
    InstallQtDialogs();
    frmMain window;
    window.show();
    window.activateWindow();
    return app.exec();
}
