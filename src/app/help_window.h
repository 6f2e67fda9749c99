#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

class QScrollArea;

namespace Ui {
class TfrmHelp;
}

namespace vextan::app {

/// The help window (frmHelp): one scrolling page per modem family, of which the
/// Help button of a settings panel shows one. Each page keeps its own scroll
/// position, so a page shown again opens where the operator left it. Not modal; it may
/// be enlarged and maximised, and Escape closes it.
class TfrmHelp : public QWidget {
    Q_OBJECT

public:
    /// The pages by the family they describe: ScrollBox1, ScrollBox2, ScrollBox3.
    enum class Page { Family868, Family24, Family920 };

    explicit TfrmHelp(QWidget* parent = nullptr);
    ~TfrmHelp() override;

    /// Puts `page` in place (all three at the top of the window, only `page`
    /// visible), shows the window and brings it to the front. A window already on
    /// the screen stays where it is.
    void showPage(Page page);
    /// The same for the page of the family of `code`, as its record names it.
    void showPage(std::int32_t family);

    [[nodiscard]] QScrollArea* pageArea(Page page) const;
    /// The page of the family of `code`; null for a family without one.
    [[nodiscard]] QScrollArea* pageArea(std::int32_t family) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::int32_t familyOf(Page page);

    std::unique_ptr<Ui::TfrmHelp> m_ui;
    bool m_placed = false;
};

}  // namespace vextan::app
