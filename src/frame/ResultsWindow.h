#pragma once

#include "common/Prompts.h"
#include "run/DeckResult.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace qm::frame {

// The account of the last run: a heading that says how it ended, one row per deck (file, status,
// replacements, output), the selected deck's details (the count per pair and place, a failure's
// description and what to do about it), and the buttons "Open Output Folder", "Save Report..." and
// "Close". Not modal; the main window keeps one and shows it again on "Last Results...".
class ResultsWindow : public QWidget
{
    Q_OBJECT
public:
    ResultsWindow(Prompts& prompts, const QString& shortTitle, QWidget* parent = nullptr);

    // Shows the account of a run. listed: how many decks the run was to process; stopped: whether a
    // stop ended it before the last; outputFolder: the folder "Open Output Folder" opens.
    void setReport(const run::RunReport& report, int listed, bool stopped, const QString& outputFolder);

    // "Done.", "Done, N of M files failed." or "Stopped after N of M files.".
    static QString heading(const run::RunReport& report, int listed, bool stopped);
    // The per-pair, per-place counts and, for a failure, its description and what to do.
    static QString details(const run::RunReport& report, const run::DeckResult& deck);

    const run::RunReport& report() const { return m_report; }
    void openOutputFolder();
    void saveReport();

private:
    void showDetails(int row);

    Prompts& m_prompts;
    QString m_shortTitle;
    run::RunReport m_report;
    QString m_outputFolder;
    QLabel* m_heading = nullptr;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_openFolderButton = nullptr;
};

} // namespace qm::frame
