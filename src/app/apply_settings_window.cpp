/*
 * Shows what a settings file would change in the modem and, once the user agrees, has it written.
 * The main window's handler loads the file and its key, plans on the port thread, shows the plan
 * in the dialog and then applies on the port thread. The dialog itself touches no port: it renders
 * the plan it is given, and its accept or reject result decides whether the second exchange runs.
 * Each stage returns early on failure, so a later one can rely on the results before it.
 */
#include "apply_settings_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

#include "main_window.h"
#include "registers/core.h"
#include "registers/failure_text.h"

namespace vextan::app {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The flags leave out Qt::ItemIsEditable, so a cell can be selected but not changed. The table
// owns the item once setItem has taken it.
QTableWidgetItem* cell(const QString& value) {
    auto* item = new QTableWidgetItem(value);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

ApplySettingsDialog::ApplySettingsDialog(const QString& file, const SettingsPlan& plan,
                                         QWidget* parent)
    : QDialog(parent), m_table(new QTableWidget(this)), m_warnings(new QLabel(this)) {
    setObjectName(QStringLiteral("ApplySettingsDialog"));
    setWindowTitle(QStringLiteral("Apply Settings File"));
    auto* layout = new QVBoxLayout(this);
    const std::size_t n = plan.changes();
    // With n = 1 the text reads "writes 1 setting ... saves it and reads it back"; with n = 3, "3
    // settings" and "them". The four strings go in through one arg call, so a "%2" within a file
    // name is not taken for a place marker.
    auto* intro = new QLabel(
        QStringLiteral("Applying %1 writes %2 into the modem (%3), saves %4 and reads %4 back:")
            .arg(QFileInfo(file).fileName(),
                 n == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(n),
                 text(plan.model), n == 1 ? QStringLiteral("it") : QStringLiteral("them")),
        this);
    intro->setObjectName(QStringLiteral("planIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table->setObjectName(QStringLiteral("planTable"));
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Field"), QStringLiteral("Present"), QStringLiteral("New")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const PlannedField& f : plan.fields) {
        // Unchanged fields get no row, so the row number comes from the table and not from the
        // plan: changed, unchanged, changed fill rows 0 and 1.
        if (!f.changes) continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, cell(text(f.caption)));
        // For a key, a fixed text stands in for the new value and the present one stays blank, so
        // neither is shown on screen.
        if (f.isKey) {
            m_table->setItem(row, 1, cell({}));
            m_table->setItem(row, 2, cell(text(std::string(kKeyWillBeSet))));
        } else {
            m_table->setItem(row, 1, cell(text(f.present)));
            m_table->setItem(row, 2, cell(text(f.wanted)));
        }
    }
    // Widths are taken from the cells, so this has to follow the filling of the rows.
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumWidth(480);
    layout->addWidget(m_table);

    m_warnings->setObjectName(QStringLiteral("planWarnings"));
    m_warnings->setWordWrap(true);
    QStringList warnings;
    for (const std::string& w : plan.warnings) warnings << QStringLiteral("Warning: ") + text(w);
    m_warnings->setText(warnings.join(QLatin1Char('\n')));
    m_warnings->setVisible(!warnings.isEmpty());
    layout->addWidget(m_warnings);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("planButtons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Apply"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void MainWindow::applySettingsFileClicked() {
    bool connected = false;
    // If the call does not run, connected stays false and the user gets the same message as
    // without a connection.
    runOnPort([&connected](Core& c) { connected = c.connection.Connected(); });
    if (!connected) {
        messageBox("First connect to COM Port!");
        return;
    }
    const QString path = askSettingsFile(false);
    if (path.isEmpty()) return;
    const Result<SettingsRequest> request = loadSettingsRequest(path.toStdString());
    if (!request) return showBox(BoxKind::Message, text(request.error()));
    // A key that cannot be had stops the apply before the modem is asked anything.
    const Result<std::optional<std::string>> key = resolveKey(*request);
    // This tests the outer Result; an empty optional inside it passes and reaches applySettings as
    // it is.
    if (!key) return showBox(BoxKind::Message, text(key.error()));

    // Both exchanges run on the port thread, as the window's others do.
    std::optional<PlanResult> planned;
    // The outcome starts as completed, so it means nothing until planRan is tested. The plan is
    // filled inside the inner lambda, hence both tests come before it is dereferenced.
    Outcome plan = Outcome::completed();
    const bool planRan = runOnPort([&](Core& c) {
        plan = c.run([&] {
            planned = planSettings(c, *request);
            return planned->outcome;
        });
    });
    if (!planRan || m_ending) return;
    if (plan.kind() == Outcome::Kind::Refused)
        return showBox(BoxKind::Message, text(plan.message()));
    if (!plan) return reportFailure(plan);
    if (m_ending) return;
    // The reason shown is the last warning, so a plan that does not fit must carry at least one.
    if (!planned->plan.fits) {
        return showBox(BoxKind::Message, QStringLiteral("Nothing applied: ") +
                                             text(planned->plan.warnings.back()) +
                                             QLatin1Char('.'));
    }
    if (!planned->plan.pending()) {
        messageBox("Nothing to change: the modem holds the file's settings.");
        return;
    }
    ApplySettingsDialog dialog(path, planned->plan, this);
    if (dialog.exec() != QDialog::Accepted || m_ending) return;

    std::optional<ApplyResult> applied;
    Outcome done = Outcome::completed();
    const bool applyRan = runOnPort([&](Core& c) {
        done = c.run([&] {
            applied = applySettings(c, *request, *key);
            return applied->outcome;
        });
    });
    if (!applyRan || m_ending) return;
    if (done.kind() == Outcome::Kind::Refused)
        return showBox(BoxKind::Message, text(done.message()));
    // A completed outcome also goes to reportFailure; what continues below is a failure that names
    // its field, shown as "field: reason".
    if (done || !applied || applied->failedField.empty()) return reportFailure(done);
    logLine(text(applied->failedField + ": " + applied->failure));
    if (const std::string unsaved = unsavedNotice(done); !unsaved.empty()) logLine(text(unsaved));
    showBox(BoxKind::Message, QStringLiteral("Settings not applied: ") +
                                  text(applied->failedField + ": " + applied->failure));
}

}  // namespace vextan::app
