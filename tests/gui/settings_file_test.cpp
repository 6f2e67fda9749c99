/*
 * Takes settings files through the main window's File menu: saved, opened, refused and applied to
 * a modem. The expected texts come from running the command line code against a modem model, so
 * window and command line are held to the same format. A menu action blocks while its dialog is
 * open, so each test queues its answer on a timer first and then triggers the action. What the
 * window said is read from the base fixture's `messages`, `errors` and memo lines. The Apply tests
 * also connect the window to a modem model on a test line and compare what it was sent.
 */
#include "registers/settings_file.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apply_settings_window.h"
#include "cli/session.h"
#include "emulated_modem.h"
#include "fast_line.h"
#include "hex_edit.h"
#include "link/cp1252.h"
#include "link/port_names.h"
#include "main_window_fixture.h"
#include "modem_on_line.h"
#include "modem_peer.h"
#include "registers/core.h"
#include "registers/tables.h"

// The window's settings files: the File menu's items, its file dialogs answered
// through their widgets, and files that are the command line's byte for byte.

namespace vextan::test {
namespace {

using Json = nlohmann::json;

/// What `vextan-cli` prints for `args` with a modem model on virtual time.
std::string cliOutput(emulator::Family family, int series, const std::vector<std::string>& args) {
    // Declared before the pump, which is given a pointer to it; locals are destroyed in reverse
    // order, so the pump goes first.
    sim::ModemPeer peer(modemOf(family, series));
    sim::Pump pump;
    pump.setPeer(&peer);
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::runCommandLine(
        args, pump.port, pump, PortNames("/nonexistent"),
        [&pump](std::function<void()> onTick) { pump.setTickHandler(std::move(onTick)); }, out,
        err);
    // A failed command is reported with its error text, but the output is still returned, so a
    // caller that parses it may then fail as well.
    EXPECT_EQ(code, 0) << err.str();
    return out.str();
}

/// `vextan-cli read --json` of a modem model on virtual time: the file it prints.
std::string cliReadJson(emulator::Family family, int series) {
    return cliOutput(family, series, {"read", "--json"});
}

/// `vextan-cli export` of a modem model on virtual time: the canonical file.
std::string cliExport(emulator::Family family, int series) {
    return cliOutput(family, series, {"export"});
}

// Turns the UTF-8 text of a JSON file into the encoding the panel's labels are set with. A
// character that cp1252 lacks fails the test at this point.
std::string cp1252(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(utf8ToCp1252(utf8, out)) << utf8;
    return out;
}

// Adds to the main window fixture a private folder for the stored application settings, another
// for the test's files, and helpers that fill the panel and answer the file dialogs.
class SettingsFileWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_files.isValid());
        // The folder QSettings keeps the last folder in, instead of the user's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    /// The window as after a Read Settings of the modem that `file` was read from:
    /// the family, series, model, the values read from the modem, and the panel.
    void showAsRead(const std::string& text) {
        const Json file = Json::parse(text);
        Core& core = form->core();
        // Family and series come first because the steps below choose the panel, the channel items
        // and the field rows by them.
        core.modemFamily = file["family"].get<std::int32_t>();
        core.modemSeries = file["series"].get<std::uint8_t>();
        Fields& f = form->fields();
        f.label("modemModelLabel").setText(cp1252(file["model"].get<std::string>()));
        for (const Family& family : families()) {
            // Shows the panel of the file's family and hides the others, so exactly one family's
            // fields are on view.
            f.control(family.panel).setVisible(family.code == core.modemFamily);
        }
        // This family and series gets its channel items filled in here: the hex numbers B to 19,
        // which makes 15 items, with "B" at index 0 and "C" at index 1.
        if (core.modemFamily == 24 && core.modemSeries == 3) {
            ListField& channel = f.list("channel24List");
            channel.clearItems();
            for (const char* item : {"B", "C", "D", "E", "F", "10", "11", "12", "13", "14", "15",
                                     "16", "17", "18", "19"}) {
                channel.addItem(item);
            }
        }
        for (const FieldRow& row : familyRows(core.modemFamily)) {
            // Only the read-only labels are filled. The editable fields keep their state, and
            // tests that need them call loadSettings() as well.
            if (row.reg->kind == ValueKind::Label) {
                f.label(row.control)
                    .setText(cp1252(file[std::string(row.reg->key)].get<std::string>()));
            }
        }
    }

