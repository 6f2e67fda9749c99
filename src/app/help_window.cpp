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

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TfrmHelp>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The form's size is where the window starts; it may grow, and shrink to what still
    // shows a few lines of a page, which then scrolls.
    setMinimumSize(kMinimumSize);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    for (const Family& family : families()) {
        if (auto* page = findChild<HelpPage*>(latin1(family.helpText))) {
            page->setPage(loadPage(latin1(family.helpResource)));
        }
    }
}

TfrmHelp::~TfrmHelp() = default;

void TfrmHelp::resizeEvent(QResizeEvent* event) {
    // Every page fills the window, so that the one shown next does too.
    for (const Family& f : families()) {
        if (QScrollArea* area = pageArea(f.code)) area->resize(size());
    }
    QWidget::resizeEvent(event);
}

std::int32_t TfrmHelp::familyOf(Page page) {
    switch (page) {
        case Page::Family868:
            return 868;
        case Page::Family24:
            return 24;
        case Page::Family920:
            return 920;
    }
    return 0;
}

QScrollArea* TfrmHelp::pageArea(Page page) const { return pageArea(familyOf(page)); }

QScrollArea* TfrmHelp::pageArea(std::int32_t family) const {
    const Family* f = findFamily(family);
    return f != nullptr ? findChild<QScrollArea*>(latin1(f->helpArea)) : nullptr;
}

void TfrmHelp::showPage(Page page) { showPage(familyOf(page)); }

void TfrmHelp::showPage(std::int32_t family) {
    for (const Family& f : families()) {
        if (QScrollArea* area = pageArea(f.code)) {
            area->move(0, 0);
            area->setVisible(f.code == family);
        }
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
