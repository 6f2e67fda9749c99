#include "port_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace vextan::app {

namespace {

/// Detected items carry their device path under this role; the fixed items have none.
constexpr int kDeviceRole = Qt::UserRole + 1;

QString toolTipFor(const DetectedPort& port) {
    QStringList lines;
    if (!port.description.empty()) lines << QString::fromStdString(port.description);
    if (!port.serialNumber.empty())
        lines << QStringLiteral("Serial number: %1").arg(QString::fromStdString(port.serialNumber));
    lines << QString::fromStdString(port.device);
    return lines.join(QLatin1Char('\n'));
}

/// The events on which QComboBox opens its drop-down: a press on the box (an
/// editable box gets only those on its arrow; its edit field takes the others),
/// F4, and Alt with the up or down arrow.
bool opensDropDown(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4) return true;
            return (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
                   key->modifiers().testFlag(Qt::AltModifier);
        }
        default:
            return false;
    }
}

}  // namespace

DetectedPortList::DetectedPortList(QComboBox* box, std::shared_ptr<const PortEnumerator> enumerator)
    : QObject(box), m_box(box), m_enumerator(std::move(enumerator)), m_hint(box->toolTip()) {
    m_box->installEventFilter(this);
    connect(m_box, &QComboBox::currentTextChanged, this, &DetectedPortList::showWholeName);
    showWholeName();
}

void DetectedPortList::showWholeName() {
    // A by-id name is far wider than the field: the tooltip shows it whole.
    const QString text = m_box->currentText();
    QStyleOptionComboBox option;
    option.initFrom(m_box);
    option.editable = m_box->isEditable();
    const QRect field = m_box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, m_box);
    const bool fits = m_box->fontMetrics().horizontalAdvance(text) <= field.width();
    m_box->setToolTip(fits || text.isEmpty() ? m_hint : m_hint + QLatin1Char('\n') + text);
}

void DetectedPortList::fitDropDown() {
    // The drop-down is as wide as its longest item, never narrower than the field.
    const QFontMetrics metrics = m_box->view()->fontMetrics();
    int widest = 0;
    for (int i = 0; i < m_box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_box->itemText(i)));
    const int frame = 2 * m_box->view()->frameWidth();
    const int scrollBar = m_box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    constexpr int kItemMargins = 16;
    m_box->view()->setMinimumWidth(
        std::max(m_box->width(), widest + kItemMargins + scrollBar + frame));
}

DetectedPortList* DetectedPortList::attach(QWidget* window,
                                           std::shared_ptr<const PortEnumerator> enumerator) {
    auto* box = window->findChild<QComboBox*>(QStringLiteral("pcPortList"));
    if (box == nullptr) return nullptr;
    if (auto* attached = box->findChild<DetectedPortList*>(QString(), Qt::FindDirectChildrenOnly)) {
        attached->m_enumerator = std::move(enumerator);
        return attached;
    }
    return new DetectedPortList(box, std::move(enumerator));
}

void DetectedPortList::refresh() {
    const std::vector<DetectedPort> ports = m_enumerator->ports();

    QLineEdit* edit = m_box->lineEdit();
    const QString text = m_box->currentText();
    const int cursor = edit != nullptr ? edit->cursorPosition() : 0;
    const int current = m_box->currentIndex();
    const bool currentDetected = current >= 0 && m_box->itemData(current, kDeviceRole).isValid();

    // The rebuild is not the operator's doing: nobody hears of it, and the box ends
    // showing what it showed.
    const QSignalBlocker blocker(m_box);
    for (int i = m_box->count() - 1; i >= 0; --i) {
        if (m_box->itemData(i, kDeviceRole).isValid()) m_box->removeItem(i);
    }
    for (const DetectedPort& port : ports) {
        m_box->addItem(QString::fromStdString(port.stableName));
        const int added = m_box->count() - 1;
        m_box->setItemData(added, QString::fromStdString(port.device), kDeviceRole);
        m_box->setItemData(added, toolTipFor(port), Qt::ToolTipRole);
    }
    // A fixed item stays selected; a detected one, or a typed text, selects the
    // detected item of that name, if it is (again) present.
    int index = current;
    if (currentDetected || current < 0) {
        index = -1;
        for (int i = 0; i < m_box->count() && index < 0; ++i) {
            if (m_box->itemData(i, kDeviceRole).isValid() && m_box->itemText(i) == text) index = i;
        }
    }
    if (m_box->currentIndex() != index) m_box->setCurrentIndex(index);
    if (m_box->currentText() != text) m_box->setEditText(text);
    if (edit != nullptr) edit->setCursorPosition(cursor);
    fitDropDown();
    showWholeName();
}

bool DetectedPortList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_box && m_box->isEnabled() && opensDropDown(event)) {
        // A failed look-up leaves the list as it was; nothing may leave the event loop.
        try {
            refresh();
        } catch (const std::exception&) {
        }
    }
    return false;
}

}  // namespace vextan::app
