/*
 * Adapts Qt widgets to the field interfaces of link/ui.h, passing label, button and list texts
 * through the Windows-1252 codec. The list adapter is the one with state: changes made by the
 * program go through show(), which stores the index and clears m_followsText, while the operator's
 * typing or picking sets that flag, and index() then searches the items for the current text. The
 * free functions at the end measure a list's edit field and narrow the letter spacing until the
 * items fit.
 */
#include "widget_fields.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "hex_edit.h"
#include "link/field_rules.h"
#include "text_codec.h"

namespace vextan::app {

void WidgetControl::setVisible(bool visible) { m_widget->setVisible(visible); }

// isHidden() reads the widget's own flag; QWidget::isVisible() would also be false while the
// parent window is not shown.
bool WidgetControl::isVisible() const { return !m_widget->isHidden(); }

void WidgetLabel::setText(std::string_view text) {
    m_label->setText(fromCp1252(text));
    if (!m_label->wordWrap()) m_label->adjustSize();
}

std::string WidgetLabel::text() const { return toCp1252(m_label->text()); }

void WidgetLabel::setVisible(bool visible) { m_label->setVisible(visible); }

bool WidgetLabel::isVisible() const { return !m_label->isHidden(); }

void WidgetButton::setCaption(std::string_view caption) { m_button->setText(fromCp1252(caption)); }

std::string WidgetButton::caption() const { return toCp1252(m_button->text()); }

void WidgetButton::setVisible(bool visible) { m_button->setVisible(visible); }

bool WidgetButton::isVisible() const { return !m_button->isHidden(); }

ComboListField::ComboListField(QComboBox* box) : m_box(box) {
    if (QCompleter* completer = m_box->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    if (QLineEdit* edit = m_box->lineEdit()) {
        // textEdited comes from typing and not from setText(), so the setEditText() in show() does
        // not set the flag. In the same way, activated below does not come from setCurrentIndex().
        m_typed = QObject::connect(edit, &QLineEdit::textEdited, [this] { m_followsText = true; });
    }
    m_picked = QObject::connect(m_box, &QComboBox::activated, [this] { m_followsText = true; });
}

ComboListField::~ComboListField() {
    // The lambdas capture this and the box outlives the adapter, so a later signal would otherwise
    // reach a destroyed object.
    QObject::disconnect(m_typed);
    QObject::disconnect(m_picked);
}

std::vector<std::string> ComboListField::items() const {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(m_box->count()));
    for (int i = 0; i < m_box->count(); ++i) result.push_back(toCp1252(m_box->itemText(i)));
    return result;
}

int ComboListField::index() const {
    // The flag starts out true, so until the program sets something the index already comes from
    // the text and not from m_index.
    return m_followsText ? listIndexForText(items(), text()) : m_index;
}

void ComboListField::setIndex(int index) {
    if (index >= 0 && index < m_box->count()) {
        show(index, m_box->itemText(index));
    } else {
        show(-1, QString());
    }
}

std::string ComboListField::text() const { return toCp1252(m_box->currentText()); }

bool ComboListField::textIsCp1252() const { return fitsCp1252(m_box->currentText()); }

void ComboListField::setText(std::string_view text) {
    show(listIndexForText(items(), text), fromCp1252(text));
}

void ComboListField::clearItems() {
    // clear() also empties the edit field, so the text is saved first and shown again with no item
    // selected.
    const QString text = m_box->currentText();
    m_box->clear();
    show(-1, text);
}

void ComboListField::addItem(std::string_view item) {
    // Adding to an empty box would make the new item current and replace the text.
    const QString text = m_box->currentText();
    // The selection and the flag are both read before show() overwrites them. If "9600" was typed
    // into an empty list and "9600" is then added, the restored flag lets index() find the new
    // item; without it the index would stay at -1.
    const int selected = index();
    const bool followsText = m_followsText;
    m_box->addItem(fromCp1252(item));
    show(selected, text);
    m_followsText = followsText;
}

int ComboListField::count() const { return m_box->count(); }

std::string ComboListField::itemText(int index) const {
    return index >= 0 && index < m_box->count() ? toCp1252(m_box->itemText(index)) : std::string();
}

void ComboListField::show(int index, const QString& text) {
    // Selecting an item replaces the edit text (index -1 empties it), so the wanted text has to be
    // put in afterwards.
    m_box->setCurrentIndex(index);
    if (m_box->currentText() != text) m_box->setEditText(text);
    // A text wider than the box shows its beginning, not its end.
    if (QLineEdit* edit = m_box->lineEdit()) edit->home(false);
    m_index = index;
    m_followsText = false;
}

int listTextRoom(const QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    // QLineEdit keeps two pixels free on each side of its text.
    constexpr int kLineEditMargins = 4;
    return field.width() - kLineEditMargins;
}

void fitItemsToField(QComboBox* box) {
    const int room = listTextRoom(box);
    QFont font = box->font();
    auto widest = [box](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        int width = 0;
        for (int i = 0; i < box->count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(box->itemText(i)));
        return width;
    };
    if (widest(font) <= room) return;
    // Each step replaces the spacing of the one before, from -0.1 to -1.0 pixel. An item of 20
    // characters loses about 2 pixels a step, so one that is 5 pixels too wide fits at the third.
    // If even the last step is not enough, the list keeps -1.0.
    for (int tenths = 1; tenths <= 10; ++tenths) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.1 * tenths);
        if (widest(font) <= room) break;
    }
    box->setFont(font);
}

std::string HexEditField::text() const { return m_edit->fieldText(); }

void HexEditField::setText(std::string_view text) { m_edit->setFieldText(text); }

}  // namespace vextan::app
