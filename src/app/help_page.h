#pragma once

#include <QLabel>
#include <QString>

namespace vextan::app {

/// One page of the help window: rich text over the logo, drawn faintly behind it. The
/// page follows the palette: text and background are the palette's text and base
/// colours, and on a dark base the logo and the warnings are drawn light.
class HelpPage : public QLabel {
    Q_OBJECT

public:
    explicit HelpPage(QWidget* parent = nullptr);

    /// The page's text, in the help's own HTML.
    void setPage(const QString& html);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// True when the palette's base is darker than its text (a dark theme).
    [[nodiscard]] bool darkBase() const;
    void showPage();

    QString m_html;
};

}  // namespace vextan::app
