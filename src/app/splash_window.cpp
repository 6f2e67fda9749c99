#include "splash_window.h"

#include "logo.h"
#include "ui_splash.h"
#include "window_placement.h"

namespace vextan::app {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SplashWindow>()) {
    m_ui->setupUi(this);
    // The form sets some fonts by style sheet; they hold only once polished, and
    // sizes are taken from them before the window is first shown.
    ensurePolished();
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fixSize(this);
    m_ui->logoImage->setPixmap(QPixmap::fromImage(logoImage()));
    centreOnScreen(this);
}

SplashWindow::~SplashWindow() = default;

}  // namespace vextan::app
