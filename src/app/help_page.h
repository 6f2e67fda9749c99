#pragma once

#include <QLabel>

namespace vextan::app {

/// One page of the help window: rich text over the logo, drawn faintly behind it.
class HelpPage : public QLabel {
    Q_OBJECT

public:
    explicit HelpPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vextan::app
