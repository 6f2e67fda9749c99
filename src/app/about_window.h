#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TForm2;
}

namespace vextan::app {

/// The About window (Form2): the logo, the program's name and version, and OK.
/// Shown modally; the same window is shown again at each request.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    /// The OK button: closes the window.
    void BitBtn1Click();

private:
    std::unique_ptr<Ui::TForm2> m_ui;
};

}  // namespace vextan::app
