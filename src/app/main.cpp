#include <QApplication>

#include "app_style.h"
#include "startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    return vextan::app::runProgram({});
}