    /// Answers the next settings file dialog through its widgets: types `path` into
    /// its file name and presses its Open or Save button; an empty path cancels it.
    /// `folder` gets the folder the dialog started in.
    void answerDialog(const QString& path, QString* folder = nullptr) {
        // Must be called before the action is triggered: the timer can then fire inside the
        // dialog's own event loop, while trigger() is still waiting. With the form as context, the
        // call is dropped if the form is destroyed.
        QTimer::singleShot(0, form.get(), [this, path, folder] { answerNow(path, folder); });
    }

    void answerNow(const QString& path, QString* folder) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up yet, so the helper tries again every 5 ms. It keeps trying
        // until a file dialog is the active modal widget, so queue an answer only where one is
        // expected.
        if (dialog == nullptr) {
            QTimer::singleShot(5, form.get(), [this, path, folder] { answerNow(path, folder); });
            return;
        }
        ++dialogs;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("settingsFileDialog"));
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Settings files (*.json)")});
        // Read before a path is typed, so it is the folder the dialog opened in and not one
        // reached by the typed name.
        if (folder != nullptr) *folder = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // One helper serves both dialogs: the accept mode tells whether the button to press is
        // Save or Open.
        QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                  ? QDialogButtonBox::Save
                                                  : QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        accept->click();
    }

    std::string fileText(const QString& path) const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().toStdString();
    }

    QString filePath(const char* name) const { return m_files.filePath(QString::fromLatin1(name)); }

    void writeFile(const QString& path, const std::string& text) const {
        // Binary mode keeps the bytes as given, without newline translation. The temporary stream
        // closes at the end of the statement, so the file is complete before a dialog opens it.
        std::ofstream(path.toStdString(), std::ios::binary) << text;
    }

    int dialogs = 0;
    QTemporaryDir m_config;
    QTemporaryDir m_files;
};

TEST_F(SettingsFileWindowTest, FileMenuHoldsOpenSaveAndVerifyAboveExit) {
    std::vector<std::string> items;
    for (QAction* a : child<QMenu>("fileMenu")->actions())
        items.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"openSettingsAction", "saveSettingsAsAction",
                                               "verifySettingsAction", "applySettingsFileAction",
                                               "-", "exitAction"}));
    const struct {
        const char* name;
        const char* shown;
        const char* shortcut;
    } expected[] = {{"openSettingsAction", "&Open Settings...", "Ctrl+O"},
                    {"saveSettingsAsAction", "&Save Settings As...", "Ctrl+S"},
                    {"verifySettingsAction", "&Verify Settings", "Ctrl+E"},
                    {"applySettingsFileAction", "&Apply Settings File...", ""}};
    for (const auto& e : expected) {
        auto* action = child<QAction>(e.name);
        EXPECT_EQ(action->text().toStdString(), e.shown);
        // An action without a shortcut gives an empty text, so the empty entry in the last row
        // requires that Apply Settings File has none.
        EXPECT_EQ(action->shortcut().toString().toStdString(), e.shortcut);
        EXPECT_FALSE(action->icon().isNull()) << e.name;
        EXPECT_TRUE(action->isEnabled()) << e.name;
    }
}

