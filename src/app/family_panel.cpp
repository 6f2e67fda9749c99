/*
 * Fills in the settings panels and force-mode menu items that a window lacks, working from the
 * table of modem families. buildMissingPanels looks for each family's panel by object name and has
 * buildFamilyPanel make the absent ones, with a caption and a field from fieldOf for each row that
 * has a control. addMissingForceItems does the same for menu actions. The object names tie it
 * together: new widgets and actions get the names searched for, so a second call finds them.
 */
#include "family_panel.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "hex_edit.h"
#include "registers/tables.h"
#include "text_codec.h"

namespace vextan::app {

namespace {

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

/// Where a panel goes when no panel is drawn to take the place of.
constexpr QRect kPanelPlace(4, 40, 365, 425);

// Returns null for a kind that has no control here, and buildFamilyPanel then leaves the row out.
QWidget* fieldOf(const FieldRow& row, QWidget* parent) {
    const Register& reg = *row.reg;
    QWidget* field = nullptr;
    switch (controlKind(reg.kind)) {
        case ControlKind::Label: {
            auto* label = new QLabel(fromCp1252(row.initial), parent);
            // Plain text keeps characters such as "<" from being read as markup.
            label->setTextFormat(Qt::PlainText);
            field = label;
            break;
        }
        case ControlKind::List: {
            auto* list = new QComboBox(parent);
            list->setEditable(true);
            // A value typed by the user is accepted without being added to the list.
            list->setInsertPolicy(QComboBox::NoInsert);
            if (row.items != nullptr) {
                for (const std::string& item : *row.items) list->addItem(fromCp1252(item));
            }
            // An initial value outside the list still has to show: with items 1 to 3 and initial
            // "5", the index is -1, which clears the field, and the edit text is set after that.
            // Without the explicit index the first item would stay selected.
            const int initial = list->findText(fromCp1252(row.initial), Qt::MatchExactly);
            list->setCurrentIndex(initial);
            if (initial < 0) list->setEditText(fromCp1252(row.initial));
            field = list;
            break;
        }
        case ControlKind::Hex: {
            auto* hex = new HexEdit(parent);
            hex->setPositions(reg.positions);
            hex->setSecret(reg.kind == ValueKind::WriteOnlyKey);
            field = hex;
            break;
        }
        default:
            return nullptr;
    }
    field->setObjectName(latin1(row.control));
    return field;
}

QPushButton* buttonOf(std::string_view name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(latin1(name));
    // Otherwise Return in a dialog's field could press this button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The box belongs to the parent and is returned hidden, so it has to be shown by whoever wants it.
// Rows and buttons with an empty name are left out.
QWidget* buildFamilyPanel(const Family& family, QWidget* parent, const QRect& geometry) {
    auto* box = new QGroupBox(QStringLiteral(" Radio Modem Settings "), parent);
    box->setObjectName(latin1(family.panel));
    box->setGeometry(geometry);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    boxLayout->addWidget(scroll);

    auto* contents = new QWidget(scroll);
    auto* form = new QFormLayout(contents);
    for (const FieldRow& row : family.rows) {
        if (row.control.empty()) continue;
        QWidget* field = fieldOf(row, contents);
        if (field == nullptr) continue;
        auto* caption = new QLabel(fromCp1252(row.reg->caption) + QLatin1Char(':'), contents);
        caption->setTextFormat(Qt::PlainText);
        caption->setBuddy(field);
        form->addRow(caption, field);
    }
    auto* buttons = new QHBoxLayout;
    if (!family.broadcast.empty()) {
        buttons->addWidget(
            buttonOf(family.broadcast, QStringLiteral("&Set Broadcast Mode"), contents));
    }
    buttons->addStretch();
    if (!family.helpButton.empty()) {
        QPushButton* help = buttonOf(family.helpButton, QStringLiteral("&Help"), contents);
        help->setToolTip(QStringLiteral("Show the help file"));
        buttons->addWidget(help);
    }
    form->addRow(buttons);
    // The contents get their layout before this call, as QScrollArea requires; the scroll area
    // then owns them.
    scroll->setWidget(contents);
    box->setVisible(false);
    return box;
}

// The first pass finds a panel that is already there before any is added. New panels take its
// parent and geometry, so they all lie in the same place.
void buildMissingPanels(QWidget& window) {
    QWidget* drawn = nullptr;
    for (const Family& family : families()) {
        if (auto* panel = window.findChild<QWidget*>(latin1(family.panel))) {
            if (drawn == nullptr) drawn = panel;
        }
    }
    for (const Family& family : families()) {
        if (window.findChild<QWidget*>(latin1(family.panel)) != nullptr) continue;
        QWidget* parent = drawn != nullptr ? drawn->parentWidget() : &window;
        buildFamilyPanel(family, parent, drawn != nullptr ? drawn->geometry() : kPanelPlace);
    }
}

void addMissingForceItems(QWidget& window, QMenu& menu) {
    // Pointers to members let one loop serve both modes, each picking its own item name out of a
    // family's force commands.
    constexpr std::string_view ForceCommands::*kItems[] = {&ForceCommands::rs485Item,
                                                           &ForceCommands::rs422Item};
    const QString kTexts[] = {QStringLiteral("Force RS485 mode (%1 radio modems)"),
                              QStringLiteral("Force RS422 mode (%1 radio modems)")};
    for (std::size_t mode = 0; mode < std::size(kItems); ++mode) {
        const auto item = kItems[mode];
        const auto ofMode = [&item](const QAction* action) {
            for (const Family& family : families()) {
                if (action->objectName() == latin1(family.force.*item)) return true;
            }
            return false;
        };
        for (const Family& family : families()) {
            const std::string_view name = family.force.*item;
            // An empty name means that the family has no item for this mode.
            if (name.empty() || window.findChild<QAction*>(latin1(name)) != nullptr) continue;
            // The window is the parent because insertAction does not take ownership, and so that
            // findChild on the window sees the action.
            auto* action = new QAction(kTexts[mode].arg(latin1(family.name)), &window);
            action->setObjectName(latin1(name));
            action->setMenuRole(QAction::NoRole);
            // After the last item of the same mode, so that the modes stay grouped.
            const QList<QAction*> present = menu.actions();
            QAction* before = present.isEmpty() ? nullptr : present.front();
            for (qsizetype i = 0; i < present.size(); ++i) {
                // With two RS485 items followed by an RS422 one, a new RS485 item goes before the
                // RS422 one. If the last match ends the menu, before is null and the item is
                // appended; with no match it goes to the front.
                if (ofMode(present[i])) before = i + 1 < present.size() ? present[i + 1] : nullptr;
            }
            menu.insertAction(before, action);
        }
    }
}

}  // namespace vextan::app
