#include "help_window.h"

#include <QFile>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>

#include "help_page.h"
#include "ui_help.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

constexpr QSize kMinimumSize(320, 200);

QString loadPage(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TfrmHelp>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The form's size is where the window starts; it may grow, and shrink to what still
    // shows a few lines of a page, which then scrolls.
    setMinimumSize(kMinimumSize);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    m_ui->Image1->setPage(loadPage(QStringLiteral(":/vextan/help/help868.html")));
    m_ui->Image2->setPage(loadPage(QStringLiteral(":/vextan/help/help24.html")));
    m_ui->Image3->setPage(loadPage(QStringLiteral(":/vextan/help/help920.html")));
}

TfrmHelp::~TfrmHelp() = default;

void TfrmHelp::resizeEvent(QResizeEvent* event) {
    // Every page fills the window, so that the one shown next does too.
    for (const Page p : {Page::Family868, Page::Family24, Page::Family920})
        pageArea(p)->resize(size());
    QWidget::resizeEvent(event);
}

QScrollArea* TfrmHelp::pageArea(Page page) const {
    switch (page) {
        case Page::Family868:
            return m_ui->ScrollBox1;
        case Page::Family24:
            return m_ui->ScrollBox2;
        case Page::Family920:
            return m_ui->ScrollBox3;
    }
    return m_ui->ScrollBox1;
}

void TfrmHelp::showPage(Page page) {
    const Page order[] = {Page::Family868, Page::Family24, Page::Family920};
    for (const Page p : order) pageArea(p)->move(0, 0);
    for (const Page p : order) pageArea(p)->setVisible(p == page);
    if (!m_placed) {
        centreOnScreen(this);
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

}  // namespace vextan::app