TEST_F(SettingsFileWindowTest, BeforeAnyReadOpenAndSaveOnlySayFirstReadSettings) {
    // No dialog answer is queued here, because both actions must stop at the message before they
    // open one.
    child<QAction>("openSettingsAction")->trigger();
    child<QAction>("saveSettingsAsAction")->trigger();
    EXPECT_EQ(messages, (std::vector<std::string>{"First read settings!", "First read settings!"}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(memoLines().empty());
}

// One modem model for the round trip. The name becomes the end of the test's name, where
// GoogleTest accepts only letters, digits and underscores.
struct FamilyCase {
    const char* name;
    emulator::Family family;
    int series;
    /// A field of the panel the test changes before it opens the file again.
    const char* control;
};

class SettingsFileRoundTrip : public SettingsFileWindowTest,
                              public ::testing::WithParamInterface<FamilyCase> {};

// Save writes the file the command line exports for the same modem, byte for byte,
// and Open puts back what was changed since; neither sends anything.
TEST_P(SettingsFileRoundTrip, SaveIsTheCommandLinesFileAndOpenPutsItBack) {
    const FamilyCase& c = GetParam();
    const std::string cliFile = cliReadJson(c.family, c.series);
    showAsRead(cliFile);
    // Fills the editable fields that showAsRead() leaves alone; an empty error text means the file
    // was accepted.
    ASSERT_EQ(loadSettings(*parseSettingsFile(cliFile), form->fields()).error(), "");

    const QString saved = filePath("modem.json");
    answerDialog(saved);
    child<QAction>("saveSettingsAsAction")->trigger();
    EXPECT_EQ(dialogs, 1);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(fileText(saved), cliExport(c.family, c.series));
    EXPECT_EQ(memoLines(),
              std::vector<std::string>{"Settings saved to " + saved.toStdString() + "."});

    Fields& f = form->fields();
    // The panel's content as JSON text, kept as the reference that opening the file must restore.
    const std::string before = settingsJson(form->core()).dump();
    if (f.kind(c.control) == ControlKind::Hex)
        f.hex(c.control).setText("0x12");
    else
        f.list(c.control).setIndex(1);
    // Guards the test itself: if the list already stood at item 1, or the hex field already held
    // 0x12, nothing would have changed and opening the file would prove nothing.
    ASSERT_NE(settingsJson(form->core()).dump(), before);

    QString folder;
    answerDialog(saved, &folder);
    child<QAction>("openSettingsAction")->trigger();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(folder, m_files.path()) << "the dialog starts in the folder used last";
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(settingsJson(form->core()).dump(), before);
    EXPECT_EQ(memoLines().back(), "Settings loaded from " + saved.toStdString() + ".");
    EXPECT_EQ(memoLines().size(), 2U) << "Open or Save talked to the modem";
    EXPECT_FALSE(form->core().connection.Connected());
}

// Covers the three families, with series 1 and 3 of the 2.4 GHz one. Between them the cases change
// both list and hex fields.
INSTANTIATE_TEST_SUITE_P(
    Window, SettingsFileRoundTrip,
    ::testing::Values(FamilyCase{"Corvane1", emulator::Family::Band24, 1, "power24List"},
                      FamilyCase{"Corvane3", emulator::Family::Band24, 3, "destLow24Edit"},
                      FamilyCase{"Bellith", emulator::Family::Band868, 0, "flow868List"},
                      FamilyCase{"Quenta", emulator::Family::Band920, 0, "address920Edit"}),
    [](const ::testing::TestParamInfo<FamilyCase>& p) { return std::string(p.param.name); });

TEST_F(SettingsFileWindowTest, OpenRefusesAFileOfAnotherFamilyOrWithABadValueAndChangesNothing) {
    showAsRead(cliReadJson(emulator::Family::Band868, 1));
    const std::string panel = settingsJson(form->core()).dump();

    const QString other = filePath("other.json");
    // This file is valid in itself, written by the same command for another family, so only the
    // family can be the reason for refusing it.
    writeFile(other, cliReadJson(emulator::Family::Band920, 1));
    answerDialog(other);
    child<QAction>("openSettingsAction")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"This file holds settings of a 920 MHz modem; "
                                                 "the modem read last is a 868 MHz modem."});

    Json bad = Json::parse(cliReadJson(emulator::Family::Band868, 1));
    // A valid new value next to the bad ATEE: if fields were written before the whole file was
    // checked, the network ID would now be 1234 and the comparison with `panel` below would fail.
    bad["ATID"] = "1234";
    bad["ATEE"] = 2;  // the last field of the file
    const QString badPath = filePath("bad.json");
    writeFile(badPath, bad.dump());
    messages.clear();
    answerDialog(badPath);
    child<QAction>("openSettingsAction")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{
                            badPath.toStdString() +
                            ": ATEE must be an item number from 0 to 1, or null for no item"});
    EXPECT_EQ(settingsJson(form->core()).dump(), panel) << "a refused file changed the panel";
    EXPECT_TRUE(memoLines().empty());

    // Cancelling the dialog does nothing at all.
    messages.clear();
    answerDialog(QString());
    child<QAction>("openSettingsAction")->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(memoLines().empty());
}

