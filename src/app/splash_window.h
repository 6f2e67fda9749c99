#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmSplash;
}

namespace vextan::app {

/// The splash window (frmSplash) shown while the program starts: the logo, the
/// program's name and version on white, without a frame. It takes no input.
class TfrmSplash : public QWidget {
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget* parent = nullptr);
    ~TfrmSplash() override;

private:
    std::unique_ptr<Ui::TfrmSplash> m_ui;
};

}  // namespace vextan::app
