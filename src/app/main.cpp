#include <QApplication>
#include <cstring>
#include <iostream>

#include "app_style.h"
#include "startup.h"
#include "vextan/version.h"

int main(int argc, char** argv) {
    // Answered before the application object exists, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "vextan " << vextan::kVersion << "\n";
        return 0;
    }
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    return vextan::app::runProgram({});
}