TEST_F(SettingsFileWindowTest, TheKeyOfAFileFillsTheKeyFieldShownAsAsterisks) {
    showAsRead(cliReadJson(emulator::Family::Band24, 1));
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    Json file = Json::parse(cliReadJson(emulator::Family::Band24, 1));
    file["ATKY"] = key;
    const QString path = filePath("key.json");
    writeFile(path, file.dump());
    answerDialog(path);
    child<QAction>("openSettingsAction")->trigger();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // The field itself holds the full key behind a "0x" prefix; only the text on display is
    // masked.
    EXPECT_EQ(form->fields().hex("key24Edit").text(), "0x" + key);
    const QString shown = child<app::HexEdit>("key24Edit")->displayText();
    // Looks for the first eight digits, "00112233", so a display that masks only the end of the
    // key fails too.
    EXPECT_FALSE(shown.contains(QString::fromStdString(key.substr(0, 8))));
    EXPECT_TRUE(shown.contains(QStringLiteral("********")));

    // Saved again, the file never holds the key.
    const QString saved = filePath("saved.json");
    answerDialog(saved);
    child<QAction>("saveSettingsAsAction")->trigger();
    EXPECT_EQ(fileText(saved).find(key), std::string::npos);
    // The memo must not show the key either, neither from opening the file nor from saving it.
    for (const std::string& line : memoLines()) EXPECT_EQ(line.find(key), std::string::npos);
}

// A hex field keeps what the operator typed ("0x7fff", "0x00FFff"); the saved file is
// the canonical one all the same, the export's byte for byte.
TEST_F(SettingsFileWindowTest, SaveIsCanonicalWhateverWasTyped) {
    const std::string read = cliReadJson(emulator::Family::Band868, 0);
    showAsRead(read);
    ASSERT_EQ(loadSettings(*parseSettingsFile(read), form->fields()).error(), "");
    // Both entries keep the values the modem had and change only the spelling, in letter case and
    // leading zeros; otherwise the export could not be the expected text.
    form->fields().hex("networkId868Edit").setText("0x7fff");
    form->fields().hex("destLow868Edit").setText("0x00FFff");
    const QString saved = filePath("typed.json");
    answerDialog(saved);
    child<QAction>("saveSettingsAsAction")->trigger();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(fileText(saved), cliExport(emulator::Family::Band868, 0));
}

TEST_F(SettingsFileWindowTest, SaveRefusesAPanelThatWouldNotLoadAgain) {
    showAsRead(cliReadJson(emulator::Family::Band920, 1));
    ASSERT_EQ(
        loadSettings(*parseSettingsFile(cliReadJson(emulator::Family::Band920, 1)), form->fields())
            .error(),
        "");
    // A prefix with no digits after it, which is why the message quotes the value as "". The
    // refusal comes before the dialog, so no answer is queued.
    form->fields().hex("networkId920Edit").setText("0x");
    child<QAction>("saveSettingsAsAction")->trigger();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(messages,
              std::vector<std::string>{
                  "Settings not saved: ATID must be 1 to 4 hex digits, without \"0x\", not \"\""});
}

/// The plan dialog as the operator meets it: its table's rows (field, present, new)
/// and its warnings, then Apply or Cancel.
struct PlanSeen {
    std::vector<std::vector<std::string>> rows;
    std::string warnings;
    bool shown = false;
};

