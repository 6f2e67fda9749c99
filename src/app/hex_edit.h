#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

namespace vextan::app {

/// The masked hex edit of the settings panels: "0x" followed by a fixed number of
/// positions, each a letter, a digit or a blank. Typing overwrites one position and
/// moves on; Backspace and Delete blank positions; nothing shifts. The text is
/// always at full width with blanks as spaces, which Qt's own input mask would not
/// give (QLineEdit::text() drops blank positions of a mask).
///
/// A secret field (the AES key) takes hex digits only, shows an asterisk for each
/// filled position and the blanks as they are; the key itself lives only in this object and is
/// never put into the line edit, so selecting, copying, dragging or reading the widget's text
/// cannot reveal it.
class HexEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int positions READ positions WRITE setPositions)
    Q_PROPERTY(bool secret READ isSecret WRITE setSecret)

public:
    explicit HexEdit(QWidget* parent = nullptr);

    /// Number of positions after "0x" (4, 8 or 32). Setting it blanks the field.
    [[nodiscard]] int positions() const { return m_positions; }
    void setPositions(int positions);
    [[nodiscard]] bool isSecret() const { return m_secret; }
    void setSecret(bool secret);

    /// The field's value: "0x" and one character per position, blanks as spaces.
    [[nodiscard]] const std::string& fieldText() const { return m_text; }
    /// Lays `text` over the mask (see hexFieldLayOver).
    void setFieldText(std::string_view text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] int firstPosition() const { return 2; }
    [[nodiscard]] int endPosition() const { return 2 + m_positions; }
    /// Puts `text` at the cursor, one position per character (a blank blanks the
    /// position); stops at the first character that a position does not take.
    /// Returns whether anything changed.
    bool typeText(const QString& text);
    /// Blanks the selected positions, or the one before (Backspace) or at (Delete)
    /// the cursor when nothing is selected.
    void erase(bool backwards);
    /// Pastes: a text starting with "0x" replaces the value, anything else is typed
    /// at the cursor.
    void paste(const QString& text);
    void showValue(int cursor);

    std::string m_text;
    int m_positions = 4;
    bool m_secret = false;
};

}  // namespace vextan::app
