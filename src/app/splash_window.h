#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class SplashWindow;
}

namespace vextan::app {

/// The splash window (SplashWindow) shown while the program starts: the logo, the
/// program's name and version on white, without a frame. It takes no input.
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

private:
    std::unique_ptr<Ui::SplashWindow> m_ui;
};

}  // namespace vextan::app
