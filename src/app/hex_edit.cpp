/*
 * Edits a fixed-width value in place. The value lives in m_text and the line edit only displays
 * it: a change is written to m_text first, then showValue rebuilds the display, with asterisks for
 * a secret field. Both strings have the same length, so a cursor or selection index from the
 * widget is also an index into m_text. Keys, menu and middle click end in typeText, erase or
 * paste; QLineEdit's own editing is kept out because its changes would not reach m_text.
 */
#include "hex_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "link/field_rules.h"
#include "link/numbers.h"
#include "text_codec.h"

namespace vextan::app {

HexEdit::HexEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(false);
    setDragEnabled(false);
    // Composed input would reach QLineEdit's own editing; the positions take plain
    // letters and digits only.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setPositions(m_positions);
}

void HexEdit::setPositions(int positions) {
    m_positions = std::max(positions, 1);
    // The limit must be set before the new text is shown: going from 4 to 32 positions, the old
    // limit of 6 would cut the 34 characters.
    setMaxLength(endPosition());
    m_text = hexFieldBlank(m_positions);
    showValue(firstPosition());
}

void HexEdit::setSecret(bool secret) {
    m_secret = secret;
    setContextMenuPolicy(secret ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    showValue(cursorPosition());
}

namespace {

bool isHexDigit(char c) { return numbers::isDigit(c, numbers::Base::Hex); }

}  // namespace

void HexEdit::setFieldText(std::string_view text) {
    m_text = hexFieldLayOver(text, m_positions);
    if (m_secret) {
        // Starts after the prefix, since the x is no hex digit and would be blanked. A laid-out
        // 0x12G4 becomes 0x12 4, the other digits keeping their places.
        for (std::size_t i = 2; i < m_text.size(); ++i) {
            if (!isHexDigit(m_text[i])) m_text[i] = ' ';
        }
    }
    showValue(firstPosition());
}

// For a secret field 0xAB 4 is shown as 0x** *, so the operator still sees which positions are
// blank.
void HexEdit::showValue(int cursor) {
    std::string shown = m_text;
    if (m_secret) {
        for (std::size_t i = 2; i < shown.size(); ++i) {
            if (shown[i] != ' ') shown[i] = '*';
        }
    }
    // setText also drops QLineEdit's undo history, which would otherwise hold
    // earlier values.
    setText(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
    setCursorPosition(std::clamp(cursor, 0, endPosition()));
}

// Each character is tried in a copy of the value, and m_text takes the copy only when the mask
// leaves that character unchanged. In a blank secret field of four positions, typing 12G4 stores 1
// and 2, stops at G and leaves the cursor at 4.
bool HexEdit::typeText(const QString& text) {
    int cursor = std::max(cursorPosition(), firstPosition());
    bool changed = false;
    for (const QChar ch : text) {
        if (cursor >= endPosition()) break;
        // A blank is handled apart because below a space in the laid-out text means that the
        // character was refused.
        if (ch == QLatin1Char(' ')) {
            m_text[static_cast<std::size_t>(cursor)] = ' ';
            ++cursor;
            changed = true;
            continue;
        }
        const std::string bytes = toCp1252(QString(ch));
        std::string candidate = m_text;
        candidate[static_cast<std::size_t>(cursor)] = bytes.empty() ? ' ' : bytes.front();
        const std::string laid = hexFieldLayOver(candidate, m_positions);
        const char taken = laid[static_cast<std::size_t>(cursor)];
        if (taken == ' ' || taken != candidate[static_cast<std::size_t>(cursor)]) break;
        // The key is hex digits; a letter beyond F would reach the modem only to be
        // refused there.
        if (m_secret && !isHexDigit(taken)) break;
        m_text = laid;
        ++cursor;
        changed = true;
    }
    if (changed) showValue(cursor);
    return changed;
}

void HexEdit::erase(bool backwards) {
    int from = cursorPosition();
    int to = from;
    if (hasSelectedText()) {
        from = selectionStart();
        to = from + static_cast<int>(selectedText().size());
    } else if (backwards) {
        if (from <= firstPosition()) return;
        from -= 1;
    } else {
        to += 1;
    }
    // Keeps the prefix out of reach. With four positions, select-all gives 0 to 6, which becomes 2
    // to 6; Delete at the end gives 6 to 7, which becomes empty and changes nothing.
    from = std::max(from, firstPosition());
    to = std::min(to, endPosition());
    if (from >= to) return;
    for (int i = from; i < to; ++i) m_text[static_cast<std::size_t>(i)] = ' ';
    showValue(from);
}

void HexEdit::paste(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("0x"))) {
        setFieldText(toCp1252(trimmed));
        return;
    }
    // With a selection the direction does not matter; erase leaves the cursor at the selection's
    // start, where typeText begins.
    if (hasSelectedText()) erase(false);
    typeText(trimmed);
}

void HexEdit::keyPressEvent(QKeyEvent* event) {
    // Keys that move the cursor or the selection go to QLineEdit; every key that
    // would edit its text is handled here, so QLineEdit never changes the value.
    static const QKeySequence::StandardKey kMoves[] = {
        QKeySequence::MoveToNextChar,     QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,     QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,  QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToEndOfBlock,
        QKeySequence::SelectNextChar,     QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,     QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,  QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectAll,          QKeySequence::Deselect};
    for (const auto move : kMoves) {
        if (event->matches(move)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        if (!m_secret) copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // The copy comes first because erase resets the text and with it the selection that copy
        // reads. A secret field blanks without copying.
        if (!m_secret) copy();
        erase(false);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Backspace:
            erase(true);
            event->accept();
            return;
        case Qt::Key_Delete:
            erase(false);
            event->accept();
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->ignore();
            return;
        default:
            break;
    }
    // Shift is not in this set, so capitals can be typed; text that comes with Ctrl, Alt or Meta
    // is treated as a command.
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!event->text().isEmpty() && event->text().front().isPrint() &&
        (event->modifiers() & commands) == 0) {
        // Replacing a selection does not close the gap: with 23 selected in 0x1234, typing A gives
        // 0x1A 4.
        if (hasSelectedText()) erase(false);
        typeText(event->text());
        event->accept();
        return;
    }
    // Undo, redo, the emacs-style deletions and anything else: not an edit this
    // field allows. Unused keys travel on to the window's shortcuts.
    event->ignore();
}

// Takes the place of QLineEdit's standard menu, whose editing actions would bypass m_text; Paste
// here goes through the same checks as the keyboard.
void HexEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (m_secret) {
        event->accept();
        return;
    }
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    copyAction->setEnabled(hasSelectedText());
    menu.addAction(tr("&Paste"), this, [this] { paste(QApplication::clipboard()->text()); });
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void HexEdit::mouseReleaseEvent(QMouseEvent* event) {
    // A middle click pastes the X11 selection; QLineEdit would insert it unchecked.
    if (event->button() == Qt::MiddleButton) {
        if (!m_secret && QApplication::clipboard()->supportsSelection()) {
            paste(QApplication::clipboard()->text(QClipboard::Selection));
        }
        // Accepted even when nothing was pasted, so that the click never gets to QLineEdit.
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

}  // namespace vextan::app
