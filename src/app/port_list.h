#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "link/serial_ports.h"

class QComboBox;
class QEvent;
class QWidget;

namespace vextan::app {

/// Offers the serial devices present on the machine in the window's port list
/// (pcPortList), after its ten COM items. Each device shows by its stable name (its
/// /dev/serial/by-id link, else its path), with the adapter's description, serial
/// number and device path as the item's tooltip. The devices are looked up again
/// each time the list drops down, so an adapter plugged in while the program runs
/// shows without a restart and one pulled out goes; what the list shows or the
/// operator typed stays as it was. A detected item holds its path as its text, so
/// Connect opens it as it opens a typed device path. The drop-down is as wide as
/// its longest item, and a text too long for the field is shown whole in the list's
/// tooltip, after its hint.
class DetectedPortList : public QObject {
    Q_OBJECT

public:
    /// Attaches to the list named pcPortList inside `window` and returns the object,
    /// which the list owns. A list already attached keeps its object, which takes
    /// `enumerator` in place of the one it had. Null when the window has no such list.
    static DetectedPortList* attach(QWidget* window,
                                    std::shared_ptr<const PortEnumerator> enumerator);

    /// Looks the devices up and puts them after the fixed items.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DetectedPortList(QComboBox* box, std::shared_ptr<const PortEnumerator> enumerator);

    /// Widens the drop-down to the longest item.
    void fitDropDown();
    /// The list's hint, and the whole text when the field shows only part of it.
    void showWholeName();

    QComboBox* m_box;
    std::shared_ptr<const PortEnumerator> m_enumerator;
    QString m_hint;
};

}  // namespace vextan::app
