#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutWindow;
}

namespace vextan::app {

/// The About window (AboutWindow): the logo, the program's name and version, and OK.
/// Shown modally; the same window is shown again at each request.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    /// The OK button: closes the window.
    void okClicked();

private:
    std::unique_ptr<Ui::AboutWindow> m_ui;
};

}  // namespace vextan::app