// Waits for the plan dialog in 5 ms steps, copies what it shows into `seen` and then presses a
// button. `seen` is held by reference, so it must outlive the dialog. The file dialog that comes
// first fails the cast and is passed over.
void answerPlan(QObject* context, PlanSeen& seen, bool apply) {
    QTimer::singleShot(5, context, [context, &seen, apply] {
        auto* dialog = qobject_cast<app::ApplySettingsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return answerPlan(context, seen, apply);
        seen.shown = true;
        const QTableWidget* table = dialog->findChild<QTableWidget*>("planTable");
        for (int r = 0; r < table->rowCount(); ++r) {
            std::vector<std::string> row;
            // Each cell is copied as text, because the table is gone once the dialog has been
            // answered.
            for (int col = 0; col < table->columnCount(); ++col)
                row.push_back(table->item(r, col)->text().toStdString());
            seen.rows.push_back(row);
        }
        seen.warnings = dialog->findChild<QLabel*>("planWarnings")->text().toStdString();
        // An operator reads the plan before confirming: the line rests meanwhile, as
        // it does between two clicks.
        QTimer::singleShot(300, dialog, [dialog, apply] {
            auto* buttons = dialog->findChild<QDialogButtonBox*>("planButtons");
            buttons->button(apply ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    });
}

class ApplySettingsWindowTest : public SettingsFileWindowTest {
protected:
    // Picks the line by its path, as if typed into the port list, and connects through the form's
    // own handler. The Apply tests need this because their settings go to a live modem.
    void connectTo(FastLine& line) {
        pcList(*form, "pcPortList")->setText(line.pty.path());
        form->connectClicked();
        ASSERT_TRUE(form->core().connection.Connected());
    }
};

// The plan shows what the file changes; Apply writes just that field, saves it, reads
// it back and leaves command mode; a second apply finds nothing to change.
TEST_F(ApplySettingsWindowTest, ShowsThePlanAndAfterApplyWritesOnlyTheDifference) {
    FastLine line(*form);
    ModemOnLine modem(line, modemOf(emulator::Family::Band868, 0));
    connectTo(line);
    const QString path = filePath("line.json");
    // A partial file: fields it leaves out are not touched. ATID differs from the modem's 7FFF and
    // gives the one row of the plan, ATBD 3 is what the modem already has and gives none, and the
    // odd firmware number brings up the warning.
    writeFile(path, R"({"format": 2, "family": 868, "firmware": "0999", "ATID": "2A51",
                       "ATBD": 3})");

    PlanSeen seen;
    // Both answers are queued before the trigger, since one menu action opens the file dialog and
    // then the plan. Each helper waits for its own kind of dialog, so they do not take each
    // other's.
    answerDialog(path);
    answerPlan(form.get(), seen, true);
    child<QAction>("applySettingsFileAction")->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.rows,
              (std::vector<std::vector<std::string>>{{"Network ID", "0x7FFF", "0x2A51"}}));
    EXPECT_EQ(seen.warnings, "Warning: the file records firmware \"0999\"; this modem has \"" +
                                 modem.modem().identity().firmwareVersion + "\"");
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Settings applied and verified: 1 setting changed.");
    EXPECT_EQ(modem.settingWrites(), std::vector<std::string>{"ATID2A51"});
    EXPECT_EQ(modem.modem().savedValue("ID"), "2A51");
    EXPECT_EQ(modem.modem().saveCount(), 1U);
    // The order matters: the value is written, saved with ATWR and read back with ATID while the
    // modem is still in command mode, and ATCN leaves that mode last.
    EXPECT_TRUE(line.sent.ends_with("ATID2A51\rATWR\rATID\rATCN\r")) << line.sent;
    // Compares the first six characters only, so whatever the field may show after the value does
    // not matter.
    EXPECT_EQ(form->fields().hex("networkId868Edit").text().substr(0, 6), "0x2A51");

    // The line rests, as between two clicks of an operator.
    QTest::qWait(300);
    messages.clear();
    PlanSeen again;
    answerDialog(path);
    answerPlan(form.get(), again, true);
    child<QAction>("applySettingsFileAction")->trigger();
    EXPECT_EQ(messages,
              std::vector<std::string>{"Nothing to change: the modem holds the file's settings."})
        << memoLines().back() << (errors.empty() ? "" : errors.front());
    EXPECT_FALSE(again.shown);
    // The count is still the 1 of the first apply, so a run with no differences did not save
    // again.
    EXPECT_EQ(modem.modem().saveCount(), 1U);
    // The pending answer must not meet a later dialog.
    QApplication::processEvents();
}

TEST_F(ApplySettingsWindowTest, CancelWritesNothing) {
    FastLine line(*form);
    ModemOnLine modem(line, modemOf(emulator::Family::Band24, 3));
    connectTo(line);
    const QString path = filePath("partial.json");
    // Both values differ from the modem's, so the plan has two rows. It shows a list field by its
    // item's text: ATPL 0 appears as "LOWEST" against the present "HIGHEST".
    writeFile(path, R"({"family": 24, "ATCH": "B", "ATPL": 0})");
    PlanSeen seen;
    answerDialog(path);
    answerPlan(form.get(), seen, false);
    child<QAction>("applySettingsFileAction")->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.rows,
              (std::vector<std::vector<std::string>>{
                  {"Channel Number", "C", "B"}, {"RF Transmit Power Level", "HIGHEST", "LOWEST"}}));
    EXPECT_TRUE(modem.settingWrites().empty());
    EXPECT_EQ(modem.modem().saveCount(), 0U);
    EXPECT_FALSE(modem.modem().inCommandMode());
    // Cancelling still ends with ATCN, so the modem is back out of command mode although nothing
    // was written or saved.
    EXPECT_TRUE(line.sent.ends_with("ATCN\r"));
}

}  // namespace
}  // namespace vextan::test
