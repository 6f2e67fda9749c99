#include "about_window.h"

#include <QLabel>
#include <QPalette>
#include <QStyle>

#include "logo.h"
#include "ui_about.h"
#include "window_placement.h"

namespace vextan::app {

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutWindow>()) {
    m_ui->setupUi(this);
    // The form sets some fonts by style sheet; they hold only once polished, and
    // sizes are taken from them before the window is first shown.
    ensurePolished();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    fixSize(this);
    // The logo is drawn on white, and the window continues it: its text is black
    // whatever the desktop's theme, which would otherwise put light text on white.
    QPalette paper = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        paper.setColor(group, QPalette::Window, Qt::white);
        paper.setColor(group, QPalette::WindowText, Qt::black);
    }
    paper.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    setPalette(paper);
    setAutoFillBackground(true);
    // A label with a style sheet of its own takes the application's palette, not
    // the window's: each is given the window's.
    for (QLabel* label : findChildren<QLabel*>()) label->setPalette(paper);
    m_ui->logoImage->setPixmap(QPixmap::fromImage(logoImage()));
    m_ui->okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(m_ui->okButton, &QPushButton::clicked, this, &AboutWindow::okClicked);
    centreOnScreen(this);
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::okClicked() { accept(); }

}  // namespace vextan::app
