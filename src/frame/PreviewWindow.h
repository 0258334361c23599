#pragma once

#include "RunInputs.h"
#include "run/MatchContext.h"

#include <QAbstractItemModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
namespace qm::frame {
class CaptionProgressBar;
}
class QPushButton;
class QSortFilterProxyModel;
class QThreadPool;
class QTreeView;

namespace qm::run {
class Automation;
}

namespace qm::frame {

// What a dry run found in one deck.
struct DeckPreview
{
    QString source;
    int replacements = 0;
    QString error; // why the deck cannot be read; empty when it was
    std::vector<run::MatchContext> matches; // as far as the engine lists them
};

// The preview's tree: one row per deck read so far (its name, its count or why it cannot be read),
// under it one row per match (where it is, the match in its context, what it becomes).
class PreviewModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { WhereColumn, ContextColumn, BecomesColumn, ColumnCount };

    explicit PreviewModel(QObject* parent = nullptr);
    void reset(const QList<run::ReportPair>& pairs);
    void append(DeckPreview deck);
    const std::vector<DeckPreview>& decks() const { return m_decks; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Rows under a deck: its listed matches, and one more when some were counted but not listed.
    static int childRows(const DeckPreview& deck);
    QVariant deckData(const DeckPreview& deck, int column, int role) const;
    QVariant matchData(const DeckPreview& deck, int row, int column, int role) const;

    QList<run::ReportPair> m_pairs;
    std::vector<DeckPreview> m_decks;
};

// "Preview": what a run would change, read from every listed deck without writing anything (the run's
// own engine calls as a dry run), deck by deck on the main window's worker thread; the first decks
// show while the rest are read. Not modal; "Start Replacing" there runs exactly what was previewed.
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    using StartRun = std::function<void(const RunInputs&)>;
    PreviewWindow(run::Automation& automation, QThreadPool& workers, StartRun startRun, QWidget* parent = nullptr);

    // Reads every deck of inputs; a preview still reading is cancelled first. The window's owner keeps
    // workers until the window goes (a deck in work reports to it when done).
    void start(const RunInputs& inputs);
    // No further deck is read; the one in work is let finish.
    void cancel();
    bool reading() const { return m_reading; }
    // Whether "Start Replacing" may start a run now (not while another run is in progress).
    void setStartAllowed(bool allowed);
    const RunInputs& inputs() const { return m_inputs; }
    const PreviewModel& model() const { return *m_model; }

    // "N replacements in M of K files".
    static QString totals(const std::vector<DeckPreview>& decks, int listed);

signals:
    void readingChanged(bool reading);

private:
    void readNext();
    void received(unsigned generation, DeckPreview deck);
    void finishReading();
    void updateTotals();
    void updateStartButton();

    run::Automation& m_automation;
    QThreadPool& m_workers;
    StartRun m_startRun;
    RunInputs m_inputs;
    std::shared_ptr<const RunInputs> m_shared;
    int m_next = 0;
    bool m_reading = false;
    bool m_cancelled = false;
    bool m_startAllowed = true;
    unsigned m_generation = 0;

    PreviewModel* m_model = nullptr;
    QSortFilterProxyModel* m_filterModel = nullptr;
    QLabel* m_totals = nullptr;
    CaptionProgressBar* m_progress = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLineEdit* m_filter = nullptr;
    QTreeView* m_tree = nullptr;
    QPushButton* m_startButton = nullptr;
};

} // namespace qm::frame
