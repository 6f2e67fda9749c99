#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

class QScrollArea;

namespace Ui {
class HelpWindow;
}

namespace vextan::app {

/// The help window (HelpWindow): one scrolling page per modem family, of which the
/// Help button of a settings panel shows one. The pages are the families' records':
/// each is loaded from the resource its record names, into the page the form draws
/// under the record's names, or into one made for it. Each page keeps its own scroll
/// position, so a page shown again opens where the operator left it. Not modal; it may
/// be enlarged and maximised, and Escape closes it.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);
    ~HelpWindow() override;

    /// Puts the page of the family of `code` in place (every page at the top of the
    /// window, only this one visible), shows the window and brings it to the front. A
    /// window already on the screen stays where it is. Nothing for a family without
    /// a page.
    void showPage(std::int32_t family);

    /// The page of the family of `code`; null for a family without one.
    [[nodiscard]] QScrollArea* pageArea(std::int32_t family) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::HelpWindow> m_ui;
    /// The pages by family code.
    std::map<std::int32_t, QScrollArea*> m_pages;
    bool m_placed = false;
};

}  // namespace vextan::app
