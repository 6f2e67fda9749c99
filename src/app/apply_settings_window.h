#pragma once

#include <QDialog>
#include <QString>

#include "procedures/apply_settings.h"

class QTableWidget;
class QLabel;

namespace vextan::app {

/// File -> Apply Settings File...: the plan of a settings file for the modem on the
/// main window's port, as a table of the fields an apply would write (field, present,
/// new), the warnings below it, and Apply and Cancel. Apply accepts the dialog; the
/// main window then runs the apply through the same core. Sends nothing itself.
class ApplySettingsDialog : public QDialog {
    Q_OBJECT

public:
    ApplySettingsDialog(const QString& file, const SettingsPlan& plan, QWidget* parent);

    /// The table of the fields that would change, one row each.
    [[nodiscard]] QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
    QLabel* m_warnings;
};

}  // namespace vextan::app
