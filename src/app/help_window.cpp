#include "help_window.h"

#include <QFile>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <string_view>

#include "help_page.h"
#include "registers/tables.h"
#include "ui_help.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr QSize kMinimumSize(320, 200);

QString loadPage(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::HelpWindow>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The form's size is where the window starts; it may grow, and shrink to what still
    // shows a few lines of a page, which then scrolls.
    setMinimumSize(kMinimumSize);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    for (const Family& family : families()) {
        if (family.helpResource.empty()) continue;
        auto* area =
            family.helpArea.empty() ? nullptr : findChild<QScrollArea*>(latin1(family.helpArea));
        auto* page = area != nullptr ? qobject_cast<HelpPage*>(area->widget()) : nullptr;
        if (page == nullptr) {
            // A family that the form has no page for gets one like the drawn ones.
            area = new QScrollArea(this);
            area->setObjectName(latin1(family.helpArea));
            area->setFrameShape(QFrame::NoFrame);
            area->setWidgetResizable(true);
            area->setGeometry(rect());
            page = new HelpPage(area);
            page->setObjectName(latin1(family.helpText));
            area->setWidget(page);
            area->setVisible(false);
        }
        page->setPage(loadPage(latin1(family.helpResource)));
        m_pages[family.code] = area;
    }
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::resizeEvent(QResizeEvent* event) {
    // Every page fills the window, so that the one shown next does too.
    for (const auto& page : m_pages) page.second->resize(size());
    QWidget::resizeEvent(event);
}

QScrollArea* HelpWindow::pageArea(std::int32_t family) const {
    const auto it = m_pages.find(family);
    return it != m_pages.end() ? it->second : nullptr;
}

void HelpWindow::showPage(std::int32_t family) {
    if (pageArea(family) == nullptr) return;
    for (const auto& [code, area] : m_pages) {
        area->move(0, 0);
        area->setVisible(code == family);
    }
    if (!m_placed) {
        centreOnScreen(this);
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

}  // namespace vextan::app
